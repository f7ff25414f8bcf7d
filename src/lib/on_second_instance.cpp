#include "src/lib/on_second_instance.hpp"

#include "platform/app.hpp"

#ifdef TILLORA_TEST_HOOKS
#include <cstdio>

#include "src/lib/test_hooks.hpp"
#endif

namespace tillora::lib {
namespace {

platform::NativeWindow* main_window(platform::App& app) {
  auto* window = app.find_window("main");
  return window ? window->native.get() : nullptr;
}

}  // namespace

void on_second_instance(platform::App& app, std::vector<std::string>, std::string) {
#ifdef TILLORA_TEST_HOOKS
  // Lets a test count the notifications this instance served.
  if (test_hook("TRACE_SECOND_INSTANCE")) std::fprintf(stderr, "tillora-test: second instance\n");
#endif
  // Windows live on the main thread, so both steps are posted there and run in
  // this order; a hidden window is neither shown nor focused.
  (void)app.loop().post([&app] {
    auto* window = main_window(app);
    if (!window) return;
    // Only a minimised window is asked to restore, so that no toolkit gets
    // the chance to map a hidden one.
    if (auto minimized = window->is_minimized(); minimized && *minimized) (void)window->unminimize();
  });
  (void)app.loop().post([&app] {
    auto* window = main_window(app);
    if (!window) return;
    auto visible = window->is_visible();
    auto minimized = window->is_minimized();
    if (!visible || !*visible || !minimized || *minimized) return;
#ifdef TILLORA_TEST_HOOKS
    if (test_hook("TRACE_SECOND_INSTANCE")) std::fprintf(stderr, "tillora-test: window presented\n");
#endif
    (void)window->set_focus();
  });
}

}  // namespace tillora::lib
