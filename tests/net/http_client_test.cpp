/*
 * Runs the HTTP client against small servers on the loopback address and checks both sides of each
 * exchange: the raw bytes the server recorded, and the response or error text the caller gets. A
 * test builds a server whose handler picks an answer from the request's target or index, then
 * sends requests through the fixture, which runs the asynchronous fetch to its end on its own
 * runtime. The scripted answers cut, delay or split the raw bytes, so that a failure falls at a
 * known place, in the head or in the body. Error texts are compared in full, so a change of
 * wording breaks these tests.
 */
#include "net/http_client.hpp"

#include <gtest/gtest.h>

#include <string>

#include "run_sync.hpp"
#include "test_server.hpp"

namespace varnik::net {
namespace {

using test::Answer;
using test::respond;
using test::TestServer;
using namespace std::chrono_literals;

class HttpClientTest : public ::testing::Test {
 protected:
  // Blocks the calling thread until the fetch has finished, so a test can look at what the server
  // recorded as soon as this returns.
  Result<HttpResponse> send(HttpRequest request) {
    return test::run_sync(runtime_, fetch(std::move(request)));
  }
  Result<HttpResponse> get(const std::string& url) { return send(HttpRequest{"GET", url}); }
  std::string host(const TestServer& server) {
    return "127.0.0.1:" + std::to_string(server.port());
  }

