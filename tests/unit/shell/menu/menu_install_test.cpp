/*
 * Checks when the shell installs its menu bar and what happens when that fails, using the fake
 * backend's own record of installations. The fixture's build() prepares a shell with the
 * application menu bar, optionally rigged to fail the installation, and returns either the app or
 * an error. The tests then inspect that result, or the backend through a pointer the fixture
 * keeps.
 */
#include <gtest/gtest.h>

#include "config/context.hpp"
#include "shell/menu/menu_bar.hpp"
#include "tests/support/fake_app.hpp"

namespace tillora::shell::menu {
namespace {

class MenuInstallTest : public ::testing::Test {
 protected:
  Result<std::unique_ptr<platform::App>> build(std::string menu_failure = {}) {
    auto context = config::build_context(testing_support::kTestOrigin);
    EXPECT_TRUE(context);
    testing_support::FakeShell shell{.menu = application_menu_bar(context->config, "Tillora")};
    shell.prepare = [menu_failure](platform::fake::FakeBackend& backend) { backend.fail_menu_installation(menu_failure); };
    auto built = shell.build();
    // The shell is local to build(), so the backend pointer is copied out for the test body to
    // inspect.
    fake = shell.fake;
    return built;
  }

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
  // The close request had to be posted beforehand, because run() does not return until the loop
  // ends.
  EXPECT_EQ((*app)->run(), 0);
  EXPECT_EQ(fake->installed_menus().size(), 1u);
}

TEST_F(MenuInstallTest, AMenuThatCannotBeInstalledFailsTheBuild) {
  auto app = build("no key for 'x'");
  ASSERT_FALSE(app);
  EXPECT_EQ(app.error(), "menu bar: no key for 'x'");
}

}  // namespace
}  // namespace tillora::shell::menu
