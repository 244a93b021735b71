// The screen clip: PowerShell by its absolute path with the clip address, and the POSIX
// process launcher that starts such argument vectors on Linux.

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "main/window/window_fixture.hpp"
#include "platform/posix_process.hpp"

namespace varnik::testing_support {
namespace {

namespace fs = std::filesystem;
using Ops = std::vector<std::string>;

// Checks what the screenshot command asks to have started, and how the POSIX launcher treats a
// program path and its arguments. The command tests use the in-memory app, which records the start
// as an operation. The launcher tests run real shell children without waiting for them, so a child
// writes its result to a temporary file that the test polls.
class ClipTest : public WindowAppTest {};

TEST_F(ClipTest, StartsPowerShellByItsSystemPathWithTheClipAddress) {
  const auto answer = call("take_screenshot");
  EXPECT_TRUE(answer.ok);
  EXPECT_EQ(answer.value, nullptr);
  // The log entry joins the program and its arguments with spaces. Comparing the whole log also
  // shows that nothing else was done.
  EXPECT_EQ(app_.operations(),
            (Ops{R"(process.spawn C:\Windows\System32\WindowsPowerShell\v1.0\powershell.exe )"
                 "-Command Start-Process ms-screenclip:"}));
}

TEST_F(ClipTest, AnswersTheStartFailuresText) {
  app_.set_failure("process.spawn", "No such file or directory (os error 2)");
  const auto answer = call("take_screenshot");
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.value, "No such file or directory (os error 2)");
}

class TempDir {
 public:
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "varnik-spawn-XXXXXX").string();
    // The name is filled in inside `pattern`, and `path_` copies it before that string is
    // destroyed.
    path_ = ::mkdtemp(pattern.data());
  }
  ~TempDir() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

std::string read_when_written(const fs::path& file) {
  std::string text;
  // The shell creates the file before it writes to it, so an empty first line means "not yet".
  // After five seconds the text is returned empty and the caller's comparison fails.
  eventually([&] {
    std::ifstream in(file);
    std::getline(in, text);
    return !text.empty();
  });
  return text;
}

TEST(PosixProcessTest, StartsTheProgramWithItsArgumentsAndDoesNotWait) {
  TempDir dir;
  const fs::path out = dir.path() / "out.txt";
  const auto launcher = platform::make_posix_process_launcher();
  // The first argument after the script becomes $0. The space in "a b" and the semicolon in "c;d"
  // arrive intact, so the launcher neither splits nor interprets arguments.
  ASSERT_TRUE(launcher->spawn(
      "/bin/sh", {"-c", "printf '%s|%s' \"$0\" \"$1\" > \"$2\"", "a b", "c;d", out.string()}));
  EXPECT_EQ(read_when_written(out), "a b|c;d");
}

TEST(PosixProcessTest, NeverSearchesThePath) {
  const auto launcher = platform::make_posix_process_launcher();
  const Status relative = launcher->spawn("sh", {"-c", "true"});
  ASSERT_FALSE(relative);
  EXPECT_EQ(relative.error(), "program path is not absolute: sh");
  // A drive-letter path does not begin with a slash, so it is not absolute on POSIX.
  const Status windows_path =
      launcher->spawn(R"(C:\Windows\System32\WindowsPowerShell\v1.0\powershell.exe)", {"-Command"});
  EXPECT_FALSE(windows_path);
}

TEST(PosixProcessTest, AnswersAStartFailureWithItsText) {
  const auto launcher = platform::make_posix_process_launcher();
  const Status missing = launcher->spawn("/nonexistent/varnik/powershell", {});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "No such file or directory (os error 2)");
  TempDir dir;
  // The folder exists, but executing a directory is refused with error 13, not error 2.
  const Status folder = launcher->spawn(dir.path(), {});
  ASSERT_FALSE(folder);
  EXPECT_EQ(folder.error(), "Permission denied (os error 13)");
}

TEST(PosixProcessTest, TheChildKeepsNoneOfOurDescriptorsBeyondTheStandardStreams) {
  TempDir dir;
  const fs::path out = dir.path() / "fds.txt";
  // A descriptor opened without close-on-exec, as some libraries do.
  const int fd = ::open((dir.path() / "held").c_str(), O_CREAT | O_WRONLY, 0600);
  // Descriptors 0 to 2 are the standard streams, which a child may keep, so the test needs a
  // higher one.
  ASSERT_GE(fd, 3);
  const auto launcher = platform::make_posix_process_launcher();
  // The shell looks for the same number among its own open descriptors and writes the verdict to
  // $0, the output path.
  const std::string script = "if [ -e /proc/self/fd/" + std::to_string(fd) +
                             " ]; then echo inherited > \"$0\"; else echo closed > \"$0\"; fi";
  ASSERT_TRUE(launcher->spawn("/bin/sh", {"-c", script, out.string()}));
  EXPECT_EQ(read_when_written(out), "closed");
  ::close(fd);
}

}  // namespace
}  // namespace varnik::testing_support
