/*
 * Runs a kiosk application on the fake backend over a prepared window-state file, then checks the
 * window it opened and the file it left. run_kiosk writes the records, builds the shell with the
 * WindowState extension, captures the window from inside the loop, exits and parses the file
 * again. The constructor sets XDG_DATA_HOME before a shell is built and places `file` beneath that
 * directory.
 */
#include <stdlib.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "shell/window_state/state_file.hpp"
#include "shell/window_state/window_state.hpp"
#include "src/lib/kiosk_window_state.hpp"
#include "tests/support/fake_app.hpp"
#include "tests/support/temp_dir.hpp"

namespace tillora::lib {
namespace {

using shell::window_state::RecordMap;
using shell::window_state::WindowRecord;

// The window-state file as a kiosk finds it and leaves it, on the in-memory
// backend: the kiosk runs until the system stops it.
class KioskWindowStateTest : public ::testing::Test {
 protected:
  KioskWindowStateTest() {
    ::setenv("XDG_DATA_HOME", (dir.path / "data").c_str(), 1);
    file = dir.path / "data" / "com.tillora.desktop" / ".window-state.json";
  }

  RecordMap run_kiosk(const RecordMap& before) {
    // An ofstream does not create missing parent directories, and its failure to open would go
    // unnoticed here.
    std::filesystem::create_directories(file.parent_path());
    // The temporary stream closes at the end of this statement, so the records are on disk before
    // the shell is built.
    std::ofstream(file, std::ios::binary) << shell::window_state::format_records(before);
    testing_support::FakeShell shell;
    shell.description.kiosk = true;
    shell.extensions.push_back(std::make_unique<shell::window_state::WindowState>(
        shell.description.data_directory, ".window-state.json", kept_window_aspects(true)));
    auto built = shell.build();
    EXPECT_TRUE(built) << built.error();
    auto& app = **built;
    EXPECT_TRUE(app.loop().post([&] {
      // Copied by value, because the application and its fake are destroyed when run_kiosk
      // returns, before the test reads `window`.
      window = *shell.fake->window_state("main");
      app.exit();
    }));
    EXPECT_EQ(app.run(), 0);
    std::ifstream in(file, std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), {}};
    // A file that does not parse becomes an empty map, which cannot equal the one-record map the
    // test expects.
    return shell::window_state::parse_records(text).value_or(RecordMap{});
  }

  testing_support::TempDir dir;
  std::filesystem::path file;
  platform::fake::FakeWindowState window;
};

TEST_F(KioskWindowStateTest, TheKioskOpensFullScreenAndShownOverTheSavedGeometryAndLeavesTheFileAsItWas) {
  // Records a start without --kiosk left: normal, hidden, and full screen.
  const std::vector<std::pair<const char*, WindowRecord>> cases = {
      {"normal", WindowRecord{1000, 700, 200, 150, 180, 140, false, true, true, false}},
      {"hidden", WindowRecord{1000, 700, 200, 150, 180, 140, false, false, true, false}},
      {"full screen", WindowRecord{1000, 700, 200, 150, 180, 140, false, true, true, true}},
  };
  for (const auto& [name, record] : cases) {
    SCOPED_TRACE(name);
    auto after = run_kiosk({{"main", record}});
    EXPECT_TRUE(window.fullscreen);
    EXPECT_TRUE(window.visible);
    // The normal geometry stands under the full screen, for a later start.
    EXPECT_EQ(window.inner, (platform::PhysicalSize{1000, 700}));
    EXPECT_EQ(window.position, (platform::PhysicalPosition{200, 150}));
    EXPECT_EQ(after, (RecordMap{{"main", record}}));
  }
}

}  // namespace
}  // namespace tillora::lib
