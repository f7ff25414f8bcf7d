// Receipts rendered to PDF by a real web view, on an X server of the test's
// own, read back with the PDF tools: the paper follows the content and is
// white wherever the page paints nothing.
#include <glib/gstdio.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <sys/wait.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <array>
#include <cstdint>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "platform/gtk/gobject_ptr.hpp"
#include "platform/gtk/pdf_render.hpp"
#include "platform/gtk/print_queue.hpp"
#include "platform/gtk/print_view.hpp"
#include "platform/gtk/silent_print.hpp"
#include "tests/integration/gtk/main_loop_wait.hpp"

namespace tillora::platform::gtk {
namespace {

// PDF lengths are in points, 72 to the inch. Paper of 80 mm is 226.8 points; rounded to 227 it
// measures 80.08 mm, which is why the tests allow half a point.
constexpr double kMmPerPoint = 25.4 / 72.0;
using testing::spin_for;
using testing::spin_until;

// The tool's standard output, which may be binary.
std::string run(const std::vector<std::string>& argv) {
  // The pointers borrow the strings of `argv`, which outlive the call; the null entry ends the
  // list for the spawn.
  std::vector<char*> args;
  for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  int out_fd = -1;
  GPid pid;
  // The child is left unreaped so that `waitpid` below can still read its exit status.
  const auto flags = GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_STDERR_TO_DEV_NULL | G_SPAWN_DO_NOT_REAP_CHILD);
  if (!g_spawn_async_with_pipes(nullptr, args.data(), nullptr, flags, nullptr, nullptr, &pid, nullptr, &out_fd, nullptr,
                                nullptr)) {
    // Recorded as a failure, and the caller gets no bytes. The readers then find no match and
    // leave their zeros or report no colour.
    ADD_FAILURE() << argv[0] << " did not start";
    return {};
  }
  std::string bytes;
  char buffer[65536];
  // Read to the end before waiting for the exit: a tool with more output than the pipe holds would
  // block on its write, and a wait placed first would never return.
  for (ssize_t n; (n = read(out_fd, buffer, sizeof buffer)) > 0;) bytes.append(buffer, static_cast<std::size_t>(n));
  close(out_fd);
  int status = 0;
  waitpid(pid, &status, 0);
  g_spawn_close_pid(pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << argv[0] << " failed";
  return bytes;
}

// A word as `pdftotext` places it; its bottom edge is counted in points from the page's top
// downwards.
struct Word {
  std::string text;
  double y_max_pt;
};

// What the PDF tools read in a rendered document.
struct ReadPdf {
  // The numbers stay 0 when the tool's output has no such line, so a document that could not be
  // read fails the comparisons.
  int pages = 0;
  double width_mm = 0;
  double first_length_mm = 0;
  // A page without words still has its entry, an empty one, so the index is the page's number less
  // one.
  std::vector<std::vector<Word>> words;  // by page

  // Every word is followed by a space, the last one too, so that a search for "L1 " finds L1 at
  // the end of a page and does not take L10 for it.
  std::string page_text(std::size_t page) const {
    std::string text;
    for (const auto& word : words.at(page)) text += word.text + " ";
    return text;
  }
};

// Holds a rendered document in a temporary file, because the PDF tools take a path. The file goes
// when the object does, hence no copies; `read` and `colour_at` return plain values that may
// outlive it.
class PdfFile {
 public:
  explicit PdfFile(const std::vector<std::uint8_t>& bytes) {
    char* raw_path = nullptr;
    const int fd = g_file_open_tmp("receipt-test-XXXXXX.pdf", &raw_path, nullptr);
    path_ = raw_path ? raw_path : "";
    g_free(raw_path);
    if (fd >= 0) {
      // The bytes must be on the disk in full before a tool opens the path, so a short write is
      // recorded as a failure.
      EXPECT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
      close(fd);
    }
  }
  ~PdfFile() { g_unlink(path_.c_str()); }
  PdfFile(const PdfFile&) = delete;
  PdfFile& operator=(const PdfFile&) = delete;

