/*
 * Checks how a configuration context becomes the description handed to the backend. Each test
 * builds a context for a fixed page address, alters its windows where needed, and passes it to
 * describe_app, which returns either the description or an error. The window settings should come
 * through unchanged, while page addresses are resolved against the context's address.
 */
#include "src/lib/app_description.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

namespace tillora::lib {
namespace {

config::Context context() {
  auto built = config::build_context("https://app.tillora.example");
  if (!built) throw std::runtime_error(built.error());
  return std::move(*built);
}

// Every window setting of the configuration reaches the backend as
// configured, with the page address resolved; a window not made at start is
// not described.
TEST(AppDescription, CarriesEveryConfiguredWindowSettingToTheBackend) {
  auto ctx = context();
  auto main = ctx.config.windows.front();
  main.maximizable = false;
  main.minimizable = false;
  main.zoom_hotkeys = true;
  main.drag_drop = false;
  main.max_size = platform::LogicalSize{1600, 1000};
  ctx.config.windows.front() = main;
  config::WindowConfig later;
  later.label = "later";
  // Placed between the two windows that are made, so the test also shows that skipping it moves
  // the settings window up to index 1.
  later.create = false;
  config::WindowConfig settings;
  settings.label = "settings";
  settings.url = "settings/index.html";
  settings.closable = false;
  ctx.config.windows.push_back(later);
  ctx.config.windows.push_back(settings);

  auto described = describe_app(ctx);
  ASSERT_TRUE(described) << described.error();
  // An assertion that ends the test, because the indexing below needs both entries.
  ASSERT_EQ(described->windows.size(), 2u);
  // Compares just the options base that both types share. The address lies outside it and is
  // checked separately, since resolving changes it: "settings/index.html" becomes a full address.
  EXPECT_EQ(static_cast<const platform::WindowOptions&>(described->windows[0]),
            static_cast<const platform::WindowOptions&>(main));
  EXPECT_EQ(described->windows[0].url, "https://app.tillora.example/");
  EXPECT_EQ(static_cast<const platform::WindowOptions&>(described->windows[1]),
            static_cast<const platform::WindowOptions&>(settings));
  EXPECT_EQ(described->windows[1].url, "https://app.tillora.example/settings/index.html");
  for (const auto& window : described->windows) EXPECT_TRUE(window.user_scripts.empty());
}

TEST(AppDescription, NamesTheIdentifierOriginIconAndDataDirectory) {
  const auto ctx = context();
  auto described = describe_app(ctx);
  ASSERT_TRUE(described) << described.error();
  EXPECT_EQ(described->identifier, ctx.config.identifier);
  // The origin has no trailing slash, unlike the main window's resolved address.
  EXPECT_EQ(described->page_script_origin, "https://app.tillora.example");
  EXPECT_TRUE(described->data_directory.ends_with("/" + ctx.config.identifier)) << described->data_directory;
  // The default icon is square, so one size serves for both width and height.
  EXPECT_EQ(described->icon.width, ctx.default_icon_size);
  EXPECT_EQ(described->icon.height, ctx.default_icon_size);
  EXPECT_TRUE(std::ranges::equal(described->icon.rgba, ctx.default_icon_rgba));
}

TEST(AppDescription, FailsOnAPageAddressThatDoesNotResolve) {
  auto ctx = context();
  // The bracket opens an IPv6 host that is never closed. One such window makes the whole
  // description fail.
  ctx.config.windows.front().url = "http://[broken";
  EXPECT_FALSE(describe_app(ctx));
}

}  // namespace
}  // namespace tillora::lib
