/*
 * Reads the TILLORA_TEST_ settings from the environment afresh at each call.
 */
#include "src/lib/test_hooks.hpp"

#ifdef TILLORA_TEST_HOOKS
#include <cstdlib>
#include <string>

namespace tillora::lib {

bool test_hook(const char* name) {
  const char* value = std::getenv((std::string("TILLORA_TEST_") + name).c_str());
  // Of the non-empty values only "0" means off; "false" turns the hook on.
  return value && *value && std::string(value) != "0";
}

unsigned test_hook_number(const char* name) {
  const char* value = std::getenv((std::string("TILLORA_TEST_") + name).c_str());
  if (!value) return 0;
  char* end = nullptr;
  unsigned long number = std::strtoul(value, &end, 10);
  // The whole text must parse: "250" gives 250, while "250ms" and "60001" give 0.
  return end != value && *end == 0 && number <= 60000 ? static_cast<unsigned>(number) : 0;
}

const char* test_hook_text(const char* name) {
  const char* value = std::getenv((std::string("TILLORA_TEST_") + name).c_str());
  return value && *value ? value : nullptr;
}

}  // namespace tillora::lib
#endif
