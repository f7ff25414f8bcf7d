/*
 * Runs a measuring script in the page and turns its answer into millimetres of paper.
 * `measure_content_length` builds the script from the paper's width, the view's zoom and a slack,
 * starts it without waiting, and hands the callback to `on_measured` in a heap-allocated
 * `Measuring`. The script lays the page out at its printed width, returns a width and height in
 * CSS px, and puts the page's styles back in its `finally` part, whether it succeeds or throws.
 * `length_of` then checks that answer and scales it, taking the returned width as the full width
 * of the paper.
 */
#include "platform/gtk/content_length.hpp"

#include <cmath>
#include <memory>
#include <string>

#include "platform/gtk/gobject_ptr.hpp"

namespace tillora::platform::gtk {
namespace {

// A world of the shell's own: the page's globals and prototypes are not the
// ones this script calls.
constexpr const char* kWorld = "tillora-print-measure";

// The engine lays a page out for print 1.25 CSS px to the point of paper
// width, and wider, up to 2 px to the point, when the content does not fit;
// it then scales that width to the paper. The view's zoom does not reach the
// paper, and zoomed text lays out to other line heights. The script lays the
// document out the same way, unzoomed, with the print media rules in force
// instead of the screen ones, reads its size in CSS px and puts everything
// back before anything is painted. Rules of style sheets from other origins
// cannot be read; those stay as they are.
constexpr const char* kMeasure = R"js(
((widthPt, viewZoom, slackPx) => {
  const root = document.documentElement;
  if (!root) return { width: 1, height: 0 };
  const restore = [];
  const seen = new Set();
  const printQuery = (query) => {
    const m = /^\s*(not\s+|only\s+)?([a-z-]+)(.*)$/is.exec(query);
    if (!m || m[2].toLowerCase() === 'and') return query;
    const negated = (m[1] || '').trim().toLowerCase() === 'not';
    const type = m[2].toLowerCase();
    if (type === 'print' || type === 'all') return (negated ? 'not ' : '') + 'all' + m[3];
    return negated ? 'all' : 'not all';
  };
  const asPrint = (media) => {
    if (!media || seen.has(media) || media.length === 0) return;
    seen.add(media);
    const before = media.mediaText;
    const queries = [];
    for (let i = 0; i < media.length; ++i) queries.push(printQuery(media.item(i)));
    const after = queries.join(', ');
    if (after === before) return;
    media.mediaText = after;
    restore.push(() => { media.mediaText = before; });
  };
  const visitRules = (rules) => {
    for (const rule of rules) {
      asPrint(rule.media);
      if (rule.styleSheet) visitSheet(rule.styleSheet);
      if (rule.cssRules) visitRules(rule.cssRules);
    }
  };
  const visitSheet = (sheet) => {
    asPrint(sheet.media);
    let rules = null;
    try { rules = sheet.cssRules; } catch (e) { return; }
    visitRules(rules);
  };
  const pageWidth = (px) => {
    const style = getComputedStyle(root);
    const n = (name) => parseFloat(style.getPropertyValue(name)) || 0;
    let width = px - n('margin-left') - n('margin-right');
    if (style.boxSizing !== 'border-box')
      width -= n('padding-left') + n('padding-right') + n('border-left-width') + n('border-right-width');
    return Math.max(0, width);
  };
  const sizer = new CSSStyleSheet();
  // A copy: the property gives a live array.
  const adopted = [...document.adoptedStyleSheets];
  const layOut = (px) => {
    const unzoom = viewZoom === 1 ? '' : `zoom: ${1 / viewZoom} !important;`;
    sizer.replaceSync(`:root { width: ${pageWidth(px)}px !important; ${unzoom} }`);
    const rect = root.getBoundingClientRect();
    const style = getComputedStyle(root);
    let right = rect.right + (parseFloat(style.marginRight) || 0);
    let bottom = rect.bottom + (parseFloat(style.marginBottom) || 0);
    const body = document.body;
    if (body) {
      const box = body.getBoundingClientRect();
      right = Math.max(right, box.left + body.scrollWidth);
      bottom = Math.max(bottom, box.top + body.scrollHeight);
    }
    return { width: Math.max(px, Math.ceil(right + scrollX)), height: Math.ceil(bottom + scrollY) };
  };
  // The engine lays an item of a flex or grid container out for print where
  // the screen's layout last left it, and only then moves it to its place:
  // the page breaks inside it fall where they would at that old place. A
  // line across such a break is pushed down to it and takes the rest of the
  // receipt with it, past the end of the paper, onto a page of its own. The
  // screen's places are kept here, in the engine's units (zoomed px), so
  // that the paper can be made long enough for every push.
  const isItem = (el) => el.parentElement && /flex|grid/.test(getComputedStyle(el.parentElement).display);
  const offsetIn = (el) => {
    if (el.getClientRects().length === 0) return 0;
    return el.getBoundingClientRect().top - el.parentElement.getBoundingClientRect().top;
  };
  const placesOf = (scale) => {
    const places = new Map();
    for (const el of document.body ? document.body.querySelectorAll('*') : [])
      if (isItem(el)) places.set(el, offsetIn(el) * scale);
    return places;
  };
  let oldPlaces = placesOf(viewZoom);
  const shifts = new Map();
  // How much further down the engine has a node at the moment it breaks
  // its lines: the sum of the distances of the items it is in.
  const shiftOf = (el) => {
    if (!el || el === root) return 0;
    if (shifts.has(el)) return shifts.get(el);
    let shift = shiftOf(el.parentElement);
    if (oldPlaces.has(el) && isItem(el)) shift += oldPlaces.get(el) - offsetIn(el);
    shifts.set(el, shift);
    return shift;
  };
  const atomic = 'img, svg, canvas, video, iframe, object, embed, input, button, select, textarea, hr';
  // What the engine breaks no page inside: lines, at their line height, and
  // replaced boxes; each where it is at the engine's break.
  const unbreakables = () => {
    const found = [];
    const add = (rect, el, lineHeight) => {
      if (rect.height <= 0) return;
      const shift = shiftOf(el);
      if (Math.abs(shift) < 0.01) return;
      const lead = Math.max(0, (lineHeight || 0) - rect.height) / 2;
      found.push([rect.top + scrollY + shift - lead, rect.bottom + scrollY + shift + lead]);
    };
    const range = document.createRange();
    const walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
    for (let text; (text = walker.nextNode());) {
      const el = text.parentElement;
      if (!el || !text.data.trim() || Math.abs(shiftOf(el)) < 0.01) continue;
      range.selectNodeContents(text);
      const lineHeight = parseFloat(getComputedStyle(el).lineHeight);
      for (const rect of range.getClientRects()) add(rect, el, lineHeight);
    }
    for (const el of root.querySelectorAll(atomic)) add(el.getBoundingClientRect(), el, 0);
    return found.sort((x, y) => x[0] - y[0]);
  };
  // Whether content `height` px long fits on a page `page` px long once
  // every line across a break has been pushed down to it.
  const fits = (units, height, page) => {
    let pushed = 0;
    for (const [top, bottom] of units) {
      const brk = Math.floor((bottom + pushed) / page) * page;
      if (brk > top + pushed && brk < bottom + pushed) pushed += brk - (top + pushed);
    }
    return height + pushed <= page;
  };
  try {
    for (const sheet of document.styleSheets) visitSheet(sheet);
    for (const sheet of adopted) visitSheet(sheet);
    document.adoptedStyleSheets = [...adopted, sizer];
    const narrowest = Math.floor(widthPt * 1.25);
    let size = layOut(narrowest);
    if (size.width > narrowest) {
      const wider = Math.floor(Math.min(size.width, widthPt * 2));
      // The engine lays such a page out again, wider, from where its first
      // layout for print left the items.
      oldPlaces = placesOf(1);
      // Anything wider still is cut off at the paper's edge.
      size = { width: wider, height: layOut(wider).height };
    }
    const units = unbreakables();
    if (units.length === 0) return size;
    // The paper comes out up to two px longer than asked for, its length
    // rounded up to whole points: a break at any of those must fit.
    let page = size.height + slackPx;
    while (![0, 1, 2].every((more) => fits(units, size.height, page + more))) ++page;
    return { width: size.width, height: page - slackPx };
  } finally {
    document.adoptedStyleSheets = adopted;
    for (const undo of restore.reverse()) undo();
  }
})
)js";

// Paper 80 mm wide is about 226.77 points. The script's narrowest layout is then floor(226.77 *
// 1.25) = 283 CSS px, and its widest, at 2 px to the point, 453.
constexpr double kPointsPerMm = 72.0 / 25.4;
// The engine rounds the page's height in CSS px down; two px more keeps the
// last line on the page.
constexpr double kSlackPx = 2;

// `kMeasure` is a function in parentheses, so appending an argument list makes the whole text one
// call, whose value is the object `length_of` reads. The arguments go by position and must keep
// the order of the script's parameters: width in points, zoom, slack.
std::string measuring_script(double width_mm, double zoom) {
  // Written the same whatever the locale's decimal separator.
  char width_pt[G_ASCII_DTOSTR_BUF_SIZE];
  char zoom_text[G_ASCII_DTOSTR_BUF_SIZE];
  char slack_text[G_ASCII_DTOSTR_BUF_SIZE];
  g_ascii_dtostr(width_pt, sizeof width_pt, width_mm * kPointsPerMm);
  // The script undoes the zoom by its inverse: at a zoom of 1.25 it sets `zoom: 0.8` on the root.
  // A zoom of exactly 1 adds no rule.
  g_ascii_dtostr(zoom_text, sizeof zoom_text, zoom);
  // The script tries page lengths that include the slack and takes it off again before answering;
  // `length_of` adds the same constant back, so both must use one value. For content 500 px high,
  // the trial starts at 502. If a line lies at 495 to 510 when the engine breaks pages, a page of
  // 502 pushes it down by 7, and 507 does not fit. The page grows until the break no longer
  // crosses the line, at 510; the script returns 508, and the slack makes it 510 again.
  g_ascii_dtostr(slack_text, sizeof slack_text, kSlackPx);
  return std::string(kMeasure) + "(" + width_pt + ", " + zoom_text + ", " + slack_text + ")";
}

// What the asynchronous call has to carry to `on_measured`. The width travels along because the
// script's answer is in px only, and the scale to millimetres comes from the paper. The view is
// not kept here; it comes back as the source of the result.
struct Measuring {
  double width_mm;
  std::function<void(Result<double>)> measured;
};

// Turns the finished evaluation into a length, or into an error when the script threw, the call
// was cancelled, or the answer is not a usable size. It must be called once per result, since it
// finishes the operation.
Result<double> length_of(WebKitWebView* view, GAsyncResult* result, double width_mm) {
  GError* raw_error = nullptr;
  GObjectPtr<JSCValue> value(webkit_web_view_evaluate_javascript_finish(view, result, &raw_error));
  // Taken over right after the call, so the error is freed on every return below.
  g_autoptr(GError) error = raw_error;
  if (!value) return fail(std::string("the page could not be measured: ") + (error ? error->message : "no answer"));
  // Checked before the properties are read, as these exist only on an object.
  if (!jsc_value_is_object(value.get())) return fail("the page could not be measured: no size");
  GObjectPtr<JSCValue> width(jsc_value_object_get_property(value.get(), "width"));
  GObjectPtr<JSCValue> height(jsc_value_object_get_property(value.get(), "height"));
  const double width_px = jsc_value_to_double(width.get());
  const double height_px = jsc_value_to_double(height.get());
  // A property that is missing reads as undefined, which converts to NaN and is caught here. The
  // width is a divisor, so it must be above zero; a height of zero is a valid answer and comes out
  // as the slack alone.
  if (!std::isfinite(width_px) || !std::isfinite(height_px) || width_px <= 0 || height_px < 0)
    return fail("the page could not be measured: no size");
  // The page's width in px fills the paper's width, so both directions share the scale `width_mm /
  // width_px`. On 80 mm paper, a page 283 px wide and 1000 px high gives 1002 * 80 / 283, about
  // 283.3 mm. The same height laid out 453 px wide gives about 177 mm, because wider content is
  // shrunk more.
  return (height_px + kSlackPx) * width_mm / width_px;
}

void on_measured(GObject* source, GAsyncResult* result, gpointer data) {
  // Takes back the object that `measure_content_length` released into the call. It is freed after
  // the callback returns, for a failed or cancelled measurement as well, so the callback must not
  // rely on it afterwards.
  std::unique_ptr<Measuring> measuring(static_cast<Measuring*>(data));
  measuring->measured(length_of(WEBKIT_WEB_VIEW(source), result, measuring->width_mm));
}

}  // namespace

void measure_content_length(WebKitWebView* view, double width_mm, GCancellable* cancellable,
                            std::function<void(Result<double>)> measured) {
  // The zoom is read as the measurement starts and fixed in the script's text; a later change of
  // zoom is not seen by it.
  const std::string script = measuring_script(width_mm, webkit_web_view_get_zoom_level(view));
  // The script runs in the world named by `kWorld`, and its length is passed explicitly rather
  // than found from a terminator. Ownership of the `Measuring` passes to `on_measured`, the one
  // place that deletes it, so nothing here may keep or free it.
  webkit_web_view_evaluate_javascript(view, script.data(), static_cast<gssize>(script.size()), kWorld, nullptr,
                                      cancellable, on_measured, new Measuring{width_mm, std::move(measured)});
}

}  // namespace tillora::platform::gtk
