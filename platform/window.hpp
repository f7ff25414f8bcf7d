#pragma once
#include <memory>
#include <string>

#include "platform/native_window.hpp"

namespace tillora::platform {

// A window the shell created, under its label. Main thread only.
struct Window {
  std::string label;
  std::unique_ptr<NativeWindow> native;
};

}  // namespace tillora::platform