  // gtest builds a new fixture for each test, so no runtime is carried over from one test to the
  // next.
  runtime::Runtime runtime_{2, 1};
};

TEST_F(HttpClientTest, GetSendsExactlyTheDefaultRequest) {
  TestServer server([](const auto&, std::size_t) { return respond(200, "hello"); });
  auto response = get(server.url("/path?q=1"));
  ASSERT_TRUE(response) << response.error();
  EXPECT_EQ(response->status, 200);
  EXPECT_EQ(response->body, "hello");
  EXPECT_EQ(response->url, server.url("/path?q=1"));
  ASSERT_EQ(server.requests().size(), 1u);
  // The whole request is compared, so a header added by default, or a changed header order, fails
  // here.
  EXPECT_EQ(server.requests()[0].raw,
            "GET /path?q=1 HTTP/1.1\r\nHost: " + host(server) + "\r\nAccept: */*\r\n\r\n");
}

TEST_F(HttpClientTest, CallerHeadersAndBody) {
  TestServer server([](const auto&, std::size_t) { return respond(201); });
  HttpRequest request{"PUT", server.url("/x")};
  // The caller's Accept takes the place of the default one. Names that differ only in case are
  // both sent, in the given order and spelling, and an empty value leaves nothing after the colon.
  // The body {"a":1} is 7 bytes long, hence the Content-Length below.
  request.headers = {{"Accept", "application/json"}, {"X-A", "1"}, {"x-a", "2"}, {"X-Empty", ""}};
  request.body = "{\"a\":1}";
  auto response = send(request);
  ASSERT_TRUE(response) << response.error();
  EXPECT_EQ(response->status, 201);
  EXPECT_EQ(server.requests()[0].raw, "PUT /x HTTP/1.1\r\nHost: " + host(server) +
                                          "\r\nAccept: application/json\r\nX-A: 1\r\nx-a: "
                                          "2\r\nX-Empty:\r\nContent-Length: 7\r\n\r\n{\"a\":1}");
}

TEST_F(HttpClientTest, BadRequestsFailBeforeAnythingIsSent) {
  TestServer server([](const auto&, std::size_t) { return respond(200); });
  // A CR LF inside a value would begin a header line of its own. Other control characters are
  // refused too, as are empty names and names with a space or a colon. The last entry shows that
  // one bad header after a good one is enough.
  const std::vector<Header> bad_headers[] = {
      {{"X-A", "line\r\nInjected: 1"}},
      {{"X-A", "nul\x01"}},
      {{"X-A", "del\x7f"}},
      {{"Bad Name", "v"}},
      {{"", "v"}},
      {{"Ok", "v"}, {"X:", "v"}},
  };
  for (const auto& headers : bad_headers) {
    HttpRequest request{"GET", server.url("/")};
    request.headers = headers;
    auto response = send(request);
    ASSERT_FALSE(response);
    EXPECT_EQ(response.error(), "builder error");
  }
  EXPECT_EQ(get("not a url").error(), "builder error");
  EXPECT_EQ(get("/relative").error(), "builder error");
  // This URL parses, and just its scheme is refused, so the error can name it; the two inputs
  // before it are no absolute URLs and get the bare text.
  EXPECT_EQ(get("ftp://127.0.0.1/x").error(), "builder error for url (ftp://127.0.0.1/x)");
  EXPECT_EQ(send(HttpRequest{"GE T", server.url("/")}).error(), "builder error");
  // The server saw no connection at all, so the checks come before connecting and not merely
  // before writing.
  EXPECT_EQ(server.connections(), 0u);

  // The counterpart of the refusals: a tab is allowed although it is a control character, and so
  // are bytes above 0x7f.
  HttpRequest tab{"GET", server.url("/")};
  tab.headers = {{"X-Tab", "a\tb"}, {"X-Utf8", "\xe4\xb8\xad"}};
  EXPECT_TRUE(send(tab));
}

TEST_F(HttpClientTest, StatusesAreAnswersNotErrors) {
  // The index counts the server's requests from zero, so the first call gets the 500 and the
  // second the 200.
  TestServer server([](const auto&, std::size_t index) {
    return index == 0 ? respond(500, "boom") : respond(200, "fine");
  });
  auto first = get(server.url("/"));
  auto second = get(server.url("/"));
  ASSERT_TRUE(first);
  ASSERT_TRUE(second);
  EXPECT_EQ(first->status, 500);
  EXPECT_EQ(first->body, "boom");
  EXPECT_EQ(second->status, 200);
  EXPECT_EQ(server.connections(), 2u);  // a fresh connection per call
}

TEST_F(HttpClientTest, BodiesAndTheirFailures) {
  TestServer server([](const test::RecordedRequest& request, std::size_t) -> Answer {
    // The head promises 100 bytes, but the connection closes after three, so the end of the stream
    // must not pass for the end of the body.
    if (request.target == "/cut") {
      return Answer{"HTTP/1.1 200 OK\r\nContent-Length: 100\r\nConnection: close\r\n\r\nabc"};
    }
    // The chunk itself is complete, but the closing chunk of size zero does not come. Without that
    // check the five bytes would look like a whole body.
    if (request.target == "/chunked-cut") {
      return Answer{"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nabcde\r\n"};
    }
    if (request.target == "/empty") return respond(200);
    if (request.target == "/html") {
      return respond(200, "<html><body>hi</body></html>", {"Content-Type: text/html"});
    }
    if (request.target == "/gbk") {
      return respond(200, "\xD6\xD0\xCE\xC4", {"Content-Type: text/plain; charset=gbk"});
    }
    // The byte order mark FF FE outranks the declared charset: 2D 4E is then read as little-endian
    // U+4E2D, whose UTF-8 form is E4 B8 AD.
    if (request.target == "/utf16") {
      return respond(200, "\xFF\xFE\x2D\x4E", {"Content-Type: text/plain; charset=gbk"});
    }
    return respond(200, std::string(100, 'x'));
  });
  EXPECT_EQ(get(server.url("/cut")).error(), "error decoding response body");
  EXPECT_EQ(get(server.url("/chunked-cut")).error(), "error decoding response body");
  auto empty = get(server.url("/empty"));
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->body, "");
  EXPECT_EQ(empty->text(), "");
  EXPECT_EQ(get(server.url("/html"))->text(), "<html><body>hi</body></html>");
  // The server wrote "Content-Type", so the lookup by name ignores case.
  EXPECT_EQ(get(server.url("/html"))->header("content-type"), "text/html");
  EXPECT_EQ(get(server.url("/gbk"))->text(), "\xE4\xB8\xAD\xE6\x96\x87");
  EXPECT_EQ(get(server.url("/utf16"))->text(), "\xE4\xB8\xAD");

