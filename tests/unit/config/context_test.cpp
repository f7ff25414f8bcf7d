#include <gtest/gtest.h>

#include "config/context.hpp"
#include "config/default_icon.hpp"
#include "config/semver.hpp"

namespace tillora::config {
namespace {

TEST(SemVer, ParsesAndRefuses) {
  struct Case {
    const char* text;
    bool ok;
    SemVer expected;
  };
  const Case cases[] = {
      {"0.2.0", true, {0, 2, 0, std::nullopt, std::nullopt}},
      {"1.10.3-beta.1+build.5", true, {1, 10, 3, "beta.1", "build.5"}},
      {"2.0.0+exp.sha.5114f85", true, {2, 0, 0, std::nullopt, "exp.sha.5114f85"}},
      {"1.0.0-0.3.7", true, {1, 0, 0, "0.3.7", std::nullopt}},
      {"1.0", false, {}},
      {"1.0.0.0", false, {}},
      {"01.0.0", false, {}},
      {"1.0.0-", false, {}},
      {"1.0.0-01", false, {}},
      {"1.0.0+", false, {}},
      {"a.b.c", false, {}},
      {"", false, {}},
      {"99999999999999999999.0.0", false, {}},
  };
  for (const auto& c : cases) {
    auto parsed = parse_semver(c.text);
    EXPECT_EQ(parsed.has_value(), c.ok) << c.text;
    if (c.ok && parsed) EXPECT_EQ(*parsed, c.expected) << c.text;
  }
}

TEST(PageAddress, IndexIsTheFrontendItselfOthersJoin) {
  struct Case {
    const char* page;
    const char* frontend;
    const char* expected;
  };
  const Case cases[] = {
      {"index.html", "https://app.tillora.example/", "https://app.tillora.example/"},
      {"index.html", "http://127.0.0.1:47810/", "http://127.0.0.1:47810/"},
      {"settings.html", "https://app.tillora.example/", "https://app.tillora.example/settings.html"},
      {"sub/page.html?x=1", "https://app.tillora.example/", "https://app.tillora.example/sub/page.html?x=1"},
      {"/root.html", "https://app.tillora.example/", "https://app.tillora.example/root.html"},
      {"https://other.example/a", "https://app.tillora.example/", "https://other.example/a"},
  };
  for (const auto& c : cases) {
    auto url = resolve_page_address(c.page, c.frontend);
    ASSERT_TRUE(url) << c.page << ": " << url.error();
    EXPECT_EQ(*url, c.expected) << c.page;
  }
}

TEST(Context, HoldsTheCompiledInValues) {
  auto built = build_context("https://app.tillora.example");
  ASSERT_TRUE(built) << built.error();
  const auto& c = built->config;
  EXPECT_EQ(c.product_name, "Tillora");
  EXPECT_EQ(c.version, "0.2.0");
  EXPECT_EQ(c.identifier, "com.tillora.desktop");
  EXPECT_EQ(c.frontend_url, "https://app.tillora.example/");
  EXPECT_EQ(c.development_url, "http://localhost:5173/");
  EXPECT_EQ(built->package.version, (SemVer{0, 2, 0, std::nullopt, std::nullopt}));
  EXPECT_EQ(built->package.description, "Tillora POS for desktop");
  EXPECT_EQ(built->package.package_name, "tillora-desktop");
  EXPECT_TRUE(built->assets.empty());
  EXPECT_FALSE(c.security.csp.has_value());
  EXPECT_FALSE(c.security.freeze_prototype);
  EXPECT_EQ(c.security.pattern, SecuritySettings::Pattern::direct);
  EXPECT_EQ(c.bundle_icons.size(), 5u);
  ASSERT_EQ(c.windows.size(), 1u);
  const auto& w = c.windows[0];
  EXPECT_EQ(w.label, "main");
  EXPECT_EQ(w.url, "index.html");
  EXPECT_EQ(w.title, "Tillora");
  EXPECT_EQ(w.size, (platform::LogicalSize{1280, 820}));
  EXPECT_EQ(w.min_size, (platform::LogicalSize{960, 640}));
  EXPECT_FALSE(w.max_size.has_value());
  EXPECT_TRUE(w.center);
  EXPECT_EQ(w.background, (platform::Rgba{241, 241, 238, 255}));
  EXPECT_TRUE(w.resizable && w.visible && w.focus && w.focusable && w.decorations);
  EXPECT_FALSE(w.fullscreen || w.maximized || w.zoom_hotkeys || w.incognito);
  EXPECT_EQ(built->default_icon_rgba.size(), 4096u);
  EXPECT_EQ(built->default_icon_size, 32);
}

TEST(Context, RefusesAnOriginThatDoesNotParse) { EXPECT_FALSE(build_context("not a url")); }

}  // namespace
}  // namespace tillora::config
