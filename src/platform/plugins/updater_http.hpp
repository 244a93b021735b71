#pragma once

// The updater's view of HTTP: one GET that yields the status and the whole body, or the
// transport's failure. Behind an interface so that the transport can change without the
// updater noticing.

#include <cstddef>
#include <memory>
#include <string>

#include "runtime/asio.hpp"
#include "runtime/result.hpp"

namespace varnik::platform {

struct UpdateHttpAnswer {
  long status = 0;
  std::string body;
};

class UpdateHttp {
 public:
  virtual ~UpdateHttp() = default;
  // GETs an http(s) URL, following redirects. A body longer than `max_body` bytes, a body cut
  // short of its announced length, or any transport failure is an error.
  virtual asio::awaitable<Result<UpdateHttpAnswer>> get(std::string url, std::size_t max_body) = 0;
};

// The asynchronous HTTP client of src/net (no thread held while waiting).
std::shared_ptr<UpdateHttp> make_net_update_http();

}  // namespace varnik::platform
