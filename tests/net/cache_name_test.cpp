#include "net/cache_name.hpp"

#include <gtest/gtest.h>

#include <regex>
#include <string>

namespace varnik::net {
namespace {

struct NameCase {
  std::string url;
  std::string name;
};

TEST(CacheName, FromUrl) {
  const NameCase cases[] = {
      {"https://cdn.example/media/2024/photo.final.JPG?w=1", "photofinal"},
      {"https://cdn.example/u/avatar", "avatar"},
      {"https://cdn.example/a.b/", ""},
      {"https://cdn.example/img/a%20b.PNG?x=1", "a20b"},
      {"https://cdn.example/img/.png", ""},
      {"https://cdn.example/img/x.png#frag.jpg", "xpngfrag"},
      {"https://cdn.example/img/\xe5\x9b\xbe\xe7\x89\x87-1_2.png", "-1_2"},
      {"..", ""},
      {"https://cdn.example/a/..%2F..%2Fetc.png", "2F2Fetc"},
      {"no-slash.gif", "no-slash"},
  };
  for (const NameCase& c : cases) EXPECT_EQ(cache_name_from_url(c.url), c.name) << c.url;
}

TEST(CacheName, SanitizeKeepsOnlySafeCharacters) {
  EXPECT_EQ(sanitize_file_stem("a.b c/d\\e%f-g_h\xc3\xa9Z9"), "abcdef-g_hZ9");
  EXPECT_EQ(sanitize_file_stem(""), "");
}

TEST(CacheName, VideoName) {
  EXPECT_EQ(video_name_from_url("https://v.example/v/clip01.mp4?sig=1"), "clip01");
  EXPECT_EQ(video_name_from_url("https://v.example/v/clip01.mp4?sig=2"), "clip01");
  EXPECT_EQ(video_name_from_url("https://v.example/v/my.movie.mp4"), "mymovie");
  // No '.' in the last segment: every safe character of the whole URL, query included.
  EXPECT_EQ(video_name_from_url("https://v.example/v/abc?k=1"), "httpsvexamplevabck1");
  const std::regex uuid("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");
  const std::string first = video_name_from_url("https://v.example/v/.mp4");
  EXPECT_TRUE(std::regex_match(first, uuid)) << first;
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
  EXPECT_EQ(a, cache_name_from_url(long_a + "?v=2"));  // the query still does not count
  EXPECT_EQ(sanitize_file_stem(a), a);
  const std::string video = video_name_from_url("https://v.example/" + std::string(500, 'z'));
  EXPECT_EQ(video.size(), kMaxStemLength);
  const std::string exact(kMaxStemLength, 'k');
  EXPECT_EQ(cache_name_from_url("https://cdn.example/" + exact + ".png"), exact);
}

}  // namespace
}  // namespace varnik::net
