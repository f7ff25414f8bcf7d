/*
 * Pins down the byte format passed between starts: a directory, two zero bytes, then the arguments
 * joined by single zeros. One table of cases drives the builder, which replaces invalid UTF-8,
 * another drives the parser, which rejects it, and a last test feeds the builder's output to the
 * parser.
 */
#include "shell/single_instance/message.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace tillora::shell::single_instance {
namespace {

using namespace std::string_literals;

const std::string kReplacement = "\xEF\xBF\xBD";

struct BuildCase {
  const char* name;
  std::string directory;
  std::vector<std::string> arguments;
  std::string expected;
};

// GoogleTest finds this overload by argument type and prints the case name instead of the raw
// bytes.
void PrintTo(const BuildCase& c, std::ostream* os) { *os << c.name; }

class BuildMessage : public testing::TestWithParam<BuildCase> {};

TEST_P(BuildMessage, WritesDirectorySeparatorAndJoinedArguments) {
  EXPECT_EQ(build_message(GetParam().directory, GetParam().arguments), GetParam().expected);
}

// Joining {"", "a", ""} gives zero, a, zero after the separator, so empty arguments at both ends
// survive. In the invalid argument, 0xFF and 0xFE each become one replacement character.
INSTANTIATE_TEST_SUITE_P(
    Cases, BuildMessage,
    testing::Values(
        BuildCase{"program and options", "/home/till", {"/usr/bin/tillora", "--x", "y"},
                  "/home/till\0\0/usr/bin/tillora\0--x\0y"s},
        BuildCase{"no arguments", "/", {}, "/\0\0"s},
        BuildCase{"unknown directory", "", {"tillora"}, "\0\0tillora"s},
        BuildCase{"empty arguments keep their place", "/w", {"", "a", ""}, "/w\0\0\0a\0"s},
        BuildCase{"directory not valid UTF-8", "/tmp/caf\xE9", {"t"}, "/tmp/caf" + kReplacement + "\0\0t"s},
        BuildCase{"argument not valid UTF-8", "/", {"\xFF\xFEok"}, "/\0\0"s + kReplacement + kReplacement + "ok"},
        BuildCase{"valid multi-byte text kept", "/caf\u00e9", {"\u20ac"}, "/caf\u00e9\0\0\u20ac"s}),
    [](const auto& info) {
      // Test names may hold only letters, digits and underscores, so "no arguments" becomes
      // no_arguments. The cast matters because isalnum is undefined for negative char values.
      std::string id;
      for (const char* p = info.param.name; *p; ++p) id += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
      return id;
    });

struct ParseCase {
  const char* name;
  std::string bytes;
  std::optional<Notification> expected;
};

void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.name; }

class ParseMessage : public testing::TestWithParam<ParseCase> {};

TEST_P(ParseMessage, SplitsAtTheFirstDoubleZeroThenAtEveryZero) {
  EXPECT_EQ(parse_message(GetParam().bytes), GetParam().expected);
}

// For "/w\0\0\0b" the first two zeros are the separator and the rest, zero then b, splits into ""
// and "b". Without a double zero the text is dropped, leaving an empty directory and one empty
// argument.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParseMessage,
    testing::Values(
        ParseCase{"directory and arguments", "/home/till\0\0/usr/bin/tillora\0--x"s,
                  Notification{"/home/till", {"/usr/bin/tillora", "--x"}}},
        ParseCase{"empty message", "", Notification{"", {""}}},
        ParseCase{"no double zero at all", "just text\0here"s, Notification{"", {""}}},
        ParseCase{"empty command line gives one empty argument", "/w\0\0"s, Notification{"/w", {""}}},
        ParseCase{"only the separator", "\0\0"s, Notification{"", {""}}},
        ParseCase{"first double zero wins", "/w\0\0a\0\0b"s, Notification{"/w", {"a", "", "b"}}},
        ParseCase{"three zeros: the third starts the arguments", "/w\0\0\0b"s, Notification{"/w", {"", "b"}}},
        ParseCase{"trailing zero gives a last empty argument", "/w\0\0a\0"s, Notification{"/w", {"a", ""}}},
        ParseCase{"multi-byte text", "/caf\u00e9\0\0\u20ac"s, Notification{"/caf\u00e9", {"\u20ac"}}},
        ParseCase{"invalid byte in the directory", "/caf\xE9\0\0t"s, std::nullopt},
        ParseCase{"invalid byte in an argument", "/w\0\0ok\0\xC3"s, std::nullopt},
        ParseCase{"encoded surrogate", "/w\0\0\xED\xA0\x80"s, std::nullopt},
        ParseCase{"overlong encoding of slash", "\xC0\xAF\0\0t"s, std::nullopt}),
    [](const auto& info) {
      std::string id;
      for (const char* p = info.param.name; *p; ++p) id += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
      return id;
    });

// The empty second argument puts another double zero among the arguments, which does not matter
// because the first one splits the message. An empty argument list would not survive the trip: it
// parses back as one empty argument.
TEST(Message, WhatIsBuiltParsesBack) {
  std::vector<std::string> arguments{"/opt/tillora/bin/tillora", "", "--kiosk", "caf\u00e9"};
  EXPECT_EQ(parse_message(build_message("/srv/till 1", arguments)), (Notification{"/srv/till 1", arguments}));
}

}  // namespace
}  // namespace tillora::shell::single_instance
