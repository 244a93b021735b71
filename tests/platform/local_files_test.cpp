// The local-file scheme's scope: only regular files whose real path lies under `chat`, only
// for GET.

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "platform/local_files.hpp"
#include "temp_dir.hpp"

namespace varnik::platform {
namespace {

namespace fs = std::filesystem;

// Builds a URL path from a file path by escaping its slashes too: `/a b` becomes `/%2Fa%20b`,
// where the first slash belongs to the URL and the escaped one to the file path.
std::string encode_all(const std::string& path) {
  static const char* hex = "0123456789ABCDEF";
  std::string out = "/";
  // The unsigned type keeps bytes above 127 valid for isalnum and keeps `c >> 4` within the 16
  // digits.
  for (const unsigned char c : path) {
    if (std::isalnum(c) || c == '.' || c == '-' || c == '_') {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(hex[c >> 4]);
      out.push_back(hex[c & 15]);
    }
  }
  return out;
}

void write(const fs::path& path, const std::string& text) {
  std::ofstream(path) << text;
}

// Lays out a chat folder with a secret file beside it, and links that lead out of the folder or
// stay inside, so each test can tell the written path from the real one.
class LocalFilesTest : public ::testing::Test {
 protected:
  LocalFilesTest() : chat_(dir_.path() / "data" / "chat") {
    fs::create_directories(chat_ / "u1" / "images");
    write(chat_ / "u1" / "images" / "a b.png", "\x89PNG\r\n\x1a\n....");
    write(chat_ / "u1" / "note.txt", "inside");
    write(chat_ / "u1" / "blob", "GIF89a....");
    write(dir_.path() / "data" / "secret.txt", "outside");
    fs::create_symlink(dir_.path() / "data" / "secret.txt", chat_ / "u1" / "escape.txt");
    fs::create_symlink(chat_ / "u1" / "note.txt", chat_ / "u1" / "alias.txt");
    // Through this link `chat/up/secret.txt` looks as if it were inside, but really lies one level
    // above.
    fs::create_directory_symlink(dir_.path() / "data", chat_ / "up");
  }

  testing::TempDir dir_;
  // Built from dir_, so it has to be declared after it; members are initialised in order of
  // declaration.
  fs::path chat_;
};

// 405 answers a method other than GET, even for a file that would be served. 403 answers a path
// that resolves outside the folder, or to the folder itself; 404 a missing file, a folder inside,
// or a path that cannot be decoded. Dots and links are judged by where they end, so
// `images/../note.txt` is served.
TEST_F(LocalFilesTest, ServesOnlyRegularFilesUnderChatForGet) {
  struct Case {
    std::string name;
    std::string method;
    std::string url_path;
    int status;  // 200 when served
  };
  const std::string chat = chat_.string();
  const std::vector<Case> cases = {
      {"encoded path", "GET", encode_all(chat + "/u1/images/a b.png"), 200},
      {"plain path", "GET", chat + "/u1/note.txt", 200},
      {"link that stays inside", "GET", encode_all(chat + "/u1/alias.txt"), 200},
      {"dot-dot escape", "GET", encode_all(chat + "/u1/../../secret.txt"), 403},
      {"dot-dot that stays inside", "GET", encode_all(chat + "/u1/images/../note.txt"), 200},
      {"file link escape", "GET", encode_all(chat + "/u1/escape.txt"), 403},
      {"folder link escape", "GET", encode_all(chat + "/up/secret.txt"), 403},
      {"the chat folder itself", "GET", encode_all(chat), 403},
      {"a folder", "GET", encode_all(chat + "/u1"), 404},
      {"missing file", "GET", encode_all(chat + "/u1/missing.png"), 404},
      {"outside entirely", "GET", "/etc/hostname", 403},
      {"relative path", "GET", "/u1%2Fnote.txt", 404},
      {"encoded NUL", "GET", encode_all(chat + "/u1/note.txt") + "%00", 404},
      {"broken escape", "GET", "/%2", 404},
      {"POST", "POST", encode_all(chat + "/u1/note.txt"), 405},
      {"HEAD", "HEAD", encode_all(chat + "/u1/note.txt"), 405},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto result = open_local_file(chat_, c.method, c.url_path);
    if (c.status == 200) {
      // The streamed reason is evaluated only when the assertion fails, so the get on the other
      // alternative does not throw for a served file.
      ASSERT_TRUE(std::holds_alternative<LocalFile>(result))
          << std::get<LocalFileRefusal>(result).reason;
      EXPECT_GE(std::get<LocalFile>(result).fd.get(), 0);
    } else {
      ASSERT_TRUE(std::holds_alternative<LocalFileRefusal>(result));
      EXPECT_EQ(std::get<LocalFileRefusal>(result).status, c.status);
    }
  }
}

TEST_F(LocalFilesTest, ServedFileHasItsSizeTypeAndContent) {
  auto result = open_local_file(chat_, "GET", encode_all((chat_ / "u1" / "note.txt").string()));
  ASSERT_TRUE(std::holds_alternative<LocalFile>(result));
  LocalFile& file = std::get<LocalFile>(result);
  EXPECT_EQ(file.size, 6u);
  EXPECT_EQ(file.mime_type, "text/plain; charset=utf-8");
  // Zeroed so that the six bytes read are followed by a terminator when the buffer is turned into
  // a string.
  char buffer[16] = {};
  // The descriptor must be handed over positioned at the start, or fewer than six bytes would come
  // back.
  EXPECT_EQ(::read(file.fd.get(), buffer, sizeof buffer), 6);
  EXPECT_EQ(std::string(buffer), "inside");

  auto png = open_local_file(chat_, "GET", encode_all((chat_ / "u1/images/a b.png").string()));
  ASSERT_TRUE(std::holds_alternative<LocalFile>(png));
  EXPECT_EQ(std::get<LocalFile>(png).mime_type, "image/png");
  // No extension: the leading bytes decide.
  auto blob = open_local_file(chat_, "GET", encode_all((chat_ / "u1/blob").string()));
  ASSERT_TRUE(std::holds_alternative<LocalFile>(blob));
  EXPECT_EQ(std::get<LocalFile>(blob).mime_type, "image/gif");
}

// With no folder to compare against, the request must be refused, not let through; the exact
// status is left open.
TEST_F(LocalFilesTest, MissingChatFolderServesNothing) {
  auto result = open_local_file(dir_.path() / "nowhere", "GET", "/etc/hostname");
  ASSERT_TRUE(std::holds_alternative<LocalFileRefusal>(result));
}

}  // namespace
}  // namespace varnik::platform
