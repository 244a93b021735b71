/*
 * Turns socket addresses into text and back, and builds the gateway's configuration in layers:
 * built-in defaults, then environment variables, then the settings file. Each layer replaces only
 * what it holds in usable form, so a bad value falls back to the layer below instead of stopping
 * the start. Saving goes the other way: input is checked strictly, written to disk, and only then
 * copied into the shared configuration under its mutex.
 */
#include "gateway/settings.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

#include "gateway/json_text.hpp"
#include "gateway/text.hpp"
#include "net/random.hpp"

// VARNIK_GATEWAY_DEFAULT_TOKEN: the build setting of the same name (src/gateway/CMakeLists.txt).

namespace varnik::gateway {
namespace {

namespace fs = std::filesystem;

const Endpoint kDefaultAddr(asio::ip::make_address_v4("127.0.0.1"), 9000);

std::optional<asio::ip::address_v4> parse_ipv4(std::string_view text) {
  asio::ip::address_v4::bytes_type bytes{};
  std::size_t part = 0;
  std::size_t pos = 0;
  while (part < 4) {
    std::size_t end = pos;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
    const std::size_t digits = end - pos;
    // The three-digit cap also keeps value at 999 or less, so the sum below cannot overflow.
    if (digits == 0 || digits > 3 || (digits > 1 && text[pos] == '0')) return std::nullopt;
    unsigned value = 0;
    for (std::size_t i = pos; i < end; ++i) value = value * 10 + (text[i] - '0');
    if (value > 255) return std::nullopt;
    bytes[part++] = static_cast<unsigned char>(value);
    // The first three parts must be followed by a dot, the fourth by the end of the text;
    // "1.2.3.4.5" therefore fails at the last dot.
    if (part < 4) {
      if (end >= text.size() || text[end] != '.') return std::nullopt;
      pos = end + 1;
    } else if (end != text.size()) {
      return std::nullopt;
    }
  }
  return asio::ip::address_v4(bytes);
}

std::optional<unsigned short> parse_port(std::string_view text) {
  // Five digits give at most 99999, which fits in unsigned, so the range check can wait until
  // after the loop. Port 0 and leading zeros are accepted: "00080" gives 80.
  if (text.empty() || text.size() > 5) return std::nullopt;
  unsigned value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  if (value > 65535) return std::nullopt;
  return static_cast<unsigned short>(value);
}

// A value that is not valid UTF-8 counts as unset, so callers fall back to their default.
std::optional<std::string> env_text(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  std::string text(value);
  if (!is_valid_utf8(text)) return std::nullopt;
  return text;
}

std::string system_text(int error) {
  return std::generic_category().message(error);
}

// Writes `text` to a temporary file beside `path` (mode 0600) and renames it over `path`.
Status write_private_file(const fs::path& path, const std::string& text) {
  // The temporary file sits in the same directory because rename replaces a file atomically only
  // within one file system.
  const fs::path temp = path.parent_path() / ("." + path.filename().string() + ".tmp");
  // The mode given here counts only when the file is created; one left over from an interrupted
  // save keeps its old mode, hence the fchmod after writing.
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return fail(system_text(errno));
  std::size_t written = 0;
  while (written < text.size()) {
    // write may take fewer bytes than asked, so the loop continues from the count reached; a
    // signal before any byte went out just repeats the call.
    const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      // errno is saved first, since close and unlink may overwrite it.
      const int error = errno;
      ::close(fd);
      ::unlink(temp.c_str());
      return fail(system_text(error));
    }
    written += static_cast<std::size_t>(n);
  }
  (void)::fchmod(fd, 0600);
  // The data is flushed before the rename, so that a crash does not leave the final name on a file
  // whose content never reached the disk.
  if (::fsync(fd) != 0 || ::close(fd) != 0) {
    const int error = errno;
    ::unlink(temp.c_str());
    return fail(system_text(error));
  }
  // Readers that open the path see either the old file or the complete new one, never a
  // half-written one.
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    const int error = errno;
    ::unlink(temp.c_str());
    return fail(system_text(error));
  }
  return ok();
}

// The whole content of `path`, or none when it cannot be opened or read. Opened close-on-exec:
// a process started meanwhile does not hold the file.
std::optional<std::string> read_private_file(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string text;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      ::close(fd);
      return std::nullopt;
    }
    text.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return text;
}

}  // namespace

std::string_view default_gateway_token() {
  return VARNIK_GATEWAY_DEFAULT_TOKEN;
}

