#include "src/lib/on_second_instance.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "tests/support/fake_app.hpp"

namespace tillora::lib {
namespace {

using testing_support::attach_fake_backend;
using testing_support::unbuilt_app;

struct WindowCase {
  const char* name;
  bool minimized, visible;
  std::vector<std::string> calls;  // the window changes made, in order
  bool focused;
  std::string failing = {};  // a query of the window that fails
};

void PrintTo(const WindowCase& c, std::ostream* os) { *os << c.name; }

class OnSecondInstance : public testing::TestWithParam<WindowCase> {};

// The callback runs on a worker in the real program; here it is called from
// inside the loop so that everything it posts runs before the check.
TEST_P(OnSecondInstance, RestoresThenBringsForwardOnlyAWindowThatCanBeSeen) {
  auto app = unbuilt_app();
  auto& fake = attach_fake_backend(*app);
  std::shared_ptr<platform::fake::FakeWindowState> window;
  ASSERT_TRUE(app->loop()
                  .post([&] {
                    window = fake.window_state("main");
                    window->minimized = GetParam().minimized;
                    window->visible = GetParam().visible;
                    window->focused = false;
                    window->calls.clear();
                    window->failing_operation = GetParam().failing;
                    on_second_instance(*app, {"tillora", "--ignored"}, "/ignored");
                    (void)app->loop().post([&] { fake.quit(); });
                  })
                  .has_value());
  app->run();

  ASSERT_TRUE(window);
  EXPECT_EQ(window->calls, GetParam().calls);
  EXPECT_EQ(window->focused, GetParam().focused);
  EXPECT_EQ(window->visible, GetParam().visible) << "visibility is never changed";
  const auto& calls = GetParam().calls;
  EXPECT_EQ(window->minimized, GetParam().minimized && std::ranges::count(calls, "unminimize") == 0);
  EXPECT_EQ(window->url, window->spec.url) << "nothing is navigated";
}

INSTANTIATE_TEST_SUITE_P(
    Windows, OnSecondInstance,
    testing::Values(WindowCase{"minimised", true, true, {"unminimize", "bring_to_user"}, true},
                    WindowCase{"visible", false, true, {"bring_to_user"}, true},
                    WindowCase{"hidden", false, false, {}, false},
                    WindowCase{"hidden_and_minimised", true, false, {"unminimize"}, false},
                    // A window whose state cannot be read: brought forward
                    // only when it is known to be shown.
                    WindowCase{"visibility_unknown", true, true, {}, false, "is_visible"},
                    WindowCase{"minimised_unknown", true, true, {"bring_to_user"}, true, "is_minimized"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tillora::lib
