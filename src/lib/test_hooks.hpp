#pragma once
// Faults a test build can inject at start-up, through TILLORA_TEST_<NAME>
// environment settings. A release build has none and reads nothing.
namespace tillora::lib {

#ifdef TILLORA_TEST_HOOKS
bool test_hook(const char* name);
#else
constexpr bool test_hook(const char*) { return false; }
#endif

}  // namespace tillora::lib
