#include "platform/gtk/print_operation.hpp"

#include <optional>
#include <string>

namespace tillora::platform::gtk {
namespace {

struct Running {
  std::function<void(Result<void>)> ended;
  bool starting = true;
  // What the engine reported before print() returned.
  std::optional<Result<void>> while_starting;
  bool reported = false;

  void report(Result<void> outcome) {
    if (reported) return;
    reported = true;
    if (starting) {
      while_starting = std::move(outcome);
      return;
    }
    // Moved out first: the receiver may start the view's next operation.
    auto receiver = std::move(ended);
    receiver(std::move(outcome));
  }
};

gboolean tell_ended(gpointer data) {
  (*static_cast<std::function<void(Result<void>)>*>(data))({});
  return G_SOURCE_REMOVE;
}

void on_failed(WebKitPrintOperation*, GError* error, gpointer data) {
  static_cast<Running*>(data)->report(
      fail(std::string("printing failed: ") + (error ? error->message : "no reason given")));
}

gboolean release_operation(gpointer operation) {
  g_object_unref(operation);
  return G_SOURCE_REMOVE;
}

void on_finished(WebKitPrintOperation* operation, gpointer data) {
  static_cast<Running*>(data)->report({});
  // Dropped once the signal is over. An operation that only ever fails is
  // kept: the engine may still emit on it.
  g_idle_add(release_operation, operation);
}

void free_running(gpointer data, GClosure*) { delete static_cast<Running*>(data); }

}  // namespace

Result<void> start_print_operation(WebKitWebView* view, GtkPrintSettings* settings, GtkPageSetup* setup,
                                   std::function<void(Result<void>)> ended) {
  WebKitPrintOperation* operation = webkit_print_operation_new(view);
  webkit_print_operation_set_print_settings(operation, settings);
  webkit_print_operation_set_page_setup(operation, setup);
  auto* running = new Running{std::move(ended)};
  g_signal_connect_data(operation, "failed", G_CALLBACK(on_failed), running, nullptr, GConnectFlags{});
  g_signal_connect_data(operation, "finished", G_CALLBACK(on_finished), running, free_running, GConnectFlags{});
  webkit_print_operation_print(operation);
  running->starting = false;
  if (!running->while_starting) return {};
  if (!*running->while_starting) return fail(running->while_starting->error());
  // Finished before print() returned: told from the loop, after the start.
  g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, tell_ended, new std::function<void(Result<void>)>(std::move(running->ended)),
                  [](gpointer data) { delete static_cast<std::function<void(Result<void>)>*>(data); });
  return {};
}

}  // namespace tillora::platform::gtk
