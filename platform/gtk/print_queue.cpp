#include "platform/gtk/print_queue.hpp"

#include <deque>

namespace tillora::platform::gtk {

namespace {

constexpr const char* kQueueKey = "tillora-print-queue";

// Main thread only.
std::size_t in_flight = 0;

}  // namespace

struct PrintQueue {
  WebKitWebView* view;
  PrintTurn* current = nullptr;
  std::deque<PrintJob> waiting;

  explicit PrintQueue(WebKitWebView* v) : view(v) {}

  // The view goes first: its running job no longer counts and learns so from
  // its turn; the waiting ones are dropped unrun.
  ~PrintQueue() {
    in_flight -= waiting.size();
    if (current) {
      current->queue_ = nullptr;
      --in_flight;
      g_cancellable_cancel(current->cancellable());
    }
  }

  void start_next() {
    if (current || waiting.empty()) return;
    auto job = std::move(waiting.front());
    waiting.pop_front();
    auto turn = std::make_shared<PrintTurn>(this, view);
    current = turn.get();
    job(std::move(turn));
  }
};

PrintTurn::PrintTurn(PrintQueue* queue, WebKitWebView* view)
    : queue_(queue), view_(view), cancellable_(g_cancellable_new()) {}

PrintTurn::~PrintTurn() {
  if (!queue_) return;
  --in_flight;
  queue_->current = nullptr;
  queue_->start_next();
}

namespace {

// At dispose rather than finalisation: a script or an operation still
// running may hold the view past its destruction, and its jobs must be
// dropped as the view goes.
void drop_queue(gpointer data, GObject* view) {
  g_object_set_data(view, kQueueKey, nullptr);
  delete static_cast<PrintQueue*>(data);
}

PrintQueue& queue_of(WebKitWebView* view) {
  auto* queue = static_cast<PrintQueue*>(g_object_get_data(G_OBJECT(view), kQueueKey));
  if (!queue) {
    queue = new PrintQueue(view);
    g_object_set_data(G_OBJECT(view), kQueueKey, queue);
    g_object_weak_ref(G_OBJECT(view), drop_queue, queue);
  }
  return *queue;
}

}  // namespace

void queue_print_job(WebKitWebView* view, PrintJob job) {
  auto& queue = queue_of(view);
  ++in_flight;
  queue.waiting.push_back(std::move(job));
  queue.start_next();
}

std::size_t prints_in_flight() { return in_flight; }

}  // namespace tillora::platform::gtk
