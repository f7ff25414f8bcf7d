#include "src/lib/backend_module.hpp"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <string>
#include <vector>

namespace tillora::lib {
namespace {

constexpr const char* kModuleName = "tillora-gtk.so";
constexpr const char* kFactory = "tillora_create_backend";

std::string executable_directory() {
  std::vector<char> buffer(PATH_MAX);
  ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
  if (n <= 0) return {};
  std::string path(buffer.data(), static_cast<std::size_t>(n));
  auto slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

}  // namespace

Result<std::unique_ptr<platform::Backend>> load_backend_module() {
  std::vector<std::string> candidates;
  if (auto dir = executable_directory(); !dir.empty()) candidates.push_back(dir + "/" + kModuleName);
#ifdef TILLORA_BACKEND_INSTALL_DIR
  candidates.push_back(std::string(TILLORA_BACKEND_INSTALL_DIR) + "/" + kModuleName);
#endif
  std::string errors;
  for (const auto& path : candidates) {
    if (access(path.c_str(), R_OK) != 0) continue;
    // The module is never unloaded: the toolkit it brings lives until exit.
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
      errors += std::string(dlerror()) + "; ";
      continue;
    }
    auto factory = reinterpret_cast<platform::Backend* (*)()>(dlsym(module, kFactory));
    if (!factory) return fail(path + " has no " + kFactory);
    return std::unique_ptr<platform::Backend>(factory());
  }
  return fail("cannot load the window-system backend " + std::string(kModuleName) +
              (errors.empty() ? ": not found" : ": " + errors));
}

}  // namespace tillora::lib
