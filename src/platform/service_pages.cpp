/*
 * Works on the address text alone: the API base is cut into origin and path to build the folder
 * address, which later serves as a prefix that page addresses are matched against.
 */
#include "platform/service_pages.hpp"

#include <algorithm>
#include <cctype>

namespace varnik::platform {
namespace {

bool starts_with_no_case(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() &&
         std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
           return std::tolower(static_cast<unsigned char>(a)) ==
                  std::tolower(static_cast<unsigned char>(b));
         });
}

// "scheme://authority" of an http or https address, the scheme in lower case; none for any
// other address, one without a host, or one with user information.
std::optional<std::string> http_origin(std::string_view address) {
  std::string_view scheme;
  if (starts_with_no_case(address, "https://")) {
    scheme = "https://";
  } else if (starts_with_no_case(address, "http://")) {
    scheme = "http://";
  } else {
    return std::nullopt;
  }
  const std::string_view rest = address.substr(scheme.size());
  const std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
  if (authority.empty() || authority.front() == ':' ||
      authority.find_first_of("@\\ \t\r\n") != std::string_view::npos) {
    return std::nullopt;
  }
  return std::string(scheme) + std::string(authority);
}

}  // namespace

std::optional<std::string> service_pages_root(std::string_view api_base) {
  const std::optional<std::string> origin = http_origin(api_base);
  if (!origin) return std::nullopt;
  std::string_view path = api_base.substr(origin->size());
  path = path.substr(0, path.find_first_of("?#"));
  if (path.ends_with("v1/")) {
    path.remove_suffix(3);
  } else if (path.ends_with("v1")) {
    path.remove_suffix(2);
  }
  std::string root = *origin + std::string(path);
  // A base with no path, or one such as "/api", still lacks its slash here.
  if (!root.ends_with('/')) root += '/';
  return root + "web/";
}

// The root's closing slash ends the match at a folder boundary, so "/web/" does not cover
// "/website"; the folder address itself is no page, and an empty root matches nothing.
bool is_service_page(std::string_view uri, std::string_view root) noexcept {
  return !root.empty() && root.ends_with('/') && uri.size() > root.size() &&
         starts_with_no_case(uri, root) && uri.find("/../") == std::string_view::npos;
}

}  // namespace varnik::platform
