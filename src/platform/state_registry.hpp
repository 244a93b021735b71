#pragma once

// The registered shared states that commands receive by key ("state", "gateway"). Registered
// by the set-up step before the first command is dispatched; read from any thread.

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <typeindex>

namespace varnik::platform {

class StateRegistry {
 public:
  // Registers `value` under `key`; false (and nothing changes) when the key is taken.
  template <class T>
  bool manage(std::string key, std::shared_ptr<T> value) {
    const std::scoped_lock lock(mutex_);
    return entries_.emplace(std::move(key), Entry{std::type_index(typeid(T)), std::move(value)})
        .second;
  }

  // The state under `key`, or null when none of that type is registered there.
  template <class T>
  std::shared_ptr<T> get(std::string_view key) const {
    const std::scoped_lock lock(mutex_);
    const auto it = entries_.find(key);
    if (it == entries_.end() || it->second.type != std::type_index(typeid(T))) return nullptr;
    return std::static_pointer_cast<T>(it->second.value);
  }

 private:
  struct Entry {
    std::type_index type;
    std::shared_ptr<void> value;
  };
  mutable std::mutex mutex_;
  std::map<std::string, Entry, std::less<>> entries_;
};

}  // namespace varnik::platform
