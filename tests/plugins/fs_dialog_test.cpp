// The save dialog and the file write of the page: only dialog-chosen paths are written.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/plugins/dialog_plugin.hpp"
#include "platform/plugins/fs_plugin.hpp"
#include "plugins/minisign_tool.hpp"
#include "plugins/plugin_harness.hpp"

namespace varnik::platform {
namespace {

using test::PluginHarness;
using test::TempDir;

// The tests script the save dialog's answer, call dialog.save, then call fs.write_file with a path
// and look at both the answer and the disk. The dialog and file plugins are joined by one
// SaveScope that both receive: a path the dialog returns becomes writable through it. A test
// therefore has to script the answer and call save before it can expect a write to succeed.
// Failures arrive as answers with ok false and the message in value, so the tests compare that
// message or its beginning.
std::unique_ptr<PluginHarness> dialog_and_fs() {
  auto scope = std::make_shared<SaveScope>();
  std::vector<std::unique_ptr<Plugin>> plugins;
  plugins.push_back(std::make_unique<DialogPlugin>(scope));
  plugins.push_back(std::make_unique<FsPlugin>(scope));
  return std::make_unique<PluginHarness>(std::move(plugins));
}

// The bytes travel as base64 because a JSON string can't carry arbitrary binary; "x" is sent as
// "eA==".
nlohmann::json write_args(const std::filesystem::path& path, const std::string& bytes) {
  return {{"path", path.string()}, {"data", test::base64_of(bytes)}};
}

TEST(SaveDialog, AnswersThePathOrNullAndReadsTheOptions) {
  TempDir dir;
  auto h = dialog_and_fs();
  h->app().script_save_dialog(dir.path() / "report.pdf");
  auto chosen = h->call("dialog", "save",
                        {{"title", "保存文件"},
                         {"defaultPath", "report.pdf"},
                         {"filters", {{{"name", "PDF"}, {"extensions", {"pdf"}}}}}});
  // The call may yield no answer, so the failure message tests chosen again before it dumps the
  // value.
  ASSERT_TRUE(chosen && chosen->ok) << (chosen ? chosen->value.dump() : "");
  EXPECT_EQ(chosen->value, (dir.path() / "report.pdf").string());

  // An empty answer scripts a cancelled dialog. Cancelling is still ok with a null value, which
  // lets the page tell it from an error.
  h->app().script_save_dialog(std::nullopt);
  auto cancelled = h->call("dialog", "save", {{"defaultPath", "image.png"}});
  ASSERT_TRUE(cancelled && cancelled->ok);
  EXPECT_TRUE(cancelled->value.is_null());
  // The log holds both calls in order and names the suggested file, not the path that was chosen.
  EXPECT_EQ(h->app().operations(),
            (std::vector<std::string>{"dialog.save report.pdf", "dialog.save image.png"}));

  auto bad = h->call("dialog", "save", {{"filters", "pdf"}});
  ASSERT_TRUE(bad);
  EXPECT_FALSE(bad->ok);
  // rfind with position 0 can match only at the start, so a result of 0 means "begins with"; the
  // detail after the prefix is left open.
  EXPECT_EQ(bad->value.get<std::string>().rfind("invalid args for dialog.save: ", 0), 0u);

  h->app().set_failure("dialog.save", "dialogs not available");
  // Without arguments the call still reaches the dialog, and the failure set above comes back word
  // for word.
  auto failed = h->call("dialog", "save");
  ASSERT_TRUE(failed);
  EXPECT_FALSE(failed->ok);
  EXPECT_EQ(failed->value, "dialogs not available");
}

TEST(SaveDialogOptions, DefaultPathSplitsIntoFolderAndName) {
  Result<SaveDialogOptions> bare = read_save_dialog_options({{"defaultPath", "a.txt"}});
  ASSERT_TRUE(bare);
  EXPECT_EQ(bare->default_name, "a.txt");
  // A bare name says nothing about a folder, so the folder stays unset instead of becoming an
  // empty path.
  EXPECT_FALSE(bare->default_folder);
  Result<SaveDialogOptions> full = read_save_dialog_options({{"defaultPath", "/home/u/a.txt"}});
  ASSERT_TRUE(full);
  EXPECT_EQ(full->default_name, "a.txt");
  EXPECT_EQ(full->default_folder, std::filesystem::path("/home/u"));
  // Null arguments are accepted and give options with an empty name, not an error.
  Result<SaveDialogOptions> none = read_save_dialog_options(nullptr);
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->default_name.empty());
}

TEST(FsScope, WritesOnlyPathsTheDialogReturned) {
  TempDir dir;
  auto h = dialog_and_fs();
  const std::filesystem::path chosen = dir.path() / "saved.bin";
  const std::filesystem::path other = dir.path() / "other.bin";

  // Before any dialog nothing can be written.
  auto early = h->call("fs", "write_file", write_args(chosen, "x"));
  ASSERT_TRUE(early);
  EXPECT_FALSE(early->ok);
  EXPECT_FALSE(std::filesystem::exists(chosen));

  h->app().script_save_dialog(chosen);
  ASSERT_TRUE(h->call("dialog", "save")->ok);

  // The length is passed explicitly because the first byte is NUL, which would end a C string at
  // once.
  const std::string bytes("\x00\x01binary\xff", 9);
  auto written = h->call("fs", "write_file", write_args(chosen, bytes));
  ASSERT_TRUE(written);
  ASSERT_TRUE(written->ok) << written->value.dump();
  EXPECT_EQ(test::read_text(chosen), bytes);
  // The same path may be written again.
  ASSERT_TRUE(h->call("fs", "write_file", write_args(chosen, "second"))->ok);
  EXPECT_EQ(test::read_text(chosen), "second");

  // Each row is a path that was not chosen, with a name that SCOPED_TRACE prints when the row
  // fails.
  struct Refused {
    const char* name;
    std::string path;
  };
  // The dot-dot row reads ".../saved.bin/../other.bin": its text begins with the chosen path, so a
  // plain prefix comparison would let it through, while the resolved path is other.bin.
  const Refused refused[] = {
      {"another file in the same folder", other.string()},
      {"a dot-dot path leaving the chosen one", (chosen / ".." / "other.bin").string()},
      {"a relative path", "saved.bin"},
      {"the folder itself", dir.path().string()},
      {"a system file", "/etc/passwd"},
  };
  for (const Refused& r : refused) {
    SCOPED_TRACE(r.name);
    auto answer = h->call("fs", "write_file", write_args(r.path, "evil"));
    ASSERT_TRUE(answer);
    ASSERT_FALSE(answer->ok);
    // The message has to quote the path as the page sent it, dot-dot steps included.
    EXPECT_EQ(answer->value.get<std::string>().rfind("forbidden path: " + r.path, 0), 0u)
        << answer->value.dump();
  }
  // A refusal must also leave nothing behind on disk; two of the rows aim at this file.
  EXPECT_FALSE(std::filesystem::exists(other));
  // A path spelled with "." steps that lands on the chosen file is the chosen file.
  ASSERT_TRUE(h->call("fs", "write_file", write_args(dir.path() / "." / "saved.bin", "dot"))->ok);
  EXPECT_EQ(test::read_text(chosen), "dot");
}

TEST(FsScope, ScopeIsSharedOnlyBetweenPluginsGivenTheSameScope) {
  TempDir dir;
  std::vector<std::unique_ptr<Plugin>> plugins;
  // Two separate scopes: the path chosen in the dialog is recorded in the first, and the file
  // plugin asks the second, which knows nothing of it.
  plugins.push_back(std::make_unique<DialogPlugin>(std::make_shared<SaveScope>()));
  plugins.push_back(std::make_unique<FsPlugin>(std::make_shared<SaveScope>()));
  PluginHarness h(std::move(plugins));
  h.app().script_save_dialog(dir.path() / "a.txt");
  ASSERT_TRUE(h.call("dialog", "save")->ok);
  EXPECT_FALSE(h.call("fs", "write_file", write_args(dir.path() / "a.txt", "x"))->ok);
}

TEST(FsWrite, BadArgumentsAndFailedWritesAreErrors) {
  TempDir dir;
  auto h = dialog_and_fs();
  // The folder "gone" is not created in this test. The scripted dialog returns the path
  // regardless, so it is in scope and the errors below come from the arguments or the write
  // itself.
  const std::filesystem::path chosen = dir.path() / "gone" / "file.txt";
  h->app().script_save_dialog(chosen);
  ASSERT_TRUE(h->call("dialog", "save")->ok);

  // "@" is outside the base64 alphabet, so the data is rejected although the path is allowed.
  auto not_base64 = h->call("fs", "write_file", {{"path", chosen.string()}, {"data", "@@@"}});
  ASSERT_TRUE(not_base64);
  EXPECT_FALSE(not_base64->ok);
  EXPECT_NE(not_base64->value.get<std::string>().find("not valid base64"), std::string::npos);

  auto missing = h->call("fs", "write_file", {{"path", chosen.string()}});
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->value, "invalid args for fs.write_file: missing field `data`");

