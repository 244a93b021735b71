/*
 * Checks that URL parsing yields one normalised text per address, and that origins are compared by
 * their parsed parts instead of by string prefix. A table drives parse_url through accepted and
 * refused inputs; origin_of is then compared across addresses that look alike.
 */
#include "net/url.hpp"

#include <gtest/gtest.h>

#include <string>

namespace varnik::net {
namespace {

struct UrlCase {
  std::string input;
  std::string normalised;  // empty: refused
};

// Normalising lowers scheme and host, drops a default port, resolves dot segments and escapes
// spaces, so `/a/../b/./c` becomes `/b/c`. Line breaks inside the address are removed, not
// refused; port 99999 is refused, being above 65535.
TEST(Url, ParsesAndNormalises) {
  const UrlCase cases[] = {
      {"http://Example.COM", "http://example.com/"},
      {"HTTPS://api.example:443/v1/?a=1#f", "https://api.example/v1/?a=1#f"},
      {"http://h:8080/a/../b/./c", "http://h:8080/b/c"},
      {"http://h/a b?c d", "http://h/a%20b?c%20d"},
      {"  http://h/x\r\n", "http://h/x"},
      {"http://h/a\r\nX-Injected: 1", "http://h/aX-Injected:%201"},
      {"http://h/\xe4\xb8\xad", "http://h/%E4%B8%AD"},
      {"http://h\\path\\x", "http://h/path/x"},
      {"http://[::1]:9000/", "http://[::1]:9000/"},
      {"ftp://files.example/x", "ftp://files.example/x"},
      {"http://", ""},
      {"/relative/path", ""},
      {"not a url", ""},
      {"", ""},
      {"http://h:99999/", ""},
  };
  for (const UrlCase& c : cases) {
    Result<Url> url = parse_url(c.input);
    if (c.normalised.empty()) {
      ASSERT_FALSE(url) << c.input;
      // Every refused input in the table must give this same text, whatever its cause.
      EXPECT_EQ(url.error(), "builder error");
    } else {
      ASSERT_TRUE(url) << c.input;
      EXPECT_EQ(url->text, c.normalised) << c.input;
    }
  }
  // parse_url accepts this same ftp address in the table above; only the HTTP variant refuses it.
  EXPECT_FALSE(parse_http_url("ftp://files.example/x"));
}

TEST(Url, OriginsCompareParsedParts) {
  const auto api = origin_of("https://api.example/v1/");
  ASSERT_TRUE(api);
  EXPECT_EQ(api->port, 443);
  EXPECT_EQ(origin_of("https://API.example:443/other"), api);
  EXPECT_NE(origin_of("http://api.example/v1/"), api);
  EXPECT_NE(origin_of("https://api.example:8443/v1/"), api);
  EXPECT_NE(origin_of("https://api.example.evil/v1/"), api);
  // Everything before the `@` is user information, so the host here is `evil.example`.
  EXPECT_NE(origin_of("https://api.example@evil.example/v1/"), api);
  EXPECT_EQ(origin_of("http://h/")->port, 80);
  EXPECT_FALSE(origin_of("ftp://api.example/"));
}

}  // namespace
}  // namespace varnik::net
