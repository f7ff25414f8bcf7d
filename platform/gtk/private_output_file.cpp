/*
 * Gives a document a temporary folder of its own and ties both to one object's lifetime. create()
 * makes the folder and works out the names but not the file, which is left to whoever is given the
 * URI. read() loads that file whole, and the destructor clears both away.
 */
#include "platform/gtk/private_output_file.hpp"

#include <glib.h>
#include <glib/gstdio.h>

#include <utility>

namespace tillora::platform::gtk {

Result<PrivateOutputFile> PrivateOutputFile::create(const std::string& file_name) {
  GError* raw_error = nullptr;
  // Made 0700 by the call itself, so no other user ever sees the document.
  g_autofree char* folder = g_dir_make_tmp("tillora-print-XXXXXX", &raw_error);
  g_autoptr(GError) error = raw_error;
  if (!folder) return fail(std::string("no private folder for the document: ") + error->message);
  g_autofree char* path = g_build_filename(folder, file_name.c_str(), nullptr);
  g_autofree char* uri = g_filename_to_uri(path, nullptr, nullptr);
  if (!uri) {
    // No object exists yet whose destructor would remove the folder.
    g_rmdir(folder);
    return fail("no file address for the document");
  }
  return PrivateOutputFile(folder, path, uri);
}

PrivateOutputFile::PrivateOutputFile(std::string folder, std::string path, std::string uri)
    : folder_(std::move(folder)), path_(std::move(path)), uri_(std::move(uri)) {}

// An empty folder_ marks the moved-from object, so its destructor deletes nothing.
PrivateOutputFile::PrivateOutputFile(PrivateOutputFile&& other) noexcept
    : folder_(std::exchange(other.folder_, {})),
      path_(std::exchange(other.path_, {})),
      uri_(std::exchange(other.uri_, {})) {}

PrivateOutputFile::~PrivateOutputFile() {
  if (folder_.empty()) return;
  // File first, since g_rmdir only removes an empty folder. If nothing was ever written, the
  // unlink fails harmlessly and the folder still goes.
  g_unlink(path_.c_str());
  g_rmdir(folder_.c_str());
}

Result<std::vector<std::uint8_t>> PrivateOutputFile::read() const {
  char* raw_contents = nullptr;
  gsize length = 0;
  GError* raw_error = nullptr;
  const bool read = g_file_get_contents(path_.c_str(), &raw_contents, &length, &raw_error);
  g_autofree char* contents = raw_contents;
  g_autoptr(GError) error = raw_error;
  if (!read) return fail(std::string("the document could not be read: ") + error->message);
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(contents);
  return std::vector<std::uint8_t>(bytes, bytes + length);
}

}  // namespace tillora::platform::gtk
