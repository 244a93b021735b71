// Where the chat service's own pages live, and which addresses a window may frame as theirs.

#include <optional>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "platform/service_pages.hpp"

namespace varnik::platform {
namespace {

TEST(ServicePages, TheFolderIsTheApiBaseWithoutItsVersion) {
  struct Case {
    std::string_view api_base;
    std::optional<std::string> root;
  };
  // User info, an empty host (even with a port) or a scheme other than http and https must give no
  // root.
  const Case cases[] = {
      {"https://chat.example/v1/", "https://chat.example/web/"},
      {"http://127.0.0.1:5000/v1", "http://127.0.0.1:5000/web/"},
      {"HTTPS://chat.example/api/v1/", "https://chat.example/api/web/"},
      {"https://chat.example", "https://chat.example/web/"},
      {"https://chat.example/v1/?x=1", "https://chat.example/web/"},
      {"https://user@chat.example/v1/", std::nullopt},
      {"https:///v1/", std::nullopt},
      {"https://:80/v1/", std::nullopt},
      {"ftp://chat.example/v1/", std::nullopt},
      {"varnik://app/", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(service_pages_root(c.api_base), c.root) << c.api_base;
}

// Scheme, host and path must all match the root, the host in either case; an empty root matches
// nothing.
TEST(ServicePages, OnlyPagesUnderTheFolderAreTheService) {
  const std::string root = "https://chat.example/web/";
  struct Case {
    std::string_view uri;
    bool service;
  };
  // A plain prefix test would not do: "/web/../v1/users" starts with the root's text but resolves
  // to "/v1/users", and the bare folder names no page.
  constexpr Case cases[] = {
      {"https://chat.example/web/join_org.html?org_id=1&uid=u&code=c", true},
      {"https://CHAT.example/web/join_org.html", true},
      {"https://chat.example/web/", false},
      {"https://chat.example/web", false},
      {"https://chat.example/v1/users", false},
      {"https://chat.example/web/../v1/users", false},
      {"https://chat.example.evil/web/x.html", false},
      {"http://chat.example/web/x.html", false},
      {"https://evil.example/web/x.html", false},
      {"varnik://app/index.html", false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_service_page(c.uri, root), c.service) << c.uri;
  EXPECT_FALSE(is_service_page("https://chat.example/web/x.html", ""));
}

}  // namespace
}  // namespace varnik::platform
