#include <chrono>
#include <memory>

#include "net/http_client.hpp"
#include "platform/plugins/updater_http.hpp"

namespace varnik::platform {
namespace {

// A check that has not answered within a minute, or a download that has not finished within
// half an hour, has failed.
constexpr std::chrono::milliseconds kCheckTimeout = std::chrono::minutes(1);
constexpr std::chrono::milliseconds kDownloadTimeout = std::chrono::minutes(30);
constexpr std::size_t kSmallAnswer = 1 << 20;

class NetUpdateHttp final : public UpdateHttp {
 public:
  asio::awaitable<Result<UpdateHttpAnswer>> get(std::string url, std::size_t max_body) override {
    net::HttpRequest request;
    request.method = "GET";
    request.url = std::move(url);
    request.max_body_bytes = max_body;
    request.timeout = max_body <= kSmallAnswer ? kCheckTimeout : kDownloadTimeout;
    Result<net::HttpResponse> response = co_await net::fetch(std::move(request));
    if (!response) co_return response.take_error();
    co_return UpdateHttpAnswer{response->status, std::move(response->body)};
  }
};

}  // namespace

std::shared_ptr<UpdateHttp> make_net_update_http() {
  return std::make_shared<NetUpdateHttp>();
}

}  // namespace varnik::platform
