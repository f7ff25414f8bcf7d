/*
 * Runs window restoring against a fake backend with two monitors side by side. restore_window
 * either captures the window into the record table, when there is no useful record, or applies the
 * record step by step; the fake logs the calls made on the window, and the tests compare that log,
 * the resulting state and the table. The order of the steps matters, and a failing step ends the
 * run. The last test checks monitor_holding by itself, the rule that decides whether a saved
 * position is used.
 */
#include <gtest/gtest.h>

#include <future>

#include "platform/fake/fake_backend.hpp"
#include "shell/window_state/restore.hpp"

namespace tillora::shell::window_state {
namespace {

using platform::Monitor;
using platform::PhysicalPosition;
using Calls = std::vector<std::string>;

// Covers x 0 to 1919 and y 0 to 1079; kRight starts at x 1920 and ends at y 1023, so it is the
// shorter of the two.
const Monitor kLeft{"left", {0, 0}, {1920, 1080}, 1.0};
const Monitor kRight{"right", {1920, 0}, {1280, 1024}, 1.0};

class RestoreTest : public ::testing::Test {
 protected:
  RestoreTest() {
    fake.set_monitors({kLeft, kRight});
    platform::WindowSpec spec{{.label = "main", .size = {1280, 820}, .center = true, .visible = false, .focus = false}};
    window = std::move(*fake.create_window(spec));
    // Shared with the fake window: tests preset its fields, make operations fail through it and
    // read the logged calls from it.
    state = fake.window_state("main");
  }

  // Monitors are handed over as a callback, so they are read from the fake when restore_window
  // asks for them.
  Result<void> restore(KeptAspects set = KEEP_ALL) {
    return restore_window([this] { return fake.monitors(); }, *window, "main", table, guard, set);
  }

