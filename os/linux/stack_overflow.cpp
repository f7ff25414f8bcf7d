#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "os/linux/thread_name_limit.hpp"
#include "os/os.hpp"

namespace tillora::os {
namespace {

thread_local AddressRange guard;
thread_local char thread_name[kThreadNameMax + 1];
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

}  // namespace

void guard_current_thread_stack() {
  // Copied now: the fault handler may call nothing that allocates.
  auto name = current_thread_name();
  thread_name[name.copy(thread_name, sizeof thread_name - 1)] = '\0';
  // A fault in the area just below the stack is an overflow.
  auto area = current_thread_stack_guard();
  if (!area) return;
  guard = *area;

  // The handler needs a stack of its own: the thread's is exhausted.
  static thread_local char alternate[64 * 1024];
  stack_t alt{};
  alt.ss_sp = alternate;
  alt.ss_size = sizeof alternate;
  sigaltstack(&alt, nullptr);
}

void install_stack_overflow_report() {
  install_fault_handler(SIGSEGV, &previous_segv);
  install_fault_handler(SIGBUS, &previous_bus);
}

}  // namespace tillora::os
