#include "platform/gtk/silent_print.hpp"

#include <memory>

#include "platform/gtk/fitted_print.hpp"
#include "platform/gtk/page_setup.hpp"
#include "platform/gtk/print_queue.hpp"

namespace tillora::platform::gtk {
namespace {

// The caller hears of the start once: from the operation, or from the queue
// when the web process ends first.
class StartAnswer {
 public:
  explicit StartAnswer(std::function<void(PrintStart)> started) : started_(std::move(started)) {}

  void tell(PrintStart start) {
    if (!started_) return;
    auto receiver = std::move(started_);
    started_ = nullptr;
    receiver(start);
  }

 private:
  std::function<void(PrintStart)> started_;
};

}  // namespace

void print_webview_silently(WebKitWebView* view, const std::optional<MediaSize>& media,
                            const std::optional<LengthRange>& lengths, std::function<void(PrintStart)> started) {
  auto answer = std::make_shared<StartAnswer>(std::move(started));
  queue_print_job(view, {[page = silent_print_page(media, lengths), answer](auto turn) {
                           // A fresh settings object names no printer, so the job goes to the system default.
                           g_autoptr(GtkPrintSettings) settings = gtk_print_settings_new();
                           print_fitted(std::move(turn), page, settings,
                                        {[answer](Result<double> length) {
                                           answer->tell(length ? PrintStart::started : PrintStart::failed);
                                         },
                                         // How it ended is not the caller's to hear: it was told of the start.
                                         [](Result<void>) {}});
                         },
                         [answer] { answer->tell(PrintStart::failed); }});
}

}  // namespace tillora::platform::gtk
