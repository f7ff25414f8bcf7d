// A request on the ipc scheme as a hostile page can shape it: any method, URI,
// headers (the ones the parser reads, and others) and body.
#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <string_view>

#include "bridge/ipc/command_path.hpp"
#include "bridge/ipc/request_parser.hpp"
#include "bridge/ipc/scheme_answers.hpp"
#include "tests/fuzz/fuzz_check.hpp"

namespace ipc = tillora::bridge::ipc;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  static constexpr std::array<std::string_view, 8> header_names{
      "Content-Type", "Origin",       "Tillora-Callback", "Tillora-Error",
      "Tillora-Invoke-Key", "content-type", "Tillora-Channel-Id", "Accept"};

  tillora::platform::SchemeRequest request;
  request.method = input.ConsumeBool() ? "POST" : input.ConsumeRandomLengthString(16);
  request.uri = input.ConsumeRandomLengthString(256);
  const int header_count = input.ConsumeIntegralInRange(0, 10);
  for (int i = 0; i < header_count; ++i) {
    std::string name = input.ConsumeBool() ? std::string(input.PickValueInArray(header_names))
                                           : input.ConsumeRandomLengthString(32);
    request.headers.emplace_back(std::move(name), input.ConsumeRandomLengthString(128));
  }
  const auto body = input.ConsumeRemainingBytes<std::uint8_t>();
  request.read_body = tillora::platform::body_from(body);

  if (const auto answer = ipc::answer_non_post(request)) {
    FUZZ_CHECK(request.method != "POST");
    return 0;
  }
  const auto sent_headers = request.headers;
  auto parsed = ipc::read_ipc_headers(request);
  if (!parsed) {
    // The refusal goes back to the page as a plain-text answer.
    const auto refusal = ipc::plain_text(500, parsed.error());
    FUZZ_CHECK(refusal.status == 500);
    return 0;
  }
  auto payload = ipc::read_ipc_payload(parsed->content_type, request.read_body);
  if (!payload) {
    FUZZ_CHECK(!payload.error().empty());
    return 0;
  }
  FUZZ_CHECK(parsed->command == ipc::command_from_uri(request.uri));
  FUZZ_CHECK(parsed->headers == sent_headers);
  FUZZ_CHECK(tillora::platform::find_header(sent_headers, "Origin") == parsed->origin);
  if (const auto* json = std::get_if<nlohmann::json>(&*payload)) {
    // A payload travels on to handlers, which may write it back out.
    (void)json->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  } else {
    FUZZ_CHECK(std::get<tillora::platform::RawBytes>(*payload) == body);
  }
  return 0;
}
