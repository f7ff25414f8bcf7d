#pragma once
// The application's resource table: things that must be released at orderly
// exit, such as the instance lock. Clearing releases them, newest first;
// abandoning forgets them as an abnormal end would.
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace tillora::platform {

class Resource {
 public:
  virtual ~Resource() = default;
  // The process is ending abnormally: from now on the destructor lets go of
  // memory and threads only, and leaves in place what an orderly exit undoes.
  virtual void abandon() {}
};

class ResourceTable {
 public:
  using Id = std::size_t;

  Id add(std::unique_ptr<Resource> resource);
  std::size_t size() const;
  void clear();
  // Forgets every entry without releasing it: each is abandoned first.
  void abandon();

 private:
  mutable std::mutex mutex_;
  std::vector<std::pair<Id, std::unique_ptr<Resource>>> entries_;
  Id next_ = 1;
};

}  // namespace tillora::platform
