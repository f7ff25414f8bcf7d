#pragma once
// What the running instance does when the program is started again: bring the
// window `main` forward. Runs on a task-runtime worker.
#include <string>
#include <vector>

namespace tillora::platform {
class App;
}

namespace tillora::lib {

// The later start's arguments and directory are not used.
void on_second_instance(platform::App& app, std::vector<std::string> arguments, std::string directory);

}  // namespace tillora::lib
