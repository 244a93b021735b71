#pragma once

// libcurl before 8.8 opens the socket pair that wakes a multi handle without close-on-exec, and
// a program started while it is open (a web view's process, which keeps every descriptor it is
// given) would hold both its ends. Such a library call runs between a look at the descriptors
// open without close-on-exec and the marking of those it added.

#include <sys/types.h>

#include <compare>
#include <vector>

namespace varnik::net {

struct DescriptorId {
  int fd = -1;
  dev_t device = 0;
  ino_t inode = 0;
  auto operator<=>(const DescriptorId&) const = default;
};

// The descriptors open now without close-on-exec, besides the standard streams, in order.
std::vector<DescriptorId> inheritable_descriptors();

// Marks close-on-exec the descriptors open now without it that `before` did not list.
void close_on_exec_since(const std::vector<DescriptorId>& before);

}  // namespace varnik::net
