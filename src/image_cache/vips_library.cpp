#include "image_cache/vips_library.hpp"

#include <dlfcn.h>

#include <string>

namespace varnik::image_cache {
namespace {

struct Opened {
  VipsLibrary library;
  std::string error;  // empty once every function is found
};

// The library of the ABI version the codec was built against.
std::string soname() {
  return "libvips.so." + std::to_string(VIPS_LIBRARY_CURRENT - VIPS_LIBRARY_AGE);
}

template <typename Function>
void bind(void* handle, const char* name, Function& out, std::string& error) {
  out = reinterpret_cast<Function>(dlsym(handle, name));
  if (out == nullptr && error.empty()) error = "libvips has no " + std::string(name);
}

Opened open_library() {
  Opened opened;
  const std::string name = soname();
  void* handle = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* why = dlerror();
    opened.error = "cannot open " + name + ": " + (why != nullptr ? why : "unknown error");
    return opened;
  }
#define VARNIK_VIPS_BIND(member, function) \
  bind(handle, #function, opened.library.member, opened.error);
  VARNIK_VIPS_FUNCTIONS(VARNIK_VIPS_BIND)
#undef VARNIK_VIPS_BIND
  return opened;
}

}  // namespace

Result<const VipsLibrary*> vips_library() {
  static const Opened opened = open_library();
  if (!opened.error.empty()) return fail(opened.error);
  return &opened.library;
}

}  // namespace varnik::image_cache
