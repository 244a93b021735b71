/*
 * Builds a shell command for wrk, collects all it prints through a pipe and picks the rate out of
 * that text.
 */
#include "wrk_run.hpp"

#include <cstdio>
#include <cstdlib>
#include <iostream>

namespace {

std::string quote(const std::string& text) {
  std::string out = "'";
  // A single quote can't be escaped inside single quotes, so each one closes, escapes and reopens:
  // it's becomes 'it'\''s'.
  for (const char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

}  // namespace

std::optional<double> run_wrk(const std::string& url, const WrkOptions& options) {
  std::string command = "wrk -t" + std::to_string(options.threads) + " -c" +
                        std::to_string(options.connections) + " -d" +
                        std::to_string(options.seconds) + "s";
  for (const auto& header : options.headers) command += " -H " + quote(header);
  if (options.lua_script) command += " -s " + quote(*options.lua_script);
  // Standard error joins the pipe, so wrk's own messages are in the text printed on failure.
  command += " " + quote(url) + " 2>&1";
  std::string out;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    ::pclose(pipe);
  }
  const std::size_t at = out.find("Requests/sec:");
  const bool errors = out.find("Non-2xx") != std::string::npos;
  // A failed popen leaves the text empty and ends here too.
  if (at == std::string::npos || errors) {
    std::cerr << out;
    return std::nullopt;
  }
  // 13 is the length of "Requests/sec:"; strtod skips the blanks after it.
  return std::strtod(out.c_str() + at + 13, nullptr);
}
