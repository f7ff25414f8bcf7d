// A call without the shell's invoke key is dropped, whichever way it came and
// whatever it asks: no answer, no script in the page, no handler run. Each row
// also sends the same call with the right key, which must be answered or
// served, so that a row cannot pass on a call that would have gone nowhere.
#include <gtest/gtest.h>

#include "bridge/ipc/names.hpp"
#include "tests/unit/bridge/bridge_fixture.hpp"

namespace tillora::bridge::testing_support {
namespace {

enum class Transport { ipc_scheme, posted_message };

struct WrongKeyRow {
  const char* name;
  Transport transport;
  std::string command;
  // With the right key: served by the handler, or else answered at once.
  bool served;
};

void PrintTo(const WrongKeyRow& row, std::ostream* os) { *os << row.name; }

class WrongKey : public BridgeFixture, public testing::WithParamInterface<WrongKeyRow> {
 protected:
  // What reaches the page and the handler from one call sent with `key`.
  struct Outcome {
    std::size_t answers = 0;
    std::size_t dropped = 0;
    std::size_t scripts = 0;
    std::size_t handled = 0;
  };

  Outcome call_with(const std::string& key) {
    const auto& row = GetParam();
    const auto scripts_before = evaluated_scripts().size();
    std::size_t handled_before = 0;
    on_loop([&] { handled_before = handled_.size(); });
    ResponseLog log;
    if (row.transport == Transport::ipc_scheme) {
      auto sent = request(row.command);
      for (auto& [name, value] : sent.headers)
        if (name == ipc::invoke_key_header) value = key;
      sent.headers.emplace_back(std::string(ipc::channel_id_header), "7");
      on_loop([&] { app_->bridge()->on_scheme_request("ipc", std::move(sent), log.responder()); });
    } else {
      auto message = nlohmann::json::parse(posted(row.command, 5, 6, key));
      message["options"]["headers"] = {{std::string(ipc::channel_id_header), "7"}};
      on_loop([&] { app_->bridge()->on_script_message("main", message.dump(), {}); });
    }
    flush();
    Outcome outcome;
    outcome.answers = log.responses().size();
    outcome.dropped = log.dropped();
    outcome.scripts = evaluated_scripts().size() - scripts_before;
    on_loop([&] { outcome.handled = handled_.size() - handled_before; });
    return outcome;
  }
};

TEST_P(WrongKey, CallIsDroppedUnansweredAndReachesNoHandler) {
  testing::internal::CaptureStderr();
  const auto wrong = call_with("guessed-key-00000000");
  (void)testing::internal::GetCapturedStderr();
  EXPECT_EQ(wrong.answers, 0u);
  EXPECT_EQ(wrong.scripts, 0u);
  EXPECT_EQ(wrong.handled, 0u);
  // The scheme's request is still ended, so the engine lets it go.
  EXPECT_EQ(wrong.dropped, GetParam().transport == Transport::ipc_scheme ? 1u : 0u);

  const auto right = call_with(kInvokeKey);
  if (GetParam().served) {
    EXPECT_EQ(right.handled, 1u);
  } else {
    EXPECT_EQ(right.answers + right.scripts, 1u);
    EXPECT_EQ(right.handled, 0u);
  }
  if (GetParam().served) worker_answered_.get_future().wait();
}

const std::string kAllowed = "print_silent";
const std::string kRefused = "plugin:webview|print";
const std::string kChannelFetch{ipc::channel_fetch_command};

INSTANTIATE_TEST_SUITE_P(
    BothTransports, WrongKey,
    testing::Values(WrongKeyRow{"SchemeAllowed", Transport::ipc_scheme, kAllowed, true},
                    WrongKeyRow{"SchemeRefused", Transport::ipc_scheme, kRefused, false},
                    WrongKeyRow{"SchemeChannelFetch", Transport::ipc_scheme, kChannelFetch, false},
                    WrongKeyRow{"PostedAllowed", Transport::posted_message, kAllowed, true},
                    WrongKeyRow{"PostedRefused", Transport::posted_message, kRefused, false},
                    WrongKeyRow{"PostedChannelFetch", Transport::posted_message, kChannelFetch, false}),
    [](const testing::TestParamInfo<WrongKeyRow>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tillora::bridge::testing_support
