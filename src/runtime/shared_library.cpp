/*
 * Wraps dlopen and dlsym, turning a failed open into an error text and a missing symbol into null.
 */
#include "runtime/shared_library.hpp"

#include <dlfcn.h>

namespace varnik::runtime {

Result<SharedLibrary> SharedLibrary::open(const std::string& soname) {
  void* handle = dlopen(soname.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    // Read once into a variable, since dlerror() clears its message when read.
    const char* why = dlerror();
    return fail("cannot open " + soname + ": " + (why != nullptr ? why : "unknown error"));
  }
  // "libvips.so.42" -> "libvips", the name the errors give
  return SharedLibrary(handle, soname.substr(0, soname.find(".so")));
}

void* SharedLibrary::symbol(const char* name) const {
  return dlsym(handle_, name);
}

}  // namespace varnik::runtime
