#include <gtest/gtest.h>

#include <thread>

#include "tests/support/fake_app.hpp"

namespace tillora::platform {
namespace {

struct Journal {
  std::vector<std::string> lines;
};

class Recording final : public Extension {
 public:
  Recording(std::string name, Journal& journal, bool fail_setup = false)
      : name_(std::move(name)), journal_(journal), fail_setup_(fail_setup) {}
  std::string name() const override { return name_; }
  Result<void> setup(App&) override {
    journal_.lines.push_back(name_ + ":setup");
    if (fail_setup_) return fail("broken");
    return {};
  }
  void on_window_created(App&, Window& w) override { journal_.lines.push_back(name_ + ":created:" + w.label); }
  void on_window_event(App&, Window&, const WindowEvent& e) override {
    if (e.kind == WindowEventKind::close_requested) journal_.lines.push_back(name_ + ":close");
  }
  void on_exit(App&) override { journal_.lines.push_back(name_ + ":exit"); }

 private:
  std::string name_;
  Journal& journal_;
  bool fail_setup_;
};

class Released final : public Resource {
 public:
  explicit Released(Journal& journal) : journal_(journal) {}
  ~Released() override { journal_.lines.push_back(abandoned_ ? "resource let go" : "resource released"); }
  void abandon() override {
    journal_.lines.push_back("resource abandoned");
    abandoned_ = true;
  }

 private:
  Journal& journal_;
  bool abandoned_ = false;
};

// Takes a resource at setup, as the single-instance guard takes its lock.
class Holding final : public Extension {
 public:
  explicit Holding(Journal& journal) : journal_(journal) {}
  std::string name() const override { return "holding"; }
  Result<void> setup(App& app) override {
    app.resources().add(std::make_unique<Released>(journal_));
    return {};
  }

 private:
  Journal& journal_;
};

class AppTest : public ::testing::Test {
 protected:
  Result<std::unique_ptr<App>> build(bool fail_second_setup = false) {
    testing_support::FakeShell shell{.bridge = testing_support::silent_bridge({"first();", "second();"})};
    shell.extensions.push_back(std::make_unique<Recording>("first", journal));
    shell.extensions.push_back(std::make_unique<Recording>("second", journal, fail_second_setup));
    shell.prepare = [this](fake::FakeBackend&) { journal.lines.push_back("backend loaded"); };
    auto built = shell.build();
    fake = shell.fake;
    return built;
  }

