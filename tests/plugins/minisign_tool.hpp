#pragma once

// Keys and signatures made by the real minisign program, in a temporary folder of the test.

#include <filesystem>
#include <string>

namespace varnik::test {

// Runs a command line through /bin/sh with no input; its exit code.
int run_shell(const std::string& command);

std::string read_text(const std::filesystem::path& path);
void write_text(const std::filesystem::path& path, const std::string& text);
std::string base64_of(const std::string& bytes);

// A fresh temporary folder, removed with everything in it at the end.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// A minisign key pair made with `minisign -G -W` (no password).
class MinisignKeys {
 public:
  MinisignKeys(const std::filesystem::path& folder, const std::string& name);
  // The public key file's text and its base64 form (as a configuration carries it).
  std::string public_key_text() const { return read_text(public_key_); }
  std::string public_key_base64() const { return base64_of(public_key_text()); }
  // Signs `file` (prehashed by default, the legacy "Ed" form with `legacy`); the signature
  // file's text.
  std::string sign(const std::filesystem::path& file, const std::string& trusted_comment,
                   bool legacy = false) const;
  bool made() const { return made_; }

 private:
  std::filesystem::path public_key_;
  std::filesystem::path secret_key_;
  bool made_ = false;
};

}  // namespace varnik::test
