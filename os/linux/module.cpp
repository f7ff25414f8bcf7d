/*
 * Loads a library and finds one symbol in it; the handle is never closed, so the address stays
 * valid.
 */
#include <dlfcn.h>

#include "os/os.hpp"

namespace tillora::os {

Result<void*> load_module_symbol(const std::string& path, const char* symbol) {
  void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!module) return fail(dlerror());
  void* address = dlsym(module, symbol);
  if (!address) return fail(path + " has no " + symbol);
  return address;
}

}  // namespace tillora::os
