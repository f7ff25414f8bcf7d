#include "platform/resource_table.hpp"

namespace tillora::platform {

ResourceTable::Id ResourceTable::add(std::unique_ptr<Resource> resource) {
  std::lock_guard lock(mutex_);
  auto id = next_++;
  entries_.emplace_back(id, std::move(resource));
  return id;
}

std::size_t ResourceTable::size() const {
  std::lock_guard lock(mutex_);
  return entries_.size();
}

void ResourceTable::clear() {
  decltype(entries_) taken;
  {
    std::lock_guard lock(mutex_);
    taken.swap(entries_);
  }
  // Released outside the lock, newest first, so a resource may consult the table.
  while (!taken.empty()) taken.pop_back();
}

void ResourceTable::abandon() {
  decltype(entries_) taken;
  {
    std::lock_guard lock(mutex_);
    taken.swap(entries_);
  }
  for (auto& [id, resource] : taken) resource->abandon();
}

}  // namespace tillora::platform
