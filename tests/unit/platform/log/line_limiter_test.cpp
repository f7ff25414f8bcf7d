#include "platform/log/line_limiter.hpp"

#include <gtest/gtest.h>

#include <map>

namespace tillora::platform::log {
namespace {

using namespace std::chrono_literals;
using Clock = LineLimiter::Clock;

constexpr Rate kSource{3, 1};
constexpr Rate kOverall{5, 2};

// How many of `count` lines of `source`, sent at `at`, may be written.
int written(LineLimiter& limiter, std::string_view source, int count, Clock::time_point at) {
  int lines = 0;
  for (int i = 0; i < count; ++i) lines += limiter.admit(source, at).write ? 1 : 0;
  return lines;
}

TEST(LineLimiter, ASourceGetsItsBurstThenItsRate) {
  const auto start = Clock::time_point{} + 100s;
  LineLimiter limiter(kSource, {1000, 1000}, 8);
  EXPECT_EQ(written(limiter, "page a", 100, start), 3);
  EXPECT_EQ(written(limiter, "page a", 100, start + 500ms), 0);
  EXPECT_EQ(written(limiter, "page a", 100, start + 1s), 1);
  EXPECT_EQ(written(limiter, "page a", 100, start + 3s), 2);
  // A long pause refills no more than the burst.
  EXPECT_EQ(written(limiter, "page a", 100, start + 1h), 3);
}

TEST(LineLimiter, TellsWhatWasDroppedBeforeTheNextWrittenLine) {
  const auto start = Clock::time_point{} + 100s;
  LineLimiter limiter(kSource, {1000, 1000}, 8);
  written(limiter, "page a", 10, start);
  const auto next = limiter.admit("page a", start + 1s);
  EXPECT_TRUE(next.write);
  EXPECT_EQ(next.dropped_before, 7u);
  EXPECT_EQ(limiter.admit("page a", start + 2s).dropped_before, 0u);
  // Lines the web process dropped count as this source's.
  EXPECT_FALSE(limiter.admit("page a", start + 2s, 4).write);
  EXPECT_EQ(limiter.admit("page a", start + 3s).dropped_before, 5u);
}

TEST(LineLimiter, OneSourceFloodingLeavesTheOthersTheirShare) {
  const auto start = Clock::time_point{} + 100s;
  LineLimiter limiter(kSource, kOverall, 8);
  EXPECT_EQ(written(limiter, "page widget", 1000, start), 3);
  EXPECT_EQ(written(limiter, "page hosted", 1, start), 1);
}

TEST(LineLimiter, ManySourcesTogetherGetNoMoreThanTheOverallRate) {
  const auto start = Clock::time_point{} + 100s;
  LineLimiter limiter(kSource, kOverall, 8);
  int lines = 0;
  for (int second = 0; second < 10; ++second)
    for (int source = 0; source < 50; ++source)
      lines += written(limiter, "page " + std::to_string(source), 10, start + std::chrono::seconds(second));
  EXPECT_LE(lines, 5 + 2 * 9);
  EXPECT_GE(lines, 5);
}

TEST(LineLimiter, SourcesPastTheLimitShareOneBucket) {
  const auto start = Clock::time_point{} + 100s;
  LineLimiter limiter(kSource, {1000, 1000}, 2);
  written(limiter, "page a", 5, start);
  written(limiter, "page b", 5, start);
  // Both known sources owe a telling, so neither is forgotten: the rest share.
  EXPECT_EQ(written(limiter, "page c", 1, start), 1);
  EXPECT_EQ(written(limiter, "page d", 10, start), 2);
  auto due = limiter.overdue(start + 1s);
  ASSERT_EQ(due.size(), 3u);
  std::map<std::string, std::uint64_t> counts;
  for (const auto& d : due) counts[d.source] = d.lines;
  EXPECT_EQ(counts["page a"], 2u);
  EXPECT_EQ(counts["page b"], 2u);
  EXPECT_EQ(counts[std::string(LineLimiter::kOtherSources)], 8u);
}

TEST(LineLimiter, AQuietSourceMakesRoomForANewOne) {
  const auto start = Clock::time_point{} + 100s;
  LineLimiter limiter(kSource, {1000, 1000}, 2);
  written(limiter, "page a", 1, start);
  written(limiter, "page b", 1, start);
  // By now "page a" has refilled and owes nothing: "page c" takes its place.
  EXPECT_EQ(written(limiter, "page c", 10, start + 10s), 3);
}

TEST(LineLimiter, OverdueTellsEachDropOnceAndOnlyWhenTheSourceMayWrite) {
  const auto start = Clock::time_point{} + 100s;
  LineLimiter limiter(kSource, {1000, 1000}, 8);
  EXPECT_FALSE(limiter.dropping());
  written(limiter, "page a", 4, start);
  EXPECT_TRUE(limiter.dropping());
  EXPECT_TRUE(limiter.overdue(start + 100ms).empty());
  const auto due = limiter.overdue(start + 1s);
  ASSERT_EQ(due.size(), 1u);
  EXPECT_EQ(due[0].lines, 1u);
  EXPECT_FALSE(limiter.dropping());
  EXPECT_TRUE(limiter.overdue(start + 2s).empty());
}

TEST(LineLimiter, AClockThatStepsBackDrainsNothing) {
  const auto start = Clock::time_point{} + 100s;
  LineLimiter limiter(kSource, {1000, 1000}, 8);
  written(limiter, "page a", 1, start);
  EXPECT_EQ(written(limiter, "page a", 10, start - 50s), 2);
  EXPECT_EQ(written(limiter, "page a", 10, start + 1s), 1);
}

}  // namespace
}  // namespace tillora::platform::log
