/*
 * Gives the tests temporary folders, whole-file reads and writes, base64, and keys and signatures
 * from the minisign program run through the shell. Paths and comments are quoted before they join
 * a command line. Failures of the tool or of the folder's creation don't throw here: they show as
 * a false made(), an empty signature or an empty path, which the caller has to check.
 */
#include "plugins/minisign_tool.hpp"

#include <stdlib.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

namespace varnik::test {

namespace {
// Inside single quotes the shell takes everything literally except the quote itself, so each one
// closes the string, adds an escaped quote and reopens it: it's becomes 'it'\''s'.
std::string shell_quoted(const std::filesystem::path& p) {
  std::string out = "'";
  for (char c : p.string()) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}
}  // namespace

int run_shell(const std::string& command) {
  const int status = std::system((command + " </dev/null >/dev/null 2>&1").c_str());
  // -1 covers both a command that could not be started and one ended by a signal, so it can't be
  // mistaken for an exit code.
  if (status == -1 || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_text(const std::filesystem::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

// Three bytes form a 24-bit number that is cut into four 6-bit indexes. One or two bytes left over
// are shifted to the top and padded: "M" gives "TQ==" and "Ma" gives "TWE=".
std::string base64_of(const std::string& bytes) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::size_t i = 0;
  // Written as i + 2 < size because size - 2 would wrap around for inputs shorter than two bytes.
  for (; i + 2 < bytes.size(); i += 3) {
    const unsigned n = (static_cast<unsigned char>(bytes[i]) << 16) |
                       (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                       static_cast<unsigned char>(bytes[i + 2]);
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
    out += kAlphabet[(n >> 6) & 63];
    out += kAlphabet[n & 63];
  }
  if (i + 1 == bytes.size()) {
    const unsigned n = static_cast<unsigned char>(bytes[i]) << 16;
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
    out += "==";
  } else if (i + 2 == bytes.size()) {
    const unsigned n = (static_cast<unsigned char>(bytes[i]) << 16) |
                       (static_cast<unsigned char>(bytes[i + 1]) << 8);
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
    out += kAlphabet[(n >> 6) & 63];
    out += '=';
  }
  return out;
}

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "varnik-plugins-XXXXXX").string();
  // mkdtemp replaces the X's in place, so it needs a writable buffer with a terminating NUL.
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  if (::mkdtemp(name.data()) != nullptr) path_ = name.data();
}

TempDir::~TempDir() {
  std::error_code ec;
  // The path is empty when mkdtemp failed, and then there is nothing to remove.
  if (!path_.empty()) std::filesystem::remove_all(path_, ec);
}

MinisignKeys::MinisignKeys(const std::filesystem::path& folder, const std::string& name)
    : public_key_(folder / (name + ".pub")), secret_key_(folder / (name + ".key")) {
  made_ = run_shell("/usr/bin/minisign -G -W -p " + shell_quoted(public_key_) + " -s " +
                    shell_quoted(secret_key_)) == 0;
}

std::string MinisignKeys::sign(const std::filesystem::path& file,
                               const std::string& trusted_comment, bool legacy) const {
  const std::filesystem::path sig = file.string() + ".minisig";
  std::error_code ec;
  // Clears an earlier signature of the same file, so the text read below comes from this run.
  std::filesystem::remove(sig, ec);
  const int rc = run_shell("/usr/bin/minisign -S " + std::string(legacy ? "-l " : "") + "-s " +
                           shell_quoted(secret_key_) + " -m " + shell_quoted(file) + " -x " +
                           shell_quoted(sig) + " -t " + shell_quoted(trusted_comment));
  if (rc != 0) return {};
  return read_text(sig);
}

}  // namespace varnik::test