  platform::fake::FakeBackend fake;
  std::unique_ptr<platform::NativeWindow> window;
  std::shared_ptr<platform::fake::FakeWindowState> state;
  WindowRecordTable table;
  RestoreGuard guard;
};

TEST_F(RestoreTest, WithoutARecordCapturesTheWindowAndShowsIt) {
  // A stored default record is treated like a missing one: it is overwritten by what the window
  // has, not applied to it.
  for (bool default_record : {false, true}) {
    SCOPED_TRACE(default_record ? "a default record" : "no record");
    table.records.clear();
    if (default_record) table.records["main"] = kDefaultRecord;
    state->calls.clear();
    // The previous round showed the window; without this reset the second capture would record
    // visible as true.
    state->visible = false;
    ASSERT_TRUE(restore());
    EXPECT_EQ(state->calls, (Calls{"show", "set_focus"}));
    // Captured before it was shown: the content area, the frame's corner, the states.
    EXPECT_EQ(table.records.at("main"), (WindowRecord{1280, 820, 320, 115, 0, 0, false, false, true, false}));
  }
}

struct Case {
  const char* name;
  WindowRecord record;
  Calls calls;
  PhysicalPosition position;  // where the window ends up
};

TEST_F(RestoreTest, AppliesARecordInOrderAndOnlyOntoAMonitor) {
  const PhysicalPosition created{320, 115};
  // A normal record is placed by x and y, a maximized one by prev_x and prev_y, which is why the
  // first case's 7, 7 is ignored. One corner on a monitor is enough: -900 + 960 = 60 and -600 +
  // 660 = 60 put the bottom-right corner on the left monitor. In the wrapping case INT32_MAX - 10
  // + 100 becomes INT32_MIN + 89, far off any monitor.
  const std::vector<Case> cases = {
      {"a normal record",
       {960, 660, 120, 80, 7, 7, false, true, true, false},
       {"set_decorations", "set_outer_position", "set_content_size", "set_fullscreen", "show", "set_focus"},
       {120, 80}},
      {"maximized: placed where it was before, then maximized",
       {960, 660, 0, 0, 300, 200, true, true, true, false},
       {"set_decorations", "set_outer_position", "set_content_size", "maximize", "set_fullscreen", "show",
        "set_focus"},
       {300, 200}},
      {"on the second monitor", {800, 600, 2200, 300, 0, 0, false, true, true, false},
       {"set_decorations", "set_outer_position", "set_content_size", "set_fullscreen", "show", "set_focus"},
       {2200, 300}},
      {"no corner on any monitor: stays where it was created",
       {960, 660, 5000, 3000, 0, 0, false, true, true, true},
       {"set_decorations", "set_content_size", "set_fullscreen", "show", "set_focus"},
       created},
      {"only the bottom-right corner on a monitor", {960, 660, -900, -600, 0, 0, false, true, true, false},
       {"set_decorations", "set_outer_position", "set_content_size", "set_fullscreen", "show", "set_focus"},
       {-900, -600}},
      {"corners past the 32-bit range wrap and lie on no monitor",
       {100, 100, INT32_MAX - 10, INT32_MAX - 10, 0, 0, false, true, true, false},
       {"set_decorations", "set_content_size", "set_fullscreen", "show", "set_focus"},
       created},
      {"not shown: neither shown nor focused", {960, 660, 120, 80, 0, 0, false, false, false, false},
       {"set_decorations", "set_outer_position", "set_content_size", "set_fullscreen"},
       {120, 80}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    state->calls.clear();
    // Back to the created place, so that a case which skips set_outer_position is seen to leave
    // the window there and not where the case before put it.
    state->position = created;
    state->maximized = state->fullscreen = state->visible = false;
    table.records["main"] = c.record;
    ASSERT_TRUE(restore());
    EXPECT_EQ(state->calls, c.calls);
    EXPECT_EQ(state->position, c.position);
    EXPECT_EQ(state->inner, (platform::PhysicalSize{c.record.width, c.record.height}));
    EXPECT_EQ(state->maximized, c.record.maximized);
    EXPECT_EQ(state->fullscreen, c.record.fullscreen);
    EXPECT_EQ(state->decorated, c.record.decorated);
    EXPECT_EQ(table.records.at("main"), c.record);  // applying never changes the record
  }
}

TEST_F(RestoreTest, OnlyTheAspectsAskedForAreApplied) {
  table.records["main"] = {960, 660, 120, 80, 0, 0, true, true, false, true};
  // The record also asks for a visible, undecorated, fullscreen window at 120, 80; none of that
  // may happen, and without the visibility aspect the window is not focused either.
  ASSERT_TRUE(restore(KEEP_SIZE | KEEP_MAXIMIZED));
  EXPECT_EQ(state->calls, (Calls{"set_content_size", "maximize"}));
  EXPECT_FALSE(state->visible);
}

TEST_F(RestoreTest, StopsAtTheFirstFailingStepAndReleasesBothLocks) {
  const std::vector<std::pair<const char*, Calls>> cases = {
      {"set_decorations", {}},
      {"set_content_size", {"set_decorations", "set_outer_position"}},
      {"maximize", {"set_decorations", "set_outer_position", "set_content_size"}},
      {"show", {"set_decorations", "set_outer_position", "set_content_size", "maximize", "set_fullscreen"}},
  };
  // The failing operation is absent from its own list, since the fake logs only calls that
  // succeed. The record is maximized, so the position comes from 120, 80, which lies on the left
  // monitor.
  for (const auto& [failing, done] : cases) {
    SCOPED_TRACE(failing);
    state->calls.clear();
    state->failing_operation = failing;
    table.records["main"] = {960, 660, 0, 0, 120, 80, true, true, true, false};
    auto restored = restore();
    ASSERT_FALSE(restored);
    EXPECT_EQ(restored.error(), std::string(failing) + " failed");
    EXPECT_EQ(state->calls, done);
    EXPECT_TRUE(guard.lock.try_lock());
    // Given back at once, because the next round's restore needs it.
    guard.lock.unlock();
    // Asked from another thread: the table's lock is recursive.
    EXPECT_TRUE(std::async(std::launch::async, [&] {
                  const bool free = table.lock.try_lock();
                  if (free) table.lock.unlock();
                  return free;
                }).get());
  }
  // A capture that fails stores nothing.
  table.records.clear();
  // With no record left, restore takes the capturing path, and reading the position is one of its
  // steps.
  state->failing_operation = "outer_position";
  EXPECT_FALSE(restore());
  EXPECT_FALSE(table.records.contains("main"));
}

TEST_F(RestoreTest, WhereThePositionIsUnknownItIsNeitherSetNorCaptured) {
  state->reports_position = false;
  ASSERT_TRUE(restore());
  // The window was created at x 320; an unknown position is stored as 0.
  EXPECT_EQ(table.records.at("main").x, 0);
  state->calls.clear();
  table.records["main"] = {960, 660, 120, 80, 0, 0, false, true, true, false};
  ASSERT_TRUE(restore());
  // 120, 80 lies on a monitor, yet set_outer_position is missing because the position cannot be
  // told.
  EXPECT_EQ(state->calls, (Calls{"set_decorations", "set_content_size", "set_fullscreen", "show", "set_focus"}));
}

TEST(MonitorHolding, FindsTheFirstMonitorWithACornerInTheShellsOrder) {
  const std::vector<Monitor> monitors{kLeft, kRight};
  // Straddling both: the first in order wins.
  EXPECT_EQ(monitor_holding(monitors, {1800, 100}, 400, 300), 0u);
  // Right and bottom edges belong to the next monitor, not this one.
  EXPECT_EQ(monitor_holding(monitors, {1920, 1000}, 10, 10), 1u);
  // Row 1080 is one past the last row of kLeft, and x 0 to 10 is outside kRight.
  EXPECT_EQ(monitor_holding(monitors, {0, 1080}, 10, 10), std::nullopt);
  EXPECT_EQ(monitor_holding({}, {0, 0}, 10, 10), std::nullopt);

  // Any one corner alone is enough, whichever it is.
  const std::vector<std::pair<const char*, PhysicalPosition>> one_corner = {
      {"top-left", {1900, 1000}},
      {"top-right", {-50, 1000}},
      {"bottom-left", {1900, -50}},
      {"bottom-right", {-50, -50}},
  };
  // Only kLeft is passed. With kRight present, a window at 1900, 1000 would also have its
  // top-right corner, at 2000, 1000, on a monitor.
  for (const auto& [corner, position] : one_corner)
    EXPECT_EQ(monitor_holding({kLeft}, position, 100, 100), 0u) << "only the " << corner << " corner on the monitor";
}

}  // namespace
}  // namespace tillora::shell::window_state