  ReadPdf read() const {
    ReadPdf pdf;
    const std::string info = run({"pdfinfo", path_});
    std::smatch m;
    if (std::regex_search(info, m, std::regex(R"(Pages:\s+(\d+))"))) pdf.pages = std::stoi(m[1]);
    // Gives the first page's size, which is why only `first_length_mm` is known of a document with
    // several pages.
    if (std::regex_search(info, m, std::regex(R"(Page size:\s+([\d.]+) x ([\d.]+) pts)"))) {
      pdf.width_mm = std::stod(m[1]) * kMmPerPoint;
      pdf.first_length_mm = std::stod(m[2]) * kMmPerPoint;
    }
    const std::string boxes = run({"pdftotext", "-bbox", path_, "-"});
    // Captures the bottom edge and the text, in that order; the other three edges are matched and
    // dropped.
    const std::regex word(R"re(<word xMin="[\d.]+" yMin="[\d.]+" xMax="[\d.]+" yMax="([\d.]+)">([^<]*)</word>)re");
    std::size_t at = 0;
    // Cuts the output into pages so that words are kept by page. Searching again from `next + 1`
    // steps past the tag just found.
    for (std::size_t next; (next = boxes.find("<page ", at)) != std::string::npos; at = next + 1) {
      const std::size_t end = boxes.find("</page>", next);
      const std::string page = boxes.substr(next, end - next);
      auto& words = pdf.words.emplace_back();
      for (std::sregex_iterator it(page.begin(), page.end(), word), last; it != last; ++it)
        words.push_back({(*it)[2], std::stod((*it)[1])});
    }
    return pdf;
  }

  // The first page's colour at a point given as fractions of its width and
  // length, at 1 px to the mm or so.
  std::array<int, 3> colour_at(double x, double y) const {
    const std::string ppm = run({"pdftoppm", "-r", "25", "-f", "1", "-l", "1", path_});
    int width = 0, height = 0, max = 0, header = 0;
    // `%n` stores how many characters were read and is not counted in the result, so a complete
    // header gives 3. A maximum of 255 means one byte to a channel, which the arithmetic below
    // relies on.
    if (std::sscanf(ppm.c_str(), "P6 %d %d %d%n", &width, &height, &max, &header) != 3 || max != 255)
      return {-1, -1, -1};
    // One whitespace byte parts the header from the pixels, hence `header + 1`. The row is cut to
    // a whole number before it is multiplied by the width: in a picture of 79 by 59, the point
    // (0.5, 0.9) is row 52, column 39, so 3 * (52 * 79 + 39) = 12441 bytes in.
    const auto pixel = static_cast<std::size_t>(header + 1) + 3 * (static_cast<std::size_t>(y * (height - 1)) * width +
                                                                   static_cast<std::size_t>(x * (width - 1)));
    // The expected colours each have a channel of 170 or more, so -1 in all three cannot pass for
    // one of them.
    if (pixel + 2 >= ppm.size()) return {-1, -1, -1};
    return {static_cast<unsigned char>(ppm[pixel]), static_cast<unsigned char>(ppm[pixel + 1]),
            static_cast<unsigned char>(ppm[pixel + 2])};
  }

 private:
  std::string path_;
};

// Makes a page of `count` paragraphs numbered from 1, "Item L1 1.00" and so on, with `before`
// placed ahead of them in the body. The default style removes the margins, so the last line's
// bottom is close to the content's end.
std::string lines(int count, const std::string& style = "body, p { margin: 0 }", const std::string& before = "") {
  std::string html = "<!doctype html><html><head><style>" + style + "</style></head><body>" + before;
  for (int i = 1; i <= count; ++i) html += "<p>Item L" + std::to_string(i) + " 1.00</p>";
  return html + "</body></html>";
}

// The window as the shop's till has it: the view's own grey background.
class ReceiptRender : public ::testing::Test {
 protected:
  // The view is 1000 px wide while 80 mm of paper is about 302 px, so a receipt laid out as on
  // screen would not pass for one laid out for the paper.
  void SetUp() override {
    window_ = gtk_offscreen_window_new();
    gtk_window_set_default_size(GTK_WINDOW(window_), 1000, 700);
    view_ = WEBKIT_WEB_VIEW(webkit_web_view_new());
    // Far enough from white to be noticed: 241 is 14 below 255, and the colour test allows 8.
    const GdkRGBA till_grey{241 / 255.0, 241 / 255.0, 238 / 255.0, 1};
    webkit_web_view_set_background_color(view_, &till_grey);
    prepare_view_for_printing(view_);
    gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
    gtk_widget_show_all(window_);
  }

