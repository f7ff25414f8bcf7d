/*
 * Looks up symbols in shared libraries and checks three outcomes: a function that can be called, a
 * library without the symbol, and a library that does not exist.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "os/os.hpp"

namespace tillora::os {
namespace {

TEST(Modules, ResolveASymbolOrSayWhyNot) {
  auto cosine = load_module_symbol("libm.so.6", "cos");
  ASSERT_TRUE(cosine) << cosine.error();
  // The symbol comes back without a type, so the caller must cast it to the right signature.
  EXPECT_EQ(reinterpret_cast<double (*)(double)>(*cosine)(0.0), 1.0);

  auto missing_symbol = load_module_symbol("libm.so.6", "tillora_create_backend");
  ASSERT_FALSE(missing_symbol);
  EXPECT_EQ(missing_symbol.error(), "libm.so.6 has no tillora_create_backend");

  auto missing_file = load_module_symbol("/nonexistent/tillora-none.so", "tillora_create_backend");
  ASSERT_FALSE(missing_file);
  EXPECT_NE(missing_file.error().find("/nonexistent/tillora-none.so"), std::string::npos) << missing_file.error();
}

}  // namespace
}  // namespace tillora::os
