#pragma once

#include "platform/tray.hpp"  // RgbaImage
#include "runtime/result.hpp"

namespace varnik::platform {

// The system clipboard. Called on the main thread.
class Clipboard {
 public:
  virtual ~Clipboard() = default;
  virtual Status set_image(const RgbaImage& image) = 0;
};

}  // namespace varnik::platform