  // `window_` is null when the test has destroyed the window itself. The count of prints is shared
  // by the whole process, so it must be back at 0 before the next test compares it.
  void TearDown() override {
    if (window_) gtk_widget_destroy(window_);
    EXPECT_TRUE(spin_until([] { return prints_in_flight() == 0; }));
  }

  // The handler is connected before the load starts, so that its end cannot be missed, and
  // disconnected after it because it points at a local variable.
  void load(const std::string& html) {
    bool loaded = false;
    const gulong handler =
        g_signal_connect(view_, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
                           if (event == WEBKIT_LOAD_FINISHED) *static_cast<bool*>(data) = true;
                         }),
                         &loaded);
    webkit_web_view_load_html(view_, html.c_str(), "http://127.0.0.1/");
    ASSERT_TRUE(spin_until([&] { return loaded; }));
    g_signal_handler_disconnect(view_, handler);
  }

  // Returns without waiting, so a test can have several renders under way. `into` is written when
  // the render reports, so it must live until then.
  void request(const ReceiptPage& page, std::optional<Result<RenderedPdf>>& into) {
    render_webview_pdf(view_, page, [&into](Result<RenderedPdf> rendered) { into.emplace(std::move(rendered)); });
  }

  // Asks for one render and waits for it. A missing report or an error is recorded as a failure
  // and gives an empty document; a test that expects the error calls `request` instead.
  RenderedPdf render(const ReceiptPage& page) {
    std::optional<Result<RenderedPdf>> rendered;
    request(page, rendered);
    EXPECT_TRUE(spin_until([&] { return rendered.has_value(); })) << "no render reported";
    if (!rendered) return {};
    if (!rendered->has_value()) {
      ADD_FAILURE() << rendered->error();
      return {};
    }
    return std::move(**rendered);
  }

  GtkWidget* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
};

// One receipt and the paper it should come out on; `one_page` chooses between the checks on the
// gap and the check that the text was split.
struct LengthCase {
  const char* name;
  std::string html;
  ReceiptPage page;
  int lines;  // each line's text, "L<n>", must come out once
  bool one_page;
  double length_mm;   // the first page's; 0 where it follows the content
  double max_gap_mm;  // from the last line's bottom to the page's end
  double zoom = 1;     // the view's, which printing leaves out
};

// GoogleTest finds this by the argument's type and prints the case's name in its messages in place
// of the object's bytes.
void PrintTo(const LengthCase& c, std::ostream* out) { *out << c.name; }

class ReceiptLength : public ReceiptRender, public ::testing::WithParamInterface<LengthCase> {};

