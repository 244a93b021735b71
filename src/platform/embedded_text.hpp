#pragma once

// Files compiled into the program: the page bridge's script and the built front end.

#include <span>
#include <string_view>

namespace varnik::platform::embedded {

// The page bridge's init script (assets/page_bridge.js).
std::string_view page_bridge_js();

struct File {
  std::string_view path;  // "/index.html", "/assets/app.js", ...
  std::string_view data;
};

// The embedded front end: web/dist when it was built, else a small stand-in page.
std::span<const File> app_files();
// True when the stand-in page is embedded instead of web/dist.
bool app_is_fallback();

}  // namespace varnik::platform::embedded
