#pragma once
// The single-instance guard. Its setup step, run during build before any
// window exists, either hands this start over to a running instance (the
// process then ends with status 0) or makes this process the running instance,
// which calls the callback for every later start. Every failure is silent and
// leaves the process running on its own.
#include <functional>
#include <string>
#include <vector>

#include "platform/extension.hpp"

namespace tillora::shell::single_instance {

class SingleInstance final : public platform::Extension {
 public:
  using Callback = std::function<void(platform::App&, std::vector<std::string> arguments, std::string directory)>;

  // The running copy is the one of this identifier: the socket path is named after it.
  SingleInstance(Callback callback, std::string identifier);

  std::string name() const override { return "single-instance"; }
  Result<void> setup(platform::App& app) override;

 private:
  Callback callback_;
  std::string identifier_;
};

}  // namespace tillora::shell::single_instance
