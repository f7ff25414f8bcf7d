// The shell's module in the web content process. The window's navigation
// decisions name no frame; here each frame is known, so the module reports
// which page every frame shows and in which frame the user acts, hands the
// pages' console messages to the window's log, and decides nothing itself.
#include <webkit2/webkit-web-extension.h>

#include "platform/gtk/gobject_ptr.hpp"
#include "platform/gtk/web_process/console_reporter.hpp"
#include "platform/gtk/web_process/frame_report_names.hpp"

namespace tillora::platform::gtk {
namespace {

// Its own script world: page scripts can neither see nor remove what runs in
// it, and its listeners on the window come before any the page adds.
constexpr const char* kWorldName = "tillora-frame-reports";
constexpr const char* kAncestors = "Array.from(location.ancestorOrigins)";
constexpr const char* kListen = R"((report) => {
  for (const type of ['pointerdown', 'mousedown', 'touchstart', 'keydown'])
    addEventListener(type, (event) => { if (event.isTrusted) report(); }, { capture: true, passive: true });
})";

WebKitWebExtension* the_extension = nullptr;

void send(guint64 page_id, const char* name, GVariant* parameters) {
  // Looked up at each report: the page may have gone while a frame's script lived on.
  WebKitWebPage* page = webkit_web_extension_get_page(the_extension, page_id);
  if (!page) {
    g_variant_unref(g_variant_ref_sink(parameters));
    return;
  }
  webkit_web_page_send_message_to_view(page, webkit_user_message_new(name, parameters), nullptr, nullptr, nullptr);
}

struct Frame {
  guint64 page_id;
  bool main;
};

void user_acted(gpointer data) {
  const auto* frame = static_cast<const Frame*>(data);
  send(frame->page_id, frame_reports::kUserActed, g_variant_new("(b)", frame->main));
}

GVariant* strings_of(JSCValue* array) {
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE_STRING_ARRAY);
  GObjectPtr<JSCValue> length(jsc_value_object_get_property(array, "length"));
  const auto count = jsc_value_is_number(length.get()) ? static_cast<guint>(jsc_value_to_int32(length.get())) : 0u;
  for (guint i = 0; i < count; ++i) {
    GObjectPtr<JSCValue> item(jsc_value_object_get_property_at_index(array, i));
    g_autofree char* text = jsc_value_to_string(item.get());
    g_variant_builder_add(&builder, "s", text ? text : "");
  }
  return g_variant_builder_end(&builder);
}

void on_window_object_cleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame, gpointer) {
  const guint64 page_id = webkit_web_page_get_id(page);
  const bool main = webkit_frame_is_main_frame(frame);
  const char* uri = webkit_frame_get_uri(frame);
  GObjectPtr<JSCContext> context(webkit_frame_get_js_context_for_script_world(frame, world));
  // Read in the module's own world, where the page has replaced nothing.
  GObjectPtr<JSCValue> ancestors(jsc_context_evaluate(context.get(), kAncestors, -1));
  send(page_id, frame_reports::kFrameShown,
       g_variant_new("(bs@as)", main, uri ? uri : "", strings_of(ancestors.get())));

  GObjectPtr<JSCValue> listen(jsc_context_evaluate(context.get(), kListen, -1));
  GObjectPtr<JSCValue> report(jsc_value_new_function(
      context.get(), nullptr, G_CALLBACK(user_acted), new Frame{page_id, main},
      [](gpointer data) { delete static_cast<Frame*>(data); }, G_TYPE_NONE, 0));
  GObjectPtr<JSCValue> listening(jsc_value_function_call(listen.get(), JSC_TYPE_VALUE, report.get(), G_TYPE_NONE));
}

WebKitScriptWorld* reporting_world() {
  static GObjectPtr<WebKitScriptWorld> world(webkit_script_world_new_with_name(kWorldName));
  return world.get();
}

}  // namespace
}  // namespace tillora::platform::gtk

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension* extension) {
  using namespace tillora::platform::gtk;
  the_extension = extension;
  g_signal_connect(reporting_world(), "window-object-cleared", G_CALLBACK(on_window_object_cleared), nullptr);
  report_console_messages(extension);
}
