#include "src/lib/on_second_instance.hpp"

#include <cstdint>
#include <mutex>
#include <utility>

#include "platform/app.hpp"

#ifdef TILLORA_TEST_HOOKS
#include <cstdio>

#include "src/lib/test_hooks.hpp"
#endif

namespace tillora::lib {
namespace {

// The latest start handed over, until the main loop has served it. One that
// reaches a copy already closing is never served there: its step runs with
// no window left, or is refused by the closed loop, or waits in a loop that
// no longer runs. So whatever is left here when the copy has closed is a
// start the user is still waiting for.
std::mutex unserved_mutex;
std::optional<LaterStart> unserved;
std::uint64_t unserved_number = 0;

}  // namespace

std::optional<LaterStart> start_left_unserved() {
  std::lock_guard lock(unserved_mutex);
  return std::exchange(unserved, std::nullopt);
}

void on_second_instance(platform::App& app, std::vector<std::string> arguments, std::string directory) {
  std::uint64_t number = 0;
  {
    std::lock_guard lock(unserved_mutex);
    unserved = LaterStart{std::move(arguments), std::move(directory)};
    number = ++unserved_number;
  }
  const auto served = [number] {
    std::lock_guard lock(unserved_mutex);
    if (unserved_number == number) unserved.reset();
  };
#ifdef TILLORA_TEST_HOOKS
  // Lets a test count the notifications this instance served.
  if (test_hook("TRACE_SECOND_INSTANCE")) std::fprintf(stderr, "tillora-test: second instance\n");
#endif
  // Windows live on the main thread, so the window is judged and brought
  // forward there, in one step: what it reads then is what it acts on.
  (void)app.loop().post([&app, served] {
    auto* found = app.find_window("main");
    platform::NativeWindow* window = found ? found->native.get() : nullptr;
    // Still starting, the window about to be made serves the start.
    if (window || !app.exiting()) served();
    if (!window) return;
    // A window that cannot be read is left as it is; what fails to be
    // read as minimised is taken for not minimised.
    auto visible = window->is_visible();
    if (!visible) return;
    const auto minimized = window->is_minimized();
    const bool was_minimized = minimized && *minimized;
    // Only a minimised window is asked to restore, so that no toolkit gets
    // the chance to map a hidden one; a hidden window is neither shown nor
    // brought forward.
    if (was_minimized) (void)window->unminimize();
    if (!*visible) return;
#ifdef TILLORA_TEST_HOOKS
    if (test_hook("TRACE_SECOND_INSTANCE")) std::fprintf(stderr, "tillora-test: window presented\n");
#endif
    (void)window->bring_to_user();
  });
}

}  // namespace tillora::lib
