/*
 * Receives the web-process module's messages about a view's frames and passes them to the
 * top_frame rules of the window's handle. load_frame_reporter points the context at the module's
 * folder, and hear_frame_reports connects one view. A message is used when both its name and its
 * parameter type match, and is otherwise left to other handlers.
 */
#include "platform/gtk/frame_reports.hpp"

#include <dlfcn.h>

#include <string>
#include <vector>

#include "platform/gtk/web_process/frame_report_names.hpp"

namespace tillora::platform::gtk {
namespace {

// Where this module was loaded from, in the build tree and installed alike.
std::string own_folder() {
  Dl_info info{};
  // Asks the loader which file holds this very function. On failure the empty result makes
  // load_frame_reporter set nothing.
  if (!dladdr(reinterpret_cast<void*>(&load_frame_reporter), &info) || !info.dli_fname) return {};
  g_autofree char* folder = g_path_get_dirname(info.dli_fname);
  return folder;
}

struct Heard {
  std::weak_ptr<WindowHandle> handle;
};

gboolean on_user_message(WebKitWebView*, WebKitUserMessage* message, gpointer data) {
  auto handle = static_cast<Heard*>(data)->handle.lock();
  const char* name = webkit_user_message_get_name(message);
  GVariant* parameters = webkit_user_message_get_parameters(message);
  if (!name || !parameters) return FALSE;
  const std::string_view kind(name);
  if (kind == frame_reports::kFrameShown && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(bsas)"))) {
    gboolean main = FALSE;
    const char* url = nullptr;
    g_autoptr(GVariant) listed = nullptr;
    // `url` and the origins point into the message, while `listed` is a reference of its own that
    // g_autoptr releases.
    g_variant_get(parameters, "(b&s@as)", &main, &url, &listed);
    std::vector<std::string> ancestors;
    GVariantIter iter;
    g_variant_iter_init(&iter, listed);
    const char* origin = nullptr;
    while (g_variant_iter_next(&iter, "&s", &origin)) ancestors.emplace_back(origin);
    // A message for a closed window is dropped but still claimed as handled.
    if (handle && handle->alive) handle->top_frame->frame_shown(main, url, ancestors);
    return TRUE;
  }
  if (kind == frame_reports::kUserActed && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(b)"))) {
    gboolean main = FALSE;
    g_variant_get(parameters, "(b)", &main);
    if (handle && handle->alive) handle->top_frame->user_acted(main);
    return TRUE;
  }
  return FALSE;
}

}  // namespace

void load_frame_reporter(WebKitWebContext* context) {
  const auto folder = own_folder();
  if (folder.empty()) return;
  // WebKit ignores this folder once the context has loaded something, so it must be set before the
  // first page.
  webkit_web_context_set_web_extensions_directory(context, (folder + "/" TILLORA_WEB_PROCESS_FOLDER).c_str());
}

void hear_frame_reports(const std::shared_ptr<WindowHandle>& handle) {
  g_signal_connect_data(handle->view, "user-message-received", G_CALLBACK(on_user_message), new Heard{handle},
                        [](gpointer data, GClosure*) { delete static_cast<Heard*>(data); }, GConnectFlags{});
}

}  // namespace tillora::platform::gtk
