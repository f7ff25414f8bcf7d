#include <gtest/gtest.h>

#include "tests/support/fake_app.hpp"

namespace tillora::platform {
namespace {

struct Outcome {
  bool fullscreen_at_creation = false;
  bool left_fullscreen = false;
  bool open_after_close_request = false;
  bool context_menu = false;
  bool zoom_keys = false;
  bool size_limits = false;
  bool window_manager_offers_close = false;
  bool operator==(const Outcome&) const = default;
};

// Builds the program's own window on the in-memory backend, with the kiosk
// on or off, then asks the window to leave full screen and to close, as the
// window-state file and the window manager would.
Outcome run_program_window(bool kiosk) {
  testing_support::FakeShell shell;
  shell.description.windows.front().zoom_hotkeys = true;
  shell.description.kiosk = kiosk;
  auto built = shell.build();
  EXPECT_TRUE(built) << built.error();
  auto& app = **built;
  auto* fake = shell.fake;
  Outcome outcome;
  EXPECT_TRUE(app.loop().post([&] {
    auto state = fake->window_state("main");
    outcome.fullscreen_at_creation = state->fullscreen;
    outcome.context_menu = state->spec.context_menu;
    outcome.zoom_keys = state->spec.zoom_hotkeys;
    outcome.size_limits = state->spec.min_size.has_value() || state->spec.max_size.has_value();
    outcome.window_manager_offers_close = state->spec.closable;
    auto* window = app.find_window("main")->native.get();
    (void)window->set_fullscreen(true);
    (void)window->set_fullscreen(false);
    outcome.left_fullscreen = !state->fullscreen;
    EXPECT_TRUE(window->request_close());
    // The close, when honoured, arrives from the loop; this runs after it.
    (void)app.loop().post([&] {
      (void)app.loop().post([&] {
        outcome.open_after_close_request = app.find_window("main") != nullptr;
        app.exit();
      });
    });
  }));
  EXPECT_EQ(app.run(), 0);
  return outcome;
}

TEST(KioskTest, AKioskWindowIsFullScreenForGoodAndCannotBeClosedOrChanged) {
  EXPECT_EQ(run_program_window(true), (Outcome{.fullscreen_at_creation = true,
                                               .left_fullscreen = false,
                                               .open_after_close_request = true,
                                               .context_menu = false,
                                               .zoom_keys = false,
                                               .size_limits = false,
                                               .window_manager_offers_close = false}));
  // The same window out of a kiosk, for contrast: every one of them differs.
  EXPECT_EQ(run_program_window(false), (Outcome{.fullscreen_at_creation = false,
                                                .left_fullscreen = true,
                                                .open_after_close_request = false,
                                                .context_menu = true,
                                                .zoom_keys = true,
                                                .size_limits = true,
                                                .window_manager_offers_close = true}));
}

}  // namespace
}  // namespace tillora::platform
