/*
 * Exercises fetch_image_to_cache end to end against scripted HTTP answers from a loopback server
 * and files placed on disk beforehand. The fixture hands it a MediaIo whose GET comes from
 * make_http_get, while its wait only records the duration, so retry timing is checked without real
 * delays. The tests then compare the returned paths or error text, the cached bytes, the request
 * heads the server saw and the recorded waits. Waits fall between attempts, so three attempts
 * leave two of them. A new fixture per test keeps folders and counts apart.
 */
#include <gtest/gtest.h>

#include "image_cache/fetch_image.hpp"
#include "image_cache/net_get.hpp"
#include "loopback_server.hpp"
#include "net/cache_name.hpp"
#include "test_support.hpp"

namespace varnik::image_cache {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

bool has_token_header(const std::string& head) {
  // Header names are case-insensitive, so the head is lower-cased before the search. The leading
  // line break ties the match to the start of a header line, so "token:" inside another header's
  // value does not count.
  std::string lower = head;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower.find("\r\ntoken:") != std::string::npos;
}

class FetchImageTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    sources_ = std::make_unique<test::TempDir>();
    png_ = test::make_image(sources_->path(), "-size 40x30 xc:navy", "p.png");
  }
  static void TearDownTestSuite() { sources_.reset(); }

  void SetUp() override {
    fs::create_directories(dir_.path() / "full");
    fs::create_directories(dir_.path() / "thumb");
  }

  // The waits are recorded and returned at once.
  MediaIo io(std::optional<net::Origin> token_origin = std::nullopt) {
    MediaIo io;
    io.pool = &rt_.blocking_pool();
    io.get = make_http_get(token_origin);
    // The closure keeps `this`, so a MediaIo from here must not outlive the fixture. It must also
    // stay alive while a wait runs, because a coroutine lambda reads its captures from the closure
    // object.
    io.wait = [this](milliseconds duration) -> asio::awaitable<void> {
      waits_.push_back(duration);
      co_return;
    };
    return io;
  }
  Result<ImagePaths> fetch(const MediaIo& io, const std::string& url,
                           std::optional<std::string> token = std::nullopt) {
    return test::run(rt_, fetch_image_to_cache(io, dir_.path(), url, std::move(token)));
  }

  static inline std::unique_ptr<test::TempDir> sources_;
  static inline test::ByteVec png_;
  // Members are destroyed in reverse order, so the runtime goes before the vector that the wait
  // callback writes to.
  std::vector<milliseconds> waits_;
  runtime::Runtime rt_{2, 2};
  test::TempDir dir_;
};

