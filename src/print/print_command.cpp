#include "src/print/print_command.hpp"

#include <future>
#include <memory>

#include "src/print/printer_name.hpp"

namespace tillora::print {

void print_webview_silently(platform::Backend& backend, platform::NativeWindow& window,
                            std::function<void(std::string)> send) {
  const auto printers = backend.printer_state();
  if (!default_printer_is_usable(printers)) {
    send(kNoPrinter);
    return;
  }
  backend.print_silently(window, printers.default_media, [send = std::move(send)](platform::PrintStart start) {
    send(start == platform::PrintStart::started ? kPrinted : kFailed);
  });
}

void print_silent(platform::App& app, platform::InvokeCall call, std::chrono::milliseconds limit) {
  auto answerer = call.answerer;
  if (call.webview_label != call.window_label) {
    answerer.answer(platform::InvokeAnswer::error("current webview is not the window's own webview"));
    return;
  }

  // The sending end travels to the main thread; a request dropped unrun
  // destroys it, which the waiting side reads as closed.
  auto sender = std::make_shared<std::promise<std::string>>();
  auto receiver = sender->get_future();
  auto posted = app.loop().post([&app, label = call.window_label, sender] {
    platform::Window* window = app.find_window(label);
    if (!window || !app.backend()) return;
    // A request that never sends leaves the sender to be destroyed unanswered,
    // which the waiting side reads as "failed".
    print_webview_silently(*app.backend(), *window->native,
                           [sender](std::string result) { sender->set_value(std::move(result)); });
  });
  if (!posted) {
    answerer.answer(platform::InvokeAnswer::error("runtime error: " + posted.error()));
    return;
  }
  sender.reset();

  auto shared_receiver = std::make_shared<std::future<std::string>>(std::move(receiver));
  app.runtime().spawn_blocking(
      [shared_receiver, answerer, limit] {
        std::string result = kFailed;
        if (shared_receiver->wait_for(limit) == std::future_status::ready) {
          try {
            result = shared_receiver->get();
          } catch (const std::future_error&) {
            result = kFailed;  // the request was dropped without running
          }
        }
        answerer.answer(platform::InvokeAnswer::success(result));
      },
      [answerer](std::string failure) { answerer.answer(platform::InvokeAnswer::error(failure)); });
}

}  // namespace tillora::print
