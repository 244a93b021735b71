#include "image_cache/net_get.hpp"

#include "net/http_client.hpp"

namespace varnik::image_cache {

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
    // A body that breaks keeps its response's status: a cut refusal is still the refusal.
    http.keep_head_on_body_failure = true;
    Result<net::HttpResponse> response = co_await net::fetch(std::move(http));
    if (!response) co_return response.take_error();
    GetResponse out;
    out.status = response->status;
    out.body = std::move(response->body);
    out.body_error = std::move(response->body_error);
    co_return out;
  };
}

}  // namespace varnik::image_cache
