#pragma once
// Held in the application's resource table while this process is the running
// instance. Releasing it at orderly exit stops the listener and deletes the
// socket file; after an abnormal end (or when abandoned) the file stays and the next start, finding
// nobody listening on it, deletes it.
#include <memory>

#include "platform/resource_table.hpp"
#include "shell/single_instance/listener.hpp"

namespace tillora::shell::single_instance {

class InstanceLock final : public platform::Resource {
 public:
  explicit InstanceLock(std::shared_ptr<Listener> listener) : listener_(std::move(listener)) {}
  ~InstanceLock() override { listener_->stop(); }
  void abandon() override { listener_->keep_file(); }
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;

 private:
  std::shared_ptr<Listener> listener_;
};

}  // namespace tillora::shell::single_instance
