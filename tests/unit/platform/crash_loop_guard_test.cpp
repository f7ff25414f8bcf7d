#include "platform/crash_loop_guard.hpp"
#include "platform/frame_block_rules.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace tillora::platform {
namespace {

using namespace std::chrono_literals;
using Verdict = CrashLoopGuard::Verdict;

// One step on the guard's clock, in seconds from the start: a failure and the
// verdict it must get, or a look at whether the block lifts then. A failure
// comes after a hosted page was shown unless it is one of an outage, right
// after the failure before it.
struct Step {
  double at_s;
  enum { failure, look } kind;
  Verdict verdict = Verdict::carry_on;
  bool lifts = false;
  bool page_shown_before = true;
};

Step fails(double at_s, Verdict verdict = Verdict::carry_on) { return {at_s, Step::failure, verdict}; }
Step fails_again(double at_s) { return {at_s, Step::failure, Verdict::carry_on, false, false}; }
Step looks(double at_s, bool lifts) { return {at_s, Step::look, Verdict::carry_on, lifts}; }

struct Case {
  std::string name;
  std::vector<Step> steps;
  bool blocking_at_end;
};

TEST(CrashLoopGuard, BlocksFramesOnRepeatedFailuresAndLiftsAfterAQuietPeriod) {
  const std::vector<Case> cases = {
      {"two failures are not a loop", {fails(0), fails(1)}, false},
      {"the third within a minute blocks", {fails(0), fails(20), fails(59, Verdict::block_frames)}, true},
      {"failures a minute apart never add up",
       {fails(0), fails(60), fails(120), fails(180), fails(240)},
       false},
      {"the oldest of three falls out of the window",
       {fails(0), fails(30), fails(61), fails(89, Verdict::block_frames)},
       true},
      {"failures while blocked start no second block",
       {fails(0), fails(1), fails(2, Verdict::block_frames), fails(3), fails(4), fails(5)},
       true},
      {"not lifted before the quiet period", {fails(0), fails(1), fails(2, Verdict::block_frames), looks(301, false)},
       true},
      {"lifted once the quiet period has passed",
       {fails(0), fails(1), fails(2, Verdict::block_frames), looks(302, true), looks(303, false)},
       false},
      {"a failure while blocked starts the quiet period over",
       {fails(0), fails(1), fails(2, Verdict::block_frames), fails(200), looks(302, false), looks(500, true)},
       false},
      {"lifted, it counts afresh",
       {fails(0), fails(1), fails(2, Verdict::block_frames), looks(400, true), fails(401), fails(402),
        fails(403, Verdict::block_frames)},
       true},
      {"nothing to lift without a block", {fails(0), looks(1000, false)}, false},
      {"failures with no page shown between them are one outage",
       {fails(0), fails_again(1), fails_again(2), fails_again(4), fails_again(8)},
       false},
      {"after an outage, a page that keeps failing once shown still blocks",
       {fails(0), fails_again(1), fails_again(2), fails(10), fails(20, Verdict::block_frames)},
       true},
      {"an outage while blocked does not hold the block",
       {fails(0), fails(1), fails(2, Verdict::block_frames), fails_again(200), fails_again(250), looks(302, true)},
       false},
  };
  for (const auto& c : cases) {
    CrashLoopGuard guard;
    const auto start = CrashLoopGuard::Clock::time_point{} + 1h;
    for (const auto& step : c.steps) {
      const auto now = start + std::chrono::duration_cast<CrashLoopGuard::Clock::duration>(
                                   std::chrono::duration<double>(step.at_s));
      if (step.kind == Step::failure && step.page_shown_before) guard.page_shown();
      if (step.kind == Step::failure)
        EXPECT_EQ(guard.failed(now), step.verdict) << c.name << " at " << step.at_s << " s";
      else
        EXPECT_EQ(guard.lift_due(now), step.lifts) << c.name << " at " << step.at_s << " s";
    }
    EXPECT_EQ(guard.blocking(), c.blocking_at_end) << c.name;
  }
}

TEST(CrashLoopGuard, NamesWhenTheBlockLifts) {
  CrashLoopGuard guard;
  const auto start = CrashLoopGuard::Clock::time_point{} + 1h;
  EXPECT_EQ(guard.lifts_at(), std::nullopt);
  for (auto at : {0s, 1s, 2s}) {
    guard.page_shown();
    guard.failed(start + at);
  }
  EXPECT_EQ(guard.lifts_at(), start + 2s + CrashLoopGuard::quiet);
  guard.page_shown();
  guard.failed(start + 10s);
  EXPECT_EQ(guard.lifts_at(), start + 10s + CrashLoopGuard::quiet);
}

TEST(ForeignFrameBlockRules, BlockEverySubFrameButTheHostedOriginsOwn) {
  const auto rules = nlohmann::json::parse(foreign_frame_block_rules("http://127.0.0.1:28810"));
  ASSERT_EQ(rules.size(), 2u);
  for (const auto& rule : rules) {
    EXPECT_EQ(rule["trigger"]["resource-type"], nlohmann::json::array({"document"}));
    // Never the top page: a foreign frame may not take the hosted page down with it.
    EXPECT_EQ(rule["trigger"]["load-context"], nlohmann::json::array({"child-frame"}));
  }
  EXPECT_EQ(rules[0]["trigger"]["url-filter"], ".*");
  EXPECT_EQ(rules[0]["action"]["type"], "block");
  // The dots match only themselves, and the slash ends the origin, so that
  // neither 127.0.0.10 nor port 288100 passes as the hosted origin.
  EXPECT_EQ(rules[1]["trigger"]["url-filter"], "^http://127\\.0\\.0\\.1:28810/");
  EXPECT_EQ(rules[1]["action"]["type"], "ignore-previous-rules");
}

}  // namespace
}  // namespace tillora::platform
