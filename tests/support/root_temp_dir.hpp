#pragma once
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tillora::testing_support {

// A fresh directory that only root can write to, on a path of directories
// only root can write to (the temporary directory is open to everyone), for
// the checks of files that must be root's. Made by root only; removed with
// everything in it.
struct RootTempDir {
  RootTempDir() {
    std::string name = "/run/tillora-test-XXXXXX";
    if (!::mkdtemp(name.data())) throw std::runtime_error("mkdtemp under /run failed");
    ::chmod(name.c_str(), 0755);
    path = name;
  }
  ~RootTempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
  RootTempDir(const RootTempDir&) = delete;
  RootTempDir& operator=(const RootTempDir&) = delete;

  std::string file(std::string_view name) const { return (path / name).string(); }
  std::filesystem::path path;
};

}  // namespace tillora::testing_support
