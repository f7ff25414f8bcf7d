// Text posted through the script-message channel, and the scripts that
// answer a call read from it.
#include <cstdint>
#include <string>
#include <string_view>

#include "bridge/ipc/posted_message.hpp"
#include "tests/fuzz/fuzz_check.hpp"

namespace ipc = tillora::bridge::ipc;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto call = ipc::read_posted_message(text);
  if (!call) {
    FUZZ_CHECK(!call.error().empty());
    return 0;
  }
  const auto answer = tillora::platform::InvokeAnswer::error("Command " + call->command + " not found");
  FUZZ_CHECK(!ipc::run_callback_script(call->error, answer).empty());
  const auto raw = tillora::platform::InvokeAnswer::success_raw({data, data + size});
  FUZZ_CHECK(!ipc::run_callback_script(call->callback, raw).empty());
  return 0;
}
