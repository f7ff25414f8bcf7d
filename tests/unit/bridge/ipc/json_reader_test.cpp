/*
 * Feeds read_json() text at the edges of what it accepts and checks that each ends as a value or
 * as a message in the Result. The cases cover number range, NUL bytes, nesting depth and malformed
 * text. One parameterized test runs them all, and the refusal field of a case decides which
 * outcome is expected.
 */
#include "bridge/ipc/json_reader.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tillora::bridge::ipc {
namespace {

struct JsonCase {
  const char* name;
  std::string text;
  // Part of the reader's message; empty when the text must be read.
  std::string refusal;
};

class ReadJson : public testing::TestWithParam<JsonCase> {};

// Every input a page may send ends in a value or a message, never a throw.
TEST_P(ReadJson, AnswersEveryInputWithAValueOrAMessage) {
  Result<nlohmann::json> value;
  // The assignment sits inside the macro so that an exception from the parser fails the test by
  // itself, before the result is looked at.
  ASSERT_NO_THROW(value = read_json(GetParam().text));
  if (GetParam().refusal.empty()) {
    EXPECT_TRUE(value) << value.error();
  } else {
    // Stops here when the text was read after all, since there would be no error to search below.
    ASSERT_FALSE(value) << "read as " << value->dump();
    EXPECT_NE(value.error().find(GetParam().refusal), std::string::npos) << value.error();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, ReadJson,
    testing::Values(JsonCase{"NumberBeyondADouble", "1e400", "out_of_range"},
                    JsonCase{"NegativeNumberBeyondADouble", "[-1e400]", "out_of_range"},
                    JsonCase{"NumberBeyondADoubleInAnObject", R"({"payload":1e400})", "out_of_range"},
                    JsonCase{"LargestDouble", "[1.7976931348623157e308]", ""},
                    JsonCase{"HugeInteger", "123456789012345678901234567890", ""},
                    JsonCase{"NulThenJunk", std::string("{\"a\":1}\0 junk", 13), "NUL byte"},
                    JsonCase{"NulAlone", std::string("\0", 1), "NUL byte"},
                    JsonCase{"NulInsideAString", std::string("[\"a\0b\"]", 7), "NUL byte"},
                    JsonCase{"NulHidingDeepNesting", std::string("1\0", 2) + std::string(600, '['), "NUL byte"},
                    JsonCase{"EscapedNulInAString", R"(["a\u0000b"])", ""},
                    JsonCase{"AtTheLimit", std::string(512, '[') + std::string(512, ']'), ""},
                    JsonCase{"DeeperThanTheLimit", std::string(513, '[') + std::string(513, ']'),
                             "nested deeper than 512"},
                    JsonCase{"TruncatedEscape", R"(["\u12)", "parse error"},
                    JsonCase{"BadUtf8", "[\"\xff\"]", "parse error"},
                    JsonCase{"Empty", "", "parse error"}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace tillora::bridge::ipc