// Reads the paper's size and the words back from the finished PDF, so that what is checked is the
// document itself and not only what the renderer says of it.
TEST_P(ReceiptLength, PaperFollowsTheContentAndLosesNothing) {
  const auto& c = GetParam();
  webkit_web_view_set_zoom_level(view_, c.zoom);
  load(c.html);
  const RenderedPdf rendered = render(c.page);
  PdfFile file(rendered.bytes);
  const ReadPdf pdf = file.read();

  if (c.one_page) {
    EXPECT_EQ(pdf.pages, 1);
  } else {
    EXPECT_GT(pdf.pages, 1);
  }
  // Whole points, the nearest.
  EXPECT_NEAR(pdf.width_mm, c.page.width_mm, 0.5 * kMmPerPoint);
  // The length reported must be that of the page as made, rounding to points included, so the
  // tolerance is far tighter than for the length asked for.
  EXPECT_NEAR(rendered.page_length_mm, pdf.first_length_mm, 0.01);
  if (c.length_mm > 0) {
    EXPECT_NEAR(pdf.first_length_mm, c.length_mm, 0.5 * kMmPerPoint);
  }
  std::string all_text;
  for (std::size_t p = 0; p < pdf.words.size(); ++p) all_text += pdf.page_text(p);
  for (int i = 1; i <= c.lines; ++i) {
    // The space on either side keeps the numbers apart: L1 is not found in L10 or L11. A count of
    // 0 means a line was lost, 2 that it was printed on two pages.
    const std::regex once("(^| )L" + std::to_string(i) + " ");
    EXPECT_EQ(std::distance(std::sregex_iterator(all_text.begin(), all_text.end(), once), std::sregex_iterator()), 1)
        << "line " << i << " in: " << all_text;
  }
  ASSERT_FALSE(pdf.words.empty());
  // A last page without words would be blank paper fed after the receipt.
  ASSERT_FALSE(pdf.words.back().empty());
  // The paper left under the last word of the first page. Less than 0 means that the text runs
  // past the paper's end, more than the case allows that the paper is too long. On split receipts
  // it is not checked.
  const double gap_mm = pdf.first_length_mm - pdf.words.front().back().y_max_pt * kMmPerPoint;
  if (c.one_page) {
    EXPECT_GE(gap_mm, 0);
    EXPECT_LE(gap_mm, c.max_gap_mm) << "page " << pdf.first_length_mm << " mm";
  }
}

// A till's own page printing its receipt: on screen the sale and the receipt
// side by side in the till's padding, in print the receipt alone at the
// page's top, so that the engine's old place for it is not the printed one.
std::string till_page(int count, const std::string& style = "", const std::string& items_tag = "ul") {
  // `style` comes after the page's own rules, so a case overrides those of equal weight, the print
  // rules among them. A case that set the sale's `display` or the till's `padding` would undo the
  // print layout.
  std::string html = R"(<!doctype html><html><head><style>
    body { margin: 0 }
    .till { display: flex; gap: 32px; padding: 32px }
    .sale { flex: 1 }
    .receipt { width: 80mm; box-sizing: border-box; padding: 4mm; font-family: monospace; font-size: 12px }
    .receipt h2 { text-align: center; margin: 0 }
    .receipt ul { list-style: none; padding: 0 }
    .receipt li { display: flex; justify-content: space-between }
    .receipt table { width: 100% }
    .small { text-align: center; font-size: 10px }
    .total { font-weight: bold; display: flex; justify-content: space-between }
    @page { size: 80mm auto; margin: 0 }
    @media print { .sale { display: none } .till { padding: 0 } }
    )" + style + R"(</style></head><body><main class=till>
    <section class=sale><h1>Sale</h1><table><tr><td>Sourdough loaf</td><td>3.20</td></tr></table>
    <button>Print receipt</button><p>Not printed yet.</p></section>
    <section class=receipt><h2>Corner Shop</h2><p class=small>12 High Street</p>)";
  // A table needs its items as rows and cells; any other tag gets list items.
  const bool table = items_tag == "table";
  html += "<" + items_tag + ">";
  for (int i = 1; i <= count; ++i) {
    const std::string item = "Item L" + std::to_string(i);
    html += table ? "<tr><td>" + item + "</td><td>1.00</td></tr>" : "<li><span>" + item + "</span><span>1.00</span></li>";
  }
  return html + "</" + items_tag + R"(><p class=total>TOTAL <span>9.30</span></p>
    <p class=small>Thank you for shopping with us</p></section></main></body></html>)";
}

// Screen and print differ in both directions. The block of 400 px, about 106 mm, is gone in print,
// so a length measured with the screen's styles would be far too long; the larger print text would
// make the lines alone too short.
const std::string kPrintStyles = R"(
  body, p { margin: 0 }
  .screen-only { height: 400px }
  @media print { .screen-only { display: none } p { font-size: 30px } }
)";

