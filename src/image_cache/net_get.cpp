#include "image_cache/net_get.hpp"

#include "net/http_client.hpp"

namespace varnik::image_cache {
namespace {

// The client's failures that come after the response head: the body was cut, failed, timed
// out or outgrew the client's bound.
bool is_body_failure(const std::string& text) {
  return text.rfind("error decoding response body", 0) == 0 ||
         text.rfind("response body too large", 0) == 0;
}

}  // namespace

HttpGet make_http_get(std::optional<net::Origin> token_origin) {
  return [token_origin](GetRequest request) -> asio::awaitable<Result<GetResponse>> {
    net::HttpRequest http;
    http.method = "GET";
    http.url = std::move(request.url);
    if (request.token && !request.token->empty()) {
      http.headers.push_back(net::Header{std::string(net::kTokenHeader), *request.token});
      http.token_origin = token_origin;
      // Without a known service origin the token goes nowhere.
      if (!token_origin) http.headers.clear();
    }
    http.timeout = request.timeout;
    Result<net::HttpResponse> response = co_await net::fetch(std::move(http));
    if (!response) {
      if (is_body_failure(response.error())) {
        GetResponse broken;
        broken.status = 200;
        broken.body_error = response.error();
        co_return broken;
      }
      co_return response.take_error();
    }
    GetResponse out;
    out.status = response->status;
    out.body = std::move(response->body);
    co_return out;
  };
}

}  // namespace varnik::image_cache
