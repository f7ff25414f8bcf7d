#pragma once
// Names the displays the toolkit tries at start-up, for the message when none
// opens: which window systems GDK_BACKEND allows, in the toolkit's order
// (Wayland before X11), and where each one looks. Kept free of toolkit
// headers so it can be tested anywhere.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tillora::platform::gtk {

using EnvLookup = std::function<const char*(const char*)>;

inline std::string describe_display_attempt(const EnvLookup& env) {
  auto value = [&](const char* name) -> std::string {
    const char* v = env(name);
    return v ? v : "";
  };
  auto quoted = [](const std::string& s) { return "\"" + s + "\""; };

  const std::string backend = value("GDK_BACKEND");
  std::vector<std::string> tried;
  auto add = [&](const std::string& name) {
    for (const auto& t : tried)
      if (t == name) return;
    tried.push_back(name);
  };
  if (backend.empty()) {
    add("wayland");
    add("x11");
  } else {
    std::string_view rest = backend;
    while (!rest.empty()) {
      auto comma = rest.find(',');
      std::string item(rest.substr(0, comma));
      rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(comma + 1);
      if (item == "*") {
        add("wayland");
        add("x11");
      } else if (!item.empty()) {
        add(item);
      }
    }
  }

  std::string text = "tried ";
  for (std::size_t i = 0; i < tried.size(); ++i) {
    if (i) text += ", then ";
    const auto& name = tried[i];
    if (name == "wayland") {
      std::string socket = value("WAYLAND_DISPLAY");
      const bool named = !socket.empty();
      if (!named) socket = "wayland-0";
      text += "the Wayland display " + quoted(socket) + (named ? "" : " (WAYLAND_DISPLAY unset)");
      if (socket.front() != '/') {
        std::string runtime = value("XDG_RUNTIME_DIR");
        text += runtime.empty() ? " with XDG_RUNTIME_DIR unset" : " in XDG_RUNTIME_DIR " + quoted(runtime);
      }
    } else if (name == "x11") {
      std::string display = value("DISPLAY");
      text += display.empty() ? std::string("the X11 display, with DISPLAY unset") : "the X11 display " + quoted(display);
    } else {
      text += "the " + quoted(name) + " backend";
    }
  }
  text += backend.empty() ? "; GDK_BACKEND unset" : "; GDK_BACKEND=" + backend;
  return text;
}

}  // namespace tillora::platform::gtk
