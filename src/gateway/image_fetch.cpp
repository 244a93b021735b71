// The default image fetcher of /imageProxy, on the shared HTTP client.

#include <string_view>

#include "gateway/image_fetcher.hpp"
#include "net/http_client.hpp"

namespace varnik::gateway {
namespace {

// The client's failures while the body was being read, as opposed to before the answer came.
bool is_body_failure(std::string_view message) {
  return message.starts_with("error decoding response body") ||
         message.starts_with("response body too large");
}

class HttpImageFetcher final : public ImageFetcher {
 public:
  asio::awaitable<std::variant<FetchedImage, FetchError>> fetch(FetchRequest request) override {
    net::HttpRequest get;
    get.method = "GET";
    get.url = std::move(request.url);
    get.timeout = request.timeout;
    if (request.token && request.token_origin) {
      get.headers.push_back(net::Header{std::string(net::kTokenHeader), *request.token});
      get.token_origin = request.token_origin;
    }
    auto sending = net::fetch(std::move(get));
    auto answer = co_await std::move(sending);
    if (!answer) {
      const FetchStage stage =
          is_body_failure(answer.error()) ? FetchStage::Body : FetchStage::Send;
      co_return FetchError{stage, answer.error()};
    }
    FetchedImage image;
    image.status = answer->status;
    image.content_type = answer->header("Content-Type");
    image.body = std::move(answer->body);
    co_return image;
  }
};

}  // namespace

std::shared_ptr<ImageFetcher> make_default_image_fetcher() {
  return std::make_shared<HttpImageFetcher>();
}

}  // namespace varnik::gateway
