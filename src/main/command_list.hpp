#pragma once

// The program's command table: every command the pages may call, each declared once in the
// file of its area.

#include "platform/command_table.hpp"

namespace varnik::commands {

// The whole table.
platform::CommandTable build_command_table();

// Each area adds its commands.
void add_window_commands(platform::CommandTable& table);   // windows, notify window, tray, clip
void add_store_commands(platform::CommandTable& table);    // the per-user store
void add_media_commands(platform::CommandTable& table);    // image, avatar and video cache
void add_http_commands(platform::CommandTable& table);     // HTTP bridge and voice
void add_file_commands(platform::CommandTable& table);     // saving a received file
void add_gateway_commands(platform::CommandTable& table);  // the local gateway

}  // namespace varnik::commands
