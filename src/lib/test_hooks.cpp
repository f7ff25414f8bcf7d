#include "src/lib/test_hooks.hpp"

#ifdef TILLORA_TEST_HOOKS
#include <cstdlib>
#include <string>

namespace tillora::lib {

bool test_hook(const char* name) {
  const char* value = std::getenv((std::string("TILLORA_TEST_") + name).c_str());
  return value && *value && std::string(value) != "0";
}

}  // namespace tillora::lib
#endif
