/*
 * Checks where the application's data directory is placed. An absolute XDG_DATA_HOME comes first,
 * then .local/share under HOME, then the same under the home in the user database; the
 * application's id is the last part. The rule reads the real environment, so the fixture saves
 * both variables before the test and restores them after it.
 */
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "os/os.hpp"

namespace tillora::os {
namespace {

// Puts the two variables the rule reads back as they were.
class DataDirectoryEnvironment : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_xdg_ = read("XDG_DATA_HOME");
    saved_home_ = read("HOME");
  }
  void TearDown() override {
    apply("XDG_DATA_HOME", saved_xdg_);
    apply("HOME", saved_home_);
  }

  // Unset and empty stay apart: unset gives nullopt, which apply() turns back into unsetenv, while
  // empty gives an empty string, which apply() sets again. The value is copied because a later
  // setenv may make getenv's pointer invalid.
  static std::optional<std::string> read(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
  }
  static void apply(const char* name, const std::optional<std::string>& value) {
    if (value)
      ::setenv(name, value->c_str(), 1);
    else
      ::unsetenv(name);
  }

 private:
  std::optional<std::string> saved_xdg_;
  std::optional<std::string> saved_home_;
};

// Asks the password entry and not HOME, so the answer holds while the cases change HOME. An empty
// result means there is no entry or no home in it.
std::string user_database_home() {
  const passwd* entry = ::getpwuid(::getuid());
  return entry && entry->pw_dir ? entry->pw_dir : "";
}

struct DataDirectoryCase {
  const char* what;
  std::optional<std::string> xdg_data_home;
  std::optional<std::string> home;
  std::string expected;  // "<db>" stands for the user database's home
};

TEST_F(DataDirectoryEnvironment, FollowsTheBaseDirectoryRule) {
  const std::string id = "com.tillora.desktop";
  const DataDirectoryCase cases[] = {
      {"absolute XDG_DATA_HOME wins", "/srv/till/data", "/home/till", "/srv/till/data/" + id},
      {"absolute XDG_DATA_HOME without a home", "/srv/till/data", std::nullopt, "/srv/till/data/" + id},
      {"relative XDG_DATA_HOME is ignored", "till/data", "/home/till", "/home/till/.local/share/" + id},
      {"empty XDG_DATA_HOME is ignored", "", "/home/till", "/home/till/.local/share/" + id},
      {"no XDG_DATA_HOME", std::nullopt, "/home/till", "/home/till/.local/share/" + id},
      {"empty HOME falls back to the user database", std::nullopt, "", "<db>/.local/share/" + id},
      {"no HOME falls back to the user database", std::nullopt, std::nullopt, "<db>/.local/share/" + id},
      {"relative XDG_DATA_HOME and no HOME", "till/data", std::nullopt, "<db>/.local/share/" + id},
  };
  const std::string database_home = user_database_home();
  ASSERT_FALSE(database_home.empty()) << "this user has no home in the user database";
  for (const auto& c : cases) {
    // Both variables are set or removed for each row, so nothing is left from the row before.
    apply("XDG_DATA_HOME", c.xdg_data_home);
    apply("HOME", c.home);
    std::string expected = c.expected;
    // The marker is four characters long. With a database home of /home/till,
    // "<db>/.local/share/com.tillora.desktop" becomes
    // "/home/till/.local/share/com.tillora.desktop".
    if (expected.starts_with("<db>")) expected.replace(0, 4, database_home);
    auto directory = app_data_directory(id);
    ASSERT_TRUE(directory) << c.what << ": " << directory.error();
    EXPECT_EQ(*directory, expected) << c.what;
  }
}

}  // namespace
}  // namespace tillora::os
