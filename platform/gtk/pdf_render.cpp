/*
 * Renders a web view's page to PDF bytes by printing it into a private file when its turn in the
 * print queue comes. The paper length is noted on the way, and after a good outcome the file is
 * read repeatedly until it holds a whole document or the time runs out. A shared Rendering keeps
 * the turn, the file and the answer together through these steps.
 */
#include "platform/gtk/pdf_render.hpp"

#include <optional>
#include <string_view>

#include "platform/gtk/fitted_print.hpp"
#include "platform/gtk/print_queue.hpp"
#include "platform/gtk/private_output_file.hpp"

namespace tillora::platform::gtk {
namespace {

// The print system may report the operation finished while the file is still
// being written; it is read once the document's end marker is in.
constexpr guint kRereadMs = 10;
// In microseconds, as g_get_monotonic_time counts: 5,000,000, which at one read every 10 ms allows
// about 500 reads.
constexpr gint64 kWriteLimitUs = 5 * G_USEC_PER_SEC;

struct Rendering {
  std::shared_ptr<PrintTurn> turn;
  std::function<void(Result<RenderedPdf>)> done;
  PrivateOutputFile file;
  double length_mm = 0;
  gint64 deadline = 0;

  void report(Result<RenderedPdf> outcome) {
    if (!done) return;
    auto receiver = std::move(done);
    receiver(std::move(outcome));
  }
};

// Line breaks and spaces at the end are skipped, so a file ending in "%%EOF\r\n" counts as
// complete; an empty one does not.
bool complete_pdf(const std::vector<std::uint8_t>& bytes) {
  std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.remove_suffix(1);
  return text.starts_with("%PDF-") && text.ends_with("%%EOF");
}

// True while the file has yet to be completed.
bool read_when_written(Rendering& rendering) {
  // Stops without reporting; when the web process has ended, the answer comes from the second
  // callback given to queue_print_job.
  if (!rendering.turn->live()) return false;
  auto bytes = rendering.file.read();
  if (bytes && complete_pdf(*bytes)) {
    rendering.report(RenderedPdf{std::move(*bytes), rendering.length_mm});
    return false;
  }
  // Tested after the read, so a document found complete is delivered even past the deadline. A
  // failed read is retried until then too, and only the last one's error is reported.
  if (g_get_monotonic_time() < rendering.deadline) return true;
  rendering.report(fail(bytes ? "the print system wrote no complete PDF document" : bytes.error()));
  return false;
}

gboolean reread(gpointer data) {
  return read_when_written(**static_cast<std::shared_ptr<Rendering>*>(data)) ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
}

void read_document(std::shared_ptr<Rendering> rendering) {
  rendering->deadline = g_get_monotonic_time() + kWriteLimitUs;
  if (!read_when_written(*rendering)) return;
  // The timer owns a shared_ptr of its own, which keeps the rendering alive between reads and is
  // deleted when reread removes the source.
  g_timeout_add_full(G_PRIORITY_DEFAULT, kRereadMs, reread, new std::shared_ptr<Rendering>(std::move(rendering)),
                     [](gpointer data) { delete static_cast<std::shared_ptr<Rendering>*>(data); });
}

GtkPrintSettings* new_file_settings(const std::string& uri) {
  GtkPrintSettings* settings = gtk_print_settings_new();
  // The toolkit names its file printer in the user's language.
  gtk_print_settings_set_printer(settings, g_dgettext("gtk30", "Print to File"));
  gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_URI, uri.c_str());
  gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT, "pdf");
  return settings;
}

}  // namespace

void render_webview_pdf(WebKitWebView* view, const ReceiptPage& page, std::function<void(Result<RenderedPdf>)> done) {
  // Shared with the queue, which answers for the render when the web process
  // ends first; whichever comes first is the caller's only answer.
  auto answer = std::make_shared<std::function<void(Result<RenderedPdf>)>>(std::move(done));
  // The answer is emptied before the receiver runs, so a second outcome is dropped even if it
  // arrives during that call.
  auto tell = [answer](Result<RenderedPdf> outcome) {
    if (!*answer) return;
    auto receiver = std::move(*answer);
    *answer = nullptr;
    receiver(std::move(outcome));
  };
  queue_print_job(view, {[page, tell](std::shared_ptr<PrintTurn> turn) {
                           auto file = PrivateOutputFile::create("receipt.pdf");
                           if (!file) {
                             tell(fail(file.error()));
                             return;
                           }
                           auto rendering =
                               std::make_shared<Rendering>(Rendering{std::move(turn), tell, std::move(*file)});
                           g_autoptr(GtkPrintSettings) settings = new_file_settings(rendering->file.uri());
                           print_fitted(rendering->turn, page, settings,
                                        {[rendering](Result<double> length) {
                                           // Kept for read_document, which delivers the length
                                           // together with the bytes. A failure answers at once,
                                           // and tell drops whatever outcome follows it.
                                           if (length)
                                             rendering->length_mm = *length;
                                           else
                                             rendering->report(fail(length.error()));
                                         },
                                         [rendering](Result<void> outcome) {
                                           if (outcome)
                                             read_document(rendering);
                                           else
                                             rendering->report(fail(outcome.error()));
                                         }});
                         },
                         [tell] { tell(fail("the web process ended before the receipt was rendered")); }});
}

}  // namespace tillora::platform::gtk