  HttpRequest capped{"GET", server.url("/big")};
  // The limit is inclusive: the same 100-byte body fails with a limit of 10 and passes with a
  // limit of 100.
  capped.max_body_bytes = 10;
  EXPECT_EQ(send(capped).error(), "response body too large (limit 10 bytes)");
  capped.max_body_bytes = 100;
  EXPECT_TRUE(send(capped));
}

// A body sink takes the body of a successful final answer only: a redirect's and a refusal's
// bodies stay with the client (the refusal's in the response), and a sink that fails ends the
// exchange with its own error.
TEST_F(HttpClientTest, ABodySinkTakesOnlyASuccessfulAnswersBody) {
  // The handler refers to the server it is passed to, because the redirect needs the server's
  // port. That works since it runs when a request arrives, after the constructor has returned.
  TestServer server([&](const test::RecordedRequest& request, std::size_t) -> Answer {
    if (request.target == "/away") return test::redirect(302, server.url("/big"));
    if (request.target == "/404") return respond(404, "missing");
    return respond(200, std::string(200000, 'x'));
  });
  std::string taken;
  HttpRequest request{"GET", server.url("/away")};
  request.max_body_bytes = 10;  // not the sink's bound
  // The sink can be handed the body in several pieces, so it must append and not assign.
  request.body_sink = [&](std::string_view piece) {
    taken += piece;
    return ok();
  };
  auto sunk = send(request);
  ASSERT_TRUE(sunk) << sunk.error();
  EXPECT_EQ(sunk->status, 200);
  EXPECT_EQ(sunk->body, "");
  EXPECT_EQ(taken, std::string(200000, 'x'));

  taken.clear();
  // The limit of 10 is still set on the request; "missing" has 7 bytes and fits within it.
  request.url = server.url("/404");
  auto refused = send(request);
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->body, "missing");
  EXPECT_EQ(taken, "");

  request.url = server.url("/big");
  request.body_sink = [](std::string_view) -> Status { return fail("disk full"); };
  EXPECT_EQ(send(request).error(), "disk full");
}

TEST_F(HttpClientTest, UnreachableServer) {
  const std::string url = "http://127.0.0.1:" + std::to_string(test::closed_port()) + "/x";
  EXPECT_EQ(get(url).error(), "error sending request for url (" + url + ")");
}

// /r<n> redirects to /r<n-1>; /r0 answers.
Answer redirect_chain(const test::RecordedRequest& request, std::size_t) {
  // Skips the two characters "/r", so "/r10" gives 10. The Location sent back is a bare path, so
  // the client also has to resolve it against the current URL.
  const int n = std::stoi(request.target.substr(2));
  if (n == 0) return respond(200, "end");
  return test::redirect(302, "/r" + std::to_string(n - 1));
}

TEST_F(HttpClientTest, RedirectsAreFollowedTenTimesInARow) {
  TestServer server(redirect_chain);
  auto ten = get(server.url("/r10"));
  ASSERT_TRUE(ten) << ten.error();
  EXPECT_EQ(ten->status, 200);
  EXPECT_EQ(ten->body, "end");
  EXPECT_EQ(ten->url, server.url("/r0"));
  // Eleven requests are the first one plus ten redirects.
  EXPECT_EQ(server.requests().size(), 11u);

  // Starting at /r11, ten redirects lead to /r1, whose own answer would be the eleventh. The error
  // names the URL that sent the refused redirect, not its target.
  EXPECT_EQ(get(server.url("/r11")).error(),
            "error following redirect for url (" + server.url("/r1") + ")");
}

TEST_F(HttpClientTest, RedirectsChangeMethodsAsBrowsersDo) {
  TestServer server([](const test::RecordedRequest& request, std::size_t) -> Answer {
    if (request.target == "/303") return test::redirect(303, "/done");
    if (request.target == "/307") return test::redirect(307, "/done");
    if (request.target == "/ftp") return test::redirect(302, "ftp://127.0.0.1/file");
    return respond(200, request.method + " " + request.body);
  });
  HttpRequest post{"POST", server.url("/303")};
  post.headers = {{"Content-Type", "application/json"}};
  post.body = "{}";
  // The 303 turns the POST into a GET without its body, so the echo ends after the space. The
  // Content-Type goes with the body it described, while the 307 below keeps method, body and
  // header.
  EXPECT_EQ(send(post)->body, "GET ");
  EXPECT_FALSE(server.requests().back().header("content-type"));
  post.url = server.url("/307");
  EXPECT_EQ(send(post)->body, "POST {}");
  EXPECT_EQ(server.requests().back().header("content-type"), "application/json");
  // A redirect to a scheme the client doesn't speak gives the same text as asking for that URL
  // directly.
  EXPECT_EQ(get(server.url("/ftp")).error(), "builder error for url (ftp://127.0.0.1/file)");
}

