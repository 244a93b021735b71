#pragma once

// Diagnostic lines: one line per event, a tag that names the area, a message, and
// name=value details. Ordinary events go to standard output, failures that do not stop the
// program to standard error. Callers never pass tokens, passwords or command arguments.

#include <initializer_list>
#include <string>
#include <string_view>

namespace varnik::log {

// The areas' tags.
inline constexpr std::string_view kShell = "【Varnik】";
inline constexpr std::string_view kTray = "【Varnik Tray】";
inline constexpr std::string_view kGateway = "【Gateway】";
inline constexpr std::string_view kImageCache = "[image_cache] ";

struct Detail {
  std::string_view name;
  std::string value;
};

// Formats "<tag><message>" followed by " name=value" for every detail.
std::string format_line(std::string_view tag, std::string_view message,
                        std::initializer_list<Detail> details = {});

// Writes one whole line to standard output (info) or standard error (error); lines written
// from different threads never interleave.
void info(std::string_view tag, std::string_view message,
          std::initializer_list<Detail> details = {});
void error(std::string_view tag, std::string_view message,
           std::initializer_list<Detail> details = {});

}  // namespace varnik::log
