/*
 * Checks that a data directory and what it holds are closed to everyone but the owner. The fixture
 * builds a real tree with wide modes, a fifo and links that lead outside; the tests run
 * make_private_directory and read the modes back. An entry that cannot be handled makes the call
 * fail, but the rest is still narrowed. A path that is no directory, or one that belongs to
 * another user, is refused and left as it was.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "os/os.hpp"
#include "tests/support/temp_dir.hpp"

namespace tillora::os {
namespace {

namespace fs = std::filesystem;
using tillora::testing_support::TempDir;

constexpr uid_t kNobody = 65534;

// Uses lstat, so a link is reported itself and not what it leads to. The mask drops the file type
// and keeps the permission, set-id and sticky bits. A path that cannot be read gives 0, which no
// test here expects.
mode_t mode_of(const fs::path& path) {
  struct stat info{};
  if (::lstat(path.c_str(), &info) != 0) return 0;
  return info.st_mode & 07777;
}

// The mode is set by chmod after the file exists, because a mode given at creation is cut by the
// umask.
void make_file(const fs::path& path, mode_t mode) {
  std::ofstream(path) << "x";
  ::chmod(path.c_str(), mode);
}

// Parents made on the way keep their default modes; only the last directory gets the given one.
void make_directory(const fs::path& path, mode_t mode) {
  fs::create_directories(path);
  ::chmod(path.c_str(), mode);
}

// A data directory as an earlier run left it: open to everyone, with links
// inside that lead out of it.
class PrivateDirectoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    make_directory(data_, 0755);
    make_file(data_ / "cookies.sqlite", 0644);
    make_directory(data_ / "webkit", 0755);
    make_directory(data_ / "webkit" / "localstorage", 0777);
    make_file(data_ / "webkit" / "localstorage" / "origin.sqlite3", 0664);
    make_file(data_ / "webkit" / "helper", 0755);
    make_file(data_ / "already-private", 0600);
    // A fifo with nobody at the other end: opening it for plain reading would wait for a writer,
    // so a pass that did that would hang here.
    ASSERT_EQ(::mkfifo((data_ / "fifo").c_str(), 0666), 0);
    ::chmod((data_ / "fifo").c_str(), 0666);

    make_file(outside_file_, 0644);
    make_directory(outside_directory_, 0755);
    make_file(outside_directory_ / "inner", 0644);
    fs::create_symlink(outside_file_, data_ / "link-to-file");
    fs::create_directory_symlink(outside_directory_, data_ / "webkit" / "link-to-directory");
  }

  // Must stay the first member. Members are initialised in the order they are declared, and the
  // paths below are built from it.
  TempDir temp_;
  fs::path data_ = temp_.path / "share" / "com.tillora.desktop";
  fs::path outside_file_ = temp_.path / "outside-file";
  fs::path outside_directory_ = temp_.path / "outside-directory";
};

TEST_F(PrivateDirectoryTest, NarrowsEverythingInsideAndFollowsNoLink) {
  ASSERT_TRUE(make_private_directory(data_.string()));
  // The owner's bits stay and those of group and others go: 0755 becomes 0700, 0664 becomes 0600,
  // and the helper can still be executed by its owner.
  const struct {
    fs::path path;
    mode_t mode;
  } expected[] = {
      {data_, 0700},
      {data_ / "cookies.sqlite", 0600},
      {data_ / "webkit", 0700},
      {data_ / "webkit" / "localstorage", 0700},
      {data_ / "webkit" / "localstorage" / "origin.sqlite3", 0600},
      {data_ / "webkit" / "helper", 0700},
      {data_ / "already-private", 0600},
      {data_ / "fifo", 0600},
      // What the links lead to is not the data directory's.
      {outside_file_, 0644},
      {outside_directory_, 0755},
      {outside_directory_ / "inner", 0644},
  };
  for (const auto& [path, mode] : expected) EXPECT_EQ(mode_of(path), mode) << path;
  // The links still lead where they did, so they were not replaced or removed either.
  EXPECT_EQ(fs::read_symlink(data_ / "link-to-file"), outside_file_);
  EXPECT_EQ(fs::read_symlink(data_ / "webkit" / "link-to-directory"), outside_directory_);
}

TEST_F(PrivateDirectoryTest, MissingDirectoryIsCreatedOwnerOnly) {
  // Neither the directory nor the two above it exist, so the call has to make the parents as well.
  const auto fresh = temp_.path / "new" / "home" / "com.tillora.desktop";
  ASSERT_TRUE(make_private_directory(fresh.string()));
  EXPECT_TRUE(fs::is_directory(fresh));
  EXPECT_EQ(mode_of(fresh), 0700);
}

TEST_F(PrivateDirectoryTest, DataDirectoryThatIsALinkTheUserMadeIsFollowed) {
  const auto link = temp_.path / "link-to-data";
  fs::create_directory_symlink(data_, link);
  // A link given as the path itself is followed, unlike the links found inside the directory.
  ASSERT_TRUE(make_private_directory(link.string()));
  EXPECT_EQ(mode_of(data_), 0700);
  EXPECT_EQ(mode_of(data_ / "cookies.sqlite"), 0600);
}

TEST_F(PrivateDirectoryTest, WhatCannotBeNarrowedIsNamedAndTheRestIsStillNarrowed) {
  fs::path deep = data_ / "deep";
  // Seventy levels below "deep" is further than the call goes down. It must say so and still
  // narrow the files elsewhere in the tree.
  for (int level = 0; level < 70; ++level) deep /= "d";
  make_directory(deep, 0755);
  const auto result = make_private_directory(data_.string());
  ASSERT_FALSE(result);
  EXPECT_NE(result.error().find("nested too deeply"), std::string::npos) << result.error();
  EXPECT_EQ(mode_of(data_ / "cookies.sqlite"), 0600);
  EXPECT_EQ(mode_of(data_ / "webkit" / "localstorage" / "origin.sqlite3"), 0600);
}

TEST_F(PrivateDirectoryTest, PathThatIsNotADirectoryFailsAndIsLeftAlone) {
  ASSERT_FALSE(make_private_directory((data_ / "cookies.sqlite").string()));
  EXPECT_EQ(mode_of(data_ / "cookies.sqlite"), 0644);
}

TEST_F(PrivateDirectoryTest, DirectoryOfAnotherUserFailsAndIsLeftAlone) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give the directory to another user";
  ASSERT_EQ(::chown(data_.c_str(), kNobody, kNobody), 0);
  const auto result = make_private_directory(data_.string());
  ASSERT_FALSE(result);
  EXPECT_NE(result.error().find("another user"), std::string::npos) << result.error();
  // Root could change these modes, so that they are unchanged shows the owner is checked before
  // the first change.
  EXPECT_EQ(mode_of(data_), 0755);
  EXPECT_EQ(mode_of(data_ / "cookies.sqlite"), 0644);
}

}  // namespace
}  // namespace tillora::os