TEST_F(HttpClientTest, TokenGoesOnlyToItsOrigin) {
  TestServer other([](const auto&, std::size_t) { return respond(200, "other"); });
  // This handler uses the other server, which is declared first and therefore outlives it.
  TestServer api([&other](const test::RecordedRequest& request, std::size_t) -> Answer {
    if (request.target == "/away") return test::redirect(302, other.url("/landing"));
    if (request.target == "/back") return test::redirect(307, "/v1/home");
    return respond(200, "api");
  });
  // The origin is taken from a URL under /v1/, yet the token also goes to /back and /away, so the
  // path plays no part in the match.
  const Origin api_origin = *origin_of(api.url("/v1/"));
  auto with_token = [&](std::string url) {
    HttpRequest request{"GET", std::move(url)};
    request.headers = {{"token", "secret"}, {"Authorization", "Bearer x"}, {"X-Keep", "1"}};
    request.token_origin = api_origin;
    return request;
  };

  ASSERT_TRUE(send(with_token(api.url("/back"))));
  // Covers both hops, /back and /v1/home: a redirect within the origin keeps the token.
  for (const auto& request : api.requests()) EXPECT_EQ(request.header("token"), "secret");

  ASSERT_EQ(send(with_token(api.url("/away")))->body, "other");
  EXPECT_EQ(api.requests().back().header("token"), "secret");
  ASSERT_EQ(other.requests().size(), 1u);
  EXPECT_FALSE(other.requests()[0].header("token"));
  EXPECT_FALSE(other.requests()[0].header("authorization"));
  EXPECT_EQ(other.requests()[0].header("x-keep"), "1");

  // The two headers follow different rules. The token is withheld from any other origin, even on a
  // direct call, whereas Authorization is dropped when a redirect changes the origin and is sent
  // when the caller addresses that host itself.
  ASSERT_TRUE(send(with_token(other.url("/direct"))));
  EXPECT_FALSE(other.requests().back().header("token"));
  EXPECT_EQ(other.requests().back().header("authorization"), "Bearer x");
}

TEST_F(HttpClientTest, TimeOutsOnlyWhenSet) {
  TestServer server([](const test::RecordedRequest& request, std::size_t) -> Answer {
    Answer answer = respond(200, "slow body");
    if (request.target == "/slow-head") {
      answer.delay = 2s;
    } else {
      // The pause comes before the last four bytes, so the head and "slow " have arrived when the
      // 100 ms run out. That puts the time-out inside the body and decides which error text is
      // expected.
      answer.split = answer.raw.size() - 4;
      answer.split_delay = 2s;
    }
    return answer;
  });
  // A time-out never ends the call before it is over, wherever it falls.
  const auto timed = [this](const HttpRequest& request) {
    // Just the lower bound is checked, because a loaded machine can make a call arbitrarily late.
    // The steady clock isn't moved by changes of the system time.
    const auto started = std::chrono::steady_clock::now();
    Result<HttpResponse> response = send(request);
    EXPECT_GE(std::chrono::steady_clock::now() - started, *request.timeout) << request.url;
    return response;
  };
  HttpRequest head{"GET", server.url("/slow-head")};
  head.timeout = 100ms;
  EXPECT_EQ(timed(head).error(), "error sending request for url (" + head.url + ")");
  HttpRequest body{"GET", server.url("/slow-body")};
  body.timeout = 100ms;
  EXPECT_EQ(timed(body).error(), "error decoding response body");
  // Without a time-out the call simply waits for the slow server.
  auto patient = get(server.url("/slow-body"));
  ASSERT_TRUE(patient);
  EXPECT_EQ(patient->body, "slow body");
}

