#pragma once
// A web view's page printed on paper as long as its content: what silent
// prints and PDF renders share.
#include <gtk/gtk.h>

#include <functional>
#include <memory>

#include "base/result.hpp"
#include "platform/gtk/print_queue.hpp"
#include "platform/printing.hpp"

namespace tillora::platform::gtk {

struct FittedPrintSteps {
  // The paper length the operation was started with, or why it could not
  // be: the page could not be measured, or the operation failed at once.
  std::function<void(Result<double>)> started;
  // How a started operation ended. Not told when it never started.
  std::function<void(Result<void>)> ended;
};

// Measures the page of `turn`'s view at `page`'s width, then prints it with
// `settings` on paper that long (within `page`'s lengths) at zero margins;
// paper of a fixed length is printed on at once.
// The turn is held until the operation has ended and `steps.ended` returned;
// nothing more is told once the view has gone.
void print_fitted(std::shared_ptr<PrintTurn> turn, const ReceiptPage& page, GtkPrintSettings* settings,
                  FittedPrintSteps steps);

}  // namespace tillora::platform::gtk
