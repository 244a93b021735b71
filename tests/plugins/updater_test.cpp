// The updater plug-in against an update server on 127.0.0.1, with keys and signatures made by
// the real minisign program.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "platform/plugins/updater_plugin.hpp"
#include "plugins/loopback_server.hpp"
#include "plugins/minisign_tool.hpp"
#include "plugins/plugin_harness.hpp"

namespace varnik::platform {
namespace {

using test::LoopbackServer;
using test::MinisignKeys;
using test::PluginHarness;
using test::ScriptedAnswer;
using test::TempDir;

// The endpoint template of harness() with linux-x86_64 as the target and 1.0.0 as the running
// version. harness() sets the target itself but no version, so 1.0.0 has to match what the
// application reports.
constexpr const char* kCheckPath = "/v1/common/updater/linux-x86_64/1.0.0";

// GoogleTest builds a new fixture for each test, so folder, server and both key pairs are never
// shared between tests. Only the trusted pair's public key reaches the plug-in; the other pair
// exists to make signatures that are well formed but wrong.
class UpdaterPluginTest : public ::testing::Test {
 protected:
  void SetUp() override {
    trusted = std::make_unique<MinisignKeys>(dir.path(), "trusted");
    other = std::make_unique<MinisignKeys>(dir.path(), "other");
    // A fatal failure in SetUp skips the test body, so a machine without minisign shows this
    // message instead of a trail of signature errors.
    ASSERT_TRUE(trusted->made() && other->made()) << "minisign (Debian package) is needed";
    install_dir = dir.path() / "bin";
    std::filesystem::create_directory(install_dir);
    target = install_dir / "varnik";
    // Later tests look for this text to prove the file was left alone, and for the uncommon mode
    // 0751 to prove that an install carried the mode over rather than using a default.
    test::write_text(target, "old program");
    ::chmod(target.c_str(), 0751);
    artifact = dir.path() / "varnik-1.1.0";
    // The literal is split after \x7f because a hex escape takes in every hex digit that follows,
    // and the E of ELF is one. The head is 21 bytes long, so with the padding the artifact has
    // 100021.
    artifact_bytes =
        "\x7f"
        "ELF the new program " +
        std::string(100000, 'n');
    test::write_text(artifact, artifact_bytes);
  }

  // The install target is a parameter so that a test can name a place where installing must fail.
  // The endpoint is built from the running server, whose port is known only at run time.
  std::unique_ptr<PluginHarness> harness(std::filesystem::path install_target) {
    Config config = builtin_config();
    config.updater.endpoint = server.url("/v1/common/updater/{{target}}/{{current_version}}");
    config.updater.public_key = trusted->public_key_base64();
    UpdaterPluginOptions options;
    options.target = "linux-x86_64";
    options.installer = make_executable_replacer(std::move(install_target));
    std::vector<std::unique_ptr<Plugin>> plugins;
    plugins.push_back(std::make_unique<UpdaterPlugin>(std::move(options)));
    auto h = std::make_unique<PluginHarness>(std::move(plugins), std::move(config));
    // EXPECT and not ASSERT, since ASSERT returns without a value and cannot be used in a function
    // that returns one.
    EXPECT_TRUE(h->started());
    return h;
  }

  // The server offers 1.1.0 at /artifact with this signature file text.
  void offer(const std::string& signature, const std::string& served,
             std::optional<std::size_t> cut_at = std::nullopt) {
    // The signature and the served bytes are independent, so a test can pair a genuine signature
    // with other bytes. The signature field carries the whole signature file in base64, its
    // comment lines included.
    nlohmann::json answer = {{"version", "1.1.0"},
                             {"notes", "修复若干问题"},
                             {"pub_date", "2026-12-01T00:00:00Z"},
                             {"url", server.url("/artifact")},
                             {"signature", test::base64_of(signature)}};
    server.answer(kCheckPath, {200, answer.dump(), std::nullopt});
    // The cut applies to the artifact alone; the check before it still gets a complete answer.
    server.answer("/artifact", {200, served, cut_at});
  }

  // The order of a directory listing is unspecified. Callers compare with a single name, so order
  // cannot matter, and a temporary file left by an install shows up as a second entry.
  std::vector<std::string> folder_entries() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(install_dir)) {
      names.push_back(entry.path().filename().string());
    }
    return names;
  }

  // Members are destroyed in reverse order, so the folder, declared first, outlives the server and
  // the keys made inside it.
  TempDir dir;
  LoopbackServer server;
  std::unique_ptr<MinisignKeys> trusted;
  std::unique_ptr<MinisignKeys> other;
  std::filesystem::path install_dir;
  std::filesystem::path target;
  std::filesystem::path artifact;
  std::string artifact_bytes;
};

