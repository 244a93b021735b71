/*
 * Opens libcurl at run time and fills a table of its functions. All the work happens in one
 * function whose result, success or failure, is kept in a static local, so later calls only read
 * it. The background opener merely makes that first call early, on a pool thread.
 */
#include "net/curl_library.hpp"

#include <string>

#include "runtime/shared_library.hpp"

namespace varnik::net {
namespace {

// libcurl's ABI has been number 4 since 7.16.
constexpr const char* kSoname = "libcurl.so.4";

struct Opened {
  CurlLibrary library;
  std::string error;  // empty once every function is found and the library is initialised
};

Opened open_library() {
  Opened opened;
  Result<runtime::SharedLibrary> lib = runtime::SharedLibrary::open(kSoname);
  if (!lib.ok()) {
    opened.error = lib.error();
    return opened;
  }
// Expands to one bind per table entry; missing functions are asked for once, after all of them.
#define VARNIK_CURL_BIND(member, function) lib->bind(#function, opened.library.member);
  VARNIK_CURL_FUNCTIONS(VARNIK_CURL_BIND)
#undef VARNIK_CURL_BIND
  opened.error = lib->missing();
  // The initialiser is itself a bound pointer, so it may be called only once nothing is missing.
  if (opened.error.empty() && opened.library.global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
    opened.error = "libcurl could not be initialised";
  }
  return opened;
}

}  // namespace

Result<const CurlLibrary*> curl_library() {
  static const Opened opened = open_library();
  // A failure is kept too: later calls get the same error and no new attempt is made.
  if (!opened.error.empty()) return fail(opened.error);
  return &opened.library;
}

void open_curl_library_in_background(asio::thread_pool& pool) {
  asio::post(pool, [] { (void)curl_library(); });
}

}  // namespace varnik::net
