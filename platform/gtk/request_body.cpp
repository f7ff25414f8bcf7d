#include "platform/gtk/request_body.hpp"

#include <pthread.h>
#include <setjmp.h>
#include <signal.h>

#include <algorithm>
#include <array>
#include <atomic>

#include "platform/gtk/blob_registry_fault.hpp"
#include "platform/gtk/gobject_ptr.hpp"
#include "platform/web_types.hpp"

namespace tillora::platform::gtk {
namespace {

// The engine copies a body into a stream in the UI process, where it has no
// registry to look up what a Blob element refers to: asking for the body of a
// request whose body holds a Blob reads through a null pointer there, before
// the engine holds a lock or has changed anything shared, and nothing the
// request offers (headers, method) tells such a body apart beforehand: a
// Blob's headers are those of the same bytes sent as a string or an array. So that one call runs with a
// fault handler: the known fault is stepped over (see blob_registry_fault.hpp),
// any other in that call returns to it; any other fault, on any thread, goes
// on to the handler that was there before.
sigjmp_buf fault_return;
std::atomic<bool> guarding{false};
std::atomic<bool> stepped_over{false};
pthread_t guarded_thread;
struct sigaction previous_action {};

void on_fault(int, siginfo_t*, void* context) {
  if (guarding.load() && pthread_equal(pthread_self(), guarded_thread)) {
    if (step_over_missing_blob_registry(context)) {
      stepped_over.store(true);
      return;
    }
    siglongjmp(fault_return, 1);
  }
  // Not the guarded call: put the earlier handler back; the fault recurs on
  // return and reaches it.
  sigaction(SIGSEGV, &previous_action, nullptr);
}

// The body's stream; none when the request has none. Fails when the engine
// faulted making it.
Result<GInputStream*> body_stream(WebKitURISchemeRequest* request) {
  struct sigaction action {};
  action.sa_sigaction = on_fault;
  // SIGSEGV stays unblocked in the handler, so that jumping out of it leaves
  // the signal mask as it was and the jump need not save and restore it.
  action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
  sigemptyset(&action.sa_mask);
  guarded_thread = pthread_self();
  if (sigaction(SIGSEGV, &action, &previous_action) != 0) return fail("the request body could not be read");
  GInputStream* volatile stream = nullptr;
  bool faulted = false;
  stepped_over.store(false);
  if (sigsetjmp(fault_return, 0) == 0) {
    guarding.store(true);
    stream = webkit_uri_scheme_request_get_http_body(request);
  } else {
    faulted = true;
  }
  guarding.store(false);
  sigaction(SIGSEGV, &previous_action, nullptr);
  // What the engine made of the body without its Blobs is not the body.
  if (stepped_over.load() && stream) g_object_unref(stream);
  if (faulted || stepped_over.load())
    return fail("the request body holds a Blob or a file, which the shell does not read");
  return stream;
}

}  // namespace

Result<std::vector<std::uint8_t>> read_request_body(WebKitURISchemeRequest* request, std::size_t limit) {
  if (!g_main_context_is_owner(g_main_context_default())) return fail("the request body is read on the main thread only");
  auto raw = body_stream(request);
  if (!raw) return fail(raw.error());
  std::vector<std::uint8_t> body;
  if (!*raw) return body;
  GObjectPtr<GInputStream> stream(*raw);  // transfer full
  // The engine hands fetch bodies over from memory, so they are read in
  // place. Most calls carry a few hundred bytes: a buffer on the stack keeps
  // each of them from allocating and clearing a large one.
  std::array<std::uint8_t, 16 * 1024> chunk;
  for (;;) {
    const auto want = std::min(chunk.size(), limit + 1 - body.size());
    GError* raw_error = nullptr;
    const gssize got = g_input_stream_read(stream.get(), chunk.data(), want, nullptr, &raw_error);
    if (got < 0) {
      g_autoptr(GError) error = raw_error;
      return fail(std::string("reading the request body failed: ") + (error ? error->message : "unknown error"));
    }
    if (got == 0) return body;
    body.insert(body.end(), chunk.begin(), chunk.begin() + got);
    if (body.size() > limit) return fail(body_over_limit(limit));
  }
}

}  // namespace tillora::platform::gtk
