#pragma once
// Window-state persistence: reads the window-state file once at set-up, puts
// each window back as its record says when it is created, keeps the records
// current from the windows' events and writes them all at exit. Every failure
// is silent; the program goes on with what it has.
#include <map>
#include <memory>
#include <string>

#include "platform/extension.hpp"
#include "shell/window_state/kept_aspects.hpp"
#include "shell/window_state/state_file.hpp"
#include "shell/window_state/tracker.hpp"
#include "shell/window_state/window_record.hpp"

namespace tillora::shell::window_state {

inline constexpr const char* kExtensionName = "window-state";

class WindowState final : public platform::Extension {
 public:
  // The file is `file_name` in `directory`, the program's data directory (or
  // why it has none). `pace` runs between the pieces of the file's write (a
  // test build slows saves with it).
  WindowState(Result<std::string> directory, std::string file_name, KeptAspects set, WritePacer pace = {});

  std::string name() const override { return kExtensionName; }
  Result<void> setup(platform::App& app) override;
  void on_window_created(platform::App& app, platform::Window& window) override;
  void on_window_event(platform::App& app, platform::Window& window, const platform::WindowEvent& event) override;
  void on_exit(platform::App& app) override;
  bool handle_command(platform::App& app, const std::string& command, platform::InvokeCall& call) override;

 private:
  Result<void> save(platform::App& app, KeptAspects set);
  Result<void> restore(platform::App& app, platform::Window& window, KeptAspects set);

  Result<std::string> directory_;
  std::string file_name_;
  KeptAspects set_;
  WritePacer pace_;
  SharedTable table_ = std::make_shared<WindowRecordTable>();
  std::shared_ptr<RestoreGuard> guard_ = std::make_shared<RestoreGuard>();
  std::map<std::string, Tracker> trackers_;
};

}  // namespace tillora::shell::window_state
