// /imageProxy against loopback servers standing in for the chat service and for another host:
// the image passed through, failures by stage, and where the login token goes.

#include <gtest/gtest.h>

#include "../net/test_server.hpp"
#include "gateway_host.hpp"

namespace varnik::testing {
namespace {

using test::RecordedRequest;
using test::TestServer;

// The login token of the chat service, unlike the bearer token that guards the gateway itself. The
// tests follow where it is sent.
constexpr const char* kLoginToken = "login-token-abc";

json body_json(const CurlResult& result) {
  return json::parse(result.body, nullptr, false);
}

// -G moves the encoded data into the query string of a GET. Encoding keeps spaces, slashes and "?"
// in the address from being read as part of the gateway's own URL.
CurlResult proxy(GatewayHost& host, const std::string& url) {
  return curl("-G " + bearer() + " --data-urlencode " + quote("url=" + url) + " " +
              quote(host.url("/imageProxy")));
}

// The content type the gateway answered with.
std::string proxied_content_type(GatewayHost& host, const std::string& url) {
  // The body is thrown away and -w prints the content type, so the command's output is that value
  // and nothing else.
  const std::string command = "curl -s -S --max-time 30 -G -o /dev/null -w '%{content_type}' " +
                              bearer() + " --data-urlencode " + quote("url=" + url) + " " +
                              quote(host.url("/imageProxy"));
  std::string out;
  // If the command cannot be started, the result stays empty and the caller's comparison fails.
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[256];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    ::pclose(pipe);
  }
  return out;
}

// Publishes the login event that supplies both the API base and the token, so it has to run before
// a relative address can be resolved. A failed assertion leaves this helper but not the calling
// test.
void sign_in(GatewayHost& host, const std::string& api_base) {
  ASSERT_TRUE(
      host.invoke("gateway_publish_event",
                  {{"event",
                    {{"event", "onLogin"},
                     {"payload", {{"uid", "u1"}, {"apiBase", api_base}, {"token", kLoginToken}}}}}})
          .ok);
}

std::string bytes_with_nul() {
  // The NUL is appended as a single character because a C string literal would end there. With it
  // and the bytes 0xff 0xfe, any handling of the image as text would change the body.
  std::string image("\x89PNG\r\n\x1a\n", 8);
  image.push_back('\0');
  image += "\xff\xfe pixels";
  return image;
}

TEST(GatewayImageProxy, PassesTheImageThroughWithItsContentType) {
  const std::string image = bytes_with_nul();
  // plain.bin is served without a Content-Type, which leads to the image/png default checked
  // below.
  TestServer service([&](const RecordedRequest& request, std::size_t) {
    if (request.target == "/v1/plain.bin") return test::respond(200, image);
    return test::respond(200, image, {"Content-Type: image/jpeg"});
  });
  GatewayHost host;
  sign_in(host, service.url("/v1/"));

  // Relative paths lose all their leading slashes and go under the API base.
  for (const std::string path : {"img/a.jpg", "/img/a.jpg", "//img/a.jpg"}) {
    // The spaces around the path must be trimmed first, or the leading slashes would not be at the
    // front.
    const auto answer = proxy(host, "  " + path + " ");
    EXPECT_EQ(answer.status, 200) << path;
    EXPECT_EQ(answer.body, image) << path;
  }
  EXPECT_EQ(proxied_content_type(host, "img/a.jpg"), "image/jpeg");
  EXPECT_EQ(proxied_content_type(host, "plain.bin"), "image/png");

  const auto requests = service.requests();
  // The three loop requests come first in the record; the two content type checks add more behind
  // them.
  ASSERT_GE(requests.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(requests[i].method, "GET");
    EXPECT_EQ(requests[i].target, "/v1/img/a.jpg");
    EXPECT_EQ(requests[i].header("token"), kLoginToken);
    // The gateway's own bearer token never travels on.
    EXPECT_EQ(requests[i].header("Authorization"), std::nullopt);
  }
}

TEST(GatewayImageProxy, FailuresByStage) {
  // Branches by path, and whatever matches none of them, such as cut.png, gets the shortened 200
  // at the end.
  TestServer service([](const RecordedRequest& request, std::size_t) {
    if (request.target == "/v1/missing.png") return test::respond(404, "no such image");
    if (request.target == "/v1/redirect.png") return test::respond(302, "");  // no Location
    // Answers other than 2xx keep their status even when their body is cut.
    if (request.target == "/v1/cut-missing.png") {
      return test::Answer{
          "HTTP/1.1 404 Not Found\r\nContent-Length: 100\r\nConnection: close\r\n\r\nno such"};
    }
    if (request.target == "/v1/cut-failing.png") {
      return test::Answer{
          "HTTP/1.1 503 Service Unavailable\r\nContent-Length: 100\r\n"
          "Connection: close\r\n\r\nbusy"};
    }
    // A body announced at 100 bytes, cut after 10.
    return test::Answer{
        "HTTP/1.1 200 OK\r\nContent-Length: 100\r\nConnection: close\r\n\r\n0123456789"};
  });
  GatewayHost host;

  struct Case {
    std::string url;
    std::string error_begins;
  } before_sign_in[] = {
      {"   ", "图片地址为空"},
      {"img/a.png", "客户端未登录，无法解析图片地址"},
  };
  for (const auto& c : before_sign_in) {
    // The blank address gets its own error although nobody is signed in, so that check comes
    // before the login check.
    const auto answer = proxy(host, c.url);
    EXPECT_EQ(answer.status, 502) << c.url;
    EXPECT_EQ(body_json(answer)["error"], c.error_begins) << c.url;
  }

  sign_in(host, service.url("/v1/"));
  // Nothing listens on this port, so the failure happens while connecting and before there is any
  // HTTP status.
  const std::string unreachable =
      "http://127.0.0.1:" + std::to_string(test::closed_port()) + "/a.png";
  const Case cases[] = {
      {"missing.png", "取图失败 HTTP 404"},     {"redirect.png", "取图失败 HTTP 302"},
      {"cut-missing.png", "取图失败 HTTP 404"}, {"cut-failing.png", "取图失败 HTTP 503"},
      {unreachable, "取图请求失败: "},          {"cut.png", "读取图片内容失败: "},
  };
  for (const auto& c : cases) {
    const auto answer = proxy(host, c.url);
    EXPECT_EQ(answer.status, 502) << c.url;
    const std::string error = body_json(answer).value("error", "");
    // Compared as a prefix, because the connection and read errors go on with details that vary by
    // system.
    EXPECT_EQ(error.rfind(c.error_begins, 0), 0u) << c.url << ": " << error;
    EXPECT_EQ(body_json(answer)["success"], false) << c.url;
  }
}

TEST(GatewayImageProxy, TheTokenStaysOnTheServiceOrigin) {
  // Declared before `service`, whose responder refers to it; it is therefore also destroyed after
  // it.
  TestServer other([](const RecordedRequest&, std::size_t) {
    return test::respond(200, "elsewhere", {"Content-Type: image/gif"});
  });
  // away.png leads to the other server and stay.png to a path on this one, which gives one
  // redirect that leaves the origin and one that does not.
  TestServer service([&](const RecordedRequest& request, std::size_t) {
    if (request.target == "/v1/away.png") return test::redirect(302, other.url("/landed.png"));
    if (request.target == "/v1/stay.png") return test::redirect(301, "/v1/final.png");
    return test::respond(200, "home", {"Content-Type: image/webp"});
  });
  GatewayHost host;
  sign_in(host, service.url("/v1/"));

  EXPECT_EQ(proxy(host, "away.png").body, "elsewhere");
  EXPECT_EQ(proxy(host, "stay.png").body, "home");
  EXPECT_EQ(proxy(host, other.url("/direct.png")).body, "elsewhere");
  // An absolute address on the service's own origin is treated like a relative one and gets the
  // token too.
  EXPECT_EQ(proxy(host, service.url("/v1/absolute.png")).body, "home");
  // A scheme in capitals is not an absolute address: it is a path under the API base.
  EXPECT_EQ(proxy(host, "HTTP://example.invalid/x.png").status, 200);

  const auto home = service.requests();
  // away.png counts once here, as its second step lands on the other server. stay.png counts
  // twice, and the last two addresses once each.
  ASSERT_EQ(home.size(), 5u);
  EXPECT_EQ(home[0].target, "/v1/away.png");
  EXPECT_EQ(home[1].target, "/v1/stay.png");
  EXPECT_EQ(home[2].target, "/v1/final.png");
  EXPECT_EQ(home[3].target, "/v1/absolute.png");
  EXPECT_EQ(home[4].target.rfind("/v1/HTTP:", 0), 0u) << home[4].target;
  // This includes /v1/final.png, so the token survives a redirect within the same origin.
  for (const auto& request : home) EXPECT_EQ(request.header("token"), kLoginToken);

  const auto away = other.requests();
  ASSERT_EQ(away.size(), 2u);
  EXPECT_EQ(away[0].target, "/landed.png");
  EXPECT_EQ(away[1].target, "/direct.png");
  // Covers both ways to reach the other server: the redirect from away.png and the address given
  // directly.
  for (const auto& request : away) EXPECT_EQ(request.header("token"), std::nullopt);

  // After sign-out the API base stays: a relative address still resolves, without the token.
  ASSERT_TRUE(host.invoke("gateway_publish_event",
                          {{"event", {{"event", "onLogout"}, {"payload", json::object()}}}})
                  .ok);
  EXPECT_EQ(proxy(host, "after.png").body, "home");
  const auto last = service.requests().back();
  EXPECT_EQ(last.target, "/v1/after.png");
  // Logging out clears the token but not the base, so the service sees the request as one from an
  // unknown user.
  EXPECT_EQ(last.header("token"), std::nullopt);
}

}  // namespace
}  // namespace varnik::testing
