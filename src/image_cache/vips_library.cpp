#include "image_cache/vips_library.hpp"

#include <string>

#include "runtime/shared_library.hpp"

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

Opened open_library() {
  Opened opened;
  Result<runtime::SharedLibrary> lib = runtime::SharedLibrary::open(soname());
  if (!lib.ok()) {
    opened.error = lib.error();
    return opened;
  }
#define VARNIK_VIPS_BIND(member, function) lib->bind(#function, opened.library.member);
  VARNIK_VIPS_FUNCTIONS(VARNIK_VIPS_BIND)
#undef VARNIK_VIPS_BIND
  opened.error = lib->missing();
  return opened;
}

}  // namespace

Result<const VipsLibrary*> vips_library() {
  static const Opened opened = open_library();
  if (!opened.error.empty()) return fail(opened.error);
  return &opened.library;
}

}  // namespace varnik::image_cache
