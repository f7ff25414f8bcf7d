/*
 * Checks when XDG_RUNTIME_DIR is accepted as the user's runtime directory. It must be an absolute
 * path to a directory, not a link to one, that belongs to this user and has mode 0700. Other
 * values give nullopt, the same answer as for an unset variable. The cases make their entries in a
 * temporary directory and the test puts the path in the real environment, which the fixture
 * restores afterwards.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

#include "os/os.hpp"
#include "tests/support/temp_dir.hpp"

namespace tillora::os {
namespace {

using tillora::testing_support::TempDir;

constexpr uid_t kNobody = 65534;

class RuntimeDirectoryTest : public ::testing::Test {
 protected:
  // saved_ stays empty when the variable was unset, so TearDown removes it again and does not
  // leave an empty value.
  void SetUp() override {
    if (const char* value = std::getenv("XDG_RUNTIME_DIR")) saved_ = value;
  }
  void TearDown() override {
    if (saved_)
      ::setenv("XDG_RUNTIME_DIR", saved_->c_str(), 1);
    else
      ::unsetenv("XDG_RUNTIME_DIR");
  }

 public:
  // The cases below make their directories through these. A fresh directory of the given mode under the temporary one.
  std::string directory(const char* name, mode_t mode) {
    auto path = (temp_.path / name).string();
    std::filesystem::create_directory(path);
    ::chmod(path.c_str(), mode);
    return path;
  }

  TempDir temp_;

 private:
  std::optional<std::string> saved_;
};

struct RuntimeCase {
  const char* what;
  // Makes what the case needs and returns the variable's value; nothing unsets it.
  std::function<std::optional<std::string>(RuntimeDirectoryTest&)> value;
  bool accepted;
};

TEST_F(RuntimeDirectoryTest, OnlyAnAbsoluteOwnerOnlyDirectoryOfThisUserCounts) {
  // The rows share one temporary directory that is not emptied between them, so each entry has a
  // name of its own.
  const RuntimeCase cases[] = {
      {"unset", [](auto&) { return std::nullopt; }, false},
      {"empty", [](auto&) { return std::string(); }, false},
      {"relative, though it names an owner-only directory",
       [](auto& t) { return std::filesystem::relative(t.directory("relative", 0700)).string(); }, false},
      {"missing", [](auto& t) { return (t.temp_.path / "missing").string(); }, false},
      {"a regular file", [](auto& t) {
         // The mode is 0700, as an accepted directory has, so the type of the entry is what
         // decides.
         auto path = (t.temp_.path / "file").string();
         std::ofstream(path) << "x";
         ::chmod(path.c_str(), 0700);
         return path;
       }, false},
      {"a link to an owner-only directory", [](auto& t) {
         // The target has the mode that is accepted, so this row shows that the link itself is
         // refused.
         auto target = t.directory("target", 0700);
         auto link = (t.temp_.path / "link").string();
         std::filesystem::create_directory_symlink(target, link);
         return link;
       }, false},
      {"open to others (0755)", [](auto& t) { return t.directory("open", 0755); }, false},
      {"open to the group (0750)", [](auto& t) { return t.directory("group", 0750); }, false},
      {"narrower than the owner needs (0500)", [](auto& t) { return t.directory("narrow", 0500); }, false},
      {"owner-only (0700)", [](auto& t) { return t.directory("fine", 0700); }, true},
  };
  for (const auto& c : cases) {
    // Serves as the setting and, in an accepted row, as the expected answer: the path must come
    // back just as it was given.
    auto value = c.value(*this);
    if (value)
      ::setenv("XDG_RUNTIME_DIR", value->c_str(), 1);
    else
      ::unsetenv("XDG_RUNTIME_DIR");
    auto found = user_runtime_directory();
    if (c.accepted)
      EXPECT_EQ(found, value) << c.what;
    else
      EXPECT_EQ(found, std::nullopt) << c.what;
  }
}

TEST_F(RuntimeDirectoryTest, DirectoryOfAnotherUserDoesNotCount) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give the directory to another user";
  // Mode 0700 passes by itself, so the owner is what decides. Root could still use this directory,
  // so a check of mere access would not be enough.
  auto path = directory("theirs", 0700);
  ASSERT_EQ(::chown(path.c_str(), kNobody, kNobody), 0);
  ::setenv("XDG_RUNTIME_DIR", path.c_str(), 1);
  EXPECT_EQ(user_runtime_directory(), std::nullopt);
}

}  // namespace
}  // namespace tillora::os
