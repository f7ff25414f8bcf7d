#pragma once
// What every run goes through before the program's own code.
namespace tillora::lib {

// Reopens closed standard descriptors on /dev/null, ignores SIGPIPE, guards
// the main thread's stack and names the thread "main".
void prepare_process();

// Guards the calling thread's stack: an overflow into its guard page is
// reported as such before the process aborts.
void guard_current_thread_stack();

}  // namespace tillora::lib
