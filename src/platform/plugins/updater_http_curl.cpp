/*
 * Offers the updater's GET on top of libcurl's blocking interface. `get` hands the transfer to a
 * thread pool and the coroutine is suspended meanwhile; on the pool thread `perform_get` sets up a
 * fresh handle, and curl feeds the body piece by piece to `write_body`, which gathers it in a
 * `Sink` under a size limit.
 */
#include <curl/curl.h>

#include <memory>

#include "platform/plugins/updater_http.hpp"
#include "runtime/runtime.hpp"

namespace varnik::platform {
namespace {

struct CurlDeleter {
  void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};

// Shared between `perform_get` and the write callback; `too_long` records that the callback itself
// stopped the transfer.
struct Sink {
  std::string body;
  std::size_t max_body = 0;
  bool too_long = false;
};

std::size_t write_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto* sink = static_cast<Sink*>(user);
  const std::size_t n = size * count;
  // Tested before appending, so the body never grows past the limit, though it may reach it: with
  // a limit of 10 and 8 bytes held, 2 more are taken and 3 stop the transfer.
  if (sink->body.size() + n > sink->max_body) {
    sink->too_long = true;
    return 0;  // makes curl stop with a write error
  }
  sink->body.append(data, n);
  return n;
}

Result<UpdateHttpAnswer> perform_get(const std::string& url, std::size_t max_body) {
  std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
  if (!curl) return fail("request failed: cannot start an HTTP transfer");
  Sink sink;
  sink.max_body = max_body;
  char error_text[CURL_ERROR_SIZE] = {};
  CURL* h = curl.get();
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(h, CURLOPT_MAXREDIRS, 10L);
  // Keeps curl from using signals for its timeouts, which would be unsafe on a pool thread.
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, 30L);
  // A transfer that moves less than one byte a second for a minute has stalled.
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, 60L);
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error_text);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &write_body);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &sink);
  curl_easy_setopt(h, CURLOPT_USERAGENT, "Varnik-Updater");
  const CURLcode rc = curl_easy_perform(h);
  // Must come before the check of `rc`, where the same stop would appear as a general write error.
  if (sink.too_long) return fail("request failed: the answer is larger than expected");
  // A status such as 404 still counts as success here, since curl is not told to fail on it; the
  // caller judges the status.
  if (rc != CURLE_OK) {
    std::string text = curl_easy_strerror(rc);
    if (error_text[0] != '\0') text += std::string(" (") + error_text + ")";
    return fail("request failed: " + text);
  }
  UpdateHttpAnswer answer;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &answer.status);
  answer.body = std::move(sink.body);
  return answer;
}

class CurlUpdateHttp final : public UpdateHttp {
 public:
  explicit CurlUpdateHttp(asio::thread_pool& pool) : pool_(pool) {}

  asio::awaitable<Result<UpdateHttpAnswer>> get(std::string url, std::size_t max_body) override {
    // Named, not a temporary inside the co_await: g++ 12 destroys such temporaries twice.
    auto job = [url = std::move(url), max_body] { return perform_get(url, max_body); };
    Result<UpdateHttpAnswer> answer = co_await runtime::blocking(pool_, std::move(job));
    co_return answer;
  }

 private:
  // Held by reference, so the pool must outlive this object and its running requests.
  asio::thread_pool& pool_;
};

}  // namespace

std::shared_ptr<UpdateHttp> make_curl_update_http(asio::thread_pool& pool) {
  return std::make_shared<CurlUpdateHttp>(pool);
}

}  // namespace varnik::platform
