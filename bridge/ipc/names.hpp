#pragma once
// Names that the page scripts and the native side of the bridge share.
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

// The page function that settles a posted call.
inline constexpr std::string_view run_callback_function = "window.__TILLORA_BRIDGE__.runCallback";

}  // namespace tillora::bridge::ipc
