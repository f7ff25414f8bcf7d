#pragma once
// What travels between a web view and the core: requests on the shell's own
// URL schemes, their answers, and posted script messages.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tillora::platform {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// A URL scheme whose requests the shell answers itself.
struct UrlScheme {
  std::string name;
  bool secure = false;        // reachable from https pages without mixed-content blocking
  bool cors_enabled = false;  // may be fetched across origins
};

// Case-insensitive header lookup; the first occurrence wins.
std::optional<std::string> find_header(const HeaderList& headers, std::string_view name);

struct SchemeRequest {
  std::string method;
  std::string uri;
  HeaderList headers;  // names as the web engine hands them over
  std::vector<std::uint8_t> body;
  std::string webview_label;

  std::optional<std::string> header(std::string_view name) const { return find_header(headers, name); }
};

struct SchemeResponse {
  int status = 200;
  std::optional<std::string> content_type;
  HeaderList headers;
  std::vector<std::uint8_t> body;
};

// Takes the answer to one scheme request. May be called from any thread; the
// backend carries the answer to the main thread. Calling it twice is a no-op.
using SchemeResponder = std::function<void(SchemeResponse)>;

// What a backend can tell about the frame that posted a script message. The
// web engine on Linux says nothing about it; an engine that does fills it in.
struct ScriptMessageSender {
  std::optional<bool> main_frame;
  std::optional<std::string> origin;  // "scheme://host[:port]"
};

// Receives what the web views send; called on the main thread.
class WebEventSink {
 public:
  virtual ~WebEventSink() = default;
  virtual void on_scheme_request(const std::string& scheme, SchemeRequest request,
                                 SchemeResponder respond) = 0;
  virtual void on_script_message(const std::string& webview_label, std::string text,
                                 const ScriptMessageSender& sender) = 0;
};

}  // namespace tillora::platform
