/*
 * Feeds window events to a tracker by hand, with an in-memory window behind it, and checks which
 * of them change the window's record in a shared table. The tracker gets a label, that table, a
 * guard whose lock marks a restore in progress, and flags for the aspects to keep. Moves and
 * resizes update the record as they come, while a close request reads the window afresh. The last
 * test calls that reading step, refresh_record, directly, without a tracker or table.
 */
#include <gtest/gtest.h>

#include "platform/fake/fake_backend.hpp"
#include "shell/window_state/refresh.hpp"
#include "shell/window_state/tracker.hpp"

namespace tillora::shell::window_state {
namespace {

using platform::PhysicalPosition;
using platform::PhysicalSize;
using platform::WindowEvent;
using platform::WindowEventKind;

// Matches the fixture's window, 960x660 at 120,80. The previous position 100,60 exists nowhere
// else, so a test can tell whether a move shifted the current position into it.
const WindowRecord kStart{960, 660, 120, 80, 100, 60, false, true, true, false};

class TrackerTest : public ::testing::Test {
 protected:
  TrackerTest() {
    window = std::move(*fake.create_window(platform::WindowSpec{{.label = "main", .size = {960, 660}}}));
    state = fake.window_state("main");
    state->position = {120, 80};
    // The tracker finds its record by label, so this key has to equal the label given to the
    // tracker below.
    table->records["main"] = kStart;
  }

  WindowRecord& record() { return table->records.at("main"); }
  void resized(PhysicalSize size) {
    // The window's state changes before the event goes out, because the tracker asks the window
    // for its size and uses the event's size just when that query fails.
    state->inner = size;
    WindowEvent e{WindowEventKind::resized};
    e.size = size;
    tracker.on_event(*window, e);
  }
  void moved(PhysicalPosition position) {
    state->position = position;
    WindowEvent e{WindowEventKind::moved};
    e.position = position;
    tracker.on_event(*window, e);
  }
  // The event carries no size or position, so whatever the record gains here comes from querying
  // the window.
  void close_requested() { tracker.on_event(*window, WindowEvent{WindowEventKind::close_requested}); }

