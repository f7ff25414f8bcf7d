#pragma once
// The native side of the command bridge: calls arriving on the ipc scheme or
// as posted script messages become calls for the dispatcher, and their answers
// go back the way each came.
#include <memory>
#include <string>
#include <vector>

#include "bridge/dispatcher.hpp"
#include "bridge/ipc/names.hpp"
#include "bridge/posted_answers.hpp"
#include "platform/app.hpp"
#include "platform/page_bridge.hpp"

namespace tillora::bridge {

// What the bridge is made with, besides the application it serves.
struct BridgeSettings {
  // The secret every call must carry, and the bridge script rendered with it.
  std::string invoke_key;
  std::string rendered_script;
  // The hosted application's address: pages of its origin are the remote
  // pages the permission tables name.
  std::string frontend_url;
};

class Bridge final : public platform::PageBridge {
 public:
  Bridge(platform::App& app, BridgeSettings settings, permissions::PermissionCheck check);

  std::vector<std::string> page_scripts() const override;
  // The ipc scheme and the shell's own page scheme, both secure and CORS-enabled.
  std::vector<platform::UrlScheme> url_schemes() const override;
  std::string message_handler() const override { return std::string(ipc::message_handler); }
  void on_scheme_request(const std::string& scheme, platform::SchemeRequest request,
                         platform::SchemeResponder respond) override;
  // Judged by its sender where the backend names it, else by the top page of
  // the web view now; a call from a sub-frame is dropped unanswered.
  void on_script_message(const std::string& webview_label, std::string text,
                         const platform::ScriptMessageSender& sender) override;

 private:
  void on_ipc_request(platform::SchemeRequest request, platform::SchemeResponder respond);

  platform::App& app_;
  std::string rendered_bridge_script_;
  PostedAnswers posted_answers_;
  Dispatcher dispatcher_;
};

}  // namespace tillora::bridge
