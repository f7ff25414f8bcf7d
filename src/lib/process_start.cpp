#include "src/lib/process_start.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "os/os.hpp"
#include "platform/fatal.hpp"

namespace tillora::lib {
namespace {

thread_local os::AddressRange guard;
thread_local char thread_name[os::kThreadNameMax + 1];
struct sigaction previous_segv;
struct sigaction previous_bus;

void write_all(const char* text) {
  std::size_t left = std::strlen(text);
  while (left > 0) {
    ssize_t n = ::write(STDERR_FILENO, text, left);
    if (n <= 0) return;
    text += n;
    left -= static_cast<std::size_t>(n);
  }
}

void on_fault(int signal, siginfo_t* info, void*) {
  auto address = reinterpret_cast<std::uintptr_t>(info->si_addr);
  if (guard.low <= address && address < guard.high) {
    // Only async-signal-safe calls from here on.
    write_all("\nthread '");
    write_all(thread_name[0] ? thread_name : "<unknown>");
    write_all("' has overflowed its stack\nfatal runtime error: stack overflow\n");
    std::abort();
  }
  // Not a stack overflow: fall back to the default action, which the
  // re-executed faulting instruction then triggers.
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigaction(signal, &dfl, nullptr);
}

void install_fault_handler(int signal, struct sigaction* previous) {
  if (sigaction(signal, nullptr, previous) != 0) return;
  if (previous->sa_handler != SIG_DFL || (previous->sa_flags & SA_SIGINFO)) return;  // someone else's
  struct sigaction action {};
  action.sa_sigaction = on_fault;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  sigaction(signal, &action, nullptr);
}

void reopen_standard_descriptors() {
  int null_fd = -1;
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // open returns the lowest free descriptor, which is this one.
    int opened = null_fd >= 0 ? fcntl(null_fd, F_DUPFD, fd) : ::open("/dev/null", O_RDWR);
    if (opened != fd) std::abort();
    if (null_fd < 0) null_fd = opened;
  }
}

}  // namespace

void guard_current_thread_stack() {
  // Copied now: the fault handler may call nothing that allocates.
  auto name = os::current_thread_name();
  thread_name[name.copy(thread_name, sizeof thread_name - 1)] = '\0';
  // A fault in the area just below the stack is an overflow.
  auto area = os::current_thread_stack_guard();
  if (!area) return;
  guard = *area;

  // The handler needs a stack of its own: the thread's is exhausted.
  static thread_local char alternate[64 * 1024];
  stack_t alt{};
  alt.ss_sp = alternate;
  alt.ss_size = sizeof alternate;
  sigaltstack(&alt, nullptr);
}

void prepare_process() {
  // The data directory holds the session's cookies and web storage. The web
  // engine and its helper processes (which inherit the mask) create files
  // there with the modes they choose, so the mask is what keeps them owner-only.
  ::umask(S_IRWXG | S_IRWXO);
  reopen_standard_descriptors();
  if (signal(SIGPIPE, SIG_IGN) == SIG_ERR) {
    platform::fatal("fatal runtime error", std::string("signal(SIGPIPE, SIG_IGN) failed: ") + std::strerror(errno));
  }
  // The main thread's name is the process's: ps, pgrep and the journal show it.
  os::set_current_thread_name("tillora");
  guard_current_thread_stack();
  install_fault_handler(SIGSEGV, &previous_segv);
  install_fault_handler(SIGBUS, &previous_bus);
}

void make_data_directory_private(const std::string& directory) {
  // A session that others could read is worse than a till that does not start.
  if (auto made = os::make_private_directory(directory); !made)
    platform::fatal("failed to start Tillora", made.error());
}

}  // namespace tillora::lib
