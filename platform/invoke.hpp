#pragma once
// One call from a page, as extensions and the command handler receive it, and
// the answerer that carries exactly one answer back.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <variant>
#include <vector>

#include "platform/permission_types.hpp"
#include "platform/web_types.hpp"

namespace tillora::platform {

using RawBytes = std::vector<std::uint8_t>;
using Payload = std::variant<nlohmann::json, RawBytes>;

struct InvokeAnswer {
  bool ok = true;
  // Success: JSON text or raw bytes. Failure: the error value as JSON text.
  std::variant<std::string, RawBytes> body;

  static InvokeAnswer success(const nlohmann::json& value) { return {true, value.dump()}; }
  static InvokeAnswer success_raw(RawBytes bytes) { return {true, std::move(bytes)}; }
  static InvokeAnswer error(const nlohmann::json& value) { return {false, value.dump()}; }
};

// Takes one answer from any thread; later answers are ignored.
class Answerer {
 public:
  using Deliver = std::function<void(InvokeAnswer)>;

  Answerer() = default;
  explicit Answerer(Deliver deliver) : state_(std::make_shared<State>(std::move(deliver))) {}

  // True when this was the call's first answer.
  bool answer(InvokeAnswer answer) const {
    if (!state_ || state_->answered.exchange(true)) return false;
    auto deliver = std::move(state_->deliver);
    deliver(std::move(answer));
    return true;
  }
  bool answered() const { return state_ && state_->answered.load(); }

 private:
  struct State {
    explicit State(Deliver d) : deliver(std::move(d)) {}
    Deliver deliver;
    std::atomic<bool> answered{false};
  };
  std::shared_ptr<State> state_;
};

// Runs a callback of the calling page (an id it registered with the bridge's
// transformCallback) with a value, from any thread, any number of times, in
// the order given; only while the window still shows a page of the caller's
// origin, else it is dropped. Empty when the transport offers none.
using PageCallback = std::function<void(std::uint32_t id, const nlohmann::json& value)>;

struct InvokeCall {
  std::string command;
  Payload payload;
  std::string window_label;
  std::string webview_label;
  HeaderList headers;
  std::uint32_t callback = 0;
  std::uint32_t error = 0;
  std::vector<GrantEntry> grants;  // the entries that allowed the call
  Answerer answerer;
  PageCallback page_callback;
};

}  // namespace tillora::platform
