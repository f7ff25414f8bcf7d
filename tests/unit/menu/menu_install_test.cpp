/*
 * Builds a shell on a fake backend and checks when the menu bar is installed and what a refusal
 * does to the build. The fixture joins a bridge that does nothing, the fake and the application's
 * menu bar, and the tests then look at what the fake recorded. Installing belongs to building,
 * before the loop runs or the main window exists.
 */
#include <gtest/gtest.h>

#include "config/context.hpp"
#include "platform/builder.hpp"
#include "platform/fake/fake_backend.hpp"
#include "shell/menu/menu_bar.hpp"

namespace tillora::shell::menu {
namespace {

class SilentBridge final : public platform::PageBridge {
 public:
  std::vector<std::string> page_scripts() const override { return {}; }
  void on_scheme_request(const std::string&, platform::SchemeRequest, platform::SchemeResponder) override {}
  void on_script_message(const std::string&, std::string, const platform::ScriptMessageSender&) override {}
};

class MenuInstallTest : public ::testing::Test {
 protected:
  // A menu_failure with text in it makes the fake refuse the menu bar with that text; the default
  // lets the installation succeed.
  Result<std::unique_ptr<platform::App>> build(std::string menu_failure = {}) {
    auto context = config::build_context("https://app.tillora.example");
    EXPECT_TRUE(context);
    platform::ShellBuilder builder("key", "bridge");
    builder.bridge([](platform::App&, const std::string&) { return std::make_unique<SilentBridge>(); });
    builder.backend([this, menu_failure]() -> Result<std::unique_ptr<platform::Backend>> {
      auto backend = std::make_unique<platform::fake::FakeBackend>();
      backend->fail_menu_installation(menu_failure);
      fake = backend.get();
      return backend;
    });
    builder.menu(application_menu_bar(context->config, "Tillora"));
    return builder.build(std::move(*context));
  }

  // Not owned. It is null until build() has run the backend factory, so a test calls build()
  // first.
  platform::fake::FakeBackend* fake = nullptr;
};

TEST_F(MenuInstallTest, BuildingTheShellInstallsTheMenuBarOnceBeforeAnyWindow) {
  auto app = build();
  ASSERT_TRUE(app) << app.error();
  ASSERT_EQ(fake->installed_menus().size(), 1u);
  std::vector<std::string> titles;
  for (const auto& menu : fake->installed_menus()[0].menus) titles.push_back(menu.title);
  EXPECT_EQ(titles, (std::vector<std::string>{"Tillora", "File", "Edit", "View", "Window", "Help"}));
  EXPECT_FALSE(fake->running());
  EXPECT_EQ(fake->window_state("main"), nullptr);

  // Running the shell does not install it again.
  ASSERT_TRUE((*app)->loop().post([&] { ASSERT_TRUE((*app)->find_window("main")->native->request_close()); }));
  // The task posted above closes the main window once the loop runs, which lets run() return.
  EXPECT_EQ((*app)->run(), 0);
  EXPECT_EQ(fake->installed_menus().size(), 1u);
}

TEST_F(MenuInstallTest, AMenuThatCannotBeInstalledFailsTheBuild) {
  auto app = build("no key for 'x'");
  ASSERT_FALSE(app);
  // The builder puts "menu bar: " before the backend's own text, so the message tells which step
  // failed.
  EXPECT_EQ(app.error(), "menu bar: no key for 'x'");
  EXPECT_TRUE(fake->installed_menus().empty());
  EXPECT_FALSE(fake->running());
}

}  // namespace
}  // namespace tillora::shell::menu
