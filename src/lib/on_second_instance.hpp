#pragma once
// What the running instance does when the program is started again: bring the
// window `main` forward, or, when it is closing, keep the start to be made
// once it has closed. Runs on a task-runtime worker.
#include <optional>
#include <string>
#include <vector>

namespace tillora::platform {
class App;
}

namespace tillora::lib {

// The later start's arguments and directory are used only for a start that
// came while this copy was closing (see below).
void on_second_instance(platform::App& app, std::vector<std::string> arguments, std::string directory);

// A later start handed over while this copy was closing, which its window,
// gone by then, could not serve; none when every start was served.
struct LaterStart {
  std::vector<std::string> arguments;
  std::string directory;
};
std::optional<LaterStart> start_left_unserved();

}  // namespace tillora::lib
