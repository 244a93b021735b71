/*
 * Answers the HTTP requests of local programs from the gateway's shared state. match_route finds
 * the table entry, check_before_body tests what the headers alone can settle, and handle_route
 * then answers at once or awaits a round trip to the front end or an image fetch. The bearer check
 * runs at different points: before the body for uploads, after the input's shape for JSON and
 * query routes. A JSON body or query of the wrong form is refused in plain text, while later
 * refusals use a JSON envelope.
 */
#include "gateway/routes.hpp"

#include <array>

#include "gateway/http_input.hpp"
#include "gateway/json_text.hpp"
#include "gateway/queue.hpp"
#include "gateway/service.hpp"
#include "gateway/text.hpp"
#include "net/url.hpp"

namespace varnik::gateway {
namespace {

// Paths and methods are compared exactly. The input kind decides which checks run before the body
// and which handler is reached. The array size must follow the entries: with too small a number
// the code does not compile, with too large a one empty entries are left for match_route to scan.
constexpr std::array<Route, 12> kRoutes = {{
    {"POST", "/sendMessage", RouteInput::Json},
    {"POST", "/sendGroupMessage", RouteInput::Json},
    {"POST", "/sendTopGroupImage", RouteInput::Multipart},
    {"POST", "/sendGroupImage", RouteInput::Multipart},
    {"GET", "/topGroup", RouteInput::None},
    {"GET", "/groups", RouteInput::None},
    {"GET", "/groupMessages", RouteInput::Query},
    {"GET", "/groupMembers", RouteInput::Query},
    {"GET", "/imageProxy", RouteInput::Query},
    {"GET", "/status", RouteInput::None},
    {"GET", "/ws", RouteInput::WebSocket},
    {"GET", "/health", RouteInput::Health},
}};

constexpr const char* kDisabled = "本地网关已禁用";
constexpr const char* kBadMultipart = "Error parsing `multipart/form-data` request";
constexpr const char* kEmptyImage = "上传图片内容为空";

HttpResponse query_refused(const std::string& reason) {
  return plain_text(400, "Failed to deserialize query string: " + reason);
}

// Steps 2 and 3 of every protected route: enabled (503), then the bearer token (401).
// Both read the settings in force under one lock, without copying them.
std::optional<HttpResponse> check_access(const GatewayState& state, const HttpRequest& request) {
  bool enabled = false;
  bool bearer_ok = false;
  {
    const std::scoped_lock lock(state.config_mutex);
    enabled = state.config.enabled;
    // The token is compared only while the gateway is enabled, so a disabled one answers 503
    // whatever the header holds.
    bearer_ok = enabled && check_bearer_value(request.authorization, state.config.token);
  }
  if (!enabled) return api_error(503, kDisabled);
  if (!bearer_ok) return api_error(401, "缺少或无效的 Bearer Token");
  return std::nullopt;
}

// The status answer written as text, keys in the order of the record's JSON form: it is asked
// for far more often than any other route, and building a JSON value first costs it a good part
// of its time.
HttpResponse status_answer(const GatewayStatus& status) {
  // An empty but present text gives a pair of quotes, an absent one gives null. dump_compact adds
  // the quotes and the escapes, so a name containing a quote mark does not break the hand-written
  // JSON.
  const auto text_or_null = [](const std::optional<std::string>& text) {
    return text ? dump_compact(nlohmann::json(*text)) : std::string("null");
  };
  std::string body = R"({"success":true,"data":{"authenticatedCount":)";
  body += std::to_string(status.authenticated_count);
  body += R"(,"connectedCount":)";
  body += std::to_string(status.connected_count);
  body += status.enabled ? R"(,"enabled":true,"name":)" : R"(,"enabled":false,"name":)";
  body += text_or_null(status.name);
  body += R"(,"uid":)";
  body += text_or_null(status.uid);
  body += "}}";
  return {200, "application/json", std::move(body)};
}

// A failed round trip becomes a 502 with its error text. Single records are written by their
// to_json member; a vector has none, so the namespace's to_json overload for its element type is
// used.
template <class T>
HttpResponse answer(const Result<T>& result) {
  if (!result) return api_error(502, result.error());
  if constexpr (requires { result->to_json(); }) {
    return api_ok(result->to_json());
  } else {
    return api_ok(to_json(*result));
  }
}

// request is a reference that must last across the co_await. handle_route holds the request by
// value in its own frame and awaits this coroutine, which keeps it alive.
asio::awaitable<HttpResponse> text_send(std::shared_ptr<GatewayState> state,
                                        const HttpRequest& request, TargetType expected) {
  // A key of the record given twice, an array or any other value but the record's object is a
  // body of the wrong shape, as much as a missing member or a wrong type.
  auto parsed = parse_json_document(request.body);
  // Text that is not JSON gives 400; JSON that does not fit the record gives 422 through
  // wrong_shape.
  if (!parsed) {
    co_return plain_text(400, "Failed to parse the request body as JSON: " + parsed.error());
  }
  const auto wrong_shape = [](const std::string& reason) {
    return plain_text(422, "Failed to deserialize the JSON body into the target type: " + reason);
  };
  // Repeats have to be asked of the parsed document, because a json object holds each key once and
  // would no longer show them.
  if (Status once = parsed->refuse_repeated({}, SendMessageRequest::keys); !once) {
    co_return wrong_shape(once.error());
  }
  if (!parsed->value.is_object()) {
    co_return wrong_shape("invalid type: " + std::string(parsed->value.type_name()) +
                          ", expected struct SendMessageRequest");
  }
  auto send = SendMessageRequest::read_arg(parsed->value);
  if (!send) co_return wrong_shape(send.error());
  // Access is checked after the shape, so a body of the wrong shape gets 400 or 422 even when the
  // token is missing too. The target is checked last, and only for callers that passed.
  if (auto refused = check_access(*state, request)) co_return *refused;
  if (Status valid = check_send_target(*send, expected); !valid) {
    co_return api_error(400, valid.error());
  }
  auto sent = submit_send_request(std::move(state), std::move(*send));
  const auto result = co_await std::move(sent);
  co_return answer(result);
}

struct ImageUpload {
  std::string target_id;
  std::string file_name = "upload.png";
  std::string mime_type = "image/png";
  std::string image_base64;
  bool has_file = false;
};

// Sets all three values each time, so nothing of an earlier file part remains: a second part
// without a name goes back to "upload.png".
void take_file(ImageUpload& upload, const MultipartPart& part) {
  upload.file_name = part.file_name ? *part.file_name : "upload.png";
  upload.mime_type = part.content_type ? *part.content_type : "image/png";
  upload.image_base64 = base64_encode(part.data);
  upload.has_file = true;
}

// Precondition: check_before_body has found a boundary in this content type, since the optional is
// dereferenced here without a test.
MultipartReader open_parts(const HttpRequest& request) {
  return MultipartReader(request.body, *multipart_boundary(request.content_type.value_or("")));
}

asio::awaitable<HttpResponse> top_group_image(std::shared_ptr<GatewayState> state,
                                              const HttpRequest& request) {
  MultipartReader reader = open_parts(request);
  ImageUpload upload;
  for (;;) {
    // The result has two levels: a failure means a malformed body, an empty inner value means
    // there are no more parts.
    auto part = reader.next();
    if (!part) co_return api_error(400, kBadMultipart);
    if (!*part) break;
    if ((*part)->name != "file") continue;
    if ((*part)->data.empty()) co_return api_error(400, kEmptyImage);
    take_file(upload, **part);
    // The first file part is enough, so whatever follows it is not read.
    break;
  }
  if (!upload.has_file) co_return api_error(400, "multipart 中缺少 file 字段");
  if (is_blank(upload.file_name)) co_return api_error(502, "fileName 不能为空");
  if (is_blank(upload.image_base64)) co_return api_error(502, "imageBase64 不能为空");
  // The gateway may have been disabled while the body came in, after check_access had passed, so
  // the setting is read again before the send.
  if (!state->enabled()) co_return api_error(502, kDisabled);
  auto sent = submit_image_request(std::move(state), std::nullopt, std::move(upload.file_name),
                                   std::move(upload.mime_type), std::move(upload.image_base64));
  const auto result = co_await std::move(sent);
  co_return answer(result);
}

asio::awaitable<HttpResponse> group_image(std::shared_ptr<GatewayState> state,
                                          const HttpRequest& request) {
  MultipartReader reader = open_parts(request);
  ImageUpload upload;
  // Runs through all parts, because targetId may come after the file. When a name is repeated, the
  // last part wins.
  for (;;) {
    auto part = reader.next();
    if (!part) co_return api_error(400, kBadMultipart);
    if (!*part) break;
    if ((*part)->name == "file") {
      if ((*part)->data.empty()) co_return api_error(400, kEmptyImage);
      take_file(upload, **part);
    } else if ((*part)->name == "targetId") {
      upload.target_id = (*part)->text();
    }
  }
  if (is_blank(upload.target_id)) co_return api_error(502, "targetId 不能为空");
  if (is_blank(upload.file_name)) co_return api_error(502, "fileName 不能为空");
  // This also catches a missing file part: the default file name passes the test above, but
  // image_base64 is still empty.
  if (is_blank(upload.image_base64)) co_return api_error(502, "imageBase64 不能为空");
  if (!state->enabled()) co_return api_error(502, kDisabled);
  auto sent = submit_image_request(std::move(state), std::move(upload.target_id),
                                   std::move(upload.file_name), std::move(upload.mime_type),
                                   std::move(upload.image_base64));
  const auto result = co_await std::move(sent);
  co_return answer(result);
}

asio::awaitable<HttpResponse> image_proxy(std::shared_ptr<GatewayState> state,
                                          const std::string& url) {
  const std::string trimmed(trim_white_space(url));
  if (trimmed.empty()) co_return api_error(502, "图片地址为空");
  const auto api_base = state->api_base.get();
  std::string address;
  if (trimmed.rfind("http://", 0) == 0 || trimmed.rfind("https://", 0) == 0) {
    address = trimmed;
  } else {
    if (!api_base) co_return api_error(502, "客户端未登录，无法解析图片地址");
    // Leading slashes are dropped and none is put in, so the separator must come from the base's
    // own end: "//file/a.png" adds "file/a.png". An address of slashes alone gives the base
    // itself.
    const std::size_t first = trimmed.find_first_not_of('/');
    address = *api_base + (first == std::string::npos ? std::string() : trimmed.substr(first));
  }
  FetchRequest fetch;
  fetch.url = address;
  // 120 seconds is a floor: a request timeout of 30 seconds gives 120, one of 300 stays 300.
  fetch.timeout = std::max(state->request_timeout(), std::chrono::milliseconds(120000));
  // The login token goes only to the chat service's own origin.
  const auto token = state->login_token.get();
  const auto base_origin = api_base ? net::origin_of(*api_base) : std::nullopt;
  // base_origin is tested first because two empty optionals compare equal: without that test, an
  // address and a base that both lack an origin would count as a match and the token would be
  // attached.
  if (token && !token->empty() && base_origin && net::origin_of(address) == base_origin) {
    fetch.token = token;
    fetch.token_origin = base_origin;
  }
  auto fetcher = state->image_fetcher;
  if (!fetcher) co_return api_error(502, "创建取图客户端失败: no HTTP client");
  auto fetching = fetcher->fetch(std::move(fetch));
  auto outcome = co_await std::move(fetching);
  if (auto* error = std::get_if<FetchError>(&outcome)) {
    switch (error->stage) {
      case FetchStage::Client:
        co_return api_error(502, "创建取图客户端失败: " + error->message);
      case FetchStage::Send:
        co_return api_error(502, "取图请求失败: " + error->message);
      case FetchStage::Body:
        co_return api_error(502, "读取图片内容失败: " + error->message);
    }
  }
  auto& image = std::get<FetchedImage>(outcome);
  // Only 2xx counts as an image; a 404 from the server reaches the caller as 502 with the text
  // "取图失败 HTTP 404".
  if (image.status < 200 || image.status > 299) {
    co_return api_error(502, "取图失败 HTTP " + std::to_string(image.status));
  }
  std::string content_type = "image/png";
  if (image.content_type) {
    // The remote type is passed on only if it consists of tabs and printable ASCII, which keeps
    // line breaks out of the answer's header. Otherwise image/png stands. An empty type passes the
    // test and is used as it is.
    const bool visible =
        std::all_of(image.content_type->begin(), image.content_type->end(), [](char c) {
          const auto b = static_cast<unsigned char>(c);
          return b == '\t' || (b >= 32 && b <= 126);
        });
    if (visible) content_type = *image.content_type;
  }
  co_return HttpResponse{200, content_type, std::move(image.body)};
}

// The stored history of a group, read at once.
HttpResponse group_messages(const GatewayState& state, const HttpRequest& request) {
  auto query = GroupMessagesQuery::from_query(decode_query(request.query));
  if (!query) return query_refused(query.error());
  if (auto refused = check_access(state, request)) return *refused;
  if (is_blank(query->target_id)) return api_error(400, "targetId 不能为空");
  // Without a limit in the query, 50 is passed on.
  auto rows = read_group_messages(state, query->target_id, query->limit.value_or(50));
  if (!rows) return api_error(502, rows.error());
  nlohmann::json data = nlohmann::json::array();
  for (const auto& row : *rows) data.push_back(row.to_json());
  return api_ok(data);
}

// Serves /groupMembers and, as the remaining case, /imageProxy. The third query route,
// /groupMessages, is answered earlier in handle_route.
asio::awaitable<HttpResponse> query_route(std::shared_ptr<GatewayState> state,
                                          const HttpRequest& request) {
  const QueryPairs pairs = decode_query(request.query);
  if (request.path == "/groupMembers") {
    auto query = TargetQuery::from_query(pairs);
    if (!query) co_return query_refused(query.error());
    if (auto refused = check_access(*state, request)) co_return *refused;
    if (is_blank(query->target_id)) co_return api_error(400, "targetId 不能为空");
    if (!state->enabled()) co_return api_error(502, kDisabled);
    auto members = query_group_members(std::move(state), std::move(query->target_id));
    const auto result = co_await std::move(members);
    co_return answer(result);
  }
  auto query = ImageProxyQuery::from_query(pairs);
  if (!query) co_return query_refused(query.error());
  if (auto refused = check_access(*state, request)) co_return *refused;
  // image_proxy takes the url by reference; query lives in this frame until the await below has
  // finished.
  auto proxied = image_proxy(std::move(state), query->url);
  co_return co_await std::move(proxied);
}

}  // namespace

// The scan goes on after a path with another method, since a later entry could match. POST /groups
// ends as 405, an unlisted path as 404. The returned pointer leads into the static table and stays
// valid.
RouteMatch match_route(std::string_view method, std::string_view path) {
  bool path_known = false;
  for (const Route& route : kRoutes) {
    if (route.path != path) continue;
    path_known = true;
    if (route.method == method) return {&route, 0};
  }
  return {nullptr, path_known ? 405u : 404u};
}

// An empty result means go on. For JSON and query routes the access check is still to come, in
// their handlers.
std::optional<HttpResponse> check_before_body(const GatewayState& state, const Route& route,
                                              const HttpRequest& request) {
  if (route.input == RouteInput::Json &&
      !(request.content_type && is_json_content_type(*request.content_type))) {
    return plain_text(415, "Expected request with `Content-Type: application/json`");
  }
  if (route.input == RouteInput::Multipart) {
    if (!(request.content_type && multipart_boundary(*request.content_type))) {
      return plain_text(400, "Invalid `boundary` for `multipart/form-data` request");
    }
    // The image handlers do not repeat the bearer check, so they depend on this call having run.
    return check_access(state, request);
  }
  return std::nullopt;
}

// True only when both access steps pass; with the gateway disabled, even the right token gives
// false.
bool shows_token(const GatewayState& state, const HttpRequest& request) {
  return !check_access(state, request);
}

// Must agree with text_send, which parses the body before it calls check_access.
bool reads_body_before_token(const Route& route) {
  return route.input == RouteInput::Json;
}

bool reads_cut_body(const Route& route) {
  return route.input == RouteInput::Multipart;
}

HttpResponse body_too_large() {
  return plain_text(413, "Failed to buffer the request body: length limit exceeded");
}

HttpResponse too_much_held() {
  return plain_text(503,
                    "Failed to buffer the request body: too much is held for requests without "
                    "a valid token");
}

// Joined as text, which puts success first; a json object would sort data ahead of it.
HttpResponse api_ok(const nlohmann::json& data) {
  return {200, "application/json", R"({"success":true,"data":)" + dump_compact(data) + "}"};
}

HttpResponse api_error(unsigned status, std::string_view text) {
  return {status, "application/json",
          R"({"success":false,"error":)" + dump_compact(nlohmann::json(std::string(text))) + "}"};
}

HttpResponse plain_text(unsigned status, std::string text) {
  return {status, "text/plain; charset=utf-8", std::move(text)};
}

// Keep in step with answer_at_once: a route added here without a branch there would be given the
// status answer.
bool answers_at_once(const Route& route) {
  return route.input == RouteInput::Health || route.path == "/status" ||
         route.path == "/groupMessages";
}

HttpResponse answer_at_once(const GatewayState& state, const Route& route,
                            const HttpRequest& request) {
  if (route.input == RouteInput::Health) return {200, "application/json", R"({"status":"ok"})"};
  if (route.path == "/groupMessages") return group_messages(state, request);
  // The health answer above needs no token, and group_messages makes this check itself after
  // decoding its query.
  if (auto refused = check_access(state, request)) return std::move(*refused);
  return status_answer(gateway_status_snapshot(state));
}

asio::awaitable<HttpResponse> handle_route(std::shared_ptr<GatewayState> state, const Route& route,
                                           HttpRequest request) {
  // Must come before the query branch below, because query_route would treat /groupMessages as an
  // image request.
  if (answers_at_once(route)) co_return answer_at_once(*state, route, request);
  if (route.path == "/sendMessage" || route.path == "/sendGroupMessage") {
    const TargetType expected = route.path == "/sendMessage" ? TargetType::User : TargetType::Group;
    auto work = text_send(std::move(state), request, expected);
    co_return co_await std::move(work);
  }
  if (route.input == RouteInput::Query) {
    auto work = query_route(std::move(state), request);
    co_return co_await std::move(work);
  }
  // The multipart routes passed the enabled and bearer checks before their body was read.
  if (route.path == "/sendTopGroupImage") {
    auto work = top_group_image(std::move(state), request);
    co_return co_await std::move(work);
  }
  if (route.path == "/sendGroupImage") {
    auto work = group_image(std::move(state), request);
    co_return co_await std::move(work);
  }
  if (auto refused = check_access(*state, request)) co_return *refused;
  if (!state->enabled()) co_return api_error(502, kDisabled);
  if (route.path == "/topGroup") {
    auto work = query_top_group(std::move(state));
    const auto result = co_await std::move(work);
    co_return answer(result);
  }
  // /groups is reached by elimination, so a new route needs its own branch above this point.
  auto work = query_group_list(std::move(state));
  const auto result = co_await std::move(work);
  co_return answer(result);
}

}  // namespace varnik::gateway
