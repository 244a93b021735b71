#pragma once

#include "platform/tray.hpp"  // RgbaImage

namespace varnik::platform {

// The program's icon, 32 by 32 RGBA: a white "V" on a blue rounded square. Windows use it as
// their default icon and the tray shows it.
RgbaImage app_icon();

}  // namespace varnik::platform
