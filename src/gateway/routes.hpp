#pragma once

// The gateway's route table and the work of every route, apart from the socket: the server
// (api.cpp) reads a request's head, asks for its route, lets the route check what it checks
// before the body is read, and hands the whole request to handle_route.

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
  // At most kBodyLimit bytes: a multipart body over the limit is cut there, and the part that
  // runs past the cut fails as it is read.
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

// What is answered before the body is read: a JSON route without a JSON content type (415), a
// multipart route without a boundary (400); then, for a multipart route, whose body the route
// reads part by part, the enabled (503) and bearer (401) checks. None when the body may be read.
std::optional<HttpResponse> check_before_body(const GatewayState& state, const Route& route,
                                              const HttpRequest& request);
// Whether the request shows the token: the gateway is enabled and the bearer check passes.
bool shows_token(const GatewayState& state, const HttpRequest& request);
// Whether the body is read before the token is checked, as the route's own faults are answered
// before the token's (a text send's JSON). Other routes answer a request without the token from
// its head alone.
bool reads_body_before_token(const Route& route);
// Whether a body over the limit is cut to the limit and handed to the route (multipart: a part
// that runs past the cut fails as it is read) rather than refused whole.
bool reads_cut_body(const Route& route);
// The answer to a JSON body over the limit.
HttpResponse body_too_large();
// The answer to a body without the token that the budget of such bodies cannot hold now.
HttpResponse too_much_held();

// The envelope of every gateway answer.
HttpResponse api_ok(const nlohmann::json& data);
HttpResponse api_error(unsigned status, std::string_view text);
HttpResponse plain_text(unsigned status, std::string text);

// Whether the route answers without waiting for anything (no round trip, no fetch), so that the
// server need not watch for the client going away meanwhile, nor start a task for the answer.
bool answers_at_once(const Route& route);
// The answer of a route that answers at once (/health, /status, /groupMessages).
HttpResponse answer_at_once(const GatewayState& state, const Route& route,
                            const HttpRequest& request);

asio::awaitable<HttpResponse> handle_route(std::shared_ptr<GatewayState> state, const Route& route,
                                           HttpRequest request);

}  // namespace varnik::gateway
