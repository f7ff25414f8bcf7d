#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "shell/window_state/state_file.hpp"
#include "shell/window_state/window_state.hpp"
#include "tests/support/fake_app.hpp"
#include "tests/support/temp_dir.hpp"

namespace tillora::shell::window_state {
namespace {

using platform::InvokeAnswer;

const WindowRecord kSaved{960, 660, 120, 80, 100, 60, false, true, true, false};

// The extension in an application on the in-memory backend, with its data
// directory in a fresh temporary one.
class WindowStateTest : public ::testing::Test {
 protected:
  WindowStateTest() {
    ::setenv("XDG_DATA_HOME", (dir.path / "data").c_str(), 1);
    file = dir.path / "data" / "com.tillora.desktop" / ".window-state.json";
  }

  void start() {
    auto description = ::tillora::testing_support::program_description();
    auto extension = std::make_unique<WindowState>(description.data_directory, ".window-state.json", KEEP_ALL);
    ext = extension.get();
    ::tillora::testing_support::FakeShell shell{.description = std::move(description)};
    shell.extensions.push_back(std::move(extension));
    auto built = shell.build();
    ASSERT_TRUE(built) << built.error();
    app = std::move(*built);
    fake = shell.fake;
  }

  // Runs the loop: `steps` once the window exists, then the window closes
  // once the loop has nothing else to do.
  void run(std::function<void()> steps = [] {}) {
    ASSERT_TRUE(app->loop().post([this, steps] {
      steps();
      close_when_idle();
    }));
    EXPECT_EQ(app->run(), 0);
  }
  void close_when_idle() {
    (void)app->loop().post([this] {
      if (fake->drain() > 0) return close_when_idle();
      ASSERT_TRUE(app->find_window("main")->native->request_close());
    });
  }

  void write_file(const std::string& text) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
  }
  std::string file_text() const {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  // The window moves to 400,300 and its content to 1000x700, and says so: the
  // record the tests below expect at exit.
  void move_and_resize_to_the_last_reported() {
    main()->position = {400, 300};
    main()->inner = {1000, 700};
    fake->emit("main", {platform::WindowEventKind::moved, {}, {400, 300}});
    fake->emit("main", {platform::WindowEventKind::resized, {1000, 700}, {}});
  }
  static constexpr WindowRecord kLastReported{1000, 700, 400, 300, 120, 80, false, true, true, false};
  RecordMap saved() const { return parse_records(file_text()).value_or(RecordMap{{"unreadable", {}}}); }
  std::shared_ptr<platform::fake::FakeWindowState> main() { return fake->window_state("main"); }

  // Sends one page command and hands back its answer, once it has one.
  std::optional<InvokeAnswer> command(const std::string& name, nlohmann::json args) {
    platform::InvokeCall call;
    call.command = name;
    call.payload = std::move(args);
    call.window_label = "main";
    call.answerer = platform::Answerer([this](InvokeAnswer a) { answer = std::move(a); });
    answer.reset();
    EXPECT_TRUE(ext->handle_command(*app, name, call));
    return answer;
  }
  static std::string text_of(const InvokeAnswer& a) { return std::get<std::string>(a.body); }

  testing_support::TempDir dir;
  std::filesystem::path file;
  std::unique_ptr<platform::App> app;
  WindowState* ext = nullptr;
  platform::fake::FakeBackend* fake = nullptr;
  std::optional<InvokeAnswer> answer;
};

TEST_F(WindowStateTest, NoFileOpensAsConfiguredAndExitCreatesTheFileAndItsDirectory) {
  start();
  run([&] {
    EXPECT_EQ(main()->position, (platform::PhysicalPosition{320, 115}));
    EXPECT_EQ(main()->inner, (platform::PhysicalSize{1280, 820}));
    EXPECT_TRUE(main()->visible);
    EXPECT_EQ(std::count(main()->calls.begin(), main()->calls.end(), "show"), 1);
    EXPECT_TRUE(main()->focused);
    EXPECT_FALSE(std::filesystem::exists(file));
  });
  EXPECT_EQ(saved(), (RecordMap{{"main", WindowRecord{1280, 820, 320, 115, 0, 0, false, true, true, false}}}));
}

TEST_F(WindowStateTest, FilesThatHoldNoUsableRecordOpenAsConfiguredAndAreReplaced) {
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"an empty table", "{}"},
      {"a record lacking fullscreen",
       R"({"main": {"width": 960, "height": 660, "x": 120, "y": 80, "prev_x": 0, "prev_y": 0,
                    "maximized": false, "visible": true, "decorated": true}})"},
      {"the default record", format_records({{"main", kDefaultRecord}})},
      {"random bytes", std::string("\x00\xff{\"main\"", 9)},
  };
  for (const auto& [name, text] : cases) {
    SCOPED_TRACE(name);
    write_file(text);
    start();
    run([&] { EXPECT_EQ(main()->position, (platform::PhysicalPosition{320, 115})); });
    EXPECT_EQ(saved(), (RecordMap{{"main", WindowRecord{1280, 820, 320, 115, 0, 0, false, true, true, false}}}));
  }
}

