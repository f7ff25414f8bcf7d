#pragma once
// Every call whose form differs between the operating systems the shell runs
// on. Each system has one folder of implementations (os/linux/, ...) and the
// build compiles exactly one of them; code outside os/ calls only this header.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

#include "base/result.hpp"

namespace tillora::os {

// The operating system's name as the page scripts see it.
std::string_view name();

// Fills all of `bytes` from the system's entropy source, or fails.
Result<void> fill_random(std::span<std::uint8_t> bytes);

// The running executable's absolute path, links resolved.
Result<std::string> executable_path();

// This process's argument list as it was started, the program path first.
std::vector<std::string> command_line();

// Replaces this process with a fresh start of its own executable, in
// `directory` (where it can be entered) with `arguments`, the program's name
// first, and no signal blocked. Returns only when that could not be done.
Result<void> start_afresh(const std::string& directory, const std::vector<std::string>& arguments);

// The per-user directory for the application data of `identifier` (cookies,
// local storage). Not created here.
Result<std::string> app_data_directory(std::string_view identifier);

// Loads the module at `path` for the rest of the run (it is never unloaded:
// the libraries it brings live until exit) and returns the address of
// `symbol` in it.
Result<void*> load_module_symbol(const std::string& path, const char* symbol);

// The start every run of the program goes through first: files it and its
// helpers create are its user's alone, closed standard descriptors are
// reopened on the null device, and a write to a closed pipe or socket fails
// with an error instead of ending the process.
Result<void> prepare_process_basics();

// Threads. Names longer than the system keeps are cut to what it keeps.
void set_current_thread_name(std::string_view name);
std::string current_thread_name();

// Runs `work` on a new thread with a stack of `stack_bytes` and waits for it.
Result<void> run_on_thread_with_stack(std::size_t stack_bytes, const std::function<void()>& work);

// An overflow of a guarded thread's stack is reported as one before the
// process aborts ("thread '<name>' has overflowed its stack"), in place of a
// plain crash. The report is installed once per process; each thread to be
// guarded guards itself.
void install_stack_overflow_report();
void guard_current_thread_stack();

// The addresses just below the calling thread's stack where a fault means the
// stack overflowed. Empty when the system does not say.
struct AddressRange {
  std::uintptr_t low = 0;
  std::uintptr_t high = 0;
};
std::optional<AddressRange> current_thread_stack_guard();

// The directory every user shares for temporary files.
std::string_view shared_temporary_directory();

// The user's runtime directory ($XDG_RUNTIME_DIR) when it is an absolute path
// of a directory (not a link to one) that this user owns with mode 0700, as
// the base-directory rules require; anything else counts as none.
std::optional<std::string> user_runtime_directory();

// Creates `path` (and missing parents) when it is not there, and leaves it and
// everything under it to this user alone: group and other permission bits are
// cleared, owner bits are kept. `path` itself may be a link the user made;
// links inside are neither followed nor changed. Fails when `path` is not a
// directory this user owns, or when something under it could not be narrowed
// (the walk still narrows all it can, and the error names the first failure).
Result<void> make_private_directory(const std::string& path);

// The text of the file at the absolute `path` when no one but root can have
// written it: a regular file (not a link), and it and every directory on the
// way from / owned by root, not writable by group or others, none a link.
// None when the file or a directory on the way is not there; otherwise an
// error saying what is wrong ("it is writable by others", "the directory
// /etc/x is owned by uid 1000, not by root"), and for a file longer than
// `max_bytes`.
Result<std::optional<std::string>> read_root_file(const std::string& path, std::size_t max_bytes);

// Local (Unix-domain) stream sockets. Every descriptor is close-on-exec and
// no send on one raises SIGPIPE. Failures answer -1 with errno set.
int open_local_socket(bool nonblocking);
// The next connection on a listening socket, non-blocking.
int accept_local(int listener);
// Sends as send(2) does, without flags.
ssize_t send_local(int socket, const void* data, std::size_t size);
// True when the peer of the connected socket runs as this process's user. A
// peer whose credentials cannot be read is not trusted.
bool peer_is_same_user(int socket);

// The desktop session's message bus, looked up once for the whole process
// tree while the backend module loads. With no address in the environment
// the system's library looks for the bus again for every connection the
// toolkit and the engine ask for (the toolkit's file-transfer portal, the
// engine's accessibility bus, each of its helper processes); where no bus is
// running every look-up spawns a launcher, which fails again each time.
// Found once, the address, or the finding that there is none, goes into the
// environment the helpers inherit. An address already there stands.
class SessionBusLookup {
 public:
  // Starts the look-up and returns once its thread holds the bus library,
  // which the module needs as well: loaded first, it does not wait behind
  // the module's load.
  SessionBusLookup();
  ~SessionBusLookup();
  SessionBusLookup(const SessionBusLookup&) = delete;
  SessionBusLookup& operator=(const SessionBusLookup&) = delete;

  // Waits for the look-up and puts its finding in the environment. Called
  // on the main thread before any other thread that reads the environment
  // is started.
  void publish();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace tillora::os
