/*
 * Decides which downloads a web view may save, and where they go. `decide_download_response` rules
 * on a response that would become a download, and `on_download_started` then rules on each
 * download of the context, finding its window through a weak pointer stored on the view. An
 * allowed download gets handlers that pick a free name in the user's folder, log a failure, and
 * narrow the finished file's permissions. These handlers share their state through data attached
 * to the download: the origin to log and a mark that it ended unsaved.
 */
#include "platform/gtk/download_saving.hpp"

#include <fcntl.h>
#include <libsoup/soup.h>
#include <sys/stat.h>

#include <cerrno>
#include <optional>
#include <string>

#include "base/result.hpp"
#include "base/unique_fd.hpp"
#include "platform/download_name.hpp"
#include "platform/gtk/log_origin.hpp"
#include "platform/log/log.hpp"
#include "platform/web_origin.hpp"

namespace tillora::platform::gtk {
namespace {

constexpr const char* kWindowKey = "tillora-window";
constexpr const char* kOriginKey = "tillora-download-origin";
// Set once a download has ended unsaved and the log has been told why.
constexpr const char* kUnsavedKey = "tillora-download-unsaved";

// As the log names any address, and a page's own blob by the page's origin.
std::string download_origin_for_log(const char* uri) {
  // The 5 is the length of "blob:"; what follows is read as an address of its own. If that has no
  // origin, the whole address is logged the ordinary way.
  if (uri && std::string_view(uri).starts_with("blob:"))
    if (auto origin = web_origin(uri + 5)) return "a blob of " + *origin;
  return origin_for_log(uri);
}

void log_line(log::Level level, const std::string& line) { log::process_log().write(level, "download", line); }

const char* uri_of(WebKitDownload* download) {
  WebKitURIRequest* request = webkit_download_get_request(download);
  return request ? webkit_uri_request_get_uri(request) : nullptr;
}

// Null when there is no view, when `follow_downloads_of` was never called for it, or when its
// window is gone or no longer alive. The caller refuses the download in each case.
std::shared_ptr<WindowHandle> window_of(WebKitWebView* view) {
  if (!view) return nullptr;
  auto* weak = static_cast<std::weak_ptr<WindowHandle>*>(g_object_get_data(G_OBJECT(view), kWindowKey));
  auto handle = weak ? weak->lock() : nullptr;
  return handle && handle->alive ? handle : nullptr;
}

// The user's download folder, made (for the user alone) if it is not there;
// with none set, "Downloads" in the home folder, where the user-dirs tools
// put it too.
Result<std::string> download_folder() {
  const char* special = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
  std::string folder = special ? special : std::string(g_get_home_dir()) + "/Downloads";
  // A folder that already exists counts as success and keeps the permissions it has; 0700 applies
  // only to those made here.
  if (g_mkdir_with_parents(folder.c_str(), 0700) != 0)
    return fail("the download folder " + folder + " cannot be made: " + g_strerror(errno));
  return folder;
}

// Any entry, a dangling link too; what cannot be looked at counts as taken.
bool taken(const std::string& path) {
  struct stat info;
  return ::lstat(path.c_str(), &info) == 0 || errno != ENOENT;
}

gboolean cancel_destination(WebKitDownload* download, gchar*, gpointer) {
  webkit_download_cancel(download);
  // TRUE tells the engine the signal is handled, so no default destination is chosen.
  return TRUE;
}

void refuse(WebKitDownload* download) {
  // Cancelled before any byte arrives; the destination handler refuses a
  // place for it should the engine still ask.
  g_signal_connect(download, "decide-destination", G_CALLBACK(cancel_destination), nullptr);
  log_line(log::Level::warning, "refused a download from " + download_origin_for_log(uri_of(download)));
  webkit_download_cancel(download);
}

std::string origin_of(WebKitDownload* download) {
  const auto* origin = static_cast<const std::string*>(g_object_get_data(G_OBJECT(download), kOriginKey));
  return origin ? *origin : "an unknown address";
}

gboolean choose_destination(WebKitDownload* download, gchar* suggested, gpointer) {
  auto folder = download_folder();
  std::optional<std::string> name;
  // Skipped without a folder, which leaves `name` empty. The suggested name may be null, and each
  // candidate is tested inside the folder it would be saved to.
  if (folder)
    name = free_file_name(download_file_name(suggested ? suggested : ""),
                          [&](const std::string& candidate) { return taken(*folder + "/" + candidate); });
  if (!folder || !name) {
    // Marked before the cancel, because cancelling leads to the "failed" and "finished" signals,
    // whose handlers would otherwise log this download a second time or treat it as saved.
    g_object_set_data(G_OBJECT(download), kUnsavedKey, GINT_TO_POINTER(1));
    log_line(log::Level::warning, "could not save a download from " + origin_of(download) + ": " +
             (folder ? "every free name in " + *folder + " is taken" : folder.error()));
    webkit_download_cancel(download);
    return TRUE;
  }
  const std::string path = *folder + "/" + *name;
  // The destination is handed over as a file URI, so characters such as spaces and "%" in the name
  // must be escaped.
  g_autofree gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  if (!uri) {
    refuse(download);
    return TRUE;
  }
  webkit_download_set_destination(download, uri);
  return TRUE;
}

// Once per download: one the shell gave up on has been told of already.
void on_failed(WebKitDownload* download, GError* error, gpointer) {
  if (g_object_get_data(G_OBJECT(download), kUnsavedKey)) return;
  // The engine emits "finished" after "failed" too; this mark is what stops `on_finished` from
  // reporting the download as saved.
  g_object_set_data(G_OBJECT(download), kUnsavedKey, GINT_TO_POINTER(1));
  log_line(log::Level::warning, "a download from " + origin_of(download) + " was not saved: " + (error ? error->message : "it failed"));
}

// The engine makes the file as any other, readable by all; the till's data
// is the user's alone, and nothing it saves is a program.
void on_finished(WebKitDownload* download, gpointer) {
  if (g_object_get_data(G_OBJECT(download), kUnsavedKey)) return;
  const char* destination = webkit_download_get_destination(download);
  g_autofree gchar* path = destination ? g_filename_from_uri(destination, nullptr, nullptr) : nullptr;
  if (!path) return;
  // The mode is changed through the open descriptor, so it applies to the very file that was
  // opened. A symbolic link at that path makes the open fail instead of changing its target. On
  // failure the file stays where it is, and the log gets the warning in place of the "saved" line.
  UniqueFd file(::open(path, O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (!file || ::fchmod(file.get(), S_IRUSR | S_IWUSR) != 0) {
    log_line(log::Level::warning, "a download from " + origin_of(download) + " saved to " + path + " could not be made private: " +
             g_strerror(errno));
    return;
  }
  log_line(log::Level::notice, "saved a download from " + origin_of(download) + " to " + path);
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer) {
  // Backs up the test in `taken`: if a file of the chosen name appears after that look, the
  // download fails rather than replacing it.
  webkit_download_set_allow_overwrite(download, FALSE);
  const char* uri = uri_of(download);
  auto handle = window_of(webkit_download_get_web_view(download));
  // Both pointers are tested before `may_save` is asked, as the call uses them. The local `handle`
  // keeps the window's record alive meanwhile.
  if (!uri || !handle || !handle->downloads->may_save(handle->label, handle->committed_url, uri)) {
    refuse(download);
    return;
  }
  // Stored before the handlers are connected, since they name the download by it. The download
  // owns the string and deletes it when it goes.
  g_object_set_data_full(G_OBJECT(download), kOriginKey, new std::string(download_origin_for_log(uri)),
                         [](gpointer data) { delete static_cast<std::string*>(data); });
  g_signal_connect(download, "decide-destination", G_CALLBACK(choose_destination), nullptr);
  g_signal_connect(download, "failed", G_CALLBACK(on_failed), nullptr);
  g_signal_connect(download, "finished", G_CALLBACK(on_finished), nullptr);
}

// False for a response without HTTP headers or without a readable disposition. Only the type is
// compared, in any letter case, so "Attachment; filename=x" counts and "inline" does not.
bool is_attachment(WebKitURIResponse* response) {
  SoupMessageHeaders* headers = webkit_uri_response_get_http_headers(response);
  if (!headers) return false;
  char* disposition = nullptr;
  if (!soup_message_headers_get_content_disposition(headers, &disposition, nullptr)) return false;
  g_autofree char* owned = disposition;
  return g_ascii_strcasecmp(owned, "attachment") == 0;
}

}  // namespace

void follow_downloads_of(const std::shared_ptr<WindowHandle>& handle) {
  // Held weakly, so the view does not keep the window's record alive. Calling this again for the
  // same view frees the earlier pointer and replaces it.
  g_object_set_data_full(G_OBJECT(handle->view), kWindowKey, new std::weak_ptr<WindowHandle>(handle),
                         [](gpointer data) { delete static_cast<std::weak_ptr<WindowHandle>*>(data); });
}

void guard_downloads(WebKitWebContext* context) {
  // Connect once per context: a second connection would judge every download twice and attach its
  // handlers twice.
  g_signal_connect(context, "download-started", G_CALLBACK(on_download_started), nullptr);
}

// Either reason is enough: the server asks for the response to be saved, or the engine cannot show
// its type.
bool is_download_response(WebKitResponsePolicyDecision* decision) {
  return is_attachment(webkit_response_policy_decision_get_response(decision)) ||
         !webkit_response_policy_decision_is_mime_type_supported(decision);
}

void decide_download_response(WindowHandle& handle, WebKitResponsePolicyDecision* decision) {
  const char* uri = webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(decision));
  // Only the top page's own response may turn into a download; one in a sub-frame is refused.
  // Accepting it here is not the last word, as the download then starts and `on_download_started`
  // asks `may_save`.
  if (uri && webkit_response_policy_decision_is_main_frame_main_resource(decision) &&
      handle.downloads->would_save(handle.label, handle.committed_url, uri)) {
    webkit_policy_decision_download(WEBKIT_POLICY_DECISION(decision));
    return;
  }
  log_line(log::Level::warning, "refused a download from " + download_origin_for_log(uri));
  webkit_policy_decision_ignore(WEBKIT_POLICY_DECISION(decision));
}

}  // namespace tillora::platform::gtk
