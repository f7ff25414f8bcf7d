#include "platform/gtk/silent_print.hpp"

#include "platform/gtk/fitted_print.hpp"
#include "platform/gtk/page_setup.hpp"
#include "platform/gtk/print_queue.hpp"

namespace tillora::platform::gtk {

void print_webview_silently(WebKitWebView* view, const std::optional<MediaSize>& media,
                            const std::optional<LengthRange>& lengths, std::function<void(PrintStart)> started) {
  queue_print_job(view, [page = silent_print_page(media, lengths), started = std::move(started)](auto turn) mutable {
    // A fresh settings object names no printer, so the job goes to the system default.
    g_autoptr(GtkPrintSettings) settings = gtk_print_settings_new();
    print_fitted(std::move(turn), page, settings,
                 {[started = std::move(started)](Result<double> length) {
                    started(length ? PrintStart::started : PrintStart::failed);
                  },
                  // How it ended is not the caller's to hear: it was told of the start.
                  [](Result<void>) {}});
  });
}

}  // namespace tillora::platform::gtk
