#pragma once
// The session bus, looked up once for the whole process tree while the
// backend module loads. With no address in the environment GLib looks for
// the bus again for every connection the toolkit and the engine ask for (the
// toolkit's file-transfer portal, the engine's accessibility bus, each of its
// helper processes); on X11 every look-up spawns dbus-launch, and where there
// is no bus to find, every spawn fails again. Found once, the address, or the
// finding that there is none, goes into the environment the helpers inherit.
// An address already in the environment stands.
#include <latch>
#include <optional>
#include <string>
#include <thread>

namespace tillora::lib {

class SessionBusLookup {
 public:
  // Starts the look-up and returns once its thread holds GLib's bus library,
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
  std::latch library_loaded_{1};
  std::optional<std::string> address_;
  std::thread thread_;
};

}  // namespace tillora::lib
