#pragma once
// What travels between a web view and the core: requests on the shell's own
// URL schemes, their answers, and posted script messages.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "base/result.hpp"

namespace tillora::platform {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// A URL scheme whose requests the shell answers itself.
struct UrlScheme {
  std::string name;
  bool secure = false;        // reachable from https pages without mixed-content blocking
  bool cors_enabled = false;  // may be fetched across origins
};

// Case-insensitive header lookup; the first occurrence wins. The value is a
// view into `headers`.
std::optional<std::string_view> find_header(const HeaderList& headers, std::string_view name);

// Reads a request's body when asked, so that a request refused on its headers
// never has its body touched. Main thread. Buffers at most `limit` bytes: a
// longer body, and one that cannot be read in full, is an error.
using BodyReader = std::function<Result<std::vector<std::uint8_t>>(std::size_t limit)>;

// A reader of bytes already in memory.
BodyReader body_from(std::vector<std::uint8_t> bytes);

// What every reader answers for a body longer than its limit.
std::string body_over_limit(std::size_t limit);

struct SchemeRequest {
  std::string method;
  std::string uri;
  HeaderList headers;  // names as the web engine hands them over
  BodyReader read_body;  // none: the request has no body
  std::string webview_label;

  std::optional<std::string_view> header(std::string_view name) const { return find_header(headers, name); }
};

struct SchemeResponse {
  int status = 200;
  std::optional<std::string> content_type;
  HeaderList headers;
  std::vector<std::uint8_t> body;
};

// Ends a request with no answer at all: the page sees its load fail, as for an
// address that does not answer, and the web engine lets the request go.
struct DroppedRequest {};

using SchemeOutcome = std::variant<SchemeResponse, DroppedRequest>;

// Takes how one scheme request ends. May be called from any thread; the
// backend carries it to the main thread. Calling it twice is a no-op.
using SchemeResponder = std::function<void(SchemeOutcome)>;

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
