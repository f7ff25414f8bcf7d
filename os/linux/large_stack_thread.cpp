/*
 * Runs a callable on a new thread whose stack size the caller chooses, and waits for it to end.
 */
#include <pthread.h>

#include <cstring>
#include <string>

#include "os/os.hpp"

namespace tillora::os {
namespace {

void* run_work(void* work) {
  (*static_cast<const std::function<void()>*>(work))();
  return nullptr;
}

}  // namespace

Result<void> run_on_thread_with_stack(std::size_t stack_bytes, const std::function<void()>& work) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, stack_bytes);
  pthread_t thread;
  // Only the address of `work` is passed; the join below keeps it valid while the thread runs.
  const int started = pthread_create(&thread, &attr, run_work, const_cast<std::function<void()>*>(&work));
  pthread_attr_destroy(&attr);
  // The pthread calls return their error code and do not set errno.
  if (started != 0)
    return fail("unable to create a thread with a " + std::to_string(stack_bytes >> 20) + " MiB stack: " +
                std::strerror(started));
  if (const int joined = pthread_join(thread, nullptr); joined != 0)
    return fail(std::string("failed to join the thread: ") + std::strerror(joined));
  return {};
}

}  // namespace tillora::os