  // The chosen folder vanished after the dialog: the write fails and says why.
  auto failed = h->call("fs", "write_file", write_args(chosen, "x"));
  ASSERT_TRUE(failed);
  EXPECT_FALSE(failed->ok);
  // Only the beginning is compared, since the reason that follows depends on the system.
  EXPECT_EQ(failed->value.get<std::string>().rfind("failed to write " + chosen.string(), 0), 0u);
}

TEST(FsWrite, ReplacingKeepsTheModeAndLeavesNoTemporaryFile) {
  TempDir dir;
  auto h = dialog_and_fs();
  const std::filesystem::path chosen = dir.path() / "notes.txt";
  // The file has to exist before the write, with a mode set on purpose, so that this is a
  // replacement and a kept mode can be told from a default one.
  test::write_text(chosen, "old");
  ::chmod(chosen.c_str(), 0600);
  h->app().script_save_dialog(chosen);
  ASSERT_TRUE(h->call("dialog", "save")->ok);
  ASSERT_TRUE(h->call("fs", "write_file", write_args(chosen, "new"))->ok);
  EXPECT_EQ(test::read_text(chosen), "new");
  struct stat st {};
  ASSERT_EQ(::stat(chosen.c_str(), &st), 0);
  // The mask drops the file type bits from st_mode and keeps the permission, setuid, setgid and
  // sticky bits.
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  // One directory entry means that only notes.txt is left.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                          std::filesystem::directory_iterator()),
            1);
}

}  // namespace
}  // namespace varnik::platform
