// Answers to posted calls reach their page in batches: every call settles once,
// in the order the answers came, and no batch grows without bound.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "bridge/ipc/names.hpp"
#include "bridge/posted_answers.hpp"
#include "tests/unit/bridge/bridge_fixture.hpp"

namespace tillora::bridge::testing_support {
namespace {

struct Settled {
  std::uint32_t id;
  std::string value;
  bool operator==(const Settled&) const = default;
  friend void PrintTo(const Settled& s, std::ostream* os) { *os << s.id << ": " << s.value.substr(0, 60); }
};

// What the page runs, as (callback id, value) pairs: a single answer goes
// through runCallback(id, value), a batch through runCallbacks([id, value, ...]).
std::vector<Settled> settled_by(const std::string& script) {
  const auto single = std::string(ipc::run_callback_function) + "(";
  const auto batch = std::string(ipc::run_callbacks_function) + "(";
  std::vector<Settled> out;
  EXPECT_TRUE(script.ends_with(")")) << script;
  if (script.starts_with(batch)) {
    auto items = nlohmann::json::parse(script.substr(batch.size(), script.size() - batch.size() - 1));
    for (std::size_t at = 0; at + 1 < items.size(); at += 2)
      out.push_back({items[at].get<std::uint32_t>(), items[at + 1].get<std::string>()});
  } else if (script.starts_with(single)) {
    auto items = nlohmann::json::parse("[" + script.substr(single.size(), script.size() - single.size() - 1) + "]");
    out.push_back({items[0].get<std::uint32_t>(), items[1].get<std::string>()});
  } else {
    ADD_FAILURE() << "not an answer script: " << script.substr(0, 200);
  }
  return out;
}

// What the permission check answers for a command no table grants.
std::string refused(const std::string& command) { return "Command " + command + " not allowed by ACL"; }

class PostedAnswersTest : public BridgeFixture {
 protected:
  // Posts every call within one turn of the loop, then lets the answers go.
  void post_in_one_turn(const std::vector<std::pair<std::string, std::uint32_t>>& calls) {
    on_loop([&] {
      backend_->window_state("main")->url = std::string(kHostedOrigin) + "/";
      for (const auto& [command, id] : calls) app_->bridge()->on_script_message("main", posted(command, id, id + 1), {});
    });
    flush();
  }
};

TEST_F(PostedAnswersTest, CallsAnsweredInOneTurnGoToThePageAsOneScriptInOrder) {
  post_in_one_turn({{"smoke_a", 10}, {"smoke_b", 20}, {"smoke_c", 30}});
  const auto scripts = evaluated_scripts();
  ASSERT_EQ(scripts.size(), 1U);
  EXPECT_EQ(scripts.front(), std::string(ipc::run_callbacks_function) +
                                 R"(([11, "Command smoke_a not allowed by ACL",21, "Command smoke_b not allowed by ACL",)"
                                 R"(31, "Command smoke_c not allowed by ACL"]))");
}

TEST_F(PostedAnswersTest, LargeAnswersAreSplitIntoBatchesUnderTheCapAndAllArrive) {
  // Each refusal names its command, so each answer is about 100 KiB.
  std::vector<std::pair<std::string, std::uint32_t>> calls;
  std::vector<Settled> expected;
  for (std::uint32_t i = 0; i < 7; ++i) {
    auto command = "big_" + std::to_string(i) + "_" + std::string(100 * 1024, 'x');
    expected.push_back({i * 10 + 1, refused(command)});
    calls.emplace_back(std::move(command), i * 10);
  }
  post_in_one_turn(calls);
  const auto scripts = evaluated_scripts();
  EXPECT_GT(scripts.size(), 1U);
  std::vector<Settled> got;
  for (const auto& script : scripts) {
    auto part = settled_by(script);
    std::size_t values = 0;
    for (const auto& one : part) values += one.value.size();
    // A batch of several stays under the cap; only a lone answer may pass it.
    if (part.size() > 1) {
      EXPECT_LE(values, kAnswerBatchBytes);
    }
    got.insert(got.end(), part.begin(), part.end());
  }
  EXPECT_EQ(got, expected);
}

TEST_F(PostedAnswersTest, AnswersFromAWorkerThreadSettleTheirCallOnce) {
  // print_silent is answered twice from a worker; the page hears the first.
  on_loop([&] {
    backend_->window_state("main")->url = std::string(kHostedOrigin) + "/";
    app_->bridge()->on_script_message("main", posted("print_silent", 5, 6), {});
    app_->bridge()->on_script_message("main", posted("smoke_a", 7, 8), {});
  });
  worker_answered_.get_future().wait();
  flush();
  std::vector<Settled> got;
  for (const auto& script : evaluated_scripts()) {
    auto part = settled_by(script);
    got.insert(got.end(), part.begin(), part.end());
  }
  EXPECT_THAT(got, testing::UnorderedElementsAre(Settled{5, "printed"}, Settled{8, refused("smoke_a")}));
}

// A command may call the page back later, as often as it has news, whichever
// way the call came; only while the window still shows the caller's origin.
TEST_F(PostedAnswersTest, ACallsLaterMessagesReachItsPageOnlyWhileItShowsTheCallersOrigin) {
  on_loop([&] { backend_->window_state("main")->url = std::string(kHostedOrigin) + "/till"; });
  send(request("print_silent"));
  platform::PageCallback page_callback;
  on_loop([&] {
    ASSERT_FALSE(handled_.empty());
    page_callback = handled_.back().page_callback;
  });
  ASSERT_TRUE(page_callback);
  page_callback(5, "queued");
  page_callback(5, "printed");
  flush();
  std::vector<Settled> heard;
  for (const auto& script : evaluated_scripts())
    for (const auto& settled : settled_by(script)) heard.push_back(settled);
  EXPECT_THAT(heard, testing::ElementsAre(Settled{5, "queued"}, Settled{5, "printed"}));

  const auto before = evaluated_scripts().size();
  on_loop([&] { backend_->window_state("main")->url = std::string(kForeignOrigin) + "/"; });
  page_callback(5, "failed");
  flush();
  EXPECT_EQ(evaluated_scripts().size(), before);
}

}  // namespace
}  // namespace tillora::bridge::testing_support
