// The default image fetcher of /imageProxy: one plain-HTTP GET over Beast, following
// redirects itself so that the token never leaves its origin.

#include <boost/asio/as_tuple.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include "gateway/api.hpp"
#include "gateway/http_input.hpp"

namespace varnik::gateway {
namespace {

namespace beast = boost::beast;
namespace http = beast::http;
using asio::ip::tcp;

// Errors come back as the first element of the awaited result instead of being thrown, so each
// network step in fetch can turn its own failure into a FetchError with the stage it belongs to.
constexpr auto kTuple = asio::as_tuple(asio::use_awaitable);
constexpr int kMaxRedirects = 10;
constexpr std::uint64_t kMaxImageBytes = 256ull * 1024 * 1024;

// As parse_url fills it, the scheme is lower case, the host has no user info or brackets, the port
// is never empty, and the target starts with a slash and has no fragment, so it can go into the
// request line as it stands.
struct Url {
  std::string scheme;
  std::string host;
  std::string port;
  std::string target;
};

std::optional<Url> parse_url(const std::string& text) {
  const std::size_t scheme_end = text.find("://");
  if (scheme_end == std::string::npos) return std::nullopt;
  Url url;
  url.scheme = text.substr(0, scheme_end);
  for (char& c : url.scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const std::size_t authority_start = scheme_end + 3;
  const std::size_t path_start = text.find_first_of("/?#", authority_start);
  // Without a path, path_start is npos and the huge count this subtraction leaves simply reaches
  // to the end of the text.
  std::string authority = text.substr(authority_start, path_start - authority_start);
  if (const std::size_t at = authority.rfind('@'); at != std::string::npos) {
    authority = authority.substr(at + 1);
  }
  // An IPv6 literal has colons of its own, so its port is looked for only after the closing
  // bracket.
  if (!authority.empty() && authority.front() == '[') {
    const std::size_t close = authority.find(']');
    if (close == std::string::npos) return std::nullopt;
    url.host = authority.substr(1, close - 1);
    if (close + 1 < authority.size() && authority[close + 1] == ':') {
      url.port = authority.substr(close + 2);
    }
  } else {
    const std::size_t colon = authority.find(':');
    url.host = authority.substr(0, colon);
    if (colon != std::string::npos) url.port = authority.substr(colon + 1);
  }
  if (url.host.empty()) return std::nullopt;
  if (url.port.empty()) url.port = url.scheme == "https" ? "443" : "80";
  url.target = path_start == std::string::npos ? "/" : text.substr(path_start);
  if (const std::size_t hash = url.target.find('#'); hash != std::string::npos) {
    url.target.erase(hash);
  }
  // A query straight after the host, such as ?x=1, becomes /?x=1.
  if (url.target.empty() || url.target.front() != '/') url.target.insert(0, "/");
  return url;
}

// A redirect's Location against the address it came from.
std::string resolve_location(const std::string& from, const Url& base, std::string_view location) {
  if (location.find("://") != std::string_view::npos) return std::string(location);
  const std::string origin = base.scheme + "://" + base.host + ":" + base.port;
  // This must come before the single-slash case, which would also match and take the new host for
  // a path.
  if (location.rfind("//", 0) == 0) return base.scheme + ":" + std::string(location);
  if (!location.empty() && location.front() == '/') return origin + std::string(location);
  // The query goes first, since it may hold slashes of its own. With a base target of
  // /a/b.png?s=1/2 and a location of c.png, the path becomes /a/b.png, then /a/, and the result
  // ends in /a/c.png.
  std::string path = base.target.substr(0, base.target.find('?'));
  path = path.substr(0, path.rfind('/') + 1);
  (void)from;
  return origin + path + std::string(location);
}

class BeastImageFetcher final : public ImageFetcher {
 public:
  asio::awaitable<std::variant<FetchedImage, FetchError>> fetch(FetchRequest request) override {
    std::string address = request.url;
    // Hop 0 is the first request, so at most eleven requests are sent; a redirect in the eleventh
    // answer ends the loop with the error below it.
    for (int hop = 0; hop <= kMaxRedirects; ++hop) {
      const auto url = parse_url(address);
      if (!url) co_return FetchError{FetchStage::Send, "builder error: invalid URL"};
      // The stream below is bare TCP without TLS. The check runs on each hop, so a redirect to
      // https ends the fetch here too.
      if (url->scheme != "http") {
        co_return FetchError{FetchStage::Send, "unsupported URL scheme: " + url->scheme};
      }
      const auto executor = co_await asio::this_coro::executor;
      tcp::resolver resolver(executor);
      const auto [resolve_error, endpoints] =
          co_await resolver.async_resolve(url->host, url->port, kTuple);
      if (resolve_error) co_return FetchError{FetchStage::Send, resolve_error.message()};
      beast::tcp_stream stream(executor);
      // One deadline for the connect, the write and both reads of this hop; the next hop has a new
      // stream and starts its own.
      stream.expires_after(request.timeout);
      const auto [connect_error, endpoint] = co_await stream.async_connect(endpoints, kTuple);
      if (connect_error) co_return FetchError{FetchStage::Send, connect_error.message()};

      http::request<http::empty_body> get{http::verb::get, url->target, 11};
      const bool default_port = url->port == "80";
      get.set(http::field::host, default_port ? url->host : url->host + ":" + url->port);
      get.set(http::field::accept, "*/*");
      // The token only while the address stays on the chat service's origin.
      if (request.token && url_origin(address) == request.token_origin) {
        get.set("token", *request.token);
      }
      const auto [write_error, written] = co_await http::async_write(stream, get, kTuple);
      if (write_error) co_return FetchError{FetchStage::Send, write_error.message()};

      // Shared by both reads: reading the header may already take in the start of the body, which
      // the second read must find here.
      beast::flat_buffer buffer;
      http::response_parser<http::string_body> parser;
      // Replaces Beast's much smaller default limit; a body over this makes the read fail instead
      // of growing further in memory.
      parser.body_limit(kMaxImageBytes);
      const auto [header_error, header_bytes] =
          co_await http::async_read_header(stream, buffer, parser, kTuple);
      if (header_error) co_return FetchError{FetchStage::Send, header_error.message()};
      const unsigned status = parser.get().result_int();
      // A 304 is no redirect. It and a 3xx without a Location fall through and are returned like
      // an ordinary answer. When a redirect is followed, its body stays unread and the stream is
      // closed as it goes out of scope.
      if (status >= 300 && status < 400 && status != 304) {
        const auto location = parser.get().find(http::field::location);
        if (location != parser.get().end()) {
          address = resolve_location(address, *url, location->value());
          continue;
        }
      }
      const auto [body_error, body_bytes] =
          co_await http::async_read(stream, buffer, parser, kTuple);
      if (body_error) co_return FetchError{FetchStage::Body, body_error.message()};
      FetchedImage image;
      // Statuses such as 404 are passed on with their body, not turned into a FetchError.
      image.status = status;
      if (const auto type = parser.get().find(http::field::content_type);
          type != parser.get().end()) {
        image.content_type = std::string(type->value());
      }
      image.body = std::move(parser.get().body());
      // The body is already complete, so a failed shutdown changes nothing.
      boost::system::error_code ignored;
      stream.socket().shutdown(tcp::socket::shutdown_both, ignored);
      co_return image;
    }
    co_return FetchError{FetchStage::Send, "too many redirects"};
  }
};

}  // namespace

std::shared_ptr<ImageFetcher> make_default_image_fetcher() {
  return std::make_shared<BeastImageFetcher>();
}

}  // namespace varnik::gateway
