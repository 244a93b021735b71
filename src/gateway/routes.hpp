#pragma once

// The gateway's route table and the work of every route, apart from the socket: the server
// (api.cpp) reads a request, asks for its route, lets the route check its content type before
// the body is read, and hands the whole request to handle_route.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "gateway/gateway_state.hpp"
#include "runtime/asio.hpp"

namespace varnik::gateway {

struct HttpRequest {
  std::string method;
  std::string path;
  std::string query;
  std::optional<std::string> authorization;  // the first Authorization header
  std::optional<std::string> content_type;
  std::string body;
};

struct HttpResponse {
  unsigned status = 200;
  std::string content_type;  // empty: no body and no content type
  std::string body;
};

enum class RouteInput { None, Json, Multipart, Query, WebSocket, Health };

struct Route {
  std::string_view method;
  std::string_view path;
  RouteInput input;
};

// The route of `method` and `path`, or the bare status to answer: 404 or 405.
struct RouteMatch {
  const Route* route = nullptr;
  unsigned status = 0;
};
RouteMatch match_route(std::string_view method, std::string_view path);

inline constexpr std::size_t kBodyLimit = 2 * 1024 * 1024;

// What the HTTP layer answers before reading the body: a JSON route without a JSON content
// type (415), a multipart route without a boundary (400). None when the body may be read.
std::optional<HttpResponse> check_content_type(const Route& route, const HttpRequest& request);
// The answer to a body over the limit.
HttpResponse body_too_large(const Route& route);

// The envelope of every gateway answer.
HttpResponse api_ok(const nlohmann::json& data);
HttpResponse api_error(unsigned status, std::string_view text);
HttpResponse plain_text(unsigned status, std::string text);

// Whether the route answers without waiting for anything (no round trip, no fetch), so that the
// server need not watch for the client going away meanwhile.
bool answers_at_once(const Route& route);

asio::awaitable<HttpResponse> handle_route(std::shared_ptr<GatewayState> state, const Route& route,
                                           HttpRequest request);

}  // namespace varnik::gateway
