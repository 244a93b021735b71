/*
 * Lists the open descriptors that a program started by exec would inherit, and marks the ones that
 * appeared since an earlier listing close-on-exec. Take the list before the step that opens
 * descriptors, then pass it in afterwards.
 */
#include "net/inheritable_descriptors.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>

namespace varnik::net {

std::vector<DescriptorId> inheritable_descriptors() {
  std::vector<DescriptorId> found;
  DIR* listing = ::opendir("/proc/self/fd");
  if (listing == nullptr) return found;
  // Reading the directory opens a descriptor of its own, which must not be listed.
  const int own = ::dirfd(listing);
  while (const dirent* entry = ::readdir(listing)) {
    char* end = nullptr;
    const long number = std::strtol(entry->d_name, &end, 10);
    // Skips "." and "..", which are not numbers, and the three standard streams.
    if (end == entry->d_name || *end != '\0' || number <= 2 || number == own) continue;
    const int fd = static_cast<int>(number);
    const int flags = ::fcntl(fd, F_GETFD);
    // A negative answer means the descriptor was closed since it was listed.
    if (flags < 0 || (flags & FD_CLOEXEC) != 0) continue;
    struct stat info {};
    if (::fstat(fd, &info) != 0) continue;
    found.push_back({fd, info.st_dev, info.st_ino});
  }
  ::closedir(listing);
  // The binary search below needs this order.
  std::sort(found.begin(), found.end());
  return found;
}

// `before` must be sorted, as the listing returns it. If it is empty, every inheritable descriptor
// above 2 gets marked.
void close_on_exec_since(const std::vector<DescriptorId>& before) {
  for (const DescriptorId& id : inheritable_descriptors()) {
    if (std::binary_search(before.begin(), before.end(), id)) continue;
    const int flags = ::fcntl(id.fd, F_GETFD);
    if (flags >= 0) (void)::fcntl(id.fd, F_SETFD, flags | FD_CLOEXEC);
  }
}

}  // namespace varnik::net
