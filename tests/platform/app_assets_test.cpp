// The app scheme's files, MIME types and policy.

#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "platform/app_assets.hpp"

namespace varnik::platform {
namespace {

// The last extension decides, in any letter case: `.CSS` counts as css. No extension, or an
// unknown one, falls back to `application/octet-stream`.
TEST(AppAssetsTest, MimeTypesByExtension) {
  struct Case {
    const char* path;
    const char* type;
  };
  const Case cases[] = {
      {"/index.html", "text/html; charset=utf-8"},
      {"/assets/app-1a2b.js", "text/javascript; charset=utf-8"},
      {"/assets/app.CSS", "text/css; charset=utf-8"},
      {"/decoder/player.wasm", "application/wasm"},
      {"/icons/logo.svg", "image/svg+xml"},
      {"/sounds/ding.mp3", "audio/mpeg"},
      {"/fonts/a.woff2", "font/woff2"},
      {"/stickers/a.json", "application/json"},
      {"/LICENSE", "application/octet-stream"},
      {"/a.tar.unknown", "application/octet-stream"},
  };
  for (const Case& c : cases) EXPECT_EQ(mime_type_of(c.path), c.type) << c.path;
}

TEST(AppAssetsTest, TheEntryPageIsEmbedded) {
  // The bare root is an alias, and the file found reports the page's real path.
  const auto root = find_app_file("/");
  ASSERT_TRUE(root.has_value());
  EXPECT_EQ(root->path, "/index.html");
  EXPECT_NE(root->data.find("<html"), std::string::npos);
  EXPECT_FALSE(find_app_file("/no/such/file.js").has_value());
  // The fragment must survive unescaped, since the page's route is in it.
  EXPECT_EQ(app_url("index.html#/login"), "varnik://app/index.html#/login");
}

TEST(AppAssetsTest, PolicyAllowsScriptsOnlyFromTheApp) {
  const std::string policy = content_security_policy("https://chat.example/web/");
  EXPECT_NE(policy.find("script-src 'self' 'wasm-unsafe-eval';"), std::string::npos);
  // The quotes matter: `'wasm-unsafe-eval'` ends in the same letters, but has no quote right
  // before `unsafe`, so it does not match here.
  EXPECT_EQ(policy.find("'unsafe-eval'"), std::string::npos);
  EXPECT_NE(policy.find("connect-src 'self' varnik-file: data: blob: http: https: ws: wss:"),
            std::string::npos);
  EXPECT_NE(policy.find("img-src 'self' varnik-file: data: blob: http: https:"), std::string::npos);
}

TEST(AppAssetsTest, PolicyFramesOnlyTheServicePages) {
  // The trailing semicolon in the searched text proves that the service root is the directive's
  // only source.
  EXPECT_NE(content_security_policy("https://chat.example/web/")
                .find("frame-src https://chat.example/web/;"),
            std::string::npos);
  // A semicolon would end the directive and a space would add another source, so such a root is
  // left out whole and framing falls back to `'none'`, as it does for an empty root.
  for (const std::string_view root :
       {"", "https://a.example/web/; script-src *", "https://a.example/web/ 'unsafe-inline'"}) {
    EXPECT_NE(content_security_policy(root).find("frame-src 'none';"), std::string::npos) << root;
  }
}

}  // namespace
}  // namespace varnik::platform