  platform::fake::FakeBackend fake;
  std::unique_ptr<platform::NativeWindow> window;
  std::shared_ptr<platform::fake::FakeWindowState> state;
  SharedTable table = std::make_shared<WindowRecordTable>();
  std::shared_ptr<RestoreGuard> guard = std::make_shared<RestoreGuard>();
  // Declared after the table and the guard because members are initialized in declaration order
  // and this one is built from both.
  Tracker tracker{"main", table, guard, KEEP_ALL};
};

// Each move pushes the current position into the previous one: 120,80 goes there first, then
// 300,200 when the window reaches 310,210. The resize in between leaves both positions alone.
TEST_F(TrackerTest, MovesAndResizesUpdateTheRecord) {
  moved({300, 200});
  resized({1000, 700});
  moved({310, 210});
  EXPECT_EQ(record(), (WindowRecord{1000, 700, 310, 210, 300, 200, false, true, true, false}));
}

// The events arrive on the thread that already holds the lock, so the tracker has to give up at
// once when it cannot take it; waiting would hang here.
TEST_F(TrackerTest, EventsThatArriveDuringARestoreAreDropped) {
  {
    std::lock_guard restoring(guard->lock);
    moved({300, 200});
    resized({1000, 700});
  }
  EXPECT_EQ(record(), kStart);
  moved({300, 200});
  EXPECT_EQ(record().x, 300);
  // The tracker let the guard go again at once.
  EXPECT_TRUE(guard->lock.try_lock());
  // The successful try_lock above took the lock, so it has to be released before the guard is
  // destroyed.
  guard->lock.unlock();
}

TEST_F(TrackerTest, AMaximizedOrFullScreenWindowKeepsItsNormalGeometry) {
  for (bool fullscreen : {false, true}) {
    SCOPED_TRACE(fullscreen ? "full-screen" : "maximized");
    table->records["main"] = kStart;
    (fullscreen ? state->fullscreen : state->maximized) = true;
    // The moves and resizes that the state change itself causes, and later ones.
    moved({0, 0});
    resized({1920, 1050});
    // Repeating the same move must not push 0,0 into the previous position. At the end both
    // positions read 120,80 and the size is still 960x660.
    moved({0, 0});
    close_requested();
    EXPECT_EQ(record(), (WindowRecord{960, 660, 120, 80, 120, 80, !fullscreen, true, true, fullscreen}));
    // Clears both flags so that the second pass tests full-screen alone.
    state->maximized = state->fullscreen = false;
  }
}

// A resize is skipped when the window is minimized, or when it is maximized and also both
// decorated and resizable. A maximized window lacking either of those two counts as normal, and
// its size is recorded.
TEST_F(TrackerTest, WhatCountsAsMaximizedForAResize) {
  struct Case {
    const char* name;
    bool decorated, resizable, maximized, minimized;
    bool recorded;
  };
  const std::vector<Case> cases = {
      {"normal", true, true, false, false, true},
      {"maximized", true, true, true, false, false},
      {"maximized without decorations", false, true, true, false, true},
      {"maximized and not resizable", true, false, true, false, true},
      {"minimized", true, true, false, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Without this reset, the 1111 recorded by one case would still be there for a case that
    // expects no change.
    table->records["main"] = kStart;
    state->decorated = c.decorated;
    state->resizable = c.resizable;
    state->maximized = c.maximized;
    state->minimized = c.minimized;
    resized({1111, 777});
    EXPECT_EQ(record().width, c.recorded ? 1111u : kStart.width);
  }
}

TEST_F(TrackerTest, QueriesThatFailCountAsNoAndTheEventsSizeStandsIn) {
  state->failing_operation = "content_size";
  // Differs from the event's 1234x567, so the record shows which of the two sizes was used.
  state->inner = {1, 1};
  WindowEvent e{WindowEventKind::resized};
  e.size = {1234, 567};
  tracker.on_event(*window, e);
  EXPECT_EQ(record().width, 1234u);
  EXPECT_EQ(record().height, 567u);

  state->minimized = true;
  // Replaces the failing content_size. The window really is minimized, but the failed query counts
  // as "no", so the move to 5,6 is recorded; once the query works again, the move to 7,8 is not.
  state->failing_operation = "is_minimized";
  moved({5, 6});
  EXPECT_EQ(record().x, 5);
  state->failing_operation.clear();
  moved({7, 8});
  EXPECT_EQ(record().x, 5);  // minimized: ignored
}

// Neither the move nor the close request may touch the current or previous position, yet the close
// still records the new size.
TEST_F(TrackerTest, WhereThePositionIsUnknownItIsNeverRecorded) {
  state->reports_position = false;
  moved({0, 0});
  state->inner = {1000, 700};
  close_requested();
  EXPECT_EQ(record(), (WindowRecord{1000, 700, 120, 80, 100, 60, false, true, true, false}));
}

TEST_F(TrackerTest, EventsForALabelWithoutARecordChangeNothing) {
  table->records.clear();
  moved({1, 2});
  resized({3, 4});
  close_requested();
  EXPECT_TRUE(table->records.empty());
}

// This tracker shares the fixture's table and record but keeps just the size. The move is ignored,
// and the close takes 1000x700 while leaving the position and the decorated flag as they were.
TEST_F(TrackerTest, OnlyTheTrackedAspectsAreKept) {
  Tracker sizes_only{"main", table, guard, KEEP_SIZE};
  state->position = {1, 2};
  WindowEvent move{WindowEventKind::moved};
  move.position = {1, 2};
  sizes_only.on_event(*window, move);
  EXPECT_EQ(record(), kStart);
  state->inner = {1000, 700};
  state->decorated = false;
  sizes_only.on_event(*window, WindowEvent{WindowEventKind::close_requested});
  EXPECT_EQ(record(), (WindowRecord{1000, 700, 120, 80, 100, 60, false, true, true, false}));
}

TEST(RefreshRecord, ReadsTheWindowAndStopsAtTheFirstFailingQuery) {
  platform::fake::FakeBackend fake;
  auto window = std::move(*fake.create_window(platform::WindowSpec{{.label = "w", .size = {800, 600}}}));
  auto state = fake.window_state("w");
  state->position = {40, 50};
  state->visible = false;
  WindowRecord record = kStart;
  ASSERT_TRUE(refresh_record(*window, record, KEEP_ALL));
  // Unlike a move event, a refresh replaces 120,80 with 40,50 without shifting it, so the previous
  // position stays 100,60.
  EXPECT_EQ(record, (WindowRecord{800, 600, 40, 50, 100, 60, false, false, true, false}));

  // A minimized window, or one with no content area, keeps size and position.
  state->minimized = true;
  state->inner = {1, 1};
  record = kStart;
  ASSERT_TRUE(refresh_record(*window, record, KEEP_ALL));
  EXPECT_EQ(record, (WindowRecord{960, 660, 120, 80, 100, 60, false, false, true, false}));
  state->minimized = false;
  // One zero dimension is enough for the size to be refused.
  state->inner = {0, 600};
  ASSERT_TRUE(refresh_record(*window, record, KEEP_SIZE));
  EXPECT_EQ(record.width, 960u);

  state->inner = {800, 600};
  state->decorated = false;
  state->failing_operation = "is_visible";
  record = kStart;
  auto refreshed = refresh_record(*window, record, KEEP_ALL);
  ASSERT_FALSE(refreshed);
  EXPECT_EQ(refreshed.error(), "is_visible failed");
  EXPECT_FALSE(record.decorated);  // set before the failing query
  // The size is read after visibility, so the window's 800 never arrives: a failed refresh leaves
  // the record partly updated.
  EXPECT_EQ(record.width, kStart.width);
}

}  // namespace
}  // namespace tillora::shell::window_state