// Allowed gaps follow the styles: with the default margins the last paragraph's 16 px add about
// 4.2 mm to the usual 2.5, hence 7. The zoomed cases expect the same paper as "SixtyLines", and
// "TillPageSizedPage" expects the length to follow the content although the page asks for 200 mm.
// The names become part of the tests' names, so they must be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(
    Receipts, ReceiptLength,
    ::testing::Values(
        LengthCase{"ThreeLines", lines(3), {80, 0, 0}, 3, true, 0, 2.5},
        LengthCase{"SixtyLines", lines(60), {80, 0, 0}, 60, true, 0, 2.5},
        LengthCase{"DefaultMargins", lines(3, ""), {80, 0, 0}, 3, true, 0, 7},
        LengthCase{"PrintStyles", lines(3, kPrintStyles, "<div class=screen-only></div>"), {80, 0, 0}, 3, true, 0, 3.5},
        LengthCase{
            "WiderThanThePaper", lines(3, "body, p { margin: 0 } p { min-width: 400px }"), {80, 0, 0}, 3, true, 0, 2.5},
        LengthCase{"WiderThanTwiceThePaper",
                   lines(3, "body, p { margin: 0 } p { min-width: 400px }"),
                   {58, 0, 0},
                   3,
                   true,
                   0,
                   2.5},
        LengthCase{"ZoomedIn", lines(60), {80, 0, 0}, 60, true, 0, 2.5, 1.5},
        LengthCase{"ZoomedOut", lines(60), {80, 0, 0}, 60, true, 0, 2.5, 0.8},
        LengthCase{"MinimumLength", lines(1), {80, 100, 0}, 1, true, 100, 100},
        LengthCase{"MaximumLength", lines(60), {80, 0, 50}, 60, false, 50, 0},
        LengthCase{"TillPage", till_page(3), {80, 0, 0}, 3, true, 0, 10},
        LengthCase{"TillPageLonger", till_page(12), {80, 0, 0}, 12, true, 0, 10},
        LengthCase{"TillPageItemsInATable", till_page(3, "", "table"), {80, 0, 0}, 3, true, 0, 10},
        LengthCase{"TillPageAsGrid",
                   till_page(3, ".till { display: grid; grid-template-columns: 1fr 70mm } .receipt { width: 70mm }"),
                   {80, 0, 0}, 3, true, 0, 10},
        LengthCase{"TillPageAsColumn",
                   till_page(3, ".till { flex-direction: column } .sale { flex: none; height: 156px; overflow: hidden }"
                                " .receipt { width: 70mm }"),
                   {80, 0, 0}, 3, true, 0, 10},
        LengthCase{"TillPageWiderThanThePaper", till_page(3, ".receipt { flex-shrink: 0; width: 84mm }"), {80, 0, 0}, 3,
                   true, 0, 7.5},
        LengthCase{"TillPageNarrow", till_page(3), {58, 0, 0}, 3, true, 0, 10},
        LengthCase{"TillPageSizedPage", till_page(3, "@page { size: 80mm 200mm }"), {80, 0, 0}, 3, true, 0, 10}),
    [](const auto& info) { return std::string(info.param.name); });

// A page and the colour that one point of its printed first page must have.
struct PaperCase {
  const char* name;
  std::string html;
  double x, y;  // where on the first page, as fractions of its width and length
  std::array<int, 3> colour;
};

void PrintTo(const PaperCase& c, std::ostream* out) { *out << c.name; }

class ReceiptPaper : public ReceiptRender, public ::testing::WithParamInterface<PaperCase> {};

TEST_P(ReceiptPaper, WhiteWhereThePageIsBlankItsOwnColoursKept) {
  const auto& c = GetParam();
  load(c.html);
  // A least length of 60 mm leaves blank paper below the short text, so that a point at 0.9 of the
  // length, 54 mm down, lies under it.
  PdfFile file(render({80, 60, 0}).bytes);
  const auto colour = file.colour_at(c.x, c.y);
  for (std::size_t i = 0; i < 3; ++i) EXPECT_NEAR(colour[i], c.colour[i], 8) << "channel " << i;
}

