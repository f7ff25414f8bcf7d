#include "platform/gtk/inspector.hpp"

#include <cstdlib>
#include <string>

#include "platform/inspect_setting.hpp"
#include "platform/log/log.hpp"

namespace tillora::platform::gtk {
namespace {

// The engine's two inspector servers: the one a browser opens over http,
// and the one another engine's inspector connects to.
constexpr const char* kHttpServer = "WEBKIT_INSPECTOR_HTTP_SERVER";
constexpr const char* kServer = "WEBKIT_INSPECTOR_SERVER";

}  // namespace

void prepare_inspector(bool inspect) {
  g_unsetenv(kServer);
  g_unsetenv(kHttpServer);
  if (!inspect) return;
  const auto address = "127.0.0.1:" + std::to_string(inspector_port(std::getenv("TILLORA_INSPECT")));
  g_setenv(kHttpServer, address.c_str(), TRUE);
  log::process_log().write(log::Level::notice, "inspector", "the page can be inspected at http://" + address);
}

void allow_inspecting(WebKitSettings* settings, bool inspect) {
  webkit_settings_set_enable_developer_extras(settings, inspect ? TRUE : FALSE);
}

}  // namespace tillora::platform::gtk
