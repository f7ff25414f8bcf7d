#include "src/lib/process_start.hpp"

#include "os/os.hpp"
#include "platform/fatal.hpp"

namespace tillora::lib {

void prepare_process() {
  // The data directory holds the session's cookies and web storage. The web
  // engine and its helper processes (which inherit the mask) create files
  // there with the modes they choose, so the mask is what keeps them owner-only.
  if (auto prepared = os::prepare_process_basics(); !prepared) platform::fatal("fatal runtime error", prepared.error());
  // The main thread's name is the process's: ps, pgrep and the journal show it.
  os::set_current_thread_name("tillora");
  os::guard_current_thread_stack();
  os::install_stack_overflow_report();
}

void make_data_directory_private(const std::string& directory) {
  // A session that others could read is worse than a till that does not start.
  if (auto made = os::make_private_directory(directory); !made)
    platform::fatal("failed to start Tillora", made.error());
}

}  // namespace tillora::lib
