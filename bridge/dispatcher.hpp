#pragma once
// The steps every call passes, however it reached the shell: the invoke key,
// the permission check, and the extension or command handler that serves it.
#include <functional>
#include <span>
#include <string>

#include "bridge/dropped_call_report.hpp"
#include "bridge/permissions/permission_check.hpp"
#include "platform/app.hpp"

namespace tillora::bridge {

struct IncomingCall {
  // Carries the answerer that reaches the calling page.
  platform::InvokeCall call;
  std::string invoke_key;  // as sent
  std::string page_url;
};

// How a transport answers a call whose request lacks what its command needs.
using RefuseMalformed = std::function<void(std::string)>;

class Dispatcher {
 public:
  // The schemes the shell has handlers for; pages on them are local. Pages of
  // the frontend's origin are the hosted application's.
  Dispatcher(platform::App& app, std::string invoke_key, std::string_view frontend_url,
             permissions::PermissionCheck check, std::span<const std::string> schemes);

  // Main thread. Every outcome but a wrong invoke key answers the call, now
  // or later from any thread.
  void dispatch(IncomingCall incoming, const RefuseMalformed& refuse_malformed);

  // Main thread. Whether a call to `command` carries the shell's invoke key;
  // a call that does not is reported (rate-limited) and must be dropped.
  // Lets a transport check the key before it reads the rest of a call.
  bool accepts_key(std::string_view command, std::string_view sent_key);

  // Main thread. Reports (rate-limited) a posted text that is no call; it is
  // dropped unanswered, since only a page without the bridge sends such text.
  void drop_unreadable();

 private:
  void fetch_channel_data(const platform::InvokeCall& call, const RefuseMalformed& refuse_malformed);
  void route(platform::InvokeCall& call);

  platform::App& app_;
  std::string invoke_key_;
  // Parsed once: every call's page is compared with it.
  std::optional<platform::Url> frontend_;
  permissions::PermissionCheck check_;
  std::vector<std::string> schemes_;
  DroppedCallReport dropped_report_;
};

}  // namespace tillora::bridge
