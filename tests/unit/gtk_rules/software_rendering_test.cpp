/*
 * Checks the decision whether drawing is done in software, from a render node, direct rendering
 * and the renderer's name. One test covers the decision over all three facts, the other the
 * matching of names alone.
 */
#include "platform/gtk/software_rendering.hpp"

#include <gtest/gtest.h>

namespace tillora::platform::gtk {
namespace {

struct Case {
  const char* name;
  RenderFacts facts;
  bool software;
};

TEST(SoftwareRendering, DecidesFromRenderNodeDirectRenderingAndRenderer) {
  // An empty optional is a fact nobody could supply, and it does not count as software by itself.
  // A missing render node decides alone, even beside direct rendering on a Radeon.
  const Case cases[] = {
      {"no render node at all", {false, std::nullopt, std::nullopt}, true},
      {"no render node, X11 with direct rendering", {false, true, std::string("AMD Radeon")}, true},
      {"X11 without DRI2 or DRI3", {true, false, std::nullopt}, true},
      {"a render node but no GL context to ask", {true, std::nullopt, std::nullopt}, false},
      {"Wayland on llvmpipe", {true, std::nullopt, std::string("llvmpipe (LLVM 15.0.6, 256 bits)")}, true},
      {"X11 on softpipe", {true, true, std::string("softpipe")}, true},
      {"Wayland on a GPU", {true, std::nullopt, std::string("Mesa Intel(R) UHD Graphics 620 (KBL GT2)")}, false},
      {"X11 on a GPU", {true, true, std::string("AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49)")}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(renders_in_software(c.facts), c.software) << c.name;
}

TEST(SoftwareRendering, KnowsMesasSoftwareRasterizersByName) {
  // Upper and lower case are alike here. Matching on "LLVM" would be too wide, as the Radeon name
  // in the table above also holds it.
  EXPECT_TRUE(names_software_renderer("LLVMPIPE (LLVM 15.0.6, 256 bits)"));
  EXPECT_TRUE(names_software_renderer("Software Rasterizer"));
  EXPECT_TRUE(names_software_renderer("swrast"));
  EXPECT_FALSE(names_software_renderer("NVIDIA GeForce RTX 3060/PCIe/SSE2"));
  EXPECT_FALSE(names_software_renderer("virgl (Intel UHD)"));
  EXPECT_FALSE(names_software_renderer(""));
}

}  // namespace
}  // namespace tillora::platform::gtk