  Journal journal;
  fake::FakeBackend* fake = nullptr;
};

TEST_F(AppTest, SetupRunsInOrderBeforeTheBackendLoads) {
  auto app = build();
  ASSERT_TRUE(app) << app.error();
  EXPECT_EQ(journal.lines, (std::vector<std::string>{"first:setup", "second:setup", "backend loaded"}));
}

TEST_F(AppTest, AFailingSetupFailsTheBuildAndLoadsNoBackend) {
  auto app = build(true);
  ASSERT_FALSE(app);
  EXPECT_NE(app.error().find("broken"), std::string::npos);
  EXPECT_EQ(journal.lines, (std::vector<std::string>{"first:setup", "second:setup"}));
}

// A build that fails ends the start abnormally: what setup took is abandoned,
// never released, and the application object goes with the failed build.
TEST_F(AppTest, AFailedBuildAbandonsTheResourcesAndKeepsNoApplication) {
  for (const char* failing : {"setup", "backend", "menu"}) {
    SCOPED_TRACE(failing);
    journal.lines.clear();
    testing_support::FakeShell shell;
    shell.extensions.push_back(std::make_unique<Holding>(journal));
    shell.extensions.push_back(std::make_unique<Recording>("second", journal, failing == std::string("setup")));
    if (failing == std::string("backend")) shell.backend_failure = "cannot open the display";
    if (failing == std::string("menu")) {
      shell.menu = MenuBar{};
      shell.prepare = [](fake::FakeBackend& backend) { backend.fail_menu_installation("no menu"); };
    }
    auto app = shell.build();
    ASSERT_FALSE(app);
    EXPECT_EQ(journal.lines, (std::vector<std::string>{"second:setup", "resource abandoned", "resource let go"}));
  }
}

// The real backend delivers a close from the loop, and the window's end after
// it; so does the in-memory one, and the window is there until then.
TEST_F(AppTest, AClosingWindowIsGoneOnlyOnceItsEventsComeFromTheLoop) {
  auto built = build();
  ASSERT_TRUE(built);
  auto& app = **built;
  ASSERT_TRUE(app.loop().post([&] {
    journal.lines.clear();
    ASSERT_TRUE(app.find_window("main")->native->request_close());
    EXPECT_NE(app.find_window("main"), nullptr);
    EXPECT_TRUE(journal.lines.empty());
  }));
  EXPECT_EQ(app.run(), 0);
  EXPECT_EQ(app.find_window("main"), nullptr);
  EXPECT_EQ(journal.lines.front(), "first:close");
}

TEST_F(AppTest, CreatesTheConfiguredWindowAndExitsCleanlyWhenItCloses) {
  auto built = build();
  ASSERT_TRUE(built);
  auto& app = **built;
  app.resources().add(std::make_unique<Released>(journal));
  journal.lines.clear();
  // Close the window from the loop once it exists, as a user would.
  ASSERT_TRUE(app.loop().post([&] { ASSERT_TRUE(app.find_window("main")->native->request_close()); }));
  EXPECT_EQ(app.run(), 0);

  auto state = fake->window_state("main");
  ASSERT_TRUE(state);
  EXPECT_EQ(state->spec.url, "https://app.tillora.example/");
  EXPECT_EQ(state->spec.title, "Tillora");
  EXPECT_EQ(state->spec.size, (LogicalSize{1280, 820}));
  // Each page script runs only on the hosted origin's pages, in its order.
  const std::string guard = "if (location.origin === \"https://app.tillora.example\") {\n";
  EXPECT_EQ(state->spec.user_scripts,
            (std::vector<std::string>{guard + "first();\n}\n", guard + "second();\n}\n"}));
  EXPECT_EQ(state->spec.user_script_allow_list, (std::vector<std::string>{"https://app.tillora.example/*"}));
  EXPECT_EQ(journal.lines, (std::vector<std::string>{"first:created:main", "second:created:main", "first:close",
                                                     "second:close", "first:exit", "second:exit",
                                                     "resource released"}));
  EXPECT_EQ(app.resources().size(), 0u);
  EXPECT_EQ(app.find_window("main"), nullptr);
  // The loop has ended: posting now fails and says so.
  auto late = app.loop().post([] {});
  ASSERT_FALSE(late);
  EXPECT_EQ(late.error(), "the event loop has been closed");
}

// The process ends right after; what the exit releases is released before,
// with the windows gone first, since none of them can answer any more.
TEST_F(AppTest, ALostDisplayRunsTheExitWorkWithoutTheWindows) {
  auto built = build();
  ASSERT_TRUE(built);
  auto& app = **built;
  app.resources().add(std::make_unique<Released>(journal));
  ASSERT_TRUE(app.loop().post([&] {
    journal.lines.clear();
    fake->lose_display();
    EXPECT_EQ(journal.lines, (std::vector<std::string>{"first:exit", "second:exit", "resource released"}));
    EXPECT_EQ(app.find_window("main"), nullptr);
    EXPECT_EQ(app.resources().size(), 0u);
    EXPECT_FALSE(app.loop().post([] {}));
    fake->quit();
  }));
  EXPECT_EQ(app.run(), 0);
}

TEST_F(AppTest, ExitFromAnotherThreadEndsTheLoop) {
  auto built = build();
  ASSERT_TRUE(built);
  auto& app = **built;
  std::thread quitter([&] {
    while (!fake->running()) std::this_thread::yield();
    app.exit();
  });
  EXPECT_EQ(app.run(), 0);
  quitter.join();
  EXPECT_EQ(journal.lines.back(), "second:exit");
}

}  // namespace
}  // namespace tillora::platform
