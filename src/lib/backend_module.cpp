/*
 * Finds the backend module on disk and creates the backend through the factory function it
 * exports. module_candidates lists the paths in order of preference, and load_backend_module stops
 * at the first one that yields the factory.
 */
#include "src/lib/backend_module.hpp"

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "os/os.hpp"
#include "src/lib/backend_choice.hpp"

namespace tillora::lib {
namespace {

// The module must export a function of exactly this name that takes nothing and returns a
// platform::Backend pointer; the cast below cannot check that.
constexpr const char* kFactory = "tillora_create_backend";

std::vector<std::string> module_candidates() {
  const std::string module(kBackendModule);
  const std::filesystem::path install_dir(kBackendInstallDir);
  std::vector<std::string> candidates;
  if (auto executable = os::executable_path()) {
    const auto beside = std::filesystem::path(*executable).parent_path();
    candidates.push_back((beside / module).string());
    // A relative install directory counts from the executable's directory: /opt/app/bin with
    // ../lib gives /opt/app/lib.
    if (install_dir.is_relative()) candidates.push_back((beside / install_dir / module).lexically_normal().string());
  }
  if (install_dir.is_absolute()) candidates.push_back((install_dir / module).string());
  return candidates;
}

}  // namespace

Result<std::unique_ptr<platform::Backend>> load_backend_module() {
  if (kBackendModule.empty()) return fail("this build has no window-system backend (TILLORA_BACKEND=none)");
  std::string errors;
  for (const auto& path : module_candidates()) {
    // Unreadable paths add nothing to errors, so if none can be read the message ends in "not
    // found".
    if (access(path.c_str(), R_OK) != 0) continue;
    auto factory = os::load_module_symbol(path, kFactory);
    if (!factory) {
      errors += factory.error() + "; ";
      continue;
    }
    return std::unique_ptr<platform::Backend>(reinterpret_cast<platform::Backend* (*)()>(*factory)());
  }
  return fail("cannot load the window-system backend " + std::string(kBackendModule) +
              (errors.empty() ? ": not found" : ": " + errors));
}

}  // namespace tillora::lib
