#pragma once

// The process's limit on open descriptors, raised at start as servers raise theirs: the
// gateway's connections, the store, the media cache, the IM link and the web views' sockets
// share one table, and the soft limit many systems set (1024) is a small share of the hard one.

namespace varnik::shell {

// Raises the soft limit to the hard limit. A failure is logged (standard error) and changes
// nothing else: the program runs on within the limit it has.
void raise_descriptor_limit();

}  // namespace varnik::shell
