/*
 * Checks that a file is read only when nobody but root can have written it, judged by the file,
 * its directory and the path as spelled. A case makes its files through the fixture and returns a
 * path, which the loop reads with a limit of 64 bytes. Three results are kept apart: the text, a
 * success without text for a file that is not there, and a refusal whose wording is compared in
 * full.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

#include "os/os.hpp"
#include "tests/support/root_temp_dir.hpp"

namespace tillora::os {
namespace {

using tillora::testing_support::RootTempDir;

constexpr uid_t kNobody = 65534;
// Small, so that both sides of the limit are easy to make: 64 characters are read, 65 are refused.
constexpr std::size_t kMax = 64;

class RootFileTest : public ::testing::Test {
 protected:
  // A skip here also keeps the test body from running, so the helpers can use dir_ without asking
  // whether it was made.
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to make files that are root's and files that are not";
    dir_.emplace();
  }

 public:
  // Public, because the cases are lambdas outside the class that get the fixture by reference.
  // Missing parents are made, but a directory that is already there keeps its mode, so a case can
  // first make one with directory().
  std::string file(const std::string& name, const std::string& text, mode_t mode = 0644) {
    auto path = dir_->file(name);
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path) << text;
    ::chmod(path.c_str(), mode);
    return path;
  }
  // Makes one level, so the parent must exist. The chmod brings back bits such as the group's
  // write bit in 0775, which the umask may have taken away.
  std::string directory(const std::string& name, mode_t mode) {
    auto path = dir_->file(name);
    std::filesystem::create_directory(path);
    ::chmod(path.c_str(), mode);
    return path;
  }
  std::string base() const { return dir_->path.string(); }

  std::optional<RootTempDir> dir_;
};

// Holds a function and not a ready path, because the files can be made only after the loop has
// emptied the directory for this case.
struct Case {
  const char* what;
  // Makes what the case needs and returns the path to read.
  std::function<std::string(RootFileTest&)> path;
  // The text read, or none for a file that is not there; unused when refused.
  std::optional<std::string> text;
  // Part of the refusal, with {base} standing for the test's directory; empty when read.
  std::string refusal;
};

TEST_F(RootFileTest, ReadsOnlyWhatNoOneButRootCanHaveWritten) {
  const std::string long_text(kMax + 1, 'x');
  const std::string full_text(kMax, 'x');
  const Case cases[] = {
      {"root's file, 0644", [](auto& t) { return t.file("origin", "https://a.example\n"); }, "https://a.example\n", ""},
      {"root's file, 0600", [](auto& t) { return t.file("origin", "x", 0600); }, "x", ""},
      {"exactly the size allowed", [&](auto& t) { return t.file("origin", full_text); }, full_text, ""},
      {"a doubled slash in the path", [](auto& t) { t.file("origin", "x"); return t.base() + "//origin"; }, "x", ""},
      {"not there", [](auto& t) { return t.base() + "/origin"; }, std::nullopt, ""},
      {"its directory not there", [](auto& t) { return t.base() + "/etc/origin"; }, std::nullopt, ""},
      {"writable by others", [](auto& t) { return t.file("origin", "x", 0646); }, {}, "it is writable by others"},
      {"writable by its group", [](auto& t) { return t.file("origin", "x", 0664); }, {}, "it is writable by its group"},
      {"owned by another user", [](auto& t) {
         // The mode stays 0644, so the owner is the one thing wrong.
         auto path = t.file("origin", "x");
         EXPECT_EQ(::chown(path.c_str(), kNobody, 0), 0);
         return path;
       }, {}, "it is owned by uid 65534, not by root"},
      {"a link to root's file", [](auto& t) {
         // The target would be read if it were named directly; the link alone causes the refusal.
         auto target = t.file("target", "x");
         std::filesystem::create_symlink(target, t.base() + "/origin");
         return t.base() + "/origin";
       }, {}, "it is a symbolic link"},
      {"a pipe, which nobody writes to", [](auto& t) {
         // Opening a pipe for reading normally waits for a writer, so a reader that did so would
         // hang here and not fail.
         auto path = t.base() + "/origin";
         EXPECT_EQ(::mkfifo(path.c_str(), 0644), 0);
         return path;
       }, {}, "it is not a regular file"},
      {"a directory", [](auto& t) { return t.directory("origin", 0755); }, {}, "it is not a regular file"},
      {"longer than allowed", [&](auto& t) { return t.file("origin", long_text); }, {}, "it is longer than 64 bytes"},
      {"its directory writable by the group", [](auto& t) {
         // The file itself is root's with mode 0644, so the refusal comes from the directory's
         // 0775.
         t.directory("etc", 0775);
         return t.file("etc/origin", "x");
       }, {}, "the directory {base}/etc is writable by its group"},
      {"its directory another user's", [](auto& t) {
         auto etc = t.directory("etc", 0755);
         EXPECT_EQ(::chown(etc.c_str(), kNobody, 0), 0);
         return t.file("etc/origin", "x");
       }, {}, "the directory {base}/etc is owned by uid 65534, not by root"},
      {"writable by others, and the file not there", [](auto& t) {
         // No file is made. The directory is judged even so, and the answer is a refusal and not
         // "not there". The sticky bit in 01777 does not excuse the write bit for others.
         return t.directory("etc", 01777) + "/origin";
       }, {}, "the directory {base}/etc is writable by others"},
      {"its directory a link to a directory of root's", [](auto& t) {
         t.file("real/origin", "x");
         std::filesystem::create_directory_symlink(t.base() + "/real", t.base() + "/etc");
         return t.base() + "/etc/origin";
       }, {}, "the directory {base}/etc is a symbolic link"},
      {"a relative path", [](auto& t) { t.file("origin", "x"); return std::string("origin"); }, {},
       "it is not an absolute path"},
      {"a path through '..'", [](auto& t) {
         // The path leads to a file that would be read under its plain name, and it is refused for
         // its spelling.
         t.file("origin", "x");
         t.directory("etc", 0755);
         return t.base() + "/etc/../origin";
       }, {}, "its path holds '.' or '..'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Many cases use the name "origin" for different kinds of entries, so each starts from an
    // empty directory. The mode is set again because this directory is the parent of many of the
    // files and is judged with them.
    std::filesystem::remove_all(base());
    std::filesystem::create_directory(base());
    ::chmod(base().c_str(), 0755);
    auto read = read_root_file(c.path(*this), kMax);
    if (c.refusal.empty()) {
      ASSERT_TRUE(read) << read.error();
      // Both sides are optionals, so a file that is not there must give no text, which differs
      // from empty text.
      EXPECT_EQ(*read, c.text);
    } else {
      ASSERT_FALSE(read) << "read " << read->value_or("<none>");
      auto expected = c.refusal;
      // The marker is six characters long; only the directory's part of the message depends on
      // where the test runs.
      if (auto at = expected.find("{base}"); at != std::string::npos) expected.replace(at, 6, base());
      EXPECT_EQ(read.error(), expected);
    }
  }
}

}  // namespace
}  // namespace tillora::os
