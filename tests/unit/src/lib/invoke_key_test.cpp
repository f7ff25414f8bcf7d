/*
 * Checks that z85_encode gives the exact text of known vectors and that make_invoke_key yields
 * 20-character keys in the Z85 alphabet which differ from one call to the next.
 */
#include "src/lib/invoke_key.hpp"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace tillora::lib {
namespace {

struct Z85Case {
  std::vector<std::uint8_t> bytes;
  std::string text;
};

// The test vectors of the Z85 standard.
TEST(Z85, AgreesWithTheStandardsVectors) {
  const std::vector<Z85Case> cases = {
      {{0x86, 0x4F, 0xD2, 0x6F, 0xB5, 0x59, 0xF7, 0x5B}, "HelloWorld"},
      {{0x8E, 0x0B, 0xDD, 0x69, 0x76, 0x28, 0xB9, 0x1D, 0x8F, 0x24, 0x55, 0x87, 0xEE, 0x95, 0xC5, 0xB0,
        0x4D, 0x48, 0x96, 0x3F, 0x79, 0x25, 0x98, 0x77, 0xB4, 0x9C, 0xD9, 0x06, 0x3A, 0xEA, 0xD3, 0xB7},
       "JTKVSB%%)wK0E.X)V>+}o?pNmC{O&4W4b!Ni{Lh6"},
      {{0, 0, 0, 0}, "00000"},
      {{0xFF, 0xFF, 0xFF, 0xFF}, "%nSc0"},
  };
  // Four bytes become five characters, so the 8-byte row gives 10 characters and the 32-byte row
  // 40.
  for (const auto& c : cases) EXPECT_EQ(z85_encode(c.bytes), c.text);
}

TEST(InvokeKey, IsTwentyAlphabetCharactersAndNewEachTime) {
  const std::string alphabet = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-:+=^!/*?&<>()[]{}@%$#";
  std::set<std::string> seen;
  for (int i = 0; i < 2; ++i) {
    auto key = make_invoke_key();
    ASSERT_TRUE(key) << key.error();
    // Twenty characters is the Z85 length of 16 bytes: 16 / 4 * 5.
    EXPECT_EQ(key->size(), 20u);
    EXPECT_EQ(key->find_first_not_of(alphabet), std::string::npos);
    // Never anything that would break the quoted script literal it lands in.
    EXPECT_EQ(key->find_first_of("'\"\\"), std::string::npos);
    seen.insert(*key);
  }
  // A set drops duplicates, so two equal keys would leave a size of 1.
  EXPECT_EQ(seen.size(), 2u);
}

}  // namespace
}  // namespace tillora::lib
