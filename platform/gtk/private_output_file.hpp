#pragma once
// A file for the print system to write a document into, in a fresh folder
// only this user can enter, removed with its folder when let go.
#include <cstdint>
#include <string>
#include <vector>

#include "base/result.hpp"

namespace tillora::platform::gtk {

class PrivateOutputFile {
 public:
  static Result<PrivateOutputFile> create(const std::string& file_name);
  PrivateOutputFile(PrivateOutputFile&& other) noexcept;
  PrivateOutputFile& operator=(PrivateOutputFile&&) = delete;
  PrivateOutputFile(const PrivateOutputFile&) = delete;
  ~PrivateOutputFile();

  const std::string& uri() const { return uri_; }
  Result<std::vector<std::uint8_t>> read() const;

 private:
  PrivateOutputFile(std::string folder, std::string path, std::string uri);
  std::string folder_;
  std::string path_;
  std::string uri_;
};

}  // namespace tillora::platform::gtk
