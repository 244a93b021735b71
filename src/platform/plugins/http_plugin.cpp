/*
 * Performs HTTP requests for the page. The JSON arguments become a request, its URL is parsed and
 * held against the calling window's scope patterns, and only then is a coroutine started on the
 * runtime's executor. `call` returns at once; the coroutine later settles the reply with the
 * response as JSON or with the transport's error. Bodies travel as base64 in both directions,
 * because JSON text cannot carry arbitrary bytes.
 */
#include "platform/plugins/http_plugin.hpp"

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>

#include "log/log.hpp"
#include "net/base64.hpp"
#include "net/http_client.hpp"
#include "platform/app.hpp"

namespace varnik::platform {
namespace {

using nlohmann::json;

// Greedy match that backtracks only to the latest star: on a mismatch that star swallows one more
// character and matching resumes behind it. For `a*c` against `abcc`, the star first takes
// nothing, then `b`, then `bc`, after which the final `c` fits and the pattern is used up.
bool glob_match(std::string_view pattern, std::string_view text) {
  std::size_t p = 0;
  std::size_t t = 0;
  std::size_t star = std::string_view::npos;
  std::size_t resume = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = t;
    } else if (p < pattern.size() && pattern[p] == text[t]) {
      ++p;
      ++t;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      t = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // The text is used up here, so anything left in the pattern but trailing stars means no match.
  return p == pattern.size();
}

// Only `url` is required. For the other fields null counts the same as absent and leaves the
// default of `HttpRequest` in place, while a wrong type is an error.
Result<net::HttpRequest> read_request(const json& args) {
  if (!args.is_object()) return fail("invalid args: expected an object");
  net::HttpRequest request;
  const auto url = args.find("url");
  if (url == args.end() || !url->is_string()) return fail("invalid args: `url` must be a string");
  request.url = url->get<std::string>();
  if (const auto method = args.find("method"); method != args.end() && !method->is_null()) {
    if (!method->is_string()) return fail("invalid args: `method` must be a string");
    request.method = method->get<std::string>();
    // Plain ASCII arithmetic keeps the result independent of the locale: `g` is 103, and 103 - 32
    // = 71 is `G`.
    std::transform(request.method.begin(), request.method.end(), request.method.begin(),
                   [](char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; });
  }
  if (const auto headers = args.find("headers"); headers != args.end() && !headers->is_null()) {
    if (!headers->is_array()) return fail("invalid args: `headers` must be a list of pairs");
    for (const json& pair : *headers) {
      if (!pair.is_array() || pair.size() != 2 || !pair[0].is_string() || !pair[1].is_string()) {
        return fail("invalid args: `headers` must be a list of pairs");
      }
      request.headers.push_back(
          net::Header{pair[0].get<std::string>(), pair[1].get<std::string>()});
    }
  }
  if (const auto body = args.find("body"); body != args.end() && !body->is_null()) {
    if (!body->is_string()) return fail("invalid args: `body` must be base64 text or null");
    Result<std::vector<std::uint8_t>> bytes = net::base64_decode(body->get<std::string>());
    if (!bytes) return bytes.take_error();
    request.body = std::string(bytes->begin(), bytes->end());
  }
  if (const auto timeout = args.find("timeoutMs"); timeout != args.end() && !timeout->is_null()) {
    // A fraction such as 1.5 is not an integer and is refused. Unsigned values from 2^63 up turn
    // negative in the signed read, so they are refused as well.
    if (!timeout->is_number_integer() || timeout->get<std::int64_t>() < 0) {
      return fail("invalid args: `timeoutMs` must be a whole number of milliseconds");
    }
    request.timeout = std::chrono::milliseconds(timeout->get<std::uint64_t>());
  }
  return request;
}

// Headers become a list of pairs rather than an object, so repeated names and their order survive.
// The status text is looked up from the code, not taken from the server's answer.
json answer_of(const net::HttpResponse& response) {
  json headers = json::array();
  for (const net::Header& header : response.headers) {
    headers.push_back(json::array({header.name, header.value}));
  }
  return json{{"status", response.status},
              {"statusText", std::string(net::reason_phrase(response.status))},
              {"url", response.url},
              {"headers", std::move(headers)},
              {"body", net::base64_encode(response.body)}};
}

asio::awaitable<void> run_fetch(net::HttpRequest request, std::shared_ptr<Reply> reply) {
  Result<net::HttpResponse> response = co_await net::fetch(std::move(request));
  if (!response) {
    reply->reject(response.error());
  } else {
    reply->resolve(answer_of(*response));
  }
}

}  // namespace

// Window labels must match exactly. A capability whose patterns all fail does not end the search,
// as a later one may name the same window; with no match at all the answer is false.
bool http_scope_allows(const Config& config, std::string_view window_label, std::string_view url) {
  for (const Capability& capability : config.capabilities) {
    if (std::find(capability.windows.begin(), capability.windows.end(), window_label) ==
        capability.windows.end()) {
      continue;
    }
    for (const std::string& pattern : capability.http_scope) {
      if (glob_match(pattern, url)) return true;
    }
  }
  return false;
}

void HttpPlugin::call(App& app, std::string_view operation, const nlohmann::json& args,
                      std::string_view window_label, Reply reply) {
  if (operation != "fetch")
    return Plugin::call(app, operation, args, window_label, std::move(reply));
  Result<net::HttpRequest> request = read_request(args);
  if (!request) return reply.reject(request.error());
  Result<net::Url> url = net::parse_url(request->url);
  if (!url) return reply.reject(url.error());
  // The scheme is tested apart from the scope, so that even a pattern of `*` admits nothing but
  // HTTP URLs.
  if (!url->is_http() || !http_scope_allows(app.config(), window_label, url->text)) {
    return reply.reject("url not allowed on the configured scope: " + url->text);
  }
  // Taken from the configuration and never from the page's arguments, which `read_request` does
  // not search for such a field.
  request->token_origin = net::token_origin_of(app.config().api_base);
  auto shared_reply = std::make_shared<Reply>(std::move(reply));
  // Ordinary request failures arrive as a `Result` and are answered in `run_fetch`; this handler
  // sees just an exception that escaped the coroutine.
  asio::co_spawn(app.runtime().executor(), run_fetch(std::move(request).value(), shared_reply),
                 [](std::exception_ptr error) {
                   if (error) log::error(log::kShell, "HTTP 插件请求异常结束");
                 });
}

}  // namespace varnik::platform
