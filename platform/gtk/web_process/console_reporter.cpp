/*
 * Runs in the web process and forwards what a page's console reports to its view as user messages.
 * Each new page gets its own state and a handler; a message must pass the level threshold and then
 * the page's token bucket before it is cut, packed and sent. Messages the bucket refuses are
 * counted, and the next one sent carries the count. Only pages created after
 * report_console_messages() are covered.
 */
#include "platform/gtk/web_process/console_reporter.hpp"

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/gtk/web_process/console_report_names.hpp"
#include "platform/log/log_level.hpp"
#include "platform/log/page_message.hpp"
#include "platform/log/token_bucket.hpp"

namespace tillora::platform::gtk {
namespace {

using log::Level;
using log::PageMessageKind;

constexpr const char* kStateKey = "tillora-console-state";
// Well above what the window writes, well below what a loop sends.
constexpr log::Rate kSent{100, 50};

// Kept per page, so one page flooding its console doesn't use up another's allowance.
struct PageState {
  log::TokenBucket bucket{kSent, log::TokenBucket::Clock::now()};
  std::uint64_t dropped = 0;
};

// The environment is read once, at the first message; changing the variable later has no effect in
// this process.
Level threshold() {
  static const Level level = log::threshold_from(std::getenv("TILLORA_LOG"));
  return level;
}

Level level_of(WebKitConsoleMessageLevel level) {
  switch (level) {
    case WEBKIT_CONSOLE_MESSAGE_LEVEL_DEBUG:
      return Level::debug;
    case WEBKIT_CONSOLE_MESSAGE_LEVEL_INFO:
    case WEBKIT_CONSOLE_MESSAGE_LEVEL_LOG:
      return Level::info;
    case WEBKIT_CONSOLE_MESSAGE_LEVEL_WARNING:
      return Level::warning;
    case WEBKIT_CONSOLE_MESSAGE_LEVEL_ERROR:
      // Leaves the switch like a value not listed, so a level unknown here comes out as error, not
      // as something minor.
      break;
  }
  return Level::error;
}

PageMessageKind kind_of(WebKitConsoleMessageSource source) {
  switch (source) {
    case WEBKIT_CONSOLE_MESSAGE_SOURCE_CONSOLE_API:
      return PageMessageKind::console;
    case WEBKIT_CONSOLE_MESSAGE_SOURCE_JAVASCRIPT:
      return PageMessageKind::script;
    case WEBKIT_CONSOLE_MESSAGE_SOURCE_NETWORK:
      return PageMessageKind::network;
    case WEBKIT_CONSOLE_MESSAGE_SOURCE_SECURITY:
      return PageMessageKind::security;
    case WEBKIT_CONSOLE_MESSAGE_SOURCE_OTHER:
      break;
  }
  return PageMessageKind::engine;
}

// Cut on a byte count; the window makes whole characters of what is left.
std::string_view cut(const char* text) {
  const std::string_view whole = text ? text : "";
  // substr stops at the end of shorter text: 5000 bytes become 4096, 300 stay 300. The result
  // still points into the engine's string.
  return whole.substr(0, console_reports::kLongestSentText);
}

void on_console_message(WebKitWebPage* page, WebKitConsoleMessage* message, gpointer) {
  const auto level = level_of(webkit_console_message_get_level(message));
  // Tested before the bucket, so messages below the threshold neither use tokens nor count as
  // dropped.
  if (level < threshold()) return;
  auto* state = static_cast<PageState*>(g_object_get_data(G_OBJECT(page), kStateKey));
  if (!state) return;
  if (!state->bucket.take(log::TokenBucket::Clock::now())) {
    ++state->dropped;
    return;
  }
  const auto text = cut(webkit_console_message_get_text(message));
  const auto source = cut(webkit_console_message_get_source_id(message));
  const auto top = cut(webkit_web_page_get_uri(page));
  // The arguments follow the type string in order, and the casts matter because variadic arguments
  // aren't converted to the width it names. Copying each view into a std::string supplies the
  // terminating null; g_variant_new copies the text before those temporaries go.
  GVariant* parameters =
      g_variant_new(console_reports::kConsoleMessageType, static_cast<guint32>(level),
                    static_cast<guint32>(kind_of(webkit_console_message_get_source(message))),
                    std::string(text).c_str(), std::string(source).c_str(), webkit_console_message_get_line(message),
                    static_cast<guint64>(state->dropped), std::string(top).c_str());
  // After seven refusals the next message sent carries 7, and the one after it 0 if none was
  // refused between.
  state->dropped = 0;
  webkit_web_page_send_message_to_view(page, webkit_user_message_new(console_reports::kConsoleMessage, parameters),
                                       nullptr, nullptr, nullptr);
}

void on_page_created(WebKitWebExtension*, WebKitWebPage* page, gpointer) {
  // The state is attached before the handler is connected and is freed with the page.
  g_object_set_data_full(G_OBJECT(page), kStateKey, new PageState,
                         [](gpointer state) { delete static_cast<PageState*>(state); });
  g_signal_connect(page, "console-message-sent", G_CALLBACK(on_console_message), nullptr);
}

}  // namespace

void report_console_messages(WebKitWebExtension* extension) {
  g_signal_connect(extension, "page-created", G_CALLBACK(on_page_created), nullptr);
}

}  // namespace tillora::platform::gtk
