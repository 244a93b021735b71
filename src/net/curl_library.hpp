#pragma once

// libcurl, opened on first use instead of linked: the library and the TLS, LDAP, SSH and RTMP
// libraries it brings cost every start of the program tens of milliseconds before main, while
// the first request comes only once the login window's page runs. The shell opens it in the
// background as the first window's page starts loading (`open_curl_library_in_background`); the
// HTTP client and the URL reader call libcurl only through this table.

#include <curl/curl.h>

#include "runtime/asio.hpp"
#include "runtime/result.hpp"

namespace varnik::net {

// member, libcurl function
#define VARNIK_CURL_FUNCTIONS(X)                   \
  X(global_init, curl_global_init)                 \
  X(easy_init, curl_easy_init)                     \
  X(easy_setopt, curl_easy_setopt)                 \
  X(easy_getinfo, curl_easy_getinfo)               \
  X(easy_cleanup, curl_easy_cleanup)               \
  X(multi_init, curl_multi_init)                   \
  X(multi_setopt, curl_multi_setopt)               \
  X(multi_add_handle, curl_multi_add_handle)       \
  X(multi_remove_handle, curl_multi_remove_handle) \
  X(multi_socket_action, curl_multi_socket_action) \
  X(multi_info_read, curl_multi_info_read)         \
  X(multi_cleanup, curl_multi_cleanup)             \
  X(slist_append, curl_slist_append)               \
  X(slist_free_all, curl_slist_free_all)           \
  X(url, curl_url)                                 \
  X(url_set, curl_url_set)                         \
  X(url_get, curl_url_get)                         \
  X(url_cleanup, curl_url_cleanup)                 \
  X(free, curl_free)

struct CurlLibrary {
#define VARNIK_CURL_MEMBER(member, function) decltype(&::function) member = nullptr;
  VARNIK_CURL_FUNCTIONS(VARNIK_CURL_MEMBER)
#undef VARNIK_CURL_MEMBER
};

// The table, filled and libcurl initialised once (the library stays open for the program's
// life; a caller on another thread waits for the first opening); the reason when the library or
// one of its functions cannot be found, or its initialisation fails.
Result<const CurlLibrary*> curl_library();

// Opens the library on `pool`, so that the first request finds it open.
void open_curl_library_in_background(asio::thread_pool& pool);

}  // namespace varnik::net