TEST_F(WindowStateTest, ASavedRecordIsRestoredAndOtherLabelsAreWrittenBackUnchanged) {
  const WindowRecord other{1, 2, 3, 4, 5, 6, true, false, false, true};
  std::string text = format_records({{"main", kSaved}, {"other", other}});
  // An unknown member is skipped; the rest of the record applies.
  text.insert(text.find("\"width\""), "\"opacity\": 0.5,\n    ");
  write_file(text);
  start();
  run([&] {
    EXPECT_EQ(main()->position, (platform::PhysicalPosition{120, 80}));
    EXPECT_EQ(main()->inner, (platform::PhysicalSize{960, 660}));
    // The file is read once, at set-up.
    write_file("{}");
  });
  EXPECT_EQ(saved(), (RecordMap{{"main", kSaved}, {"other", other}}));
}

TEST_F(WindowStateTest, ClosingWhileMaximizedKeepsTheNormalGeometryForTheNextStart) {
  write_file(format_records({{"main", kSaved}}));
  start();
  run([&] {
    auto s = main();
    // What maximizing does: the window moves and grows.
    ASSERT_TRUE(app->find_window("main")->native->maximize());
    s->position = {0, 0};
    s->inner = {1920, 1050};
    fake->emit("main", {platform::WindowEventKind::moved, {}, {0, 0}});
    fake->emit("main", {platform::WindowEventKind::resized, {1920, 1050}, {}});
  });
  EXPECT_EQ(saved(), (RecordMap{{"main", WindowRecord{960, 660, 120, 80, 120, 80, true, true, true, false}}}));

  start();
  run([&] {
    EXPECT_EQ(main()->position, (platform::PhysicalPosition{120, 80}));
    EXPECT_EQ(main()->inner, (platform::PhysicalSize{960, 660}));
    EXPECT_TRUE(main()->maximized);
  });
}

// The windows answer nothing once the display is gone, so the file gets what
// their events last reported.
TEST_F(WindowStateTest, ALostDisplaySavesTheGeometryTheWindowLastReported) {
  write_file(format_records({{"main", kSaved}}));
  start();
  ASSERT_TRUE(app->loop().post([&] {
    move_and_resize_to_the_last_reported();
    fake->lose_display();
    EXPECT_EQ(saved(), (RecordMap{{"main", kLastReported}}));
    fake->quit();
  }));
  EXPECT_EQ(app->run(), 0);
}

// At shutdown the X server may end while the exit's save is asking the window
// where it is, under the table's lock; the save the loss calls for runs from
// inside that question and must neither wait for the lock nor lose the move.
TEST_F(WindowStateTest, ADisplayLostInTheMiddleOfTheExitSaveStillSaves) {
  GTEST_FLAG_SET(death_test_style, "fast");
  write_file(format_records({{"main", kSaved}}));
  EXPECT_EXIT(
      {
        // A save that waited for the lock would never end; the alarm ends it instead.
        alarm(10);
        start();
        (void)app->loop().post([&] {
          main()->position = {400, 300};
          fake->emit("main", {platform::WindowEventKind::moved, {}, {400, 300}});
          fake->lose_display_during("outer_position");
          app->exit();
        });
        (void)app->run();
      },
      ::testing::ExitedWithCode(1), "");
  EXPECT_EQ(saved(), (RecordMap{{"main", WindowRecord{960, 660, 400, 300, 120, 80, false, true, true, false}}}));
}

