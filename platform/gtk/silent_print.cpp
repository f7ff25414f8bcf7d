#include "platform/gtk/silent_print.hpp"

#include <deque>
#include <optional>

#include "platform/gtk/page_setup.hpp"

namespace tillora::platform::gtk {
namespace {

constexpr const char* kQueueKey = "tillora-print-queue";

// Prints asked for and not yet finished or failed, over every view; main thread only.
std::size_t in_flight = 0;

// Prints of one view, one at a time: a second operation started while the
// first is still running loses a receipt or stalls the page.
struct Running;

struct PrintQueue {
  WebKitWebView* view = nullptr;
  bool busy = false;
  Running* current = nullptr;
  struct Waiting {
    std::optional<MediaSize> media;
    std::function<void(PrintStart)> started;
  };
  std::deque<Waiting> waiting;

  ~PrintQueue();
};

struct Running {
  PrintQueue* queue;
  bool starting = true;
  bool failed_while_starting = false;
  bool done = false;
};

// The view goes first: an operation it leaves behind no longer counts, and
// whatever it emits later finds its print already done.
PrintQueue::~PrintQueue() {
  in_flight -= waiting.size();
  if (current && !current->done) {
    current->done = true;
    --in_flight;
  }
}

void start_next(PrintQueue& queue);

void operation_done(Running* running) {
  if (running->done) return;
  running->done = true;
  --in_flight;
  running->queue->busy = false;
  running->queue->current = nullptr;
  // One that fails while being started is told so first; the next waits for that.
  if (!running->starting) start_next(*running->queue);
}

void on_failed(WebKitPrintOperation*, GError*, gpointer data) {
  auto* running = static_cast<Running*>(data);
  if (running->starting) running->failed_while_starting = true;
  operation_done(running);
}

gboolean release_operation(gpointer operation) {
  g_object_unref(operation);
  return G_SOURCE_REMOVE;
}

void on_finished(WebKitPrintOperation* operation, gpointer data) {
  operation_done(static_cast<Running*>(data));
  // Dropped once the signal is over. A print that only ever fails keeps its
  // operation: the engine may still emit on it.
  g_idle_add(release_operation, operation);
}

void free_running(gpointer data, GClosure*) { delete static_cast<Running*>(data); }

void start(PrintQueue& queue, const std::optional<MediaSize>& media, std::function<void(PrintStart)> started) {
  queue.busy = true;
  WebKitPrintOperation* operation = webkit_print_operation_new(queue.view);
  // A fresh settings object names no printer, so the job goes to the system default.
  g_autoptr(GtkPrintSettings) settings = gtk_print_settings_new();
  const auto page_setup = new_page_setup(media);
  webkit_print_operation_set_print_settings(operation, settings);
  webkit_print_operation_set_page_setup(operation, page_setup.get());

  auto* running = new Running{&queue};
  queue.current = running;
  g_signal_connect_data(operation, "failed", G_CALLBACK(on_failed), running, nullptr, GConnectFlags{});
  g_signal_connect_data(operation, "finished", G_CALLBACK(on_finished), running, free_running, GConnectFlags{});
  webkit_print_operation_print(operation);
  running->starting = false;
  const bool failed = running->failed_while_starting;
  started(failed ? PrintStart::failed : PrintStart::started);
  if (failed) start_next(queue);
}

void start_next(PrintQueue& queue) {
  if (queue.busy || queue.waiting.empty()) return;
  auto next = std::move(queue.waiting.front());
  queue.waiting.pop_front();
  start(queue, next.media, std::move(next.started));
}

PrintQueue& queue_of(WebKitWebView* view) {
  auto* queue = static_cast<PrintQueue*>(g_object_get_data(G_OBJECT(view), kQueueKey));
  if (!queue) {
    queue = new PrintQueue{view};
    g_object_set_data_full(G_OBJECT(view), kQueueKey, queue,
                           [](gpointer q) { delete static_cast<PrintQueue*>(q); });
  }
  return *queue;
}

gboolean swallow_print_request(WebKitWebView*, WebKitPrintOperation*, gpointer) { return TRUE; }

}  // namespace

void print_webview_silently(WebKitWebView* view, const std::optional<MediaSize>& media,
                            std::function<void(PrintStart)> started) {
  auto& queue = queue_of(view);
  ++in_flight;
  if (queue.busy) {
    queue.waiting.push_back({media, std::move(started)});
    return;
  }
  start(queue, media, std::move(started));
}

std::size_t prints_in_flight() { return in_flight; }

void refuse_page_print_requests(WebKitWebView* view) {
  g_signal_connect(view, "print", G_CALLBACK(swallow_print_request), nullptr);
}

}  // namespace tillora::platform::gtk
