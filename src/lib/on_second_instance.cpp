#include "src/lib/on_second_instance.hpp"

#include "platform/app.hpp"

#ifdef TILLORA_TEST_HOOKS
#include <cstdio>

#include "src/lib/test_hooks.hpp"
#endif

namespace tillora::lib {

void on_second_instance(platform::App& app, std::vector<std::string>, std::string) {
#ifdef TILLORA_TEST_HOOKS
  // Lets a test count the notifications this instance served.
  if (test_hook("TRACE_SECOND_INSTANCE")) std::fprintf(stderr, "tillora-test: second instance\n");
#endif
  // Windows live on the main thread, so the window is judged and brought
  // forward there, in one step: what it reads then is what it acts on.
  (void)app.loop().post([&app] {
    auto* found = app.find_window("main");
    platform::NativeWindow* window = found ? found->native.get() : nullptr;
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
