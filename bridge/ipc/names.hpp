#pragma once
// Names that the page scripts and the native side of the bridge share. They are
// written here only: the page scripts spell each one as a placeholder that the
// shell fills in when it renders them (bridge/js/bridge_script.cpp).
#include <algorithm>
#include <array>
#include <string_view>

namespace tillora::bridge::ipc {

// The scheme that carries calls, and the script-message handler posted calls reach.
inline constexpr std::string_view scheme = "ipc";
inline constexpr std::string_view message_handler = "ipc";
// The shell's own page scheme; it serves no pages.
inline constexpr std::string_view shell_scheme = "tillora";

inline constexpr std::string_view callback_header = "Tillora-Callback";
inline constexpr std::string_view error_header = "Tillora-Error";
inline constexpr std::string_view invoke_key_header = "Tillora-Invoke-Key";
inline constexpr std::string_view response_header = "Tillora-Response";
inline constexpr std::string_view channel_id_header = "Tillora-Channel-Id";

inline constexpr std::string_view invoke_key_field = "__TILLORA_INVOKE_KEY__";

// The bridge's own command for fetching the data of a response channel.
inline constexpr std::string_view channel_fetch_command = "plugin:__TILLORA_CHANNEL__|fetch";

// The window property telling page code it runs in the shell, the window
// property holding the bridge object, the bridge entry that settles a call and
// the one that settles several in one go.
inline constexpr std::string_view shell_marker = "__TILLORA_SHELL__";
inline constexpr std::string_view bridge_object = "__TILLORA_BRIDGE__";
inline constexpr std::string_view run_callback_entry = "runCallback";
inline constexpr std::string_view run_callbacks_entry = "runCallbacks";

namespace detail {

template <const std::string_view&... parts>
struct Joined {
  static constexpr auto text = [] {
    std::array<char, (parts.size() + ...)> joined{};
    auto at = joined.begin();
    ((at = std::copy(parts.begin(), parts.end(), at)), ...);
    return joined;
  }();
  static constexpr std::string_view value{text.data(), text.size()};
};

inline constexpr std::string_view window_prefix = "window.";
inline constexpr std::string_view member_dot = ".";

}  // namespace detail

// The page function that settles a posted call.
inline constexpr std::string_view run_callback_function =
    detail::Joined<detail::window_prefix, bridge_object, detail::member_dot, run_callback_entry>::value;
// The page function that settles a batch of posted calls.
inline constexpr std::string_view run_callbacks_function =
    detail::Joined<detail::window_prefix, bridge_object, detail::member_dot, run_callbacks_entry>::value;

// A name as the page scripts spell it: `__NAME_<key>__` stands for the value,
// `__LOWERCASE_<key>__` for its ASCII lower case (how a header name comes out
// of a Headers object).
struct SharedName {
  std::string_view key;
  std::string_view value;
};

inline constexpr SharedName shared_names[] = {
    {"scheme", scheme},
    {"message_handler", message_handler},
    {"shell_scheme", shell_scheme},
    {"callback_header", callback_header},
    {"error_header", error_header},
    {"invoke_key_header", invoke_key_header},
    {"response_header", response_header},
    {"channel_id_header", channel_id_header},
    {"invoke_key_field", invoke_key_field},
    {"channel_fetch_command", channel_fetch_command},
    {"shell_marker", shell_marker},
    {"bridge_object", bridge_object},
    {"run_callback_entry", run_callback_entry},
    {"run_callbacks_entry", run_callbacks_entry},
};

// A value goes into the scripts as it is, so it may hold no character that a
// string literal would need escaped or that could close one. Where the scripts
// use a name as an identifier it must also be one; the page tests show that by
// running the rendered scripts.
constexpr bool fits_a_script(std::string_view value) {
  return !value.empty() && std::ranges::all_of(value, [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-' || c == ':' || c == '|';
  });
}
static_assert(std::ranges::all_of(shared_names, [](const SharedName& name) { return fits_a_script(name.value); }));

}  // namespace tillora::bridge::ipc