// A stall is no byte for stall_timeout, before the head or inside the body; a body that keeps
// arriving is read whole however long it takes in all.
TEST_F(HttpClientTest, StallTimeOutCutsOnlyASilentServer) {
  TestServer server([](const test::RecordedRequest& request, std::size_t) -> Answer {
    Answer answer = respond(200, std::string(20, 'v'));
    if (request.target == "/silent-head") {
      answer.delay = 3s;
    } else if (request.target == "/silent-body") {
      // The head and half of the 20-byte body arrive, then nothing for 3 s, twice the stall limit.
      answer.split = answer.raw.size() - 10;
      answer.split_delay = 3s;
    } else {  // two bytes every 100 ms, a second in all: far under the limit on a loaded machine
      answer.split = answer.raw.size() - 20;
      answer.split_delay = 100ms;
      answer.drip = 2;
    }
    return answer;
  });
  for (const char* path : {"/silent-head", "/silent-body"}) {
    HttpRequest request{"GET", server.url(path)};
    request.stall_timeout = 1500ms;
    EXPECT_EQ(send(request).error(),
              "download stalled for url (" + request.url + "): no data received for 1500 ms");
  }
  HttpRequest slow{"GET", server.url("/drip")};
  slow.stall_timeout = 1500ms;
  auto dripped = send(slow);
  ASSERT_TRUE(dripped) << dripped.error();
  EXPECT_EQ(dripped->body, std::string(20, 'v'));
  // A duration of whole seconds is worded in seconds, while the 1500 ms above stay in
  // milliseconds.
  EXPECT_EQ(stall_error_text("http://x/", 30s),
            "download stalled for url (http://x/): no data received for 30 seconds");
}

// Asked for, a body that breaks after the head still answers the status, with the failure.
TEST_F(HttpClientTest, BodyFailureCanKeepTheResponseHead) {
  TestServer server([](const test::RecordedRequest& request, std::size_t) -> Answer {
    if (request.target == "/big") return respond(500, std::string(100, 'x'));
    Answer answer{"HTTP/1.1 404 Not Found\r\nContent-Length: 100\r\nConnection: close\r\n\r\nabc"};
    if (request.target == "/stall") {
      answer.raw = "HTTP/1.1 503 Service Unavailable\r\nContent-Length: 100\r\n\r\nabc";
      // The connection stays open after three of the 100 bytes, so the client sees silence and not
      // the early close that the default answer gives.
      answer.hold_open = true;
    }
    return answer;
  });
  HttpRequest cut{"GET", server.url("/cut")};
  EXPECT_EQ(send(cut).error(), "error decoding response body");
  // Without this flag the failure replaces the whole response, and the 404 is lost, as the call
  // above shows. With it the call succeeds and the caller has to look at body_error; the three
  // bytes that did arrive are kept.
  cut.keep_head_on_body_failure = true;
  auto kept = send(cut);
  ASSERT_TRUE(kept) << kept.error();
  EXPECT_EQ(kept->status, 404);
  EXPECT_EQ(kept->body, "abc");
  EXPECT_EQ(kept->body_error, "error decoding response body");

  HttpRequest big{"GET", server.url("/big")};
  big.max_body_bytes = 10;
  big.keep_head_on_body_failure = true;
  auto capped = send(big);
  ASSERT_TRUE(capped) << capped.error();
  EXPECT_EQ(capped->status, 500);
  EXPECT_EQ(capped->body_error, "response body too large (limit 10 bytes)");

  HttpRequest stall{"GET", server.url("/stall")};
  stall.stall_timeout = 300ms;
  stall.keep_head_on_body_failure = true;
  auto stalled = send(stall);
  ASSERT_TRUE(stalled) << stalled.error();
  EXPECT_EQ(stalled->status, 503);
  EXPECT_EQ(stalled->body_error, stall_error_text(stall.url, 300ms));

  // A whole body has no failure.
  HttpRequest whole{"GET", server.url("/big")};
  whole.keep_head_on_body_failure = true;
  auto read = send(whole);
  ASSERT_TRUE(read);
  EXPECT_FALSE(read->body_error);
}

TEST_F(HttpClientTest, ManyCallsAtOnce) {
  // Echoing the target lets each caller check that it got its own answer, and the 50 ms delay
  // makes the calls overlap.
  TestServer server([](const test::RecordedRequest& request, std::size_t) {
    Answer answer = respond(200, request.target);
    answer.delay = 50ms;
    return answer;
  });
  constexpr int kCalls = 40;
  // Futures from std::async wait for their threads when destroyed. They are declared after the
  // server, so they go first, and no thread still uses the server when it is torn down, even if an
  // assertion ends the test early.
  std::vector<std::future<Result<HttpResponse>>> futures;
  for (int i = 0; i < kCalls; ++i) {
    futures.push_back(std::async(std::launch::async, [this, &server, i] {
      return get(server.url("/" + std::to_string(i)));
    }));
  }
  for (int i = 0; i < kCalls; ++i) {
    auto response = futures[i].get();
    ASSERT_TRUE(response) << response.error();
    EXPECT_EQ(response->body, "/" + std::to_string(i));
  }
}

}  // namespace
}  // namespace varnik::net
