// Reading an ipc request and writing its answer, as a multiple of a scheme
// handler that only echoes the body. Both run interleaved in one process, so
// the ratio holds across machines and loads; it is printed, not asserted.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "bench/reference/scheme_echo.hpp"
#include "bridge/ipc/request_parser.hpp"
#include "bridge/ipc/scheme_answers.hpp"

namespace {

using namespace tillora;
using Clock = std::chrono::steady_clock;

platform::SchemeRequest request_with_body(std::string body) {
  platform::SchemeRequest request;
  request.method = "POST";
  request.uri = "ipc://localhost/print_silent";
  request.headers = {{"Content-Type", "application/json"},
                     {"Tillora-Callback", "3735928559"},
                     {"Tillora-Error", "195948557"},
                     {"Tillora-Invoke-Key", "0123456789abcdefghij"},
                     {"Origin", "https://till.example.com"},
                     {"Accept", "*/*"},
                     {"User-Agent", "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15"}};
  request.read_body = platform::body_from({body.begin(), body.end()});
  request.webview_label = "main";
  return request;
}

std::string receipt_payload() {
  std::string lines;
  for (int i = 0; i < 60; ++i) {
    if (!lines.empty()) lines += ",";
    lines += R"({"sku":"SKU-)" + std::to_string(1000 + i) + R"(","name":"Item \u00e9 )" + std::to_string(i) +
             R"(","qty":2,"price":3.5})";
  }
  return R"({"receipt":{"lines":[)" + lines + R"(],"total":420.0}})";
}

std::size_t sink = 0;

void bridge_round(const platform::SchemeRequest& request) {
  // Each round reads its own copy, as the bridge is handed one per call.
  auto copy = request;
  auto parsed = bridge::ipc::read_ipc_headers(copy);
  auto payload = parsed ? bridge::ipc::read_ipc_payload(parsed->content_type, request.read_body)
                        : Result<platform::Payload>(fail(parsed.error()));
  auto answer = bridge::ipc::encode_answer(platform::InvokeAnswer::success("printed"));
  sink += answer.body.size() + (parsed && payload ? parsed->command.size() : 0);
}

void echo_round(const platform::SchemeRequest& request) {
  // The echo gets the same copy of the request that the bridge is handed.
  auto copy = request;
  sink += bench::scheme_echo(copy).body.size();
}

double nanoseconds_per_call(const std::function<void()>& round, int calls) {
  const auto start = Clock::now();
  for (int i = 0; i < calls; ++i) round();
  return std::chrono::duration<double, std::nano>(Clock::now() - start).count() / calls;
}

double median(std::vector<double> values) {
  std::ranges::sort(values);
  return values[values.size() / 2];
}

void compare(const char* name, const platform::SchemeRequest& request) {
  constexpr int rounds = 31;
  constexpr int calls = 2000;
  std::vector<double> bridge_ns, echo_ns;
  for (int r = 0; r < rounds; ++r) {
    bridge_ns.push_back(nanoseconds_per_call([&] { bridge_round(request); }, calls));
    echo_ns.push_back(nanoseconds_per_call([&] { echo_round(request); }, calls));
  }
  const double bridge = median(bridge_ns), echo = median(echo_ns);
  std::printf("%-22s bridge %9.0f ns  echo %9.0f ns  ratio %.1f\n", name, bridge, echo, bridge / echo);
}

}  // namespace

int main() {
  compare("empty payload", request_with_body("{}"));
  compare("receipt payload", request_with_body(receipt_payload()));
  return sink == 0 ? 1 : 0;
}
