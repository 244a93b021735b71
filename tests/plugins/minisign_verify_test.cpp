// Signatures made by the real minisign program, checked by our verifier.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/plugins/updater_minisign.hpp"
#include "plugins/minisign_tool.hpp"

namespace varnik::platform {
namespace {

using test::MinisignKeys;
using test::TempDir;

// Signs a file with the real minisign program and checks that the verifier accepts it, then alters
// one thing at a time and checks that it is refused. The fixture makes two key pairs in a
// temporary folder, "trusted" and "other", and parses the trusted public key; its verify helper
// parses a signature text and checks it against that key. The last test needs no keys and feeds
// malformed text to the parsers.
std::span<const std::uint8_t> bytes_of(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

class MinisignVerify : public ::testing::Test {
 protected:
  // A fatal assertion here keeps the test body from running, so the tests can rely on both key
  // pairs, the file and the parsed key.
  void SetUp() override {
    ASSERT_FALSE(dir.path().empty());
    trusted = std::make_unique<MinisignKeys>(dir.path(), "trusted");
    other = std::make_unique<MinisignKeys>(dir.path(), "other");
    ASSERT_TRUE(trusted->made() && other->made()) << "minisign (Debian package) is needed";
    file = dir.path() / "varnik-1.1.0";
    // The literal is split after \x7f because E is a hexadecimal digit and would otherwise be read
    // as part of the escape.
    content = std::string(
                  "\x7f"
                  "ELF new program build ") +
              std::string(4096, 'x');
    test::write_text(file, content);
    Result<MinisignPublicKey> parsed = parse_minisign_public_key(trusted->public_key_base64());
    ASSERT_TRUE(parsed) << parsed.error();
    key = *parsed;
  }

  // A parse error and a failed check come back through the same Status, so a test that cares which
  // one it got has to compare the message.
  Status verify(const std::string& signature_text, const std::string& data) {
    Result<MinisignSignature> signature = parse_minisign_signature(signature_text);
    if (!signature) return signature.take_error();
    return verify_minisign(key, *signature, bytes_of(data));
  }

  TempDir dir;
  std::unique_ptr<MinisignKeys> trusted;
  std::unique_ptr<MinisignKeys> other;
  std::filesystem::path file;
  std::string content;
  MinisignPublicKey key;
};

TEST_F(MinisignVerify, GoodFileVerifiesInBothForms) {
  for (const bool legacy : {false, true}) {
    const std::string sig = trusted->sign(file, "timestamp:1 file:varnik", legacy);
    ASSERT_FALSE(sig.empty());
    Result<MinisignSignature> parsed = parse_minisign_signature(sig);
    ASSERT_TRUE(parsed) << parsed.error();
    // The legacy form signs the file's bytes directly, the default form signs their hash, and the
    // parser has to tell them apart.
    EXPECT_EQ(parsed->prehashed, !legacy);
    EXPECT_EQ(parsed->trusted_comment, "timestamp:1 file:varnik");
    Status plain = verify(sig, content);
    EXPECT_TRUE(plain) << (plain ? "" : plain.error());
    // As the update server carries it: base64 of the signature file.
    Status encoded = verify(test::base64_of(sig), content);
    EXPECT_TRUE(encoded) << (encoded ? "" : encoded.error());
  }
}

TEST_F(MinisignVerify, ModifiedFileIsRefused) {
  for (const bool legacy : {false, true}) {
    const std::string sig = trusted->sign(file, "c", legacy);
    std::string modified = content;
    // Flips the lowest bit of one byte, turning an 'x' into a 'y' while the length stays the same;
    // the checks below also try a longer and an empty file.
    modified[100] ^= 1;
    Status status = verify(sig, modified);
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error(), "signature does not match the file");
    EXPECT_FALSE(verify(sig, content + "tail"));
    EXPECT_FALSE(verify(sig, ""));
  }
}

TEST_F(MinisignVerify, EditedTrustedCommentIsRefused) {
  const std::string sig = trusted->sign(file, "timestamp:1 file:varnik");
  std::string edited = sig;
  const std::size_t at = edited.find("timestamp:1");
  ASSERT_NE(at, std::string::npos);
  // Replaces the 11 characters of "timestamp:1" with as many. The file and its own signature stay
  // intact, so the error must come from the second signature, which covers the trusted comment.
  edited.replace(at, 11, "timestamp:2");
  Status status = verify(edited, content);
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error(), "the trusted comment's signature does not match");
}

TEST_F(MinisignVerify, SignatureOfAnotherKeyIsRefusedByKeyId) {
  const std::string sig = other->sign(file, "c");
  Status status = verify(sig, content);
  ASSERT_FALSE(status);
  // The key ids differ, and the message has to say so instead of reporting a mismatch with the
  // file.
  EXPECT_NE(status.error().find("not with the trusted key"), std::string::npos) << status.error();
}

TEST_F(MinisignVerify, ForgedKeyIdDoesNotHelpAnotherKey) {
  // A signature of the other key relabelled with the trusted key's id still fails.
  const std::string sig = other->sign(file, "c");
  Result<MinisignSignature> parsed = parse_minisign_signature(sig);
  ASSERT_TRUE(parsed);
  // With the ids now equal, the id comparison can't refuse it, so the refusal has to come from the
  // cryptographic check.
  parsed->key_id = key.key_id;
  EXPECT_FALSE(verify_minisign(key, *parsed, bytes_of(content)));
}

TEST_F(MinisignVerify, PublicKeyFormsAgree) {
  const std::string text = trusted->public_key_text();
  Result<MinisignPublicKey> from_text = parse_minisign_public_key(text);
  ASSERT_TRUE(from_text) << from_text.error();
  // The key stands on the second line: 2 bytes of algorithm, 8 of key id and 32 of key make 42
  // bytes, which are 56 base64 characters.
  const std::string key_line = text.substr(text.find('\n') + 1, 56);
  Result<MinisignPublicKey> from_line = parse_minisign_public_key(key_line);
  ASSERT_TRUE(from_line) << from_line.error();
  EXPECT_EQ(from_text->key, key.key);
  EXPECT_EQ(from_line->key_id, key.key_id);
  // The untrusted comment names the key id as minisign prints it: hexadecimal without
  // leading zeros.
  std::string id = key_id_text(key.key_id);
  // "00AB" becomes "AB". If all digits were zero, find_first_not_of would give npos, and the
  // minimum with size - 1 keeps a single "0".
  id.erase(0, std::min(id.find_first_not_of('0'), id.size() - 1));
  EXPECT_NE(text.find("minisign public key " + id + "\n"), std::string::npos) << text;
}

TEST(MinisignParse, MalformedInputsAreErrors) {
  // The last row has the four lines of a signature file, but four base64 characters carry only
  // three bytes, too few for a signature.
  for (const char* text : {"", "not base64 !!", "dW50cnVzdGVkIGNvbW1lbnQ6IHgK",
                           "untrusted comment: x\nAAAA\ntrusted comment: y\nAAAA\n"}) {
    EXPECT_FALSE(parse_minisign_signature(text)) << text;
  }
  EXPECT_FALSE(parse_minisign_public_key("untrusted comment: x\nAAAA\n"));
  EXPECT_FALSE(parse_minisign_public_key(""));
}

}  // namespace
}  // namespace varnik::platform
