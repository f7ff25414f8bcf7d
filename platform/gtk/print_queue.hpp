#pragma once
// The print operations of one web view, one after another. The web engine
// keeps one print operation per page: a second one started while the first
// still runs loses a receipt or stalls the page.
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

  // False once its view has gone: whatever the engine reports after that is
  // nobody's concern any more.
  bool live() const { return queue_ != nullptr; }
  WebKitWebView* view() const { return view_; }
  // Cancelled when the view goes.
  GCancellable* cancellable() const { return cancellable_.get(); }

 private:
  friend struct PrintQueue;
  PrintQueue* queue_;
  WebKitWebView* view_;
  GObjectPtr<GCancellable> cancellable_;
};

using PrintJob = std::function<void(std::shared_ptr<PrintTurn>)>;

// Runs `job` on `view` once the view's earlier jobs have ended. A view that
// goes first drops the jobs still waiting unrun.
void queue_print_job(WebKitWebView* view, PrintJob job);

// Jobs queued and not yet ended, over every view.
std::size_t prints_in_flight();

}  // namespace tillora::platform::gtk
