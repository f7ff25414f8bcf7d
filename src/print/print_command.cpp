#include "src/print/print_command.hpp"

#include <future>
#include <memory>
#include <optional>

#include "src/print/printer_name.hpp"
#include "platform/log/log.hpp"

namespace tillora::print {
namespace {

using platform::InvokeAnswer;

// print_silent's answer as the page gets it, and why where it is no print.
void log_answer(std::string_view answer, std::string_view why) {
  using platform::log::Level;
  platform::log::process_log().write(answer == kPrinted ? Level::notice : Level::warning, "print_silent",
                                     "print_silent answered " + std::string(answer) +
                                         (why.empty() ? "" : " (" + std::string(why) + ")"));
}

// The main-thread step. A window gone by now leaves `sender` unanswered, and
// the waiting side reads its end as "failed".
void print_on_main_thread(platform::App& app, const std::string& label, const platform::PrinterState& printers,
                          std::shared_ptr<std::promise<std::string>> sender) {
  platform::Window* window = app.find_window(label);
  if (!window) return;
  window->native->print_silently(printers.default_media, printers.custom_lengths, [sender](platform::PrintStart start) {
    sender->set_value(start == platform::PrintStart::started ? kPrinted : kFailed);
  });
}

// On a blocking-pool thread.
void read_then_print(platform::App& app, platform::Backend& backend, PrintOrder::Place place,
                     const std::string& label, const platform::Answerer& answerer, std::chrono::milliseconds limit) {
  const auto printers = backend.printer_state();
  if (!default_printer_is_usable(printers)) {
    std::move(place).take_turn(nullptr);
    log_answer(kNoPrinter, "no usable default printer");
    answerer.answer(InvokeAnswer::success(kNoPrinter));
    return;
  }

  // The sending end travels to the main thread; a step dropped unrun destroys
  // it, which the receiving end reads as closed.
  auto sender = std::make_shared<std::promise<std::string>>();
  auto receiver = sender->get_future();
  std::move(place).take_turn([&app, label, printers, sender = std::move(sender), answerer] {
    auto posted = app.loop().post(
        [&app, label, printers, sender] { print_on_main_thread(app, label, printers, sender); });
    // This turn still holds the sending end, so the error is the call's answer.
    if (!posted) answerer.answer(InvokeAnswer::error("runtime error: " + posted.error()));
  });

  std::string result = kFailed;
  std::string_view why = "the print did not start in time";
  if (receiver.wait_for(limit) == std::future_status::ready) {
    try {
      result = receiver.get();
      why = result == kPrinted ? "" : "the print system did not take it";
    } catch (const std::future_error&) {
      result = kFailed;  // the step was dropped without running
      why = "the window was gone";
    }
  }
  log_answer(result, why);
  answerer.answer(InvokeAnswer::success(result));
}

}  // namespace

void print_silent(platform::App& app, PrintOrder& order, platform::InvokeCall call, std::chrono::milliseconds limit) {
  const auto answerer = call.answerer;
  if (call.webview_label != call.window_label) {
    answerer.answer(InvokeAnswer::error(kWrongWebview));
    return;
  }
  platform::Backend* backend = app.backend();
  if (!backend) {
    answerer.answer(InvokeAnswer::success(kFailed));
    return;
  }
  // Taken here, on the calling thread, so that the order is that of the calls.
  auto place = std::make_shared<PrintOrder::Place>(order.take_place());
  app.runtime().spawn_blocking(
      [&app, backend, place, label = std::move(call.window_label), answerer, limit] {
        read_then_print(app, *backend, std::move(*place), label, answerer, limit);
      },
      [answerer](std::string failure) { answerer.answer(InvokeAnswer::error(failure)); });
}

}  // namespace tillora::print