std::optional<Endpoint> parse_socket_addr(std::string_view text) {
  // Brackets mark IPv6, whose own colons would otherwise be confused with the one before the port.
  // In "[::1]:9000" the bracket closes at index 4, the host is the 3 characters from index 1 and
  // the port starts at index 6.
  if (!text.empty() && text.front() == '[') {
    const auto close = text.find(']');
    if (close == std::string_view::npos || close + 1 >= text.size() || text[close + 1] != ':') {
      return std::nullopt;
    }
    const auto port = parse_port(text.substr(close + 2));
    if (!port) return std::nullopt;
    const std::string host(text.substr(1, close - 1));
    // Limiting the characters keeps out scope suffixes such as "%eth0", which the address parser
    // could otherwise accept.
    if (host.find_first_not_of("0123456789abcdefABCDEF:.") != std::string::npos) {
      return std::nullopt;
    }
    boost::system::error_code error;
    const auto address = asio::ip::make_address_v6(host, error);
    if (error) return std::nullopt;
    return Endpoint(address, *port);
  }
  // An IPv6 address without brackets, such as "::1:9000", splits at its last colon and then fails
  // as IPv4.
  const auto colon = text.rfind(':');
  if (colon == std::string_view::npos) return std::nullopt;
  const auto address = parse_ipv4(text.substr(0, colon));
  const auto port = parse_port(text.substr(colon + 1));
  if (!address || !port) return std::nullopt;
  return Endpoint(*address, *port);
}

std::string format_socket_addr(const Endpoint& endpoint) {
  const auto address = endpoint.address();
  const std::string port = std::to_string(endpoint.port());
  if (address.is_v6()) return "[" + address.to_string() + "]:" + port;
  return address.to_string() + ":" + port;
}

GatewayConfig gateway_config_from_env() {
  GatewayConfig config;
  config.bind_addr = kDefaultAddr;
  if (const auto addr = env_text("VARNIK_GATEWAY_ADDR")) {
    if (const auto parsed = parse_socket_addr(*addr)) config.bind_addr = *parsed;
  }
  config.token = std::string(default_gateway_token());
  if (const auto token = env_text("VARNIK_GATEWAY_TOKEN"); token && !is_blank(*token)) {
    config.token = *token;
  }
  return config;
}

// A file that cannot be read, decoded or parsed as a settings object leaves from_env wholly
// unchanged. Once it parses, enabled always comes from the file, while a blank token or an invalid
// address keeps the environment's value.
GatewayConfig load_gateway_settings(const fs::path& settings_path, GatewayConfig from_env) {
  const std::optional<std::string> read = read_private_file(settings_path);
  if (!read) return from_env;
  const std::string& content = *read;
  if (!is_valid_utf8(content)) return from_env;
  auto parsed = parse_json_document(content);
  if (!parsed || !parsed->refuse_repeated({}, GatewaySettings::keys)) return from_env;
  auto settings = GatewaySettings::read_arg(parsed->value);
  if (!settings || !parsed->value.is_object()) return from_env;
  GatewayConfig config = from_env;
  config.enabled = settings->enabled;
  if (!is_blank(settings->bearer_token)) config.token = settings->bearer_token;
  if (const auto addr = parse_socket_addr(trim_white_space(settings->bind_addr))) {
    config.bind_addr = *addr;
  }
  return config;
}

Result<GatewaySettings> apply_gateway_settings(GatewayState& state,
                                               const GatewaySettingsInput& input) {
  const std::string token(trim_white_space(input.bearer_token));
  if (token.empty()) return fail("Token 不能为空");
  std::optional<Endpoint> addr;
  // A missing or blank address means "keep the current one"; one that is given but invalid refuses
  // the whole save before anything is written.
  if (input.bind_addr && !is_blank(*input.bind_addr)) {
    const std::string trimmed(trim_white_space(*input.bind_addr));
    addr = parse_socket_addr(trimmed);
    if (!addr) return fail("监听地址无效（示例 127.0.0.1:9000）：" + trimmed);
  }
  GatewaySettings settings;
  settings.enabled = input.enabled;
  settings.bearer_token = token;
  settings.bind_addr = format_socket_addr(addr ? *addr : state.bind_addr());

  // The file first: the new settings go into force only once they are saved.
  std::error_code error;
  fs::create_directories(state.settings_path.parent_path(), error);
  if (error) return fail(error.message());
  // On a failed write the function returns here, with the configuration in force untouched.
  if (Status saved =
          write_private_file(state.settings_path, dump_pretty(settings.to_ordered_json()));
      !saved) {
    return saved.take_error();
  }
  {
    // The three values change under one lock, so a reader holding it never sees a new token beside
    // an old address. The returned address is formatted again from the configuration, which may
    // have changed since it was read for the file.
    const std::scoped_lock lock(state.config_mutex);
    state.config.enabled = settings.enabled;
    state.config.token = settings.bearer_token;
    if (addr) state.config.bind_addr = *addr;
    settings.bind_addr = format_socket_addr(state.config.bind_addr);
  }
  (void)state.emit("*", "gateway://settings-changed", {{"enabled", settings.enabled}});
  return settings;
}

GatewaySettings gateway_settings_snapshot(const GatewayState& state) {
  // One lock covers the three reads, so they belong to the same state of the configuration.
  const std::scoped_lock lock(state.config_mutex);
  return {state.config.enabled, format_socket_addr(state.config.bind_addr), state.config.token};
}

std::string generate_gateway_token() {
  // The UUID's 36 characters lose their four hyphens, leaving 32 digits and a token of 39
  // characters with the prefix.
  std::string uuid = net::new_uuid_v4();
  std::string hex;
  for (const char c : uuid) {
    if (c != '-') hex.push_back(c);
  }
  return "varnik-" + hex;
}

}  // namespace varnik::gateway