TEST_F(UpdaterPluginTest, CheckAnswersByVersionAndServerAnswer) {
  // `offers` counts only when `ok` is true, and `error_part` is searched for only when it is
  // false.
  struct Case {
    const char* name;
    ScriptedAnswer answer;
    bool ok;
    bool offers;
    const char* error_part;
  };
  const auto with_version = [&](const char* version) {
    return nlohmann::json{
        {"version", version}, {"url", server.url("/artifact")}, {"signature", "x"}}
        .dump();
  };
  const Case cases[] = {
      {"newer", {200, with_version("1.1.0")}, true, true, ""},
      {"same", {200, with_version("1.0.0")}, true, false, ""},
      {"older", {200, with_version("0.9.0")}, true, false, ""},
      {"no content", {204, ""}, true, false, ""},
      {"empty body", {200, ""}, true, false, ""},
      {"malformed JSON", {200, "{\"version\": "}, false, false, "malformed update answer"},
      {"not an object", {200, "[1]"}, false, false, "malformed update answer"},
      {"newer without url",
       {200, R"({"version":"2.0.0","signature":"x"})"},
       false,
       false,
       "no `url`"},
      {"bad version", {200, R"({"version":"latest"})"}, false, false, "invalid version"},
      {"server error", {500, "oops"}, false, false, "HTTP 500"},
  };
  // One harness serves all cases, so a check must not be coloured by the one before: "same" has to
  // answer null right after "newer" was offered 1.1.0.
  auto h = harness(target);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server.answer(kCheckPath, c.answer);
    auto answer = h->call("updater", "check");
    ASSERT_TRUE(answer);
    // Fatal, because the branches below read the value as a string or an object according to this
    // flag.
    ASSERT_EQ(answer->ok, c.ok) << answer->value.dump();
    if (!c.ok) {
      EXPECT_NE(answer->value.get<std::string>().find(c.error_part), std::string::npos)
          << answer->value.dump();
    } else if (c.offers) {
      EXPECT_EQ(answer->value["version"], "1.1.0");
      EXPECT_EQ(answer->value["currentVersion"], "1.0.0");
      // with_version() sends neither pub_date nor notes, so both keys must be present even when
      // there is nothing to put in them.
      EXPECT_TRUE(answer->value.contains("date"));
      EXPECT_TRUE(answer->value.contains("body"));
    } else {
      EXPECT_TRUE(answer->value.is_null()) << answer->value.dump();
    }
  }
  // The endpoint was asked with the target and the running version filled in.
  for (const std::string& path : server.requests()) EXPECT_EQ(path, kCheckPath);
}

TEST_F(UpdaterPluginTest, CheckOfAnUnreachableServerIsAnError) {
  // A server is started only to learn a free port and is destroyed at the end of the block, which
  // leaves an address where nothing listens.
  std::uint16_t closed_port = 0;
  {
    LoopbackServer gone;
    closed_port = gone.port();
  }
  Config config = builtin_config();
  config.updater.endpoint = "http://127.0.0.1:" + std::to_string(closed_port) + "/{{target}}";
  std::vector<std::unique_ptr<Plugin>> plugins;
  plugins.push_back(std::make_unique<UpdaterPlugin>());
  PluginHarness h(std::move(plugins), config);
  auto answer = h.call("updater", "check");
  ASSERT_TRUE(answer);
  EXPECT_FALSE(answer->ok);
  EXPECT_NE(answer->value.get<std::string>().find("update check failed"), std::string::npos);
}

TEST_F(UpdaterPluginTest, VerifiedUpdateReplacesTheExecutableKeepingItsMode) {
  // The text is reset each round but the mode is set only in SetUp, so the second round also
  // relies on the first install having kept it. A legacy signature covers the file itself, a
  // prehashed one its BLAKE2b hash.
  for (const bool legacy : {false, true}) {
    SCOPED_TRACE(legacy ? "legacy signature" : "prehashed signature");
    test::write_text(target, "old program");
    offer(trusted->sign(artifact, "timestamp:1\tfile:varnik-1.1.0", legacy), artifact_bytes);
    auto h = harness(target);
    auto checked = h->call("updater", "check");
    ASSERT_TRUE(checked && checked->ok);
    auto installed = h->call("updater", "download_and_install");
    ASSERT_TRUE(installed);
    ASSERT_TRUE(installed->ok) << installed->value.dump();
    EXPECT_TRUE(installed->value.is_null());
    EXPECT_EQ(test::read_text(target), artifact_bytes);
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    // The mask drops the file type bits of st_mode and keeps the permission, set-id and sticky
    // bits.
    EXPECT_EQ(st.st_mode & 07777, 0751u);
    EXPECT_EQ(folder_entries(), std::vector<std::string>{"varnik"});
  }
}

