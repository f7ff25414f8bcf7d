#include <gtest/gtest.h>

#include "config/context.hpp"

namespace tillora::config {
namespace {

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

// The values something outside this program relies on: the identifier names
// the data directory and the single-instance socket, the frontend address is
// the one origin the permission tables and the page scripts trust, and the
// version is the one the build and the package carry.
TEST(Context, KeepsTheValuesOthersRelyOn) {
  for (const char* origin : {"https://app.tillora.example", "http://127.0.0.1:47810"}) {
    SCOPED_TRACE(origin);
    auto built = build_context(origin);
    ASSERT_TRUE(built) << built.error();
    EXPECT_EQ(built->config.identifier, "com.tillora.desktop");
    EXPECT_EQ(built->config.frontend_url, std::string(origin) + "/");
    EXPECT_EQ(built->config.version, TILLORA_PROJECT_VERSION);
  }
}

// The shell loads the hosted application, not a page of its own, in exactly
// one window, whose icon is whole.
TEST(Context, DescribesOneWindowOnTheFrontendAndAWholeIcon) {
  auto built = build_context("https://app.tillora.example");
  ASSERT_TRUE(built) << built.error();
  std::size_t created = 0;
  for (const auto& window : built->config.windows) {
    if (!window.create) continue;
    ++created;
    EXPECT_EQ(resolve_page_address(window.url, built->config.frontend_url), built->config.frontend_url);
    if (window.min_size) {
      EXPECT_GE(window.size.width, window.min_size->width);
      EXPECT_GE(window.size.height, window.min_size->height);
    }
  }
  EXPECT_EQ(created, 1u);
  EXPECT_EQ(built->default_icon_rgba.size(),
            static_cast<std::size_t>(built->default_icon_size) * built->default_icon_size * 4);
}

TEST(Context, RefusesAnOriginThatDoesNotParse) { EXPECT_FALSE(build_context("not a url")); }

}  // namespace
}  // namespace tillora::config
