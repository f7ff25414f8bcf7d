#pragma once
// The print operations of one web view, one after another. The web engine
// keeps one print operation per page: a second one started while the first
// still runs loses a receipt or stalls the page. When the view's web content
// process ends, every job not yet ended is told so at once: the engine never
// reports on an operation whose page has gone, and the jobs behind it would
// wait for it for good.
#include <gio/gio.h>
#include <webkit2/webkit2.h>

#include <cstddef>
#include <functional>
#include <memory>

#include "platform/gtk/gobject_ptr.hpp"

namespace tillora::platform::gtk {

struct PrintQueue;

// A job's turn at its view. It ends when its last holder lets it go, and the
// view's next job starts then.
class PrintTurn {
 public:
  PrintTurn(PrintQueue* queue, WebKitWebView* view);
  ~PrintTurn();
  PrintTurn(const PrintTurn&) = delete;
  PrintTurn& operator=(const PrintTurn&) = delete;

  // False once its view has gone or its web process has ended: whatever the
  // engine reports after that is nobody's concern any more.
  bool live() const { return queue_ != nullptr; }
  WebKitWebView* view() const { return view_; }
  // Cancelled when the view goes or its web process ends.
  GCancellable* cancellable() const { return cancellable_.get(); }

 private:
  friend struct PrintQueue;
  PrintQueue* queue_;
  WebKitWebView* view_;
  GObjectPtr<GCancellable> cancellable_;
};

struct PrintJob {
  std::function<void(std::shared_ptr<PrintTurn>)> run;
  // Told instead, waiting or running, when the view's web process ends before
  // the job's turn has ended, and when it is queued while the process is down
  // (until the next page commits). A running job may have answered already.
  std::function<void()> lost;
};

// Runs `job` on `view` once the view's earlier jobs have ended. A view that
// goes first drops the jobs still waiting unrun.
void queue_print_job(WebKitWebView* view, PrintJob job);

// Jobs queued and not yet ended, over every view.
std::size_t prints_in_flight();

}  // namespace tillora::platform::gtk
