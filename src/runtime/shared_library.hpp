#pragma once

// A library the program opens itself on first use (dlopen) instead of linking it, and the
// functions it looks up in it. The library stays open for the program's life.

#include <string>
#include <utility>

#include "runtime/result.hpp"

namespace varnik::runtime {

class SharedLibrary {
 public:
  // Opens `soname`, resolving every symbol now and keeping them out of the global scope; the
  // reason ("cannot open <soname>: ...") when it cannot.
  static Result<SharedLibrary> open(const std::string& soname);

  // Looks `name` up into `out`; the first function not found is kept as `missing()`
  // ("<label> has no <name>"), so a table of functions binds in one pass.
  template <typename Function>
  void bind(const char* name, Function& out) {
    out = reinterpret_cast<Function>(symbol(name));
    if (out == nullptr && missing_.empty()) missing_ = label_ + " has no " + name;
  }

  // Empty once every function asked for was found.
  const std::string& missing() const { return missing_; }

 private:
  SharedLibrary(void* handle, std::string label) : handle_(handle), label_(std::move(label)) {}
  void* symbol(const char* name) const;

  void* handle_;
  std::string label_;
  std::string missing_;
};

}  // namespace varnik::runtime
