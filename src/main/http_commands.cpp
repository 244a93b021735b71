// The HTTP bridge and media downloads: `proxy_http_request`, `upload_file_multipart`,
// `download_video` and `download_voice_base64`. The login `token` header only ever goes to
// the chat service's own origin (the configured API base).

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

#include <nlohmann/json.hpp>

#include "db/app_state.hpp"
#include "image_cache/file_io.hpp"
#include "main/command_list.hpp"
#include "net/base64.hpp"
#include "net/cache_name.hpp"
#include "net/http_client.hpp"
#include "net/multipart.hpp"
#include "net/text_case.hpp"
#include "platform/page_bridge.hpp"

namespace varnik::commands {
namespace {

using image_cache::os_error_text;
using nlohmann::json;
using platform::CommandResult;
using platform::CommandTask;

// Deeper JSON than this in an upload answer is kept as raw text.
constexpr std::size_t kMaxJsonDepth = 128;

net::Origin token_origin(const platform::App& app) {
  return net::token_origin_of(app.config().api_base);
}

std::optional<std::vector<net::Header>> caller_headers(const std::string& text) {
  const json parsed = json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!parsed.is_object()) return std::nullopt;
  std::vector<net::Header> headers;
  for (const auto& [name, value] : parsed.items()) {
    if (!value.is_string()) return std::nullopt;
    headers.push_back(net::Header{name, value.get<std::string>()});
  }
  return headers;
}

std::string bridge_method(const std::string& method) {
  const std::string upper = net::to_upper_unicode(method);
  if (upper == "PUT" || upper == "POST" || upper == "DELETE") return upper;
  return "GET";
}

bool within_depth(std::string_view text, std::size_t limit) {
  std::size_t depth = 0;
  bool in_string = false;
  bool escaped = false;
  for (const char c : text) {
    if (in_string) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > limit) return false;
    } else if (c == ']' || c == '}') {
      if (depth > 0) --depth;
    }
  }
  return true;
}

json upload_body(const std::string& text) {
  if (within_depth(text, kMaxJsonDepth)) {
    json parsed = json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (!parsed.is_discarded()) return parsed;
  }
  return json{{"raw", text}};
}

// The bridge's answer as the page receives it, its body's control characters written as
// JSON escapes (six bytes for one), is bounded as the body it carries is: an answer beyond it
// fails as too large a body does, before anything of it is written for the page.
constexpr std::size_t kMaxAnswerBytes = net::kDefaultMaxBodyBytes;

CommandResult bounded_answer(nlohmann::ordered_json answer) {
  if (platform::json_text_size(answer) > kMaxAnswerBytes) {
    return fail(net::body_too_large_text(kMaxAnswerBytes));
  }
  return answer;
}

CommandTask proxy_http_request(platform::App& app, std::string url, std::string method,
                               std::string headers, std::string body) {
  net::HttpRequest request;
  request.token_origin = token_origin(app);
  request.url = std::move(url);
  request.method = bridge_method(method);
  request.headers = caller_headers(headers).value_or(std::vector<net::Header>{});
  if (!body.empty() && (request.method == "PUT" || request.method == "POST")) {
    request.headers.push_back(net::Header{"Content-Type", "application/json"});
    request.body = std::move(body);
  }
  Result<net::HttpResponse> response = co_await net::fetch(std::move(request));
  if (!response) co_return response.take_error();
  co_return bounded_answer({{"status", response->status}, {"body", response->text()}});
}

