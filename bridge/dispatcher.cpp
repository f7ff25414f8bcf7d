/*
 * Takes a call through a fixed order of gates: the invoke key first, then the bridge's own channel
 * command, then the permission check, and last the extension or command handler. Each gate that
 * stops a call ends its journey, so later steps may rely on the earlier ones having passed. Both
 * kinds of dropped call share one report, and with it one rate limit.
 */
#include "bridge/dispatcher.hpp"

#include "bridge/invoke_key_check.hpp"
#include "bridge/ipc/names.hpp"
#include "bridge/ipc/request_parser.hpp"
#include "bridge/js/bridge_script.hpp"
#include "bridge/permissions/page_origin.hpp"
#include "bridge/plugin_command.hpp"
#include "platform/log/log.hpp"

namespace tillora::bridge {
namespace {

using platform::InvokeAnswer;

}  // namespace

Dispatcher::Dispatcher(platform::App& app, std::string invoke_key, std::string_view frontend_url,
                       permissions::PermissionCheck check, std::span<const std::string> schemes)
    : app_(app), invoke_key_(std::move(invoke_key)), check_(std::move(check)), schemes_(schemes.begin(), schemes.end()) {
  // A frontend address that does not parse leaves frontend_ empty.
  if (auto frontend = platform::parse_url(frontend_url)) frontend_ = std::move(*frontend);
}

void Dispatcher::dispatch(IncomingCall incoming, const RefuseMalformed& refuse_malformed) {
  auto& call = incoming.call;
  // Braced initializers run left to right, so page_url is read for the local test before the next
  // one moves it away.
  const permissions::CallingPage page{
      permissions::is_local_page(incoming.page_url, frontend_, schemes_),
      std::move(incoming.page_url)};

  if (!accepts_key(call.command, incoming.invoke_key)) return;

  // Answered ahead of the permission check, so this command carries no grants.
  if (call.command == channel_fetch_command) {
    fetch_channel_data(call, refuse_malformed);
    return;
  }

  auto grants = check_.check(call.command, page, call.window_label, call.webview_label);
  if (!grants) {
    call.answerer.answer(InvokeAnswer::error(grants.error()));
    return;
  }
  call.grants = std::move(*grants);
  route(call);
}

bool Dispatcher::accepts_key(std::string_view command, std::string_view sent_key) {
  if (invoke_keys_match(invoke_key_, sent_key)) return true;
  if (const auto line = dropped_report_.line_for(command, DroppedCallReport::Clock::now()))
    platform::log::process_log().write(platform::log::Level::warning, "bridge", *line);
  return false;
}

void Dispatcher::drop_unreadable() {
  if (const auto line = dropped_report_.line_for_unreadable(DroppedCallReport::Clock::now()))
    platform::log::process_log().write(platform::log::Level::warning, "bridge", *line);
}

void Dispatcher::fetch_channel_data(const platform::InvokeCall& call, const RefuseMalformed& refuse_malformed) {
  std::optional<std::uint32_t> id;
  if (const auto value = platform::find_header(call.headers, ipc::channel_id_header))
    id = ipc::parse_callback_id(*value);
  // Without an id the refusal goes through the transport's own callback; a readable id is answered
  // through the call's answerer.
  if (!id) {
    refuse_malformed("missing or invalid " + std::string(ipc::channel_id_header) + " header");
    return;
  }
  // The program opens no channels, so there is never data to hand back.
  call.answerer.answer(InvokeAnswer::error("channel " + std::to_string(*id) + " not found"));
}

void Dispatcher::route(platform::InvokeCall& call) {
  // The handler may move the call away; the answerer stays reachable here.
  const auto answerer = call.answerer;
  // Copied for the same reason: the not-found messages need the name after the handler has run.
  const auto command = call.command;
  if (const auto plugin = split_plugin_command(command)) {
    auto* extension = app_.find_extension(std::string(plugin->extension));
    if (!extension) {
      answerer.answer(InvokeAnswer::error("plugin " + std::string(plugin->extension) + " not found"));
      return;
    }
    // False means the extension does not know the command, and the error is sent here; after true,
    // answering is left to the extension.
    if (!extension->handle_command(app_, std::string(plugin->command), call))
      answerer.answer(InvokeAnswer::error("Command " + command + " not found"));
    return;
  }
  const auto& handler = app_.command_handler();
  if (!handler || !handler(app_, call)) answerer.answer(InvokeAnswer::error("Command " + command + " not found"));
}

}  // namespace tillora::bridge
