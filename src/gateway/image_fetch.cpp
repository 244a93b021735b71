// The default image fetcher of /imageProxy, on the shared HTTP client.

#include <utility>

#include <boost/asio/strand.hpp>

#include "gateway/image_fetcher.hpp"
#include "gateway/task_set.hpp"
#include "net/http_client.hpp"
#include "runtime/one_shot.hpp"

namespace varnik::gateway {
namespace {

using Outcome = std::variant<FetchedImage, FetchError>;

// A body that broke after the head: a failure of the body stage for a successful status; any
// other status is answered as that status, whatever became of its body.
Outcome to_outcome(Result<net::HttpResponse> answer) {
  if (!answer) return FetchError{FetchStage::Send, answer.error()};
  const bool success = answer->status >= 200 && answer->status <= 299;
  if (answer->body_error && success) return FetchError{FetchStage::Body, *answer->body_error};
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
  if (const auto* strand = executor.target<TaskStrand>()) return strand->get_inner_executor();
  return executor;
}

class HttpImageFetcher final : public ImageFetcher {
 public:
  asio::awaitable<Outcome> fetch(FetchRequest request) override {
    net::HttpRequest get;
    get.method = "GET";
    get.url = std::move(request.url);
    get.timeout = request.timeout;
    get.keep_head_on_body_failure = true;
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
