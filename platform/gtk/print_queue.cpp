#include "platform/gtk/print_queue.hpp"

#include <deque>
#include <vector>

namespace tillora::platform::gtk {

namespace {

constexpr const char* kQueueKey = "tillora-print-queue";

// Main thread only.
std::size_t in_flight = 0;

}  // namespace

struct PrintQueue {
  WebKitWebView* view;
  PrintTurn* current = nullptr;
  std::function<void()> current_lost;
  std::deque<PrintJob> waiting;
  // From the web process's end until the next page commits.
  bool process_down = false;
  guint next_source = 0;

  explicit PrintQueue(WebKitWebView* v) : view(v) {}

  // The view goes first: its running job no longer counts and learns so from
  // its turn; the waiting ones are dropped unrun.
  ~PrintQueue() {
    if (next_source) g_source_remove(next_source);
    in_flight -= waiting.size();
    if (current) release_current();
  }

  void release_current() {
    current->queue_ = nullptr;
    --in_flight;
    g_cancellable_cancel(current->cancellable());
    current = nullptr;
  }

  void start_next() {
    if (current || waiting.empty()) return;
    auto job = std::move(waiting.front());
    waiting.pop_front();
    auto turn = std::make_shared<PrintTurn>(this, view);
    current = turn.get();
    current_lost = std::move(job.lost);
    job.run(std::move(turn));
  }

  // From the loop, not from within the engine's report that the last job
  // ended: starting an operation may wait for the print system in a loop of
  // its own, and while one of the engine's messages is being handled none of
  // the others, the web process's end among them, is delivered.
  void start_next_later() {
    if (next_source || waiting.empty()) return;
    next_source = g_idle_add(
        [](gpointer self) -> gboolean {
          auto* queue = static_cast<PrintQueue*>(self);
          queue->next_source = 0;
          queue->start_next();
          return G_SOURCE_REMOVE;
        },
        this);
  }

  // Everything is taken off the queue before anyone is told, so that a job
  // queued by whoever is told meets an empty queue that knows the process is down.
  void web_process_ended() {
    process_down = true;
    std::vector<std::function<void()>> told;
    if (current) {
      release_current();
      told.push_back(std::move(current_lost));
    }
    in_flight -= waiting.size();
    for (auto& job : waiting) told.push_back(std::move(job.lost));
    waiting.clear();
    for (auto& tell : told)
      if (tell) tell();
  }
};

PrintTurn::PrintTurn(PrintQueue* queue, WebKitWebView* view)
    : queue_(queue), view_(view), cancellable_(g_cancellable_new()) {}

PrintTurn::~PrintTurn() {
  if (!queue_) return;
  --in_flight;
  queue_->current = nullptr;
  queue_->start_next_later();
}

namespace {

void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer queue) {
  static_cast<PrintQueue*>(queue)->web_process_ended();
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer queue) {
  if (event == WEBKIT_LOAD_COMMITTED) static_cast<PrintQueue*>(queue)->process_down = false;
}

// At dispose rather than finalisation: a script or an operation still
// running may hold the view past its destruction, and its jobs must be
// dropped as the view goes.
void drop_queue(gpointer data, GObject* view) {
  g_signal_handlers_disconnect_by_data(view, data);
  g_object_set_data(view, kQueueKey, nullptr);
  delete static_cast<PrintQueue*>(data);
}

PrintQueue& queue_of(WebKitWebView* view) {
  auto* queue = static_cast<PrintQueue*>(g_object_get_data(G_OBJECT(view), kQueueKey));
  if (!queue) {
    queue = new PrintQueue(view);
    g_object_set_data(G_OBJECT(view), kQueueKey, queue);
    g_object_weak_ref(G_OBJECT(view), drop_queue, queue);
    g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), queue);
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), queue);
  }
  return *queue;
}

}  // namespace

void queue_print_job(WebKitWebView* view, PrintJob job) {
  auto& queue = queue_of(view);
  if (queue.process_down) {
    if (job.lost) job.lost();
    return;
  }
  ++in_flight;
  queue.waiting.push_back(std::move(job));
  queue.start_next();
}

std::size_t prints_in_flight() { return in_flight; }

}  // namespace tillora::platform::gtk
