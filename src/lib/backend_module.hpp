#pragma once
#include <memory>

#include "platform/backend.hpp"

namespace tillora::lib {

// Loads the window-system backend module: first beside the executable, then
// from the install directory. The toolkit and web engine arrive with it.
Result<std::unique_ptr<platform::Backend>> load_backend_module();

}  // namespace tillora::lib
