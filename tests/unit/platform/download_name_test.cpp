#include "platform/download_name.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace tillora::platform {
namespace {

TEST(DownloadFileName, MakesOnePlainFileNameOfWhatTheServerSuggests) {
  struct Case {
    std::string suggested;
    std::string name;
  };
  const Case cases[] = {
      {"sales.csv", "sales.csv"},
      {"day's sales 21.12.csv", "day's sales 21.12.csv"},
      {"Umsätze März.csv", "Umsätze März.csv"},
      {"../../.profile", "_.._.profile"},
      {"/etc/passwd", "_etc_passwd"},
      {"..\\..\\boot.ini", "_.._boot.ini"},
      {".bashrc", "bashrc"},
      {"...", "download"},
      {"..", "download"},
      {"", "download"},
      {"  . sales.csv . ", "sales.csv"},
      {"line\nbreak\r.csv", "line_break_.csv"},
      {std::string("nul\0byte.csv", 12), "nul\uFFFDbyte.csv"},
      {"tab\there.csv", "tab_here.csv"},
      {"bell\x07\x7f.csv", "bell__.csv"},
      {"c1\xc2\x85.csv", "c1_.csv"},
      // Right-to-left override: "invoice<RLO>vsc.exe" shows as "invoiceexe.csv".
      {"invoice\u202evsc.exe", "invoice_vsc.exe"},
      {"zero\u200bwidth.csv", "zero_width.csv"},
      {"sep\u2028line.csv", "sep_line.csv"},
      {"bad\xff\xfeutf8.csv", "bad\uFFFD\uFFFDutf8.csv"},
  };
  for (const auto& c : cases) EXPECT_EQ(download_file_name(c.suggested), c.name) << c.suggested;
}

TEST(DownloadFileName, ALongNameIsCutOnACharacterKeepingItsExtension) {
  const std::string long_name = download_file_name(std::string(300, 'a') + ".csv");
  EXPECT_EQ(long_name, std::string(196, 'a') + ".csv");

  // Two-byte characters, cut where one would be split.
  std::string umlauts;
  for (int i = 0; i < 150; ++i) umlauts += "ä";
  const std::string cut = download_file_name(umlauts + ".csv");
  EXPECT_LE(cut.size(), 200u);
  EXPECT_EQ(cut.substr(cut.size() - 4), ".csv");
  EXPECT_EQ(cut, std::string(umlauts, 0, 196) + ".csv");

  // A tail after the last dot too long to be an extension is cut as the rest.
  const std::string no_extension = download_file_name("report." + std::string(300, 'x'));
  EXPECT_EQ(no_extension, "report." + std::string(193, 'x'));
}

TEST(FreeFileName, TakesTheFirstNameNotTaken) {
  struct Case {
    std::string name;
    std::set<std::string> taken;
    std::optional<std::string> chosen;
  };
  const Case cases[] = {
      {"sales.csv", {}, "sales.csv"},
      {"sales.csv", {"sales.csv"}, "sales (1).csv"},
      {"sales.csv", {"sales.csv", "sales (1).csv"}, "sales (2).csv"},
      // A gap left by a removed file is filled.
      {"sales.csv", {"sales.csv", "sales (2).csv"}, "sales (1).csv"},
      {"day.sales.csv", {"day.sales.csv"}, "day.sales (1).csv"},
      {"README", {"README"}, "README (1)"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(free_file_name(c.name, [&](const std::string& n) { return c.taken.contains(n); }), c.chosen) << c.name;
}

TEST(FreeFileName, GivesUpWhenEveryNameIsTaken) {
  int asked = 0;
  EXPECT_EQ(free_file_name("sales.csv", [&](const std::string&) { return ++asked > 0; }), std::nullopt);
  EXPECT_EQ(asked, 1000) << "the name itself and 999 numbered ones";
}

}  // namespace
}  // namespace tillora::platform
