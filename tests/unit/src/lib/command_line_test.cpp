/*
 * Runs a table of argument lists through parse_command_line and compares each whole result, either
 * the request with its start options or the exact error text. The helpers build the expected
 * successes, with plain start options unless told otherwise.
 */
#include "src/lib/command_line.hpp"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

namespace tillora::lib {
namespace {

struct Case {
  std::vector<std::string_view> arguments;
  Result<CommandLine> expected;
};

constexpr StartOptions kPlain{};
constexpr StartOptions kKiosk{.kiosk = true};
constexpr StartOptions kInspect{.inspect = true};
constexpr StartOptions kBoth{.kiosk = true, .inspect = true};

CommandLine run(StartOptions start = kPlain) { return {CommandRequest::run, start}; }
CommandLine help() { return {CommandRequest::help, kPlain}; }
CommandLine version() { return {CommandRequest::version, kPlain}; }

// Help wins over version in whichever order they come, and neither hides an unknown option. Names
// must match exactly, including case, and take no value. A lone "-" is an ordinary argument and
// "--" ends the options, so "--bogus" after it is accepted, while "---" is refused as unknown.
// Start options are kept even when help is requested.
TEST(CommandLine, TellsWhatTheStartAsksFor) {
  const std::vector<Case> cases = {
      {{}, run()},
      {{"--help"}, help()},
      {{"-h"}, help()},
      {{"--version"}, version()},
      {{"--version", "--help"}, help()},
      {{"receipt.pdf", "--version"}, version()},
      // Arguments that are no options go to the running copy.
      {{"receipt.pdf", "notes"}, run()},
      {{"-"}, run()},
      {{"--", "--help", "--url=x"}, run()},
      {{"--version", "--", "--bogus"}, version()},
      {{"--kiosk"}, run(kKiosk)},
      {{"--inspect", "--kiosk"}, run(kBoth)},
      {{"--inspect", "receipt.pdf"}, run(kInspect)},
      {{"--", "--kiosk"}, run()},
      {{"--kiosk", "--help"}, CommandLine{CommandRequest::help, kKiosk}},
      // An option of another program, or a near miss, is refused by name.
      {{"--url=https://elsewhere.example"},
       fail("unknown option '--url=https://elsewhere.example' (see tillora --help)")},
      {{"--help", "-x"}, fail("unknown option '-x' (see tillora --help)")},
      {{"--Help"}, fail("unknown option '--Help' (see tillora --help)")},
      {{"--help=yes"}, fail("unknown option '--help=yes' (see tillora --help)")},
      {{"---"}, fail("unknown option '---' (see tillora --help)")},
      {{"--kiosk=yes"}, fail("unknown option '--kiosk=yes' (see tillora --help)")},
  };
  for (const auto& c : cases) {
    std::string line;
    // Joins the arguments so that a failure shows which case it came from.
    for (auto argument : c.arguments) line += std::string(argument) + " ";
    EXPECT_EQ(parse_command_line(c.arguments), c.expected) << line;
  }
}

}  // namespace
}  // namespace tillora::lib
