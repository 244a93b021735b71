#pragma once

// Runs wrk against one URL and reads its requests per second.

#include <optional>
#include <string>
#include <vector>

struct WrkOptions {
  int threads = 2;
  int connections = 64;
  int seconds = 5;
  std::vector<std::string> headers;
  std::optional<std::string> lua_script;  // a file for -s
};

// The "Requests/sec" wrk reports; none when wrk failed (its output then goes to stderr).
std::optional<double> run_wrk(const std::string& url, const WrkOptions& options);
