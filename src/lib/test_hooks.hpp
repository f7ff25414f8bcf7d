#pragma once
// Faults a test build can inject at start-up, through TILLORA_TEST_<NAME>
// environment settings. A release build has none and reads nothing.
namespace tillora::lib {

#ifdef TILLORA_TEST_HOOKS
bool test_hook(const char* name);
// The setting as a whole number of at least 0; 0 when unset or not a number.
unsigned test_hook_number(const char* name);
// The setting's text; null when unset or empty.
const char* test_hook_text(const char* name);
#else
constexpr bool test_hook(const char*) { return false; }
constexpr unsigned test_hook_number(const char*) { return 0; }
constexpr const char* test_hook_text(const char*) { return nullptr; }
#endif

}  // namespace tillora::lib
