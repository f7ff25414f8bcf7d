#include "src/lib/session_bus.hpp"

#include <gio/gio.h>

#include <cstdlib>

#include "os/os.hpp"
#include "src/lib/process_start.hpp"

namespace tillora::lib {
namespace {

constexpr const char* kAddressVariable = "DBUS_SESSION_BUS_ADDRESS";
// The program itself does not link GLib's bus library: a second start, which
// ends before the module loads, would map it for nothing.
constexpr const char* kBusLibrary = "libgio-2.0.so.0";
// GLib refuses an address of a transport it does not know at once, as it
// fails a look-up that finds no bus, but without spawning anything.
constexpr const char* kNoSessionBus = "disabled:";

}  // namespace

SessionBusLookup::SessionBusLookup() {
  if (std::getenv(kAddressVariable)) {
    library_loaded_.count_down();
    return;
  }
  thread_ = std::thread([this] {
    os::set_current_thread_name("session-bus");
    guard_current_thread_stack();
    auto symbol = os::load_module_symbol(kBusLibrary, "g_dbus_address_get_for_bus_sync");
    library_loaded_.count_down();
    // Without the library nothing is known, and the environment stays as it is.
    if (!symbol) return;
    auto* address_for_bus = reinterpret_cast<decltype(&g_dbus_address_get_for_bus_sync)>(*symbol);
    g_autofree char* address = address_for_bus(G_BUS_TYPE_SESSION, nullptr, nullptr);
    address_ = address ? address : kNoSessionBus;
  });
  library_loaded_.wait();
}

SessionBusLookup::~SessionBusLookup() {
  if (thread_.joinable()) thread_.join();
}

void SessionBusLookup::publish() {
  if (thread_.joinable()) thread_.join();
  if (address_) g_setenv(kAddressVariable, address_->c_str(), TRUE);
}

}  // namespace tillora::lib
