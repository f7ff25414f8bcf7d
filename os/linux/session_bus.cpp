#include <gio/gio.h>

#include <cstdlib>
#include <latch>
#include <optional>
#include <string>
#include <thread>

#include "os/os.hpp"

namespace tillora::os {
namespace {

constexpr const char* kAddressVariable = "DBUS_SESSION_BUS_ADDRESS";
// The program itself does not link GLib's bus library: a second start, which
// ends before the module loads, would map it for nothing.
constexpr const char* kBusLibrary = "libgio-2.0.so.0";
// GLib refuses an address of a transport it does not know at once, as it
// fails a look-up that finds no bus, but without spawning anything.
constexpr const char* kNoSessionBus = "disabled:";

}  // namespace

struct SessionBusLookup::State {
  std::latch library_loaded{1};
  std::optional<std::string> address;
  std::thread thread;
};

SessionBusLookup::SessionBusLookup() : state_(std::make_unique<State>()) {
  if (std::getenv(kAddressVariable)) {
    state_->library_loaded.count_down();
    return;
  }
  state_->thread = std::thread([state = state_.get()] {
    set_current_thread_name("session-bus");
    guard_current_thread_stack();
    auto symbol = load_module_symbol(kBusLibrary, "g_dbus_address_get_for_bus_sync");
    state->library_loaded.count_down();
    // Without the library nothing is known, and the environment stays as it is.
    if (!symbol) return;
    auto* address_for_bus = reinterpret_cast<decltype(&g_dbus_address_get_for_bus_sync)>(*symbol);
    g_autofree char* address = address_for_bus(G_BUS_TYPE_SESSION, nullptr, nullptr);
    state->address = address ? address : kNoSessionBus;
  });
  state_->library_loaded.wait();
}

SessionBusLookup::~SessionBusLookup() {
  if (state_->thread.joinable()) state_->thread.join();
}

void SessionBusLookup::publish() {
  if (state_->thread.joinable()) state_->thread.join();
  if (state_->address) g_setenv(kAddressVariable, state_->address->c_str(), TRUE);
}

}  // namespace tillora::os
