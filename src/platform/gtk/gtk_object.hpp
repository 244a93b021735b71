#pragma once

// Owning pointers for GLib objects: one reference, dropped when the pointer goes.

#include <glib-object.h>

#include <utility>

namespace varnik::platform::gtk {

template <class T>
class GObjectPtr {
 public:
  GObjectPtr() = default;
  // Takes over a reference the caller owns (a "transfer full" return value).
  explicit GObjectPtr(T* owned) : ptr_(owned) {}
  GObjectPtr(GObjectPtr&& other) noexcept : ptr_(std::exchange(other.ptr_, nullptr)) {}
  GObjectPtr& operator=(GObjectPtr&& other) noexcept {
    if (this != &other) reset(std::exchange(other.ptr_, nullptr));
    return *this;
  }
  GObjectPtr(const GObjectPtr&) = delete;
  GObjectPtr& operator=(const GObjectPtr&) = delete;
  ~GObjectPtr() { reset(); }

  // Adds a reference of its own to an object the caller does not own.
  static GObjectPtr ref(T* borrowed) {
    if (borrowed != nullptr) g_object_ref(borrowed);
    return GObjectPtr(borrowed);
  }

  T* get() const { return ptr_; }
  explicit operator bool() const { return ptr_ != nullptr; }
  void reset(T* owned = nullptr) {
    if (ptr_ != nullptr) g_object_unref(ptr_);
    ptr_ = owned;
  }

 private:
  T* ptr_ = nullptr;
};

}  // namespace varnik::platform::gtk