// Beside it and below the text the page paints nothing: that is where the
// view's own colour came through, and where the paper must stay white.
const std::string kHalfRedBlock =
    lines(1, "body { margin: 0 } div { background: #c00; height: 30mm; width: 50% }", "<div></div>");

// As the styles write them: #c00 is 204, 0, 0 and #0a0 is 0, 170, 0.
constexpr std::array<int, 3> kWhite{255, 255, 255};
constexpr std::array<int, 3> kRed{204, 0, 0};
constexpr std::array<int, 3> kGreen{0, 170, 0};

// On paper of 80 by 60 mm the red block covers the left half down to 30 mm, so (0.25, 0.25) is
// inside it and (0.9, 0.25) beside it. A background on `html` or `body` spreads over the whole
// canvas, so it is looked for near the right edge, away from the text.
INSTANTIATE_TEST_SUITE_P(
    Receipts, ReceiptPaper,
    ::testing::Values(PaperCase{"BlankBelowTheText", lines(3), 0.5, 0.9, kWhite},
                      PaperCase{"BlankBesideTheText", lines(3), 0.95, 0.05, kWhite},
                      PaperCase{"OwnBlock", kHalfRedBlock, 0.25, 0.25, kRed},
                      PaperCase{"BlankBesideOwnBlock", kHalfRedBlock, 0.9, 0.25, kWhite},
                      PaperCase{"OwnPageBackground", lines(3, "html { background: #0a0 }"), 0.95, 0.05, kGreen},
                      PaperCase{"OwnBodyBackground", lines(3, "body { background: #0a0 }"), 0.95, 0.3, kGreen}),
    [](const auto& info) { return std::string(info.param.name); });

// The second render is asked for while the first is still under way. The two papers differ in
// width and in length, so a render that took the other's paper would show.
TEST_F(ReceiptRender, RendersOfOneViewRunInTurnEachOnItsOwnPage) {
  load(lines(3));
  std::optional<Result<RenderedPdf>> first, second;
  request({80, 100, 0}, first);
  request({58, 150, 0}, second);
  // Tells only that both have reported; whether they succeeded is asserted next.
  ASSERT_TRUE(spin_until([&] { return first && second; }));
  ASSERT_TRUE(first->has_value()) << first->error();
  ASSERT_TRUE(second->has_value()) << second->error();
  const ReadPdf one = PdfFile((*first)->bytes).read();
  const ReadPdf two = PdfFile((*second)->bytes).read();
  EXPECT_NEAR(one.width_mm, 80, 0.5 * kMmPerPoint);
  EXPECT_NEAR(one.first_length_mm, 100, 0.5 * kMmPerPoint);
  EXPECT_NEAR(two.width_mm, 58, 0.5 * kMmPerPoint);
  EXPECT_NEAR(two.first_length_mm, 150, 0.5 * kMmPerPoint);
  EXPECT_EQ(prints_in_flight(), 0u);
}

// What the page's own scripts see of its layout and style sheets.
constexpr const char* kPageState = R"js(
  JSON.stringify({
    width: document.documentElement.getBoundingClientRect().width,
    height: document.documentElement.getBoundingClientRect().height,
    media: [...document.styleSheets].map((sheet) =>
        [sheet.media.mediaText, ...[...sheet.cssRules].map((rule) => rule.media ? rule.media.mediaText : '')]),
    adopted: document.adoptedStyleSheets.length,
  })
)js";

