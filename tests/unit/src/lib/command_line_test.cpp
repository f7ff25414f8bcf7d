#include "src/lib/command_line.hpp"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

namespace tillora::lib {
namespace {

struct Case {
  std::vector<std::string_view> arguments;
  Result<CommandRequest> expected;
};

TEST(CommandLine, TellsWhatTheStartAsksFor) {
  const std::vector<Case> cases = {
      {{}, CommandRequest::run},
      {{"--help"}, CommandRequest::help},
      {{"-h"}, CommandRequest::help},
      {{"--version"}, CommandRequest::version},
      {{"--version", "--help"}, CommandRequest::help},
      {{"receipt.pdf", "--version"}, CommandRequest::version},
      // Arguments that are no options go to the running copy.
      {{"receipt.pdf", "notes"}, CommandRequest::run},
      {{"-"}, CommandRequest::run},
      {{"--", "--help", "--url=x"}, CommandRequest::run},
      {{"--version", "--", "--bogus"}, CommandRequest::version},
      // An option of another program, or a near miss, is refused by name.
      {{"--url=https://elsewhere.example"},
       fail("unknown option '--url=https://elsewhere.example' (see tillora --help)")},
      {{"--help", "-x"}, fail("unknown option '-x' (see tillora --help)")},
      {{"--Help"}, fail("unknown option '--Help' (see tillora --help)")},
      {{"--help=yes"}, fail("unknown option '--help=yes' (see tillora --help)")},
      {{"---"}, fail("unknown option '---' (see tillora --help)")},
  };
  for (const auto& c : cases) {
    std::string line;
    for (auto argument : c.arguments) line += std::string(argument) + " ";
    EXPECT_EQ(parse_command_line(c.arguments), c.expected) << line;
  }
}

}  // namespace
}  // namespace tillora::lib
