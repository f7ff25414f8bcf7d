#include "platform/native_window.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>

#include "platform/fake/fake_backend.hpp"

namespace tillora::platform {
namespace {

// A window call that answers with a result: its name as the guard hears it,
// and the error it gave, if any.
struct Call {
  const char* name;
  std::function<std::optional<std::string>(NativeWindow&)> run;
};

template <typename T>
std::optional<std::string> error_of(const Result<T>& result) {
  return result ? std::nullopt : std::optional(result.error());
}

const std::vector<Call> kCalls = {
    {"outer_size", [](NativeWindow& w) { return error_of(w.outer_size()); }},
    {"inner_size", [](NativeWindow& w) { return error_of(w.inner_size()); }},
    {"outer_position", [](NativeWindow& w) { return error_of(w.outer_position()); }},
    {"inner_position", [](NativeWindow& w) { return error_of(w.inner_position()); }},
    {"content_size", [](NativeWindow& w) { return error_of(w.content_size()); }},
    {"scale_factor", [](NativeWindow& w) { return error_of(w.scale_factor()); }},
    {"is_maximized", [](NativeWindow& w) { return error_of(w.is_maximized()); }},
    {"is_minimized", [](NativeWindow& w) { return error_of(w.is_minimized()); }},
    {"is_fullscreen", [](NativeWindow& w) { return error_of(w.is_fullscreen()); }},
    {"is_decorated", [](NativeWindow& w) { return error_of(w.is_decorated()); }},
    {"is_visible", [](NativeWindow& w) { return error_of(w.is_visible()); }},
    {"is_resizable", [](NativeWindow& w) { return error_of(w.is_resizable()); }},
    {"is_focused", [](NativeWindow& w) { return error_of(w.is_focused()); }},
    {"title", [](NativeWindow& w) { return error_of(w.title()); }},
    {"set_decorations", [](NativeWindow& w) { return error_of(w.set_decorations(false)); }},
    {"set_outer_position", [](NativeWindow& w) { return error_of(w.set_outer_position({10, 20})); }},
    {"set_content_size", [](NativeWindow& w) { return error_of(w.set_content_size({640, 480})); }},
    {"maximize", [](NativeWindow& w) { return error_of(w.maximize()); }},
    {"unmaximize", [](NativeWindow& w) { return error_of(w.unmaximize()); }},
    {"set_fullscreen", [](NativeWindow& w) { return error_of(w.set_fullscreen(true)); }},
    {"show", [](NativeWindow& w) { return error_of(w.show()); }},
    {"hide", [](NativeWindow& w) { return error_of(w.hide()); }},
    {"set_focus", [](NativeWindow& w) { return error_of(w.set_focus()); }},
    {"bring_to_user", [](NativeWindow& w) { return error_of(w.bring_to_user()); }},
    {"minimize", [](NativeWindow& w) { return error_of(w.minimize()); }},
    {"unminimize", [](NativeWindow& w) { return error_of(w.unminimize()); }},
    {"request_close", [](NativeWindow& w) { return error_of(w.request_close()); }},
    {"run_editing_command", [](NativeWindow& w) { return error_of(w.run_editing_command(EditingCommand::copy)); }},
    {"show_about", [](NativeWindow& w) { return error_of(w.show_about({})); }},
};

class NativeWindowTest : public ::testing::Test {
 protected:
  NativeWindowTest() {
    auto made = fake.create_window(WindowSpec{{.label = "main"}, "https://till.example/till"});
    EXPECT_TRUE(made) << made.error();
    window = std::move(*made);
    state = fake.window_state("main");
  }

  fake::FakeBackend fake;
  std::unique_ptr<NativeWindow> window;
  std::shared_ptr<fake::FakeWindowState> state;
};

// The guard hears each call by its own name: a failure the test names for
// one call fails that call alone.
TEST_F(NativeWindowTest, EachCallAsksTheGuardByItsOwnName) {
  for (const auto& failing : kCalls) {
    state->failing_operation = failing.name;
    for (const auto& call : kCalls) {
      const auto error = call.run(*window);
      if (std::string_view(call.name) == failing.name) {
        EXPECT_EQ(error, std::string(failing.name) + " failed") << call.name;
      } else {
        EXPECT_EQ(error, std::nullopt) << call.name << " while " << failing.name << " fails";
      }
    }
  }
}

TEST_F(NativeWindowTest, AClosedWindowRefusesEveryCallAndChangesNothing) {
  state->alive = false;
  for (const auto& call : kCalls) EXPECT_EQ(call.run(*window), "the window is closed") << call.name;
  EXPECT_THAT(state->calls, testing::IsEmpty());
  EXPECT_THAT(state->editing_commands, testing::IsEmpty());
  EXPECT_THAT(state->about_panels, testing::IsEmpty());

  window->evaluate_script("document.title");
  EXPECT_THAT(state->evaluated_scripts, testing::IsEmpty());
  EXPECT_EQ(window->current_url(), "");
  EXPECT_FALSE(window->reports_position());
  // The label outlives the window: the application tells its last events apart by it.
  EXPECT_EQ(window->webview_label(), "main");
}

// A print or render a closed window cannot start is dropped: its callback is
// destroyed uncalled, which its caller reads as a failure.
TEST_F(NativeWindowTest, AClosedWindowDropsPrintsAndRendersUncalled) {
  state->alive = false;
  auto print_alive = std::make_shared<int>();
  auto render_alive = std::make_shared<int>();
  bool called = false;
  window->print_silently(std::nullopt, std::nullopt, [&called, keep = print_alive](PrintStart) { called = true; });
  window->render_pdf(ReceiptPage{}, [&called, keep = render_alive](Result<RenderedPdf>) { called = true; });
  const std::weak_ptr<int> print_callback = print_alive, render_callback = render_alive;
  print_alive.reset();
  render_alive.reset();
  fake.drain();
  EXPECT_TRUE(print_callback.expired());
  EXPECT_TRUE(render_callback.expired());
  EXPECT_FALSE(called);
  EXPECT_EQ(fake.print_count(), 0u);
  EXPECT_THAT(fake.rendered_pages(), testing::IsEmpty());
}

TEST_F(NativeWindowTest, AnOpenWindowRunsScriptsPrintsAndRenders) {
  window->evaluate_script("document.title");
  EXPECT_THAT(state->evaluated_scripts, testing::ElementsAre("document.title"));
  EXPECT_EQ(window->current_url(), "https://till.example/till");
  EXPECT_TRUE(window->reports_position());

  std::optional<PrintStart> started;
  bool rendered = false;
  window->print_silently(std::nullopt, std::nullopt, [&](PrintStart start) { started = start; });
  window->render_pdf(ReceiptPage{}, [&](Result<RenderedPdf> pdf) { rendered = pdf.has_value(); });
  fake.drain();
  EXPECT_EQ(started, PrintStart::started);
  EXPECT_TRUE(rendered);
}

}  // namespace
}  // namespace tillora::platform
