/*
 * Runs the real bridge inside an application whose window backend is in memory and whose loop has
 * its own thread. send() plays a page's scheme request on that loop and collects the answers in a
 * ResponseLog, while posted() only writes the text of a posted message. Commands end either in
 * TestExtension or in handle(), once the permission tables widened by test_check() let them
 * through. Setup and teardown keep a strict order, because the loop thread uses the application
 * for as long as it runs.
 */
#include "tests/unit/bridge/bridge_fixture.hpp"

#include <glib.h>

#include <stdexcept>

#include "config/permission_tables.hpp"

namespace tillora::bridge::testing_support {
namespace {

using platform::ExecutionContext;
using platform::GrantEntry;
using platform::InvokeAnswer;

class TestExtension final : public platform::Extension {
 public:
  std::string name() const override { return kExtensionName; }
  // Returning false leaves the call unanswered and reports the command as not served, which is how
  // "other" gets past the permission check and still finds no taker.
  bool handle_command(platform::App&, const std::string& command, platform::InvokeCall& call) override {
    if (command != "known") return false;
    call.answerer.answer(InvokeAnswer::success("served by the extension"));
    return true;
  }
};

// The program's tables, plus grants that let the routing after the
// permission check be reached: the program grants no extension command.
permissions::PermissionCheck test_check() {
  auto tables = config::build_permission_tables(kHostedOrigin);
  const GrantEntry local_main{ExecutionContext::local, "", {"main"}, {}};
  // Three outcomes after the check: an extension that is not registered, a command that is served,
  // and a registered extension that turns the command down.
  for (const char* command : {"plugin:absent|anything", "plugin:till-test|known", "plugin:till-test|other"})
    tables.allow[command] = {local_main};
  auto check = permissions::PermissionCheck::create(tables);
  if (!check) throw std::runtime_error(check.error());
  return std::move(*check);
}

}  // namespace

platform::SchemeResponder ResponseLog::responder() {
  // The lambda holds the shared record and not `this`, so a late answer still has somewhere to go
  // after the log is destroyed.
  return [record = record_](platform::SchemeOutcome outcome) {
    std::lock_guard lock(record->mutex);
    if (auto* response = std::get_if<platform::SchemeResponse>(&outcome))
      record->responses.push_back(std::move(*response));
    else
      ++record->dropped;
  };
}

std::vector<platform::SchemeResponse> ResponseLog::responses() const {
  std::lock_guard lock(record_->mutex);
  return record_->responses;
}

std::size_t ResponseLog::dropped() const {
  std::lock_guard lock(record_->mutex);
  return record_->dropped;
}

// The loop thread starts last, so the extension, the handler and the bridge are all in place
// before anything runs on it.
void BridgeFixture::SetUp() {
  std::vector<std::unique_ptr<platform::Extension>> extensions;
  extensions.push_back(std::make_unique<TestExtension>());
  app_ = ::tillora::testing_support::unbuilt_app(
      std::move(extensions), [this](platform::App& app, platform::InvokeCall& call) { return handle(app, call); },
      ::tillora::testing_support::program_description(kHostedOrigin));
  backend_ = &::tillora::testing_support::attach_fake_backend(*app_, [](platform::App& app) {
    BridgeSettings settings{kInvokeKey, "/* rendered bridge script */", std::string(kHostedOrigin) + "/"};
    return std::make_unique<Bridge>(app, std::move(settings), test_check());
  });
  loop_ = std::make_unique<::tillora::testing_support::LoopThread>(*app_);
}

void BridgeFixture::TearDown() {
  // Joins the loop thread first; it works on the application through a reference, which the next
  // line ends. backend_ must not be used after that.
  loop_.reset();
  app_.reset();
}

platform::SchemeRequest BridgeFixture::request(const std::string& command, std::string body) const {
  platform::SchemeRequest request;
  request.method = "POST";
  // With no extra characters allowed, everything outside the unreserved set is escaped:
  // "plugin:till-test|known" becomes "plugin%3Atill-test%7Cknown".
  g_autofree char* escaped = g_uri_escape_string(command.c_str(), nullptr, false);
  request.uri = std::string("ipc://localhost/") + escaped;
  request.headers = {{"Content-Type", "application/json"},
                     {"Tillora-Callback", "11"},
                     {"Tillora-Error", "22"},
                     {"Tillora-Invoke-Key", kInvokeKey},
                     {"Origin", kHostedOrigin}};
  request.read_body = platform::body_from({body.begin(), body.end()});
  request.webview_label = "main";
  return request;
}

// Returns the answers given by the time on_scheme_request() has returned on the loop. One that
// comes later, as from a worker thread, is not waited for and is missing from the result.
std::vector<platform::SchemeResponse> BridgeFixture::send(platform::SchemeRequest request) {
  ResponseLog log;
  on_loop([&] { app_->bridge()->on_scheme_request("ipc", std::move(request), log.responder()); });
  return log.responses();
}

std::vector<std::string> BridgeFixture::evaluated_scripts() {
  std::vector<std::string> scripts;
  // The list is copied on the loop thread, so it is not read while the loop may be adding to it.
  on_loop([&] { scripts = backend_->window_state("main")->evaluated_scripts; });
  return scripts;
}

std::string BridgeFixture::posted(const std::string& command, std::uint32_t callback, std::uint32_t error,
                                  const std::string& key) const {
  return nlohmann::json{{"cmd", command},
                        {"callback", callback},
                        {"error", error},
                        {"payload", nlohmann::json::object()},
                        {"options", {{"customProtocolIpcBlocked", true}}},
                        {"__TILLORA_INVOKE_KEY__", key}}
      .dump();
}

bool BridgeFixture::handle(platform::App& app, platform::InvokeCall& call) {
  // Recorded before the name is looked at, so calls that are not served are kept too.
  handled_.push_back(call);
  if (call.command != "print_silent") return false;
  // The answerer is copied into the task because the call is only a reference here and the task
  // may outlive it.
  app.runtime().spawn([this, answerer = call.answerer] {
    answerer.answer(InvokeAnswer::success("printed"));
    answerer.answer(InvokeAnswer::success("printed again"));
    // Set after both answers, so a test that waits on it knows both were made. A promise can be
    // set just once, which limits a test to one "print_silent" call.
    worker_answered_.set_value();
  });
  return true;
}

}  // namespace tillora::bridge::testing_support