// At shutdown the window may already be unable to answer (its display going
// away) while the display loss itself is never reported: the exit's save
// still writes what the window's events last reported.
TEST_F(WindowStateTest, AWindowThatCannotAnswerAtExitKeepsItsLastRecord) {
  for (const char* failing : {"is_maximized", "content_size", "outer_position", "is_visible"}) {
    SCOPED_TRACE(failing);
    std::filesystem::remove_all(file.parent_path());
    write_file(format_records({{"main", kSaved}}));
    start();
    ASSERT_TRUE(app->loop().post([&] {
      move_and_resize_to_the_last_reported();
      (void)app->loop().post([&] {
        main()->failing_operation = failing;
        app->exit();
      });
    }));
    EXPECT_EQ(app->run(), 0);
    EXPECT_EQ(saved(), (RecordMap{{"main", kLastReported}}));
  }
}

TEST_F(WindowStateTest, ARecordNotShownLeavesShowingToTheConfiguration) {
  write_file(format_records({{"main", WindowRecord{960, 660, 120, 80, 0, 0, false, false, true, false}}}));
  start();
  run([&] {
    // The restore did not show it; the configured window is shown all the same, once.
    EXPECT_TRUE(main()->visible);
    EXPECT_EQ(std::count(main()->calls.begin(), main()->calls.end(), "show"), 1);
    EXPECT_EQ(std::count(main()->calls.begin(), main()->calls.end(), "set_focus"), 0);
  });
}

TEST_F(WindowStateTest, PageCommandsAnswerAsDocumented) {
  write_file(format_records({{"main", kSaved}}));
  start();
  int checks_done = 0;
  run([&] {
    auto name = command("filename", nlohmann::json::object());
    ASSERT_TRUE(name);
    EXPECT_TRUE(name->ok);
    EXPECT_EQ(text_of(*name), "\".window-state.json\"");

    for (const auto& flags : {nlohmann::json(64), nlohmann::json(4294967295u)}) {
      auto refused = command("save_window_state", {{"flags", flags}});
      ASSERT_TRUE(refused);
      EXPECT_FALSE(refused->ok);
      EXPECT_EQ(text_of(*refused), nlohmann::json("Invalid state flags bits: " + flags.dump()).dump());
    }
    auto wrong = command("restore_state", {{"label", "main"}, {"flags", -1}});
    ASSERT_TRUE(wrong);
    EXPECT_FALSE(wrong->ok);
    EXPECT_FALSE(command("restore_state", {{"flags", 1}})->ok);
    EXPECT_EQ(file_text(), format_records({{"main", kSaved}}));

    // The rest run on the main loop and answer from there.
    main()->position = {700, 500};
    EXPECT_FALSE(command("save_window_state", {{"flags", 0}}));
    // Each check runs after the command before it has answered, and sends the next.
    (void)app->loop().post([&] {
      ASSERT_TRUE(answer);
      EXPECT_TRUE(answer->ok);
      EXPECT_EQ(text_of(*answer), "null");
      // Flags 0 refresh nothing: the records are written as they were.
      EXPECT_EQ(file_text(), format_records({{"main", kSaved}}));
      EXPECT_FALSE(command("restore_state", {{"label", "nowhere"}}));
      (void)app->loop().post([&] {
        ASSERT_TRUE(answer);
        EXPECT_FALSE(answer->ok);
        EXPECT_EQ(text_of(*answer), "\"Couldn't find window with label: nowhere\"");
        EXPECT_FALSE(command("restore_state", {{"label", "main"}, {"flags", nullptr}}));
        (void)app->loop().post([&] {
          ASSERT_TRUE(answer);
          EXPECT_TRUE(answer->ok);
          EXPECT_EQ(main()->position, (platform::PhysicalPosition{120, 80}));
          ++checks_done;
        });
      });
    });
  });
  EXPECT_EQ(checks_done, 1);
  platform::InvokeCall other;
  EXPECT_FALSE(ext->handle_command(*app, "unknown", other));
}

TEST_F(WindowStateTest, AFailedSaveIsSilentAtExitAndAnsweredToAPage) {
  // The data directory cannot be made: a file stands where it would go.
  std::ofstream(dir.path / "blocked") << "file";
  ::setenv("XDG_DATA_HOME", (dir.path / "blocked").c_str(), 1);
  start();
  run([&] {
    EXPECT_FALSE(command("save_window_state", nlohmann::json::object()));
    (void)app->loop().post([&] {
      ASSERT_TRUE(answer);
      EXPECT_FALSE(answer->ok);
      EXPECT_NE(text_of(*answer).find("cannot create"), std::string::npos) << text_of(*answer);
    });
  });
  EXPECT_EQ(std::filesystem::file_size(dir.path / "blocked"), 4u);
}

}  // namespace
}  // namespace tillora::shell::window_state
