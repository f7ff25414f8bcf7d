#include <pthread.h>
#include <unistd.h>

#include "os/linux/thread_name_limit.hpp"
#include "os/os.hpp"

namespace tillora::os {

void set_current_thread_name(std::string_view name) {
  // Longer names are refused outright, so they are cut first.
  std::string kept(name.substr(0, kThreadNameMax));
  pthread_setname_np(pthread_self(), kept.c_str());
}

std::string current_thread_name() {
  char name[kThreadNameMax + 1] = {};
  if (pthread_getname_np(pthread_self(), name, sizeof name) != 0) return {};
  return name;
}

std::optional<AddressRange> current_thread_stack_guard() {
  pthread_attr_t attr;
  if (pthread_getattr_np(pthread_self(), &attr) != 0) return std::nullopt;
  void* base = nullptr;
  std::size_t size = 0;
  std::size_t guard_size = 0;
  pthread_attr_getstack(&attr, &base, &size);
  pthread_attr_getguardsize(&attr, &guard_size);
  pthread_attr_destroy(&attr);
  // The kernel keeps a gap below the main stack and the thread library a guard
  // area below every other thread's; the main thread reports a size of 0.
  if (guard_size == 0) guard_size = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  auto low_end = reinterpret_cast<std::uintptr_t>(base);
  return AddressRange{low_end - guard_size, low_end};
}

}  // namespace tillora::os