CommandTask upload_file_multipart(platform::App& app, std::string url, std::string file_base64,
                                  std::string file_name, std::string content_type,
                                  std::string token) {
  Result<std::vector<std::uint8_t>> bytes = net::base64_decode(file_base64);
  if (!bytes) co_return bytes.take_error();
  Result<net::MultipartForm> form =
      net::build_file_form("file", file_name, content_type, *bytes, net::new_boundary());
  if (!form) co_return form.take_error();

  net::HttpRequest request;
  request.token_origin = token_origin(app);
  request.method = "POST";
  request.url = std::move(url);
  request.headers.push_back(net::Header{"Content-Type", form->content_type()});
  if (!token.empty()) request.headers.push_back(net::Header{std::string(net::kTokenHeader), token});
  request.body = std::move(form->body);
  Result<net::HttpResponse> response = co_await net::fetch(std::move(request));
  if (!response) co_return response.take_error();
  co_return bounded_answer({{"status", response->status}, {"body", upload_body(response->text())}});
}

// A video or voice download fails once the server sends nothing for this long; a large
// download that keeps arriving, however slowly, is never cut.
constexpr std::chrono::seconds kMediaStallTimeout{30};

// A plain GET with the client's defaults and the stall limit above; a status outside 200-299
// is "http <code>".
asio::awaitable<Result<std::string>> download(std::string url) {
  // A named request: g++ 12 mishandles temporaries inside a co_await expression.
  net::HttpRequest request{"GET", std::move(url)};
  request.stall_timeout = kMediaStallTimeout;
  Result<net::HttpResponse> response = co_await net::fetch(std::move(request));
  if (!response) co_return response.take_error();
  if (response->status < 200 || response->status > 299) {
    co_return fail("http " + std::to_string(response->status));
  }
  co_return std::move(response->body);
}

Result<std::string> read_file(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fail(os_error_text(errno));
  std::string data;
  char buffer[65536];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      const int error = errno;
      ::close(fd);
      return fail(os_error_text(error));
    }
    if (got == 0) break;
    data.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(fd);
  return data;
}

CommandTask download_video(std::shared_ptr<db::AppState> state, std::string url) {
  std::filesystem::path images;
  {
    const std::scoped_lock lock(state->mutex);
    images = state->images_dir;
  }
  if (!images.has_filename()) images = images.parent_path();
  const std::filesystem::path videos = images.parent_path() / "videos";
  std::error_code ec;
  std::filesystem::create_directories(videos, ec);
  if (ec) co_return fail(os_error_text(ec.value()));

  const std::filesystem::path path = videos / (net::video_name_from_url(url) + ".mp4");
  // An empty file is no video: one that a power loss emptied before it reached the disk (as
  // files written before the writes were synced could be) is downloaded again.
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0 && (info.st_size > 0 || !S_ISREG(info.st_mode))) {
    Result<std::string> cached = read_file(path);
    if (!cached) co_return cached.take_error();
    co_return json(net::base64_encode(*cached));
  }
  Result<std::string> body = co_await download(std::move(url));
  if (!body) co_return body.take_error();
  // Renamed into place whole, so a failed write never leaves a partial file that a later call
  // would take for the video; a failure is the system's message, as for a failed read.
  const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(body->data()),
                                            body->size());
  if (Status written = image_cache::write_file_atomic(path, bytes); !written) {
    co_return written.take_error();
  }
  co_return json(net::base64_encode(*body));
}

CommandTask download_voice_base64(std::string url) {
  Result<std::string> body = co_await download(std::move(url));
  if (!body) co_return body.take_error();
  co_return json(net::base64_encode(*body));
}

}  // namespace

void add_http_commands(platform::CommandTable& table) {
  table.add_task<platform::AppHandle, std::string, std::string, std::string, std::string>(
      "proxy_http_request", {"url", "method", "headers", "body"}, proxy_http_request);
  table.add_task<platform::AppHandle, std::string, std::string, std::string, std::string,
                 std::string>("upload_file_multipart",
                              {"url", "fileBase64", "fileName", "contentType", "token"},
                              upload_file_multipart);
  table.add_task<platform::StateOf<db::AppState>, std::string>("download_video", {"url"},
                                                               download_video);
  table.add_task<platform::NoState, std::string>("download_voice_base64", {"url"},
                                                 download_voice_base64);
}

}  // namespace varnik::commands