TEST_F(ReceiptRender, MeasuringLeavesThePageAsItWas) {
  // Has each form of media condition that measuring for print could disturb: rules for print, for
  // anything but print and for both, and a style element with a `media` attribute of its own.
  load(lines(3, kPrintStyles + "@media not print { p { color: blue } } @media screen, print { p { margin: 1px } }",
             "<div class=screen-only></div><style media=print>p { padding: 2px }</style>"));
  // Asks the page for its state and waits for the answer as text, so one comparison covers layout,
  // media conditions and the number of adopted sheets.
  const auto state = [this] {
    std::optional<std::string> text;
    webkit_web_view_evaluate_javascript(
        view_, kPageState, -1, nullptr, nullptr, nullptr,
        +[](GObject* view, GAsyncResult* result, gpointer data) {
          // Both results belong to the caller: the pointer class releases the value, and
          // `g_autofree` the string made from it.
          GObjectPtr<JSCValue> value(webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, nullptr));
          g_autofree char* json = value ? jsc_value_to_string(value.get()) : nullptr;
          static_cast<std::optional<std::string>*>(data)->emplace(json ? json : "no answer");
        },
        &text);
    EXPECT_TRUE(spin_until([&] { return text.has_value(); }));
    return text.value_or("");
  };
  const std::string before = state();
  render({80, 0, 0});
  EXPECT_EQ(state(), before);
}

// Paper that follows its content has to be measured in the page, which cannot be done with scripts
// turned off. The render must then report an error and leave nothing in flight.
TEST_F(ReceiptRender, APageThatCannotBeMeasuredFailsTheRenderWithTheReason) {
  webkit_settings_set_enable_javascript(webkit_web_view_get_settings(view_), FALSE);
  load(lines(3));
  std::optional<Result<RenderedPdf>> rendered;
  // Not `render`, which would record the expected error as a failure.
  request({80, 0, 0}, rendered);
  ASSERT_TRUE(spin_until([&] { return rendered.has_value(); }));
  ASSERT_FALSE(rendered->has_value());
  EXPECT_NE(rendered->error().find("could not be measured"), std::string::npos) << rendered->error();
  EXPECT_EQ(prints_in_flight(), 0u);
}

TEST_F(ReceiptRender, ViewDestroyedWithRendersWaitingDropsThemUntold) {
  load(lines(3));
  int told = 0;
  // Paper of one length takes no measuring: the first is in the engine's
  // hands at once, the others wait their turn.
  const ReceiptPage pages[] = {{80, 100, 100}, {80, 0, 0}, {80, 0, 0}};
  // The callback only counts. Each render is in flight from the moment it is asked for, waiting or
  // not, so the count is 3 before the loop has turned.
  for (const auto& page : pages) render_webview_pdf(view_, page, [&told](Result<RenderedPdf>) { ++told; });
  EXPECT_EQ(prints_in_flight(), 3u);
  // Clearing `window_` in the same step keeps `TearDown` from destroying the window a second time.
  // The count is checked with no turn of the loop in between, so the renders must be dropped
  // during the destruction itself.
  gtk_widget_destroy(std::exchange(window_, nullptr));
  EXPECT_EQ(prints_in_flight(), 0u);
  // Long enough for the engine to report on the operation it had started.
  spin_for(G_USEC_PER_SEC);
  EXPECT_EQ(told, 0);
}

// A print system that cannot be reached: the start is reported failed, never started.
TEST_F(ReceiptRender, ASilentPrintWithNoPrintSystemIsNotStarted) {
  // Set before the print is asked for, and it stays set for the rest of the process, so a test run
  // later in it finds no print system either.
  g_setenv("CUPS_SERVER", "/nonexistent/tillora-test/cups.sock", TRUE);
  load(lines(3));
  std::optional<PrintStart> start;
  // The start is told through a callback from the main loop, so `start` stays empty until then and
  // the wait below can tell "no answer" from "failed".
  print_webview_silently(view_, MediaSize{"Custom.80x200mm", 80, 200}, LengthRange{50, 400}, [&](PrintStart s) { start = s; });
  ASSERT_TRUE(spin_until([&] { return start.has_value(); })) << "no start reported";
  EXPECT_EQ(*start, PrintStart::failed);
}

}  // namespace
}  // namespace tillora::platform::gtk

// GTK has to be initialised before a fixture makes its first widget, and that needs a display.
// GoogleTest goes first and takes its own flags out of the arguments; GTK then sees what is left.
int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  gtk_init(&argc, &argv);
  return RUN_ALL_TESTS();
}