TEST_F(UpdaterPluginTest, UnverifiedDownloadIsNeverInstalled) {
  const std::string good = trusted->sign(artifact, "timestamp:1");
  std::string tampered = artifact_bytes;
  // Byte 5000 lies in the padding, so 'n' (0x6E) becomes 'N' (0x4E). The length stays the same,
  // and only the signature can tell the files apart.
  tampered[5000] ^= 0x20;
  std::string edited_comment = good;
  // The signature over the file stays valid here; what breaks is the second signature, which also
  // covers the trusted comment.
  edited_comment.replace(edited_comment.find("timestamp:1"), 11, "timestamp:9");
  struct Case {
    const char* name;
    std::string signature;
    std::string served;
    std::optional<std::size_t> cut_at;
    const char* error_part;
  };
  const Case cases[] = {
      {"modified file", good, tampered, std::nullopt, "signature does not match the file"},
      {"edited trusted comment", edited_comment, artifact_bytes, std::nullopt,
       "trusted comment's signature does not match"},
      {"another key", other->sign(artifact, "timestamp:1"), artifact_bytes, std::nullopt,
       "not with the trusted key"},
      {"cut download", good, artifact_bytes, 4096, "update download failed"},
      {"garbage signature", "untrusted comment: x\nnot a signature\n", artifact_bytes, std::nullopt,
       "invalid update signature"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    offer(c.signature, c.served, c.cut_at);
    auto h = harness(target);
    // The check succeeds even with a garbage signature: signatures are judged at install time.
    ASSERT_TRUE(h->call("updater", "check")->ok);
    auto installed = h->call("updater", "download_and_install");
    ASSERT_TRUE(installed);
    ASSERT_FALSE(installed->ok);
    // Matching the reason keeps a case from passing because some other step refused it.
    EXPECT_NE(installed->value.get<std::string>().find(c.error_part), std::string::npos)
        << installed->value.dump();
    EXPECT_EQ(test::read_text(target), "old program");
    EXPECT_EQ(folder_entries(), std::vector<std::string>{"varnik"});
  }
}

TEST_F(UpdaterPluginTest, InstallWithoutCheckChecksFirst) {
  // No check is called in this test. The first install finds nothing, and the second, on the same
  // harness, must ask the server again to see the new offer.
  server.answer(kCheckPath, {204, ""});
  auto h = harness(target);
  auto none = h->call("updater", "download_and_install");
  ASSERT_TRUE(none);
  EXPECT_FALSE(none->ok);
  EXPECT_EQ(none->value, "no update available");

  offer(trusted->sign(artifact, "t"), artifact_bytes);
  auto installed = h->call("updater", "download_and_install");
  ASSERT_TRUE(installed);
  EXPECT_TRUE(installed->ok) << installed->value.dump();
  EXPECT_EQ(test::read_text(target), artifact_bytes);
}

TEST_F(UpdaterPluginTest, InstallThatCannotBeDoneIsAClearError) {
  offer(trusted->sign(artifact, "t"), artifact_bytes);
  // The folder is never created, while offer and signature are good, so the failure comes from the
  // install step.
  auto h = harness(dir.path() / "missing-folder" / "varnik");
  ASSERT_TRUE(h->call("updater", "check")->ok);
  auto installed = h->call("updater", "download_and_install");
  ASSERT_TRUE(installed);
  ASSERT_FALSE(installed->ok);
  EXPECT_EQ(installed->value.get<std::string>().rfind("cannot install the update: ", 0), 0u)
      << installed->value.dump();
}

// Without the fixture, this test needs neither minisign nor a server.
TEST(UpdaterPlugin, UnknownOperationIsRefused) {
  std::vector<std::unique_ptr<Plugin>> plugins;
  plugins.push_back(std::make_unique<UpdaterPlugin>());
  PluginHarness h(std::move(plugins));
  auto answer = h.call("updater", "rollback");
  ASSERT_TRUE(answer);
  EXPECT_FALSE(answer->ok);
  EXPECT_EQ(answer->value, "updater.rollback not supported");
}

}  // namespace
}  // namespace varnik::platform
