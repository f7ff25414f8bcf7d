#include "platform/gtk/print_view.hpp"

namespace tillora::platform::gtk {
namespace {

// The engine fills whatever the page leaves unpainted with the view's
// background colour, on paper too. At the user's level, any background the
// page gives its root still wins.
constexpr const char* kWhitePaper = "@media print { :root { background-color: #fff; } }";

gboolean swallow_print_request(WebKitWebView*, WebKitPrintOperation*, gpointer) { return TRUE; }

}  // namespace

void prepare_view_for_printing(WebKitWebView* view) {
  g_signal_connect(view, "print", G_CALLBACK(swallow_print_request), nullptr);
  WebKitUserStyleSheet* sheet = webkit_user_style_sheet_new(kWhitePaper, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                            WEBKIT_USER_STYLE_LEVEL_USER, nullptr, nullptr);
  webkit_user_content_manager_add_style_sheet(webkit_web_view_get_user_content_manager(view), sheet);
  webkit_user_style_sheet_unref(sheet);
}

}  // namespace tillora::platform::gtk
