/*
 * Ties a directory under the system's temporary path to the lifetime of one object, which cannot
 * be copied because two owners would both remove it.
 */
#pragma once
#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tillora::testing_support {

// A fresh directory, removed with everything in it.
struct TempDir {
  TempDir() {
    std::string name = (std::filesystem::temp_directory_path() / "tillora-test-XXXXXX").string();
    // mkdtemp writes the chosen name over the X's, so it needs a writable buffer.
    if (!::mkdtemp(name.data())) throw std::runtime_error("mkdtemp failed");
    path = name;
  }
  ~TempDir() {
    // File errors go into this code, since a throw from a destructor would end the program.
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  std::string file(std::string_view name) const { return (path / name).string(); }
  std::filesystem::path path;
};

}  // namespace tillora::testing_support
