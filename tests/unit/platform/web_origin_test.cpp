#include "platform/web_origin.hpp"

#include <gtest/gtest.h>

#include <chrono>

#include "platform/restart_backoff.hpp"

namespace tillora::platform {
namespace {

using namespace std::string_literals;

TEST(WebOrigin, ReadsAsTheBrowserSerialisesIt) {
  struct Case {
    std::string url;
    std::optional<std::string> origin;
  };
  const Case cases[] = {
      {"http://127.0.0.1:28810/", "http://127.0.0.1:28810"},
      {"http://127.0.0.1:28811/page?x=1#f", "http://127.0.0.1:28811"},
      {"HTTPS://App.Tillora.Example:443/x", "https://app.tillora.example"},
      {"http://app.tillora.example:80/", "http://app.tillora.example"},
      {"https://app.tillora.example:8443/", "https://app.tillora.example:8443"},
      {"http://[::1]:28810/", "http://[::1]:28810"},
      {"http://user:pw@127.0.0.1:28810/", "http://127.0.0.1:28810"},
      {"file:///etc/passwd", std::nullopt},
      {"ipc://localhost/print_silent", std::nullopt},
      {"about:blank", std::nullopt},
      {"not a url", std::nullopt},
      {"", std::nullopt},
      {"http://127.0.0.1:28810\0.evil.test/"s, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(web_origin(c.url), c.origin) << c.url;
}

TEST(WebOrigin, ScriptPatternNamesSchemeAndHostOnly) {
  EXPECT_EQ(user_script_pattern("http://127.0.0.1:28810"), "http://127.0.0.1/*");
  EXPECT_EQ(user_script_pattern("https://app.tillora.example"), "https://app.tillora.example/*");
  EXPECT_EQ(user_script_pattern("http://[::1]:28810"), "http://[::1]/*");
}

TEST(WebOrigin, GuardKeepsTheScriptWholeBehindTheOriginTest) {
  // A trailing line comment must not swallow the closing brace.
  EXPECT_EQ(guard_page_script("run(); // last", "http://127.0.0.1:28810"),
            "if (location.origin === \"http://127.0.0.1:28810\") {\nrun(); // last\n}\n");
  // The origin goes in as a string literal, whatever it holds.
  EXPECT_EQ(guard_page_script("x", "a\"b"), "if (location.origin === \"a\\\"b\") {\nx\n}\n");
}

TEST(WebOrigin, LocalUrlsAreNeverOpened) {
  for (const char* url : {"file:///home/till/.bashrc", "FILE:///tmp/x", "resource:///org/x", "no scheme here"})
    EXPECT_TRUE(is_local_url(url)) << url;
  for (const char* url : {"http://127.0.0.1:28811/", "https://x.example/", "about:blank", "data:text/html,x",
                          "blob:http://127.0.0.1:28810/uuid"})
    EXPECT_FALSE(is_local_url(url)) << url;
}

TEST(RestartBackoff, DoublesToItsCapAndStartsOverOnceAPageStayedUp) {
  using namespace std::chrono_literals;
  RestartBackoff backoff;
  auto now = RestartBackoff::Clock::time_point{} + 1h;
  std::vector<long> delays;
  for (int i = 0; i < 9; ++i) {
    auto delay = backoff.next(now);
    delays.push_back(static_cast<long>(delay.count()));
    now += delay + 1s;  // the reloaded page ends a second later
  }
  EXPECT_EQ(delays, (std::vector<long>{500, 1000, 2000, 4000, 8000, 16000, 30000, 30000, 30000}));
  // Up for 59 s is not long enough; up for a minute, the next ending starts over.
  now += 58s;
  EXPECT_EQ(backoff.next(now), 30000ms);
  now += 30s + 60s;
  EXPECT_EQ(backoff.next(now), 500ms);
}

}  // namespace
}  // namespace tillora::platform