std::string body_of(const test::ByteVec& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

TEST_F(FetchImageTest, ThreeFailedAttemptsWaitOneThenThreeSeconds) {
  // The last scripted response repeats, so this single 404 answers all three attempts.
  test::LoopbackServer server({{404, "Not Found", "<html>no</html>"}});
  const std::string url = server.url("/img/missing.png");
  Result<ImagePaths> paths = fetch(io(), url);
  ASSERT_FALSE(paths);
  EXPECT_EQ(paths.error(), "Failed to download image: " + url);
  EXPECT_EQ(server.requests().size(), 3u);
  EXPECT_EQ(waits_, (std::vector<milliseconds>{milliseconds(1000), milliseconds(3000)}));
  EXPECT_TRUE(fs::is_empty(dir_.path() / "full"));
}

TEST_F(FetchImageTest, ServerErrorThenImageSucceedsAfterOneWait) {
  test::LoopbackServer server({{500, "Internal Server Error", ""}, {200, "OK", body_of(png_)}});
  // The token goes out only to a matching origin, so the origin is taken from the server's own
  // URL, port included.
  const net::Origin origin = *net::origin_of(server.url("/"));
  const std::string url = server.url("/img/photo.png?sig=1");
  Result<ImagePaths> paths = fetch(io(origin), url, "secret");
  ASSERT_TRUE(paths) << paths.error();
  EXPECT_EQ(paths->local_path,
            (dir_.path() / "full" / (net::cache_name_from_url(url) + ".png")).string());
  EXPECT_EQ(test::read_file(paths->local_path), png_);
  EXPECT_EQ(waits_, std::vector<milliseconds>{milliseconds(1000)});
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_NE(requests[1].find("\r\ntoken: secret\r\n"), std::string::npos) << requests[1];
}

TEST_F(FetchImageTest, TokenIsLeftOutWhenEmptyOrForAnotherOrigin) {
  test::LoopbackServer server({{200, "OK", body_of(png_)}});
  // The three calls each remove one condition for sending the token: it is empty, the origin
  // differs, or no origin is set. The paths differ so that a cached pair cannot stand in for a
  // request.
  ASSERT_TRUE(fetch(io(*net::origin_of(server.url("/"))), server.url("/a.png"), ""));
  ASSERT_TRUE(fetch(io(*net::origin_of("https://chat.example")), server.url("/b.png"), "secret"));
  ASSERT_TRUE(fetch(io(std::nullopt), server.url("/c.png"), "secret"));
  for (const std::string& request : server.requests()) EXPECT_FALSE(has_token_header(request));
}

TEST_F(FetchImageTest, BrokenBodyEndsTheDownloadWithoutRetry) {
  // The cut body announces 1007 bytes and sends 7. The status was already 200, so the break ends
  // the fetch after one request, unlike a refusal with a broken body.
  test::LoopbackServer server({{200, "OK", "partial", true}});
  const std::string url = server.url("/x.png");
  Result<ImagePaths> paths = fetch(io(), url);
  ASSERT_FALSE(paths);
  EXPECT_EQ(paths.error(), "Failed to download image: " + url);
  EXPECT_EQ(server.requests().size(), 1u);
  EXPECT_TRUE(waits_.empty());
}

// A refusal whose body breaks is a failed attempt like any refusal: a cut 5xx is retried.
TEST_F(FetchImageTest, RefusalWithABrokenBodyIsRetried) {
  test::LoopbackServer server({{503, "Service Unavailable", "busy", true},
                               {404, "Not Found", "<html>", true},
                               {200, "OK", body_of(png_)}});
  Result<ImagePaths> paths = fetch(io(), server.url("/img/retry.png"));
  ASSERT_TRUE(paths) << paths.error();
  EXPECT_EQ(server.requests().size(), 3u);
  EXPECT_EQ(waits_, (std::vector<milliseconds>{milliseconds(1000), milliseconds(3000)}));
  EXPECT_EQ(test::read_file(paths->local_path), png_);
}

TEST_F(FetchImageTest, BodiesThatAreNoImageFailToDecode) {
  // The empty body matters here: it counts as a completed download and fails only at decoding,
  // with the same text as the HTML page.
  for (const std::string& body : {std::string(), std::string("<html>hello</html>")}) {
    test::LoopbackServer server({{200, "OK", body}});
    Result<ImagePaths> paths = fetch(io(), server.url("/y.png"));
    ASSERT_FALSE(paths);
    EXPECT_EQ(paths.error(), "Failed to decode image");
  }
}

TEST_F(FetchImageTest, UnparsableUrlFailsAfterThreeAttempts) {
  Result<ImagePaths> paths = fetch(io(), "not a url");
  ASSERT_FALSE(paths);
  EXPECT_EQ(paths.error(), "Failed to download image: not a url");
  // The URL gets no early exit: it goes through the same three attempts, hence two waits.
  EXPECT_EQ(waits_.size(), 2u);
}

TEST_F(FetchImageTest, PairOnDiskIsReusedWithoutARequest) {
  test::LoopbackServer server({{500, "Internal Server Error", ""}});
  const std::string url = server.url("/x/name.gif?v=2");
  const std::string name = net::cache_name_from_url(url);
  // The pair matches by name although its extensions differ from each other and from the URL's
  // .gif. The 500 script would make a fetch fail if the pair were missed.
  test::write_file(dir_.path() / "full" / (name + ".jpeg"), png_);
  test::write_file(dir_.path() / "thumb" / (name + ".jpg"), png_);
  test::write_file(dir_.path() / "full" / (name + ".png"), png_);  // no thumbnail: passed over
  Result<ImagePaths> paths = fetch(io(), url);
  ASSERT_TRUE(paths) << paths.error();
  EXPECT_EQ(paths->local_path, (dir_.path() / "full" / (name + ".jpeg")).string());
  EXPECT_EQ(paths->thumb_path, (dir_.path() / "thumb" / (name + ".jpg")).string());
  EXPECT_TRUE(server.requests().empty());
}

// Two images whose URLs end in the same segment each get their own pair with their own bytes;
// a pair cached under the name that only the segment gave is not taken for either.
TEST_F(FetchImageTest, UrlsSharingTheirLastSegmentGetTheirOwnFiles) {
  const test::ByteVec other = test::make_image(sources_->path(), "-size 20x10 xc:red", "q.png");
  test::LoopbackServer server({{200, "OK", body_of(png_)}, {200, "OK", body_of(other)}});
  // The planted files hold the red image. Taking them for /a would show in its bytes; taking them
  // for /b would not, since /b expects the same bytes, so the request count of 2 covers that case.
  test::write_file(dir_.path() / "full" / "1.png", other);
  test::write_file(dir_.path() / "thumb" / "1.png", other);
  Result<ImagePaths> a = fetch(io(), server.url("/a/1.png"));
  Result<ImagePaths> b = fetch(io(), server.url("/b/1.png"));
  ASSERT_TRUE(a && b);
  EXPECT_NE(a->local_path, b->local_path);
  EXPECT_NE(a->thumb_path, b->thumb_path);
  EXPECT_EQ(test::read_file(a->local_path), png_);
  EXPECT_EQ(test::read_file(b->local_path), other);
  EXPECT_EQ(server.requests().size(), 2u);
  // Each is found again without a request.
  Result<ImagePaths> again = fetch(io(), server.url("/a/1.png"));
  ASSERT_TRUE(again);
  EXPECT_EQ(again->local_path, a->local_path);
  EXPECT_EQ(server.requests().size(), 2u);
}

TEST_F(FetchImageTest, UrlWithoutANameGetsAFreshPairEachTime) {
  test::LoopbackServer server({{200, "OK", body_of(png_)}});
  // The path ends in a slash, so there is no last segment to name the file by, and the second
  // fetch cannot find the first one's pair.
  Result<ImagePaths> first = fetch(io(), server.url("/folder/"));
  Result<ImagePaths> second = fetch(io(), server.url("/folder/"));
  ASSERT_TRUE(first && second);
  EXPECT_NE(first->local_path, second->local_path);
  EXPECT_EQ(server.requests().size(), 2u);
}

}  // namespace
}  // namespace varnik::image_cache
