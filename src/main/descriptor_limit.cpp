/*
 * Lifts the soft descriptor limit as far as an unprivileged process may.
 */
#include "main/descriptor_limit.hpp"

#include <sys/resource.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "log/log.hpp"

namespace varnik::shell {

void raise_descriptor_limit() {
  rlimit files{};
  // An unreadable limit, or a soft one already at the hard one, returns without logging.
  if (::getrlimit(RLIMIT_NOFILE, &files) != 0 || files.rlim_cur >= files.rlim_max) return;
  // Saved before the overwrite so the log shows the limit still in force.
  const rlim_t soft = files.rlim_cur;
  files.rlim_cur = files.rlim_max;
  if (::setrlimit(RLIMIT_NOFILE, &files) != 0) {
    log::error(log::kShell, "无法提高文件描述符上限",
               {{"soft", std::to_string(soft)}, {"error", std::strerror(errno)}});
  }
}

}  // namespace varnik::shell
