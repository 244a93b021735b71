#include "net/cache_name.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "text_shape.hpp"

namespace varnik::net {
namespace {

struct NameCase {
  std::string url;
  std::string name;
};

// The stem part of a cache name: what stands before its '-' and URL digest.
std::string stem_of(const std::string& name) {
  const std::size_t dash = name.rfind('-');
  return dash == std::string::npos ? "<no digest>" : name.substr(0, dash);
}

bool is_digest(std::string_view text) {
  return text.size() == kUrlDigestLength &&
         text.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

TEST(CacheName, FromUrl) {
  const NameCase cases[] = {
      {"https://cdn.example/media/2024/photo.final.JPG?w=1", "photofinal"},
      {"https://cdn.example/u/avatar", "avatar"},
      {"https://cdn.example/img/a%20b.PNG?x=1", "a20b"},
      {"https://cdn.example/img/x.png#frag.jpg", "xpngfrag"},
      {"https://cdn.example/img/\xe5\x9b\xbe\xe7\x89\x87-1_2.png", "-1_2"},
      {"https://cdn.example/a/..%2F..%2Fetc.png", "2F2Fetc"},
      {"no-slash.gif", "no-slash"},
  };
  for (const NameCase& c : cases) {
    const std::string name = cache_name_from_url(c.url);
    EXPECT_EQ(stem_of(name), c.name) << c.url;
    EXPECT_TRUE(is_digest(std::string_view(name).substr(c.name.size() + 1))) << name;
    EXPECT_EQ(sanitize_file_stem(name), name);
    EXPECT_EQ(name, cache_name_from_url(c.url)) << "stable";
  }
  // Nothing of the last segment survives: no name (the caller picks a fresh one).
  for (const char* url : {"https://cdn.example/a.b/", "https://cdn.example/img/.png", ".."}) {
    EXPECT_EQ(cache_name_from_url(url), "") << url;
  }
}

// Two URLs that differ anywhere (folder, host, query) never share one cache file.
TEST(CacheName, DistinctUrlsGetDistinctNames) {
  const std::string urls[] = {
      "https://cdn.example/a/1.jpg",     "https://cdn.example/b/1.jpg",
      "https://cdn.example/a/1.png",     "https://other.example/a/1.jpg",
      "https://cdn.example/a/1.jpg?w=2", "http://cdn.example/a/1.jpg",
  };
  std::set<std::string> names;
  for (const std::string& url : urls) {
    const std::string name = cache_name_from_url(url);
    EXPECT_EQ(stem_of(name), "1") << url;
    names.insert(name);
  }
  EXPECT_EQ(names.size(), std::size(urls));
}

TEST(CacheName, SanitizeKeepsOnlySafeCharacters) {
  EXPECT_EQ(sanitize_file_stem("a.b c/d\\e%f-g_h\xc3\xa9Z9"), "abcdef-g_hZ9");
  EXPECT_EQ(sanitize_file_stem(""), "");
}

TEST(CacheName, VideoName) {
  const NameCase cases[] = {
      {"https://v.example/v/clip01.mp4?sig=1", "clip01"},
      {"https://v.example/v/my.movie.mp4", "mymovie"},
      // No '.' in the last segment: every safe character of the whole URL, query included.
      {"https://v.example/v/abc?k=1", "httpsvexamplevabck1"},
  };
  for (const NameCase& c : cases) {
    const std::string name = video_name_from_url(c.url);
    EXPECT_EQ(stem_of(name), c.name) << c.url;
    EXPECT_TRUE(is_digest(std::string_view(name).substr(c.name.size() + 1))) << name;
    EXPECT_EQ(name, video_name_from_url(c.url)) << "stable";
  }
  // A link signed again keeps its file; two videos that share a file name do not share one.
  EXPECT_EQ(video_name_from_url("https://v.example/v/clip01.mp4?sig=1"),
            video_name_from_url("https://v.example/v/clip01.mp4?sig=2"));
  const std::string urls[] = {
      "https://v.example/a/clip.mp4", "https://v.example/b/clip.mp4",
      "https://w.example/a/clip.mp4", "https://v.example/a/clip.webm",
      "https://v.example/a/clip?k=1", "https://v.example/a/clip?k=2",
  };
  std::set<std::string> names;
  for (const std::string& url : urls) names.insert(video_name_from_url(url));
  EXPECT_EQ(names.size(), std::size(urls));

  const std::string first = video_name_from_url("https://v.example/v/.mp4");
  EXPECT_TRUE(text_shape::is_uuid_v4(first)) << first;
  EXPECT_NE(first, video_name_from_url("https://v.example/v/.mp4"));
}

TEST(CacheName, LongStemsAreBoundedAndStayDistinct) {
  const std::string long_a = "https://cdn.example/x/" + std::string(300, 'a') + "1.png";
  const std::string long_b = "https://cdn.example/x/" + std::string(300, 'a') + "2.png";
  const std::string a = cache_name_from_url(long_a);
  const std::string b = cache_name_from_url(long_b);
  EXPECT_EQ(a.size(), kMaxStemLength);
  EXPECT_EQ(b.size(), kMaxStemLength);
  EXPECT_NE(a, b);
  EXPECT_NE(a, cache_name_from_url(long_a + "?v=2"));
  EXPECT_EQ(sanitize_file_stem(a), a);
  const std::string video = video_name_from_url("https://v.example/" + std::string(500, 'z'));
  EXPECT_EQ(video.size(), kMaxStemLength);
  EXPECT_NE(video, video_name_from_url("https://v.example/" + std::string(501, 'z')));
  // A name that just fits keeps its whole stem.
  const std::string exact(kMaxStemLength - kUrlDigestLength - 1, 'k');
  EXPECT_EQ(stem_of(cache_name_from_url("https://cdn.example/" + exact + ".png")), exact);
  const std::string over = exact + "k";
  EXPECT_EQ(stem_of(cache_name_from_url("https://cdn.example/" + over + ".png")), exact);
}

// The digest is BLAKE2b-128's head (as `b2sum -l 128` prints it): cached files keep their names
// from one version of the program to the next.
TEST(CacheName, UrlDigestIsFixedAndStable) {
  EXPECT_EQ(url_digest(""), "cae66941d9efbd40");
  EXPECT_EQ(url_digest("https://cdn.example/a/1.jpg"), "30c66adc95cd9446");
  EXPECT_EQ(url_digest("https://cdn.example/a/1.jpg"), url_digest("https://cdn.example/a/1.jpg"));
  EXPECT_NE(url_digest("https://cdn.example/a/1.jpg"), url_digest("https://cdn.example/b/1.jpg"));
}

}  // namespace
}  // namespace varnik::net
