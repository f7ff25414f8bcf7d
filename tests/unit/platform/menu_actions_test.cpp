#include "platform/menu_actions.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/fake/fake_backend.hpp"
#include "platform/kiosk.hpp"

namespace tillora::platform {
namespace {

const AboutDetails kAbout{"Till", "4.2.0", "(c) The shop"};

// What the window looked like after an action: the changes it was asked in
// order, and the state they left.
struct Seen {
  std::vector<std::string> calls;
  std::vector<EditingCommand> editing;
  std::vector<AboutDetails> about;
  bool fullscreen = false;
  bool maximized = false;
  bool minimized = false;
  int quits = 0;
  bool open = true;
  friend bool operator==(const Seen&, const Seen&) = default;
};

void PrintTo(const Seen& seen, std::ostream* out) {
  *out << "calls {";
  for (const auto& call : seen.calls) *out << ' ' << call;
  *out << " } editing " << seen.editing.size() << " about " << seen.about.size() << " fullscreen "
       << seen.fullscreen << " maximized " << seen.maximized << " minimized " << seen.minimized << " quits "
       << seen.quits << " open " << seen.open;
}

class MenuActionsTest : public ::testing::Test {
 protected:
  // Performs `action` on a window made from `spec`, started full screen or
  // maximised as asked, and gives what the window saw once the loop is idle.
  Seen perform(MenuAction action, WindowSpec spec = {}, bool fullscreen = false, bool maximized = false) {
    spec.url = "https://till.example/";
    auto window = fake.create_window(spec);
    EXPECT_TRUE(window) << window.error();
    auto state = fake.window_state(spec.label);
    state->fullscreen = fullscreen;
    state->maximized = maximized;
    outcome = actions.perform(action, **window);
    fake.drain();
    return Seen{state->calls,      state->editing_commands, state->about_panels, state->fullscreen,
                state->maximized, state->minimized,        quits,                state->alive};
  }

  fake::FakeBackend fake;
  int quits = 0;
  MenuActions actions{kAbout, [this] { ++quits; }};
  Result<void> outcome;
};

struct ActionCase {
  const char* name;
  MenuAction action;
  bool fullscreen;
  bool maximized;
  Seen seen;
};

class EveryAction : public MenuActionsTest, public ::testing::WithParamInterface<ActionCase> {};

TEST_P(EveryAction, ReachesTheWindowThroughItsOwnCalls) {
  const auto& c = GetParam();
  EXPECT_EQ(perform(c.action, {}, c.fullscreen, c.maximized), c.seen);
  EXPECT_TRUE(outcome) << outcome.error();
}

using enum MenuAction;

INSTANTIATE_TEST_SUITE_P(
    MenuActions, EveryAction,
    ::testing::Values(
        ActionCase{"About", about, false, false, {.calls = {"show_about"}, .about = {kAbout}}},
        ActionCase{"Quit", quit, false, false, {.quits = 1}},
        ActionCase{"Close", close_window, false, false, {.calls = {"request_close"}, .open = false}},
        ActionCase{"Undo", undo, false, false, {.calls = {"run_editing_command"}, .editing = {EditingCommand::undo}}},
        ActionCase{"Redo", redo, false, false, {.calls = {"run_editing_command"}, .editing = {EditingCommand::redo}}},
        ActionCase{"Cut", cut, false, false, {.calls = {"run_editing_command"}, .editing = {EditingCommand::cut}}},
        ActionCase{"Copy", copy, false, false, {.calls = {"run_editing_command"}, .editing = {EditingCommand::copy}}},
        ActionCase{
            "Paste", paste, false, false, {.calls = {"run_editing_command"}, .editing = {EditingCommand::paste}}},
        ActionCase{"SelectAll",
                   select_all,
                   false,
                   false,
                   {.calls = {"run_editing_command"}, .editing = {EditingCommand::select_all}}},
        ActionCase{"FullScreenFromAWindow", toggle_full_screen, false, false,
                   {.calls = {"set_fullscreen"}, .fullscreen = true}},
        ActionCase{"FullScreenLeft", toggle_full_screen, true, false, {.calls = {"set_fullscreen"}}},
        ActionCase{"Minimise", minimize, false, false, {.calls = {"minimize"}, .minimized = true}},
        ActionCase{"ZoomMaximises", zoom, false, false, {.calls = {"maximize"}, .maximized = true}},
        ActionCase{"ZoomRestores", zoom, false, true, {.calls = {"unmaximize"}}},
        // The desktop's own items: nothing for a window to do.
        ActionCase{"Services", services, false, false, {}},
        ActionCase{"Hide", hide, false, false, {}},
        ActionCase{"HideOthers", hide_others, false, false, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MenuActionsTest, AKioskWindowNeitherLeavesFullScreenNorClosesFromTheMenu) {
  WindowSpec spec = kiosk_window(WindowSpec{});
  EXPECT_EQ(perform(toggle_full_screen, spec, true), (Seen{.fullscreen = true}));
  EXPECT_EQ(outcome, Result<void>(fail("the window stays full screen")));

  // The close is taken and refused: the window stays.
  EXPECT_EQ(perform(close_window, spec, true), (Seen{.calls = {"request_close"}, .fullscreen = true}));
  EXPECT_TRUE(outcome) << outcome.error();
}

struct FailureCase {
  const char* name;
  MenuAction action;
  // The window is gone, or this call of it fails.
  std::string failing;
  std::string error;
};

class FailingWindow : public MenuActionsTest, public ::testing::WithParamInterface<FailureCase> {};

// The action stops at the call that failed and gives its error; nothing after
// it is asked, so a toggle whose state could not be read changes nothing.
TEST_P(FailingWindow, GivesTheWindowsErrorAndChangesNothing) {
  const auto& c = GetParam();
  auto window = fake.create_window(WindowSpec{{.label = "main"}, "https://till.example/"});
  ASSERT_TRUE(window);
  auto state = fake.window_state("main");
  if (c.failing.empty()) {
    state->alive = false;
  } else {
    state->failing_operation = c.failing;
  }
  EXPECT_EQ(actions.perform(c.action, **window), Result<void>(fail(c.error)));
  EXPECT_THAT(state->calls, testing::IsEmpty());
  EXPECT_THAT(state->editing_commands, testing::IsEmpty());
  EXPECT_THAT(state->about_panels, testing::IsEmpty());
  EXPECT_FALSE(state->fullscreen || state->maximized || state->minimized);
}

INSTANTIATE_TEST_SUITE_P(
    MenuActions, FailingWindow,
    ::testing::Values(FailureCase{"ClosedAbout", about, "", "the window is closed"},
                      FailureCase{"ClosedCopy", copy, "", "the window is closed"},
                      FailureCase{"ClosedClose", close_window, "", "the window is closed"},
                      FailureCase{"ClosedFullScreen", toggle_full_screen, "", "the window is closed"},
                      FailureCase{"ClosedMinimise", minimize, "", "the window is closed"},
                      FailureCase{"ClosedZoom", zoom, "", "the window is closed"},
                      FailureCase{"UnreadFullScreen", toggle_full_screen, "is_fullscreen", "is_fullscreen failed"},
                      FailureCase{"UnreadMaximised", zoom, "is_maximized", "is_maximized failed"},
                      FailureCase{"RefusedMaximise", zoom, "maximize", "maximize failed"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tillora::platform
