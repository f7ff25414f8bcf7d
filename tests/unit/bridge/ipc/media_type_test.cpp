/*
 * Checks how a content type header is reduced to its bare type. media_type_essence() must return
 * the type and subtype in lower case without parameters, or fail with one fixed message whatever
 * is wrong. Parameters are dropped from the result, yet a malformed one still makes the whole
 * value fail.
 */
#include "bridge/ipc/media_type.hpp"

#include <gtest/gtest.h>

namespace tillora::bridge::ipc {
namespace {

struct EssenceCase {
  const char* value;
  const char* essence;  // nullptr: not a media type
};

// Shows a failing case by its header text instead of by the bytes of its two pointers.
void PrintTo(const EssenceCase& c, std::ostream* os) { *os << testing::PrintToString(std::string(c.value)); }

class MediaTypeEssence : public testing::TestWithParam<EssenceCase> {};

TEST_P(MediaTypeEssence, ReadsTheTypeOrRefusesIt) {
  const auto& c = GetParam();
  const auto essence = media_type_essence(c.value);
  // A null essence marks a value that must be refused, so it is tested before it is compared as
  // text.
  if (c.essence) {
    ASSERT_TRUE(essence) << essence.error();
    EXPECT_EQ(*essence, c.essence);
  } else {
    ASSERT_FALSE(essence) << *essence;
    EXPECT_EQ(essence.error(), "unknown content type");
  }
}

// Spaces around the value and a bare trailing semicolon are allowed. Refused are a missing type or
// subtype, a space inside the type, text after it without a semicolon, a parameter with no "=" or
// no value, an unclosed quote, and letters outside ASCII.
INSTANTIATE_TEST_SUITE_P(
    Values, MediaTypeEssence,
    testing::Values(EssenceCase{"application/json", "application/json"},
                    EssenceCase{"Application/JSON", "application/json"},
                    EssenceCase{"application/json; charset=utf-8", "application/json"},
                    EssenceCase{"application/json;charset=\"utf-8\";q=1", "application/json"},
                    EssenceCase{" text/plain ", "text/plain"},
                    EssenceCase{"text/plain;", "text/plain"},
                    EssenceCase{"application/vnd.api+json", "application/vnd.api+json"},
                    EssenceCase{"", nullptr},
                    EssenceCase{"json", nullptr},
                    EssenceCase{"application/", nullptr},
                    EssenceCase{"/json", nullptr},
                    EssenceCase{"application/json extra", nullptr},
                    EssenceCase{"application/json; charset", nullptr},
                    EssenceCase{"application/json; charset=", nullptr},
                    EssenceCase{"application/json; charset=\"utf-8", nullptr},
                    EssenceCase{"appli cation/json", nullptr},
                    EssenceCase{"application/j\xc3\xa9son", nullptr}));

}  // namespace
}  // namespace tillora::bridge::ipc
