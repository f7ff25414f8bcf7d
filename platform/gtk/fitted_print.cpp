/*
 * Prints a web view's page on paper cut to its content's length. print_fitted starts at once when
 * the paper length is fixed and otherwise measures first; both ways end in start_at_length. The
 * callbacks share one Fitting, which keeps the turn and the settings at hand between the steps,
 * and they check that the turn is live before they report.
 */
#include "platform/gtk/fitted_print.hpp"

#include "platform/gtk/content_length.hpp"
#include "platform/gtk/gobject_ptr.hpp"
#include "platform/gtk/page_setup.hpp"
#include "platform/gtk/print_operation.hpp"

namespace tillora::platform::gtk {
namespace {

struct Fitting {
  std::shared_ptr<PrintTurn> turn;
  ReceiptPage page;
  GObjectPtr<GtkPrintSettings> settings;
  FittedPrintSteps steps;
};

void start_at_length(std::shared_ptr<Fitting> fitting, double length_mm) {
  const auto setup = new_page_setup(fitting->page.width_mm, length_mm);
  const auto started = start_print_operation(fitting->turn->view(), fitting->settings.get(), setup.get(),
                                             [fitting](Result<void> outcome) {
                                               if (fitting->turn->live()) fitting->steps.ended(std::move(outcome));
                                             });
  // Moved out so that the callback and what it captured go when this function returns; `ended`
  // stays in the Fitting for the operation's end.
  auto report = std::move(fitting->steps.started);
  if (started)
    report(length_mm);
  else
    report(fail(started.error()));
}

}  // namespace

void print_fitted(std::shared_ptr<PrintTurn> turn, const ReceiptPage& page, GtkPrintSettings* settings,
                  FittedPrintSteps steps) {
  auto fitting = std::make_shared<Fitting>(
      Fitting{std::move(turn), page, GObjectPtr<GtkPrintSettings>::ref(settings), std::move(steps)});
  // Paper of one length takes no measuring.
  if (page.max_length_mm > 0 && page.min_length_mm >= page.max_length_mm) {
    // No content was measured, so 0 stands in for it. Lengths of 200 and 200 come here; a maximum
    // of 0 does not.
    start_at_length(fitting, paper_length_mm(page, 0));
    return;
  }
  auto* view = fitting->turn->view();
  auto* cancellable = fitting->turn->cancellable();
  measure_content_length(view, page.width_mm, cancellable, [fitting](Result<double> content_mm) {
    if (!fitting->turn->live()) return;
    if (!content_mm) {
      auto report = std::move(fitting->steps.started);
      report(fail(content_mm.error()));
      return;
    }
    start_at_length(fitting, paper_length_mm(fitting->page, *content_mm));
  });
}

}  // namespace tillora::platform::gtk
