#include "platform/log/log.hpp"

#include <gtest/gtest.h>

#include "platform/log/log_text.hpp"

namespace tillora::platform::log {
namespace {

using namespace std::chrono_literals;

const std::string kKey = "Zq9.-:+=^!/*?&<>()[]";

// A log writing into a list, on clocks the test moves.
struct Written {
  std::vector<std::string> lines;
  std::chrono::steady_clock::time_point steady = std::chrono::steady_clock::time_point{} + 1000s;
  // 2026-12-21T11:55:39.123Z
  std::chrono::system_clock::time_point wall = std::chrono::system_clock::time_point{} + 1797854139123ms;

  Log log(Level threshold = Level::notice) {
    return Log(threshold, [this](std::string_view line) { lines.emplace_back(line); },
               Log::Clocks{[this] { return steady; }, [this] { return wall; }});
  }
};

PageMessage console_error(std::string text, std::string source = "http://127.0.0.1:28810/log/page.html?k=1#f") {
  PageMessage message;
  message.level = Level::error;
  message.kind = PageMessageKind::console;
  message.text = std::move(text);
  message.source = std::move(source);
  message.line = 12;
  message.top_page = "http://127.0.0.1:28810/log/page.html?k=1";
  return message;
}

TEST(Log, WritesOneLineWithTimeLevelAndTheShellsPrefix) {
  EXPECT_EQ(format_line(Level::warning, Written{}.wall, "a text"),
            "Tillora: 2026-12-21T11:55:39.123Z warning: a text\n");
  EXPECT_EQ(format_line(Level::error, std::chrono::system_clock::time_point{}, "x"),
            "Tillora: 1970-01-01T00:00:00.000Z error: x\n");
}

TEST(Log, WritesWhatTheThresholdAllows) {
  struct Case {
    const char* setting;
    Level level;
    bool written;
  };
  const std::vector<Case> cases = {
      {nullptr, Level::error, true},    {nullptr, Level::warning, true}, {nullptr, Level::notice, true},
      {nullptr, Level::info, false},    {nullptr, Level::debug, false},  {"", Level::info, false},
      {"verbose", Level::info, false},  {"debug", Level::debug, true},   {"debug", Level::info, true},
      {"DEBUG", Level::debug, false},
  };
  for (const auto& c : cases) {
    Written written;
    auto log = written.log(threshold_from(c.setting));
    log.write(c.level, "shell", "a line");
    auto message = console_error("a message");
    message.level = c.level;
    log.page_message(message);
    EXPECT_EQ(written.lines.size(), c.written ? 2u : 0u) << (c.setting ? c.setting : "unset") << " "
                                                          << level_name(c.level);
  }
}

TEST(Log, APageMessageNamesWhereItCameFromWithoutQueryOrFragment) {
  Written written;
  auto log = written.log();
  log.page_message(console_error("boom"));
  auto widget = console_error("from the widget", "http://127.0.0.1:28811/widget.html?x=1");
  widget.kind = PageMessageKind::script;
  widget.line = 0;
  log.page_message(widget);
  ASSERT_EQ(written.lines.size(), 2u);
  EXPECT_EQ(written.lines[0], "Tillora: 2026-12-21T11:55:39.123Z error: page console: boom "
                              "(from http://127.0.0.1:28810/log/page.html:12)\n");
  EXPECT_EQ(written.lines[1], "Tillora: 2026-12-21T11:55:39.123Z error: page script error: from the widget "
                              "(from http://127.0.0.1:28811/widget.html; the window shows "
                              "http://127.0.0.1:28810/log/page.html)\n");
}

TEST(Log, NeverWritesTheKeyOrALineBreakOfThePage) {
  Written written;
  auto log = written.log();
  log.add_secret(kKey);
  log.page_message(console_error("key " + kKey + "\nTillora: forged line", "http://h/" + kKey + "/s.js?" + kKey));
  log.write(Level::error, "shell", "the shell's own text with " + kKey);
  ASSERT_EQ(written.lines.size(), 2u);
  for (const auto& line : written.lines) {
    EXPECT_EQ(line.find(kKey), std::string::npos) << line;
    EXPECT_NE(line.find(kRedacted), std::string::npos) << line;
    EXPECT_EQ(line.find('\n'), line.size() - 1) << line;
  }
  EXPECT_NE(written.lines[0].find("\\nTillora: forged line"), std::string::npos) << written.lines[0];
}

TEST(Log, NoLineCarriesAQueryOrFragment) {
  Written written;
  auto log = written.log();
  log.page_message(console_error("Failed to load https://api.example/pay?card=4111#x"));
  log.write(Level::warning, "load", "cannot load http://127.0.0.1:28810/sale?total=12");
  ASSERT_EQ(written.lines.size(), 2u);
  for (const auto& line : written.lines) {
    EXPECT_EQ(line.find('?'), std::string::npos) << line;
    EXPECT_EQ(line.find('#'), std::string::npos) << line;
  }
}

TEST(Log, AKeyAtTheEndOfALongMessageIsCutAwayNotHalfShown) {
  Written written;
  auto log = written.log();
  log.add_secret(kKey);
  log.page_message(console_error(std::string(kLongestText - 5, 'x') + kKey));
  ASSERT_EQ(written.lines.size(), 1u);
  EXPECT_EQ(written.lines[0].find(kKey.substr(0, 4)), std::string::npos) << written.lines[0];
}

TEST(Log, AFloodIsCutToItsRateAndWhatWasDroppedIsTold) {
  Written written;
  auto log = written.log();
  for (int i = 0; i < 10'000; ++i) log.page_message(console_error("loop " + std::to_string(i)));
  const auto burst = written.lines.size();
  EXPECT_GT(burst, 0u);
  EXPECT_LE(burst, 40u);
  EXPECT_TRUE(log.tell_dropped()) << "nothing told yet, and the source may not write yet";
  EXPECT_EQ(written.lines.size(), burst);

  written.steady += 10s;
  EXPECT_FALSE(log.tell_dropped());
  ASSERT_EQ(written.lines.size(), burst + 1);
  EXPECT_EQ(written.lines.back(), "Tillora: 2026-12-21T11:55:39.123Z warning: … " + std::to_string(10'000 - burst) +
                                      " line(s) of page http://127.0.0.1:28810 dropped: too many in a short time\n");
  EXPECT_FALSE(log.tell_dropped());
  EXPECT_EQ(written.lines.size(), burst + 1);
}

TEST(Log, APageFloodLeavesTheShellItsLines) {
  Written written;
  auto log = written.log();
  for (int i = 0; i < 1000; ++i) log.page_message(console_error("loop"));
  written.lines.clear();
  log.write(Level::warning, "load", "the hosted application cannot be reached");
  ASSERT_EQ(written.lines.size(), 1u);
  EXPECT_TRUE(written.lines[0].ends_with("warning: the hosted application cannot be reached\n"));
}

TEST(Log, LinesTheWebProcessDroppedAreToldWithTheNextOne) {
  Written written;
  auto log = written.log();
  auto message = console_error("after a pause");
  message.dropped_before = 250;
  log.page_message(message);
  ASSERT_EQ(written.lines.size(), 2u);
  EXPECT_NE(written.lines[0].find("… 250 line(s) of page http://127.0.0.1:28810 dropped"), std::string::npos);
  EXPECT_NE(written.lines[1].find("after a pause"), std::string::npos);
}

}  // namespace
}  // namespace tillora::platform::log
