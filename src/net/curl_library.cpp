#include "net/curl_library.hpp"

#include <dlfcn.h>

#include <string>

namespace varnik::net {
namespace {

// libcurl's ABI has been number 4 since 7.16.
constexpr const char* kSoname = "libcurl.so.4";

struct Opened {
  CurlLibrary library;
  std::string error;  // empty once every function is found and the library is initialised
};

template <typename Function>
void bind(void* handle, const char* name, Function& out, std::string& error) {
  out = reinterpret_cast<Function>(dlsym(handle, name));
  if (out == nullptr && error.empty()) error = "libcurl has no " + std::string(name);
}

Opened open_library() {
  Opened opened;
  const std::string name = kSoname;
  void* handle = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* why = dlerror();
    opened.error = "cannot open " + name + ": " + (why != nullptr ? why : "unknown error");
    return opened;
  }
#define VARNIK_CURL_BIND(member, function) \
  bind(handle, #function, opened.library.member, opened.error);
  VARNIK_CURL_FUNCTIONS(VARNIK_CURL_BIND)
#undef VARNIK_CURL_BIND
  if (opened.error.empty() && opened.library.global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
    opened.error = "libcurl could not be initialised";
  }
  return opened;
}

}  // namespace

Result<const CurlLibrary*> curl_library() {
  static const Opened opened = open_library();
  if (!opened.error.empty()) return fail(opened.error);
  return &opened.library;
}

void open_curl_library_in_background(asio::thread_pool& pool) {
  asio::post(pool, [] { (void)curl_library(); });
}

}  // namespace varnik::net
