// The default image fetcher of /imageProxy, on the shared HTTP client.

#include <string_view>
#include <utility>

#include <boost/asio/strand.hpp>

#include "gateway/image_fetcher.hpp"
#include "net/http_client.hpp"
#include "runtime/one_shot.hpp"

namespace varnik::gateway {
namespace {

using Outcome = std::variant<FetchedImage, FetchError>;

// The client's failures while the body was being read, as opposed to before the answer came.
bool is_body_failure(std::string_view message) {
  return message.starts_with("error decoding response body") ||
         message.starts_with("response body too large");
}

Outcome to_outcome(Result<net::HttpResponse> answer) {
  if (!answer) {
    const FetchStage stage = is_body_failure(answer.error()) ? FetchStage::Body : FetchStage::Send;
    return FetchError{stage, answer.error()};
  }
  FetchedImage image;
  image.status = answer->status;
  image.content_type = answer->header("Content-Type");
  image.body = std::move(answer->body);
  return image;
}

asio::awaitable<void> fetch_into(net::HttpRequest get, runtime::OneShotSender<Outcome> reply) {
  auto sending = net::fetch(std::move(get));
  auto answer = co_await std::move(sending);
  reply.send(to_outcome(std::move(answer)));
}

// The runtime's own executor behind the caller's (a connection's strand): the client runs on
// it as a task of its own and hands its outcome back through a one-shot slot.
asio::any_io_executor plain_executor(const asio::any_io_executor& executor) {
  if (const auto* strand = executor.target<asio::strand<asio::any_io_executor>>()) {
    return strand->get_inner_executor();
  }
  return executor;
}

class HttpImageFetcher final : public ImageFetcher {
 public:
  asio::awaitable<Outcome> fetch(FetchRequest request) override {
    net::HttpRequest get;
    get.method = "GET";
    get.url = std::move(request.url);
    get.timeout = request.timeout;
    if (request.token && request.token_origin) {
      get.headers.push_back(net::Header{std::string(net::kTokenHeader), *request.token});
      get.token_origin = request.token_origin;
    }
    auto slot = runtime::one_shot<Outcome>();
    const auto executor = plain_executor(co_await asio::this_coro::executor);
    asio::co_spawn(executor, fetch_into(std::move(get), std::move(slot.first)), asio::detached);
    auto outcome = co_await slot.second.receive();
    if (!outcome) co_return FetchError{FetchStage::Send, "the request was abandoned"};
    co_return std::move(*outcome);
  }
};

}  // namespace

std::shared_ptr<ImageFetcher> make_default_image_fetcher() {
  return std::make_shared<HttpImageFetcher>();
}

}  // namespace varnik::gateway
