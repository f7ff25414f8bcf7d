/*
 * Checks how dropped calls are turned into log lines: one line a second at most, with the calls
 * held back counted in the next line. The tests pass made-up times to the report instead of
 * sleeping, so the limits are exact. Calls with a wrong key and posts that cannot be read go
 * through different methods but share one limit and one count.
 */
#include "bridge/dropped_call_report.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace tillora::bridge {
namespace {

using namespace std::chrono_literals;
using testing::HasSubstr;
using testing::Not;

TEST(DroppedCallReport, WritesAtMostOneLineASecondAndCountsTheRest) {
  DroppedCallReport report;
  const auto start = DroppedCallReport::Clock::time_point{} + 100s;

  const auto first = report.line_for("print_silent", start);
  ASSERT_TRUE(first);
  EXPECT_EQ(*first, "dropped a call to \"print_silent\": its invoke key does not match");
  EXPECT_FALSE(report.line_for("print_silent", start + 10ms));
  // Another command name does not get a line of its own: the limit is for the report as a whole.
  // This is the second call held back.
  EXPECT_FALSE(report.line_for("other", start + 999ms));

  // Exactly one second after the first line is late enough. The line names the call that triggered
  // it and gives the others only as a number.
  const auto second = report.line_for("x", start + 1s);
  ASSERT_TRUE(second);
  EXPECT_THAT(*second, HasSubstr("dropped a call to \"x\""));
  EXPECT_THAT(*second, HasSubstr("(2 more such calls dropped since the last line)"));

  // Only 500ms after the line written at 1s, so it is held back and becomes the single call
  // counted at 60s.
  EXPECT_FALSE(report.line_for("x", start + 1500ms));
  const auto third = report.line_for("x", start + 60s);
  ASSERT_TRUE(third);
  EXPECT_THAT(*third, HasSubstr("(1 more such calls"));
  // Nothing was held back since the third line, so the count is left out rather than written as 0.
  const auto fourth = report.line_for("x", start + 120s);
  ASSERT_TRUE(fourth);
  EXPECT_THAT(*fourth, Not(HasSubstr("more such calls")));
}

// A flood of text that is no call shares the one line a second with wrong-key calls.
TEST(DroppedCallReport, UnreadablePostsShareTheLimitAndNeverQuoteTheText) {
  DroppedCallReport report;
  const auto start = DroppedCallReport::Clock::time_point{} + 100s;
  const auto first = report.line_for_unreadable(start);
  ASSERT_TRUE(first);
  EXPECT_EQ(*first, "dropped a posted message that is not a call");
  // The last of these comes 10ms after the first line. With the wrong-key call below, 10000 + 1
  // calls are held back.
  for (int i = 1; i <= 10000; ++i) EXPECT_FALSE(report.line_for_unreadable(start + std::chrono::microseconds(i)));
  EXPECT_FALSE(report.line_for("print_silent", start + 500ms));
  const auto next = report.line_for("print_silent", start + 1s);
  ASSERT_TRUE(next);
  EXPECT_THAT(*next, HasSubstr("(10001 more such calls dropped since the last line)"));
}

TEST(DroppedCallReport, KeepsAnyCommandNameOnOneLine) {
  DroppedCallReport report;
  const auto line = report.line_for("a\nb\"c\xff", DroppedCallReport::Clock::now());
  ASSERT_TRUE(line);
  EXPECT_EQ(std::ranges::count(*line, '\n'), 0) << *line;
  // The newline and the quote must show as escapes. The expected part stops at "c", which leaves
  // open how the byte 0xff, never valid in UTF-8, is written.
  EXPECT_THAT(*line, HasSubstr(R"("a\nb\"c)"));
}

}  // namespace
}  // namespace tillora::bridge
