// Which new-window requests of a page go to the system browser.

#include <string_view>

#include <gtest/gtest.h>

#include "platform/external_links.hpp"

namespace varnik::platform {
namespace {

TEST(ExternalLinks, OnlyWebAndFtpAddressesWithAHost) {
  struct Case {
    std::string_view uri;
    bool external;
  };
  constexpr Case cases[] = {
      {"https://example.com/a?q=1", true},
      {"HTTP://Example.com", true},
      {"ftp://files.example.com/x", true},
      {"https://", false},
      {"https:///etc/passwd", false},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"varnik://app/index.html", false},
      {"varnik-file://chat/a.png", false},
      {"data:text/html,x", false},
      {"about:blank", false},
      {"https://example.com/a b", false},
      {"https://example.com/\n", false},
      {"", false},
  };
  // The address is printed on failure, as the cases share one line.
  for (const Case& c : cases) EXPECT_EQ(is_external_link(c.uri), c.external) << c.uri;
}

}  // namespace
}  // namespace varnik::platform
