// The hosted page cannot be loaded: the window shows the notice that says
// why, and its "Try again" loads the start address as soon as it answers.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "tests/integration/gtk/guarded_window.hpp"

namespace tillora::platform::gtk::testing {
namespace {

class LoadFailure : public GuardedWindow {
 protected:
  // The text of what the view shows, as it was sent to it: the notice lets no script run.
  std::string shown_text() {
    WebKitWebResource* resource = webkit_web_view_get_main_resource(handle_->view);
    if (!resource) return {};
    std::optional<std::string> text;
    webkit_web_resource_get_data(
        resource, nullptr,
        +[](GObject* resource, GAsyncResult* result, gpointer data) {
          gsize length = 0;
          g_autofree guchar* bytes =
              webkit_web_resource_get_data_finish(WEBKIT_WEB_RESOURCE(resource), result, &length, nullptr);
          static_cast<std::optional<std::string>*>(data)->emplace(bytes ? reinterpret_cast<char*>(bytes) : "",
                                                                  bytes ? length : 0);
        },
        &text);
    EXPECT_TRUE(spin_until([&] { return text.has_value(); })) << "no data for the shown page";
    return text.value_or("");
  }

  bool notice_shown() { return title() == "Tillora" && settled(); }
  bool logged(const std::string& line) const { return process_output().find(line) != std::string::npos; }

  RefusingPort port_;
};

TEST_F(LoadFailure, ARefusedConnectionShowsTheNoticeAndItsTryAgainLoadsThePageOnceItAnswers) {
  open(port_.url("/"));
  ASSERT_TRUE(spin_until([&] { return notice_shown(); })) << title();
  const std::string notice = shown_text();
  EXPECT_NE(notice.find("The server refused the connection"), std::string::npos) << notice;
  EXPECT_NE(notice.find("href=\"" + port_.url("/") + "\""), std::string::npos) << notice;

  // The tries by themselves come further apart each time: by this one the
  // next is seconds away, and the load that follows is the button's.
  ASSERT_TRUE(spin_until([&] { return logged("trying again in 8.0 s"); }));
  ASSERT_TRUE(spin_until([&] { return notice_shown(); }));
  PageServer server(port_.take());
  server.serve("/", {"<!doctype html><title>home</title>"});
  press("Return");
  ASSERT_TRUE(spin_until([&] { return title() == "home" && settled(); })) << title();
  EXPECT_EQ(uri(), port_.url("/"));
  EXPECT_TRUE(logged("trying the hosted application again, as asked"));
}

}  // namespace
}  // namespace tillora::platform::gtk::testing
