#include "src/lib/run_shell.hpp"

#include <glib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <chrono>
#include <optional>
#include <thread>

#include "bridge/bridge.hpp"
#include "bridge/js/bridge_script.hpp"
#include "bridge/permissions/permission_check.hpp"
#include "os/os.hpp"
#include "platform/builder.hpp"
#include "platform/fatal.hpp"
#include "platform/inspect_setting.hpp"
#include "platform/log/log.hpp"
#include "platform/startup_trace.hpp"
#include "shell/menu/application_name.hpp"
#include "shell/menu/menu_bar.hpp"
#include "shell/single_instance/single_instance.hpp"
#include "shell/window_state/window_state.hpp"
#include "src/lib/app_description.hpp"
#include "src/lib/backend_module.hpp"
#include "src/lib/command_handler.hpp"
#include "src/lib/invoke_key.hpp"
#include "src/lib/kiosk_window_state.hpp"
#include "src/lib/on_second_instance.hpp"
#include "src/lib/process_start.hpp"
#include "src/lib/test_hooks.hpp"

namespace tillora::lib {
namespace {

constexpr std::size_t kContextStack = 8 * 1024 * 1024;

struct Assembled {
  config::Context context;
  bridge::permissions::PermissionCheck check;
};

Result<Assembled> assemble(std::string_view hosted_origin) {
  auto context = config::build_context(hosted_origin);
  if (!context) return fail(context.error());
  // The permission patterns are compiled here too: a pattern that does not
  // parse fails the context.
  auto check = bridge::permissions::PermissionCheck::create(context->permissions);
  if (!check) return fail(check.error());
  return Assembled{std::move(*context), std::move(*check)};
}

// The tables are built on a thread with a large stack while the main thread
// waits, and come back as one value.
Assembled build_context_on_large_stack(std::string_view hosted_origin) {
  std::optional<Result<Assembled>> result;
  auto ran = os::run_on_thread_with_stack(kContextStack, [&] {
    os::set_current_thread_name("context");
    os::guard_current_thread_stack();
    result.emplace(assemble(hosted_origin));
  });
  if (!ran) platform::fatal("failed to build the compiled-in context", ran.error());
  if (!result || !*result)
    platform::fatal("failed to build the compiled-in context", result ? result->error() : "no result");
  return std::move(**result);
}

#ifdef TILLORA_TEST_HOOKS
// Lets a test build show what an overflow of the main thread's stack does.
[[gnu::noinline]] int overflow_stack(int depth) {
  volatile char frame[4096];
  frame[0] = static_cast<char>(depth);
  if (depth < 0) return frame[0];  // never: only the stack's end stops it
  return overflow_stack(depth + 1) + frame[0];
}

// Lets a test build show what a failing extension setup does to start-up.
class FailingSetup final : public platform::Extension {
 public:
  std::string name() const override { return "test-failing-setup"; }
  Result<void> setup(platform::App&) override { return fail("injected setup failure"); }
};
#endif

// A test build may stretch each save of the window-state file
// (TILLORA_TEST_SLOW_STATE_WRITE=<milliseconds between pieces>) so that a test
// can end the process in the middle of one.
shell::window_state::WritePacer state_write_pacer() {
  const unsigned pause = test_hook_number("SLOW_STATE_WRITE");
  if (pause == 0) return {};
  return [pause] { std::this_thread::sleep_for(std::chrono::milliseconds(pause)); };
}

}  // namespace

void run_shell(const StartOptions& options, std::string_view hosted_origin) {
  platform::trace_startup("main");
#ifdef TILLORA_TEST_HOOKS
  if (test_hook("OVERFLOW_STACK")) overflow_stack(0);
#endif
  auto key = test_hook("FAIL_ENTROPY") ? Result<std::string>(fail("the entropy source failed (injected by a test)"))
                                       : make_invoke_key();
#ifdef TILLORA_TEST_HOOKS
  // Lets a test send calls that pass the key check without the page scripts.
  if (const char* known = std::getenv("TILLORA_TEST_INVOKE_KEY"); known && *known) key = std::string(known);
#endif
  if (!key) platform::fatal("failed to make the invoke key", key.error());
  platform::log::process_log().add_secret(*key);

  auto assembled = build_context_on_large_stack(hosted_origin);
  platform::trace_startup("context built");
  const auto& config = assembled.context.config;
  auto description = describe_app(assembled.context);
  if (!description) platform::fatal("failed to start Tillora", description.error());
  description->kiosk = options.kiosk;
  description->inspect = options.inspect || platform::inspect_asked(std::getenv("TILLORA_INSPECT"));

  platform::ShellBuilder builder;
  builder.extension(std::make_unique<shell::single_instance::SingleInstance>(on_second_instance, config.identifier));
  builder.extension(std::make_unique<shell::window_state::WindowState>(
      description->data_directory, ".window-state.json", kept_window_aspects(options.kiosk), state_write_pacer()));
#ifdef TILLORA_TEST_HOOKS
  if (test_hook("FAIL_SETUP")) builder.extension(std::make_unique<FailingSetup>());
#endif
  builder.command_handler(command_handler(description->data_directory));
  builder.backend([data_directory = description->data_directory] {
    platform::trace_startup("instance probe done");
    // Only the running instance gets here; the engine opens the directory once the backend starts.
    make_data_directory_private(data_directory);
    os::SessionBusLookup bus;
    auto backend = load_backend_module();
    platform::trace_startup("backend module loaded");
    bus.publish();
    platform::trace_startup("session bus looked up");
    return backend;
  });

  auto check = std::make_shared<bridge::permissions::PermissionCheck>(std::move(assembled.check));
  bridge::BridgeSettings settings{*key, bridge::render_bridge_script(*key, os::name()), config.frontend_url};
  builder.bridge([check, settings = std::move(settings)](platform::App& app) {
    return std::make_unique<bridge::Bridge>(app, settings, std::move(*check));
  });
  // The name the desktop knows the running program by, and the one the menu shows.
  g_set_application_name(config.product_name.c_str());
  auto menu = shell::menu::application_menu_bar(config, shell::menu::running_application_name());
#ifdef TILLORA_TEST_HOOKS
  // A shortcut on a key no keyboard has makes installing the menu fail.
  if (test_hook("FAIL_MENU"))
    menu.menus.back().items.push_back(platform::MenuEntry{platform::StandardItem{
        platform::MenuAction::zoom, "Broken", platform::Shortcut{"no-such-key", platform::Modifier::command}}});
#endif
  // A kiosk has no menu bar, and so none of its keys: nothing quits or closes it.
  if (!options.kiosk) builder.menu(std::move(menu));
  auto app = builder.build(std::move(*description));
  if (!app) platform::fatal("failed to start Tillora", app.error());
  platform::trace_startup("application built");
  int status = (*app)->run();
  // Worker threads may still be inside their tasks; the process ends here
  // without waiting for them, once the exit work is done.
  std::fflush(stdout);
  std::fflush(stderr);
  // A start made while this copy was closing was handed to it and would be
  // lost: it is made now, with this copy's files saved and its socket gone.
  if (auto later = start_left_unserved()) {
    platform::log::process_log().write(platform::log::Level::notice, "single-instance",
                                       "started again, as asked while closing");
    std::fflush(stderr);
    if (auto started = os::start_afresh(later->directory, later->arguments); !started)
      platform::log::process_log().write(platform::log::Level::error, "single-instance", started.error());
    std::fflush(stderr);
  }
  _exit(status);
}

}  // namespace tillora::lib
