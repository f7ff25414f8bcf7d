/*
 * Passes the console messages a view's web process sends into the process's log. A message is
 * picked by its name, its parameters are checked for type and range, and only then is it logged.
 * While the log still has dropped lines to tell of, a timer shared by the views asks it again each
 * second.
 */
#include "platform/gtk/page_log.hpp"

#include <string_view>

#include "platform/gtk/web_process/console_report_names.hpp"
#include "platform/log/log.hpp"

namespace tillora::platform::gtk {
namespace {

using log::Level;
using log::PageMessageKind;

// Zero while no timer runs, so there is at most one however many messages arrive.
guint tell_timer = 0;

// While lines are being dropped, how many is told once the source may write again.
gboolean tell_dropped(gpointer) {
  if (log::process_log().tell_dropped()) return G_SOURCE_CONTINUE;
  tell_timer = 0;
  return G_SOURCE_REMOVE;
}

// The web process is the page's: what it sends is checked like any input.
bool read_message(GVariant* parameters, log::PageMessage& message) {
  // Must pass before g_variant_get, whose format has to fit the value; its & strings point into
  // the variant and are not copies.
  if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE(console_reports::kConsoleMessageType))) return false;
  guint32 level = 0, kind = 0, line = 0;
  guint64 dropped = 0;
  const char *text = nullptr, *source = nullptr, *top = nullptr;
  g_variant_get(parameters, "(uu&s&sut&s)", &level, &kind, &text, &source, &line, &dropped, &top);
  if (level > static_cast<guint32>(Level::error) || kind > static_cast<guint32>(PageMessageKind::engine)) return false;
  message = {static_cast<Level>(level), static_cast<PageMessageKind>(kind), text, source, line, top, dropped};
  return true;
}

gboolean on_user_message(WebKitWebView*, WebKitUserMessage* message, gpointer) {
  const char* name = webkit_user_message_get_name(message);
  if (!name || std::string_view(name) != console_reports::kConsoleMessage) return FALSE;
  log::PageMessage page_message;
  if (GVariant* parameters = webkit_user_message_get_parameters(message);
      parameters && read_message(parameters, page_message)) {
    auto& the_log = log::process_log();
    the_log.page_message(page_message);
    if (!tell_timer && the_log.tell_dropped()) tell_timer = g_timeout_add_seconds(1, tell_dropped, nullptr);
  }
  // A message of this name counts as handled even when its parameters were refused.
  return TRUE;
}

}  // namespace

void log_page_messages(WebKitWebView* view) {
  g_signal_connect(view, "user-message-received", G_CALLBACK(on_user_message), nullptr);
}

}  // namespace tillora::platform::gtk
