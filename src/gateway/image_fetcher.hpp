#pragma once

// How /imageProxy fetches an image: one GET, the token header only where the caller allows
// it. The fetcher must not carry the token across a redirect to another origin.

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "net/url.hpp"
#include "runtime/asio.hpp"
#include "runtime/result.hpp"

namespace varnik::gateway {

struct FetchedImage {
  unsigned status = 0;
  std::optional<std::string> content_type;
  std::string body;
};

// Where a fetch failed; each stage has its own text in the answer.
enum class FetchStage { Client, Send, Body };

struct FetchError {
  FetchStage stage = FetchStage::Send;
  std::string message;
};

struct FetchRequest {
  std::string url;
  // Sent as the `token` header, to `token_origin` only (scheme, host and port).
  std::optional<std::string> token;
  std::optional<net::Origin> token_origin;
  std::chrono::milliseconds timeout{std::chrono::seconds(120)};
};

class ImageFetcher {
 public:
  virtual ~ImageFetcher() = default;
  // The answer (any status), or where and why it failed.
  virtual asio::awaitable<std::variant<FetchedImage, FetchError>> fetch(FetchRequest request) = 0;
};

// The fetcher of /imageProxy used until a host sets another: the shared HTTP client, which
// follows redirects itself and drops the token once a redirect leaves its origin.
std::shared_ptr<ImageFetcher> make_default_image_fetcher();

}  // namespace varnik::gateway
