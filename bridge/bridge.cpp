#include "bridge/bridge.hpp"

#include "bridge/ipc/posted_message.hpp"
#include "bridge/ipc/request_parser.hpp"
#include "bridge/ipc/scheme_answers.hpp"
#include "bridge/js/bridge_script.hpp"
#include "platform/web_origin.hpp"

namespace tillora::bridge {
namespace {

using platform::InvokeAnswer;

// Posted answers run as scripts in the calling page, batched on the main
// loop; the window is looked up again there, as it may be gone, or showing a
// page of another origin by now, which is told nothing.
platform::Answerer posted_answerer(PostedAnswers answers, std::string window_label, std::uint32_t callback,
                                   std::uint32_t error, std::optional<std::string> page_origin) {
  return platform::Answerer([answers = std::move(answers), window_label = std::move(window_label), callback, error,
                             page_origin = std::move(page_origin)](InvokeAnswer answer) {
    answers.add(window_label, page_origin, ipc::callback_run(answer.ok ? callback : error, answer));
  });
}

// Later messages for the calling page travel as posted answers do, whichever
// way the call came.
platform::PageCallback page_callback(PostedAnswers answers, std::string window_label,
                                     std::optional<std::string> page_origin) {
  return [answers = std::move(answers), window_label = std::move(window_label),
          page_origin = std::move(page_origin)](std::uint32_t id, const nlohmann::json& value) {
    answers.add(window_label, page_origin, ipc::callback_run(id, InvokeAnswer::success(value)));
  };
}

// The call that a request read off the scheme or a posted message makes; both
// carry the same pieces.
template <typename Read>
IncomingCall incoming_call(Read& read, const std::string& window_label, const std::string& webview_label,
                           platform::Answerer answerer, const PostedAnswers& answers, std::string page_url) {
  return IncomingCall{
      .call =
          platform::InvokeCall{
              .command = std::move(read.command),
              .payload = std::move(read.payload),
              .window_label = window_label,
              .webview_label = webview_label,
              .headers = std::move(read.headers),
              .callback = read.callback,
              .error = read.error,
              .grants = {},
              .answerer = std::move(answerer),
              .page_callback = page_callback(answers, window_label, platform::web_origin(page_url)),
          },
      .invoke_key = std::move(read.invoke_key),
      .page_url = std::move(page_url),
  };
}

std::vector<std::string> names_of(const std::vector<platform::UrlScheme>& schemes) {
  std::vector<std::string> names;
  for (const auto& scheme : schemes) names.push_back(scheme.name);
  return names;
}

}  // namespace

std::vector<platform::UrlScheme> Bridge::url_schemes() const {
  return {{std::string(ipc::scheme), true, true}, {std::string(ipc::shell_scheme), true, true}};
}

Bridge::Bridge(platform::App& app, BridgeSettings settings, permissions::PermissionCheck check)
    : app_(app),
      rendered_bridge_script_(std::move(settings.rendered_script)),
      posted_answers_(app),
      dispatcher_(app, std::move(settings.invoke_key), settings.frontend_url, std::move(check),
                  names_of(url_schemes())) {}

std::vector<std::string> Bridge::page_scripts() const { return bridge::page_scripts(rendered_bridge_script_); }

void Bridge::on_scheme_request(const std::string& scheme, platform::SchemeRequest request,
                               platform::SchemeResponder respond) {
  if (scheme == ipc::scheme) {
    on_ipc_request(std::move(request), std::move(respond));
    return;
  }
  // The shell's own scheme: it serves no pages.
  respond(ipc::plain_text(404, "not found"));
}

void Bridge::on_ipc_request(platform::SchemeRequest request, platform::SchemeResponder respond) {
  if (auto answer = ipc::answer_non_post(request)) {
    respond(std::move(*answer));
    return;
  }
  auto* window = app_.find_window(request.webview_label);
  if (!window) {
    respond(ipc::plain_text(500, "failed to acquire webview reference"));
    return;
  }
  auto read = ipc::read_ipc_headers(request);
  if (!read) {
    respond(ipc::plain_text(500, read.error()));
    return;
  }
  // Before the body is touched, so that a page without the key can make the
  // shell neither read nor hold it. The request is still ended, so that the
  // engine lets it go: the page sees a failed load, where the bridge script
  // falls back to posting, which drops the call the same way; its promise
  // never settles, as with no answer at all.
  if (!dispatcher_.accepts_key(read->command, read->invoke_key)) {
    respond(platform::DroppedRequest{});
    return;
  }
  auto payload = ipc::read_ipc_payload(read->content_type, request.read_body);
  if (!payload) {
    respond(ipc::plain_text(500, payload.error()));
    return;
  }
  ipc::IpcRequest parsed{std::move(*read), std::move(*payload)};
  // The answer and the refusal share the one responder.
  auto shared = std::make_shared<platform::SchemeResponder>(std::move(respond));
  auto answerer = platform::Answerer([shared](InvokeAnswer answer) { (*shared)(ipc::encode_answer(answer)); });
  auto incoming =
      incoming_call(parsed, window->label, request.webview_label, std::move(answerer), posted_answers_,
                    std::move(parsed.origin));
  dispatcher_.dispatch(std::move(incoming),
                       [shared](std::string text) { (*shared)(ipc::plain_text(500, std::move(text))); });
}

void Bridge::on_script_message(const std::string& webview_label, std::string text,
                               const platform::ScriptMessageSender& sender) {
  auto* window = app_.find_window(webview_label);
  // With its web view gone there is no page left to answer.
  if (!window) return;
  // The bridge lives in the top frame only, so a sub-frame's call is never the
  // application's own; answering it would tell the frame something.
  if (sender.main_frame == false) return;
  // The bridge script posts only calls it wrote itself; any other text is a
  // frame's or a page's own, and none of it may reach the page's console.
  auto posted = ipc::read_posted_message(text);
  if (!posted) {
    dispatcher_.drop_unreadable();
    return;
  }
  // The backend's committed URL of the top page, never one still loading.
  auto page_url = sender.origin ? *sender.origin : window->native->current_url();
  auto answerer = posted_answerer(posted_answers_, window->label, posted->callback, posted->error,
                                  platform::web_origin(page_url));
  auto incoming = incoming_call(*posted, window->label, webview_label, answerer, posted_answers_, std::move(page_url));
  dispatcher_.dispatch(std::move(incoming),
                       [answerer](std::string text) { answerer.answer(InvokeAnswer::error(text)); });
}

}  // namespace tillora::bridge
