/*
 * Table-driven checks of which printers count as real paper printers. The name rows cover
 * printer_name_is_usable, a further table covers the normalised text from normalise_printer_name,
 * and the state rows cover default_printer_is_usable, which also weighs reachability, printer
 * count and job acceptance. Labels in the rows become the test names through test_id.
 */
#include "src/print/printer_name.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>
#include <string_view>

namespace tillora::print {
namespace {

// GoogleTest takes only letters, digits and underscores in a parameter's name, and the names must
// differ within a suite. So "pdf in capitals" becomes "pdf_in_capitals", and two labels differing
// only in punctuation would clash. The cast matters because std::isalnum is undefined for negative
// char values.
std::string test_id(std::string_view label) {
  std::string id;
  for (char c : label) id += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return id;
}

// The name is an owned string so that a row can hold invalid UTF-8, an embedded NUL or a very long
// text.
struct NameCase {
  std::string_view label;
  std::string name;
  bool usable;
};

// GoogleTest finds this by argument-dependent lookup and prints the label in place of the raw
// name, which may be a mebibyte long.
void PrintTo(const NameCase& c, std::ostream* os) { *os << c.label; }

class PrinterNameRules : public testing::TestWithParam<NameCase> {};

TEST_P(PrinterNameRules, DecidesWhetherTheNameIsAPhysicalPrinter) {
  EXPECT_EQ(printer_name_is_usable(GetParam().name), GetParam().usable);
}

// 1 << 20 is 1,048,576 letters. With "FAX" appended the word sits at the very end, so the whole
// name has to be searched.
const std::string one_mebibyte(std::size_t{1} << 20, 'a');

// The words are found anywhere in the name and in any case, even inside a longer word. "send to"
// needs exactly one space, so "Sendto Laser" and "Send  To Laser" both pass. A name that is empty
// or only white space is refused, while one made only of invalid bytes is accepted.
INSTANTIATE_TEST_SUITE_P(
    Names, PrinterNameRules,
    testing::Values(
        NameCase{"pdf in capitals", "PDF", false},
        NameCase{"pdf inside a phrase", "my pdf writer", false},
        NameCase{"xps writer", "Microsoft XPS Document Writer", false},
        NameCase{"note-taking target", "OneNote", false},
        NameCase{"fax as a word prefix", "Faxmaster 200", false},
        NameCase{"xps as a word prefix", "XPSeries Laser", false},
        NameCase{"send to with its space", "Send To OneNote", false},
        NameCase{"send to in mixed case alone", "sEnD tO Kitchen", false},
        NameCase{"sendto without the space", "Sendto Laser", true},
        NameCase{"send to with two spaces", "Send  To Laser", true},
        NameCase{"plain physical printer", "Epson TM-T88V", true},
        NameCase{"empty", "", false},
        NameCase{"only spaces", "    ", false},
        NameCase{"only tabs", "\t\t", false},
        NameCase{"only no-break spaces", "\u00A0\u00A0", false},
        NameCase{"every white space kind", "\t\n\v\f\r \u0085\u00A0\u1680\u2000\u200A"
                                           "\u2028\u2029\u202F\u205F\u3000", false},
        NameCase{"physical name padded with white space", " \t Kitchen Printer \u00A0\u3000", true},
        NameCase{"zero-width space is not white space", "\u200B", true},
        // Full lower-casing keeps fullwidth letters fullwidth; only a
        // compatibility fold would turn them into ASCII "pdf".
        NameCase{"fullwidth letters", "\uFF30\uFF24\uFF26 Writer", true},
        NameCase{"dotted capital I before pdf", "\u0130PDF", false},
        NameCase{"capital sigma before pdf", "\u03A3PDF", false},
        NameCase{"cyrillic capitals lower-case to a word", "\u041F\u0440\u0438\u043D\u0442\u0435\u0440 "
                                                          "\u041A\u0443\u0445\u043D\u044F", true},
        NameCase{"invalid bytes alone", "\xff\xfe", true},
        NameCase{"invalid bytes around a word", "\xc3(PDF\xa0", false},
        NameCase{"embedded nul before a word", std::string("Laser\0PDF", 9), false},
        NameCase{"one mebibyte without words", one_mebibyte, true},
        NameCase{"one mebibyte ending in a word", one_mebibyte + "FAX", false},
        NameCase{"one mebibyte of spaces", std::string(std::size_t{1} << 20, ' '), false}),
    [](const auto& info) { return test_id(info.param.label); });

TEST(PrinterNameRules, ReadsOnlyTheBytesOfTheView) {
  // The first nine bytes are "Bar Laser". Reading past the end of the view would meet "PDF" and
  // refuse the name.
  const std::string buffer = "Bar LaserPDF";
  EXPECT_TRUE(printer_name_is_usable(std::string_view(buffer).substr(0, 9)));
}

TEST(NormalisePrinterName, TrimsAndLowerCases) {
  struct Case {
    std::string in;
    std::string out;
  };
  // White space goes from both ends only; inner runs stay. Lower-casing can lengthen the text, as
  // U+0130 becomes two code points, and an invalid byte becomes U+FFFD. The literal "\xff" "A" is
  // split because A would otherwise be read as another hex digit.
  const Case cases[] = {
      {"  HP LaserJet\t", "hp laserjet"},
      {"\u3000\u00C9pson Caf\u00C9\u00A0", "\u00E9pson caf\u00E9"},
      {"\v Receipt \u0085", "receipt"},
      {"Inner  \t space", "inner  \t space"},
      {"\u200BX", "\u200Bx"},
      {"\u0130", "i\u0307"},
      {"\xff" "A", "\uFFFD" "a"},
      {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(normalise_printer_name(c.in), c.out) << "input: " << c.in;
  }
}

struct StateCase {
  std::string_view label;
  platform::PrinterState state;
  bool usable;
};

void PrintTo(const StateCase& c, std::ostream* os) { *os << c.label; }

class DefaultPrinterCheck : public testing::TestWithParam<StateCase> {};

TEST_P(DefaultPrinterCheck, AllowsOnlyAReachableAcceptingPhysicalDefault) {
  EXPECT_EQ(default_printer_is_usable(GetParam().state), GetParam().usable);
}

// The first row meets every condition, and each later row breaks one of them.
INSTANTIATE_TEST_SUITE_P(
    States, DefaultPrinterCheck,
    testing::Values(
        StateCase{"physical default accepting", {true, 2, "Kitchen Receipts", true}, true},
        StateCase{"print system unreachable", {false, 2, "Kitchen Receipts", true}, false},
        StateCase{"no printers", {true, 0, "Kitchen Receipts", true}, false},
        StateCase{"no default", {true, 3, std::nullopt, true}, false},
        StateCase{"default not accepting jobs", {true, 1, "Kitchen Receipts", false}, false},
        StateCase{"virtual default beside physical printers", {true, 4, "Save as PDF", true}, false},
        StateCase{"blank default name", {true, 1, " \u00A0 ", true}, false}),
    [](const auto& info) { return test_id(info.param.label); });

}  // namespace
}  // namespace tillora::print
