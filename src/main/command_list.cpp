/*
 * Fills one table by passing it by reference through every area's function, then returns it
 * complete.
 */
#include "main/command_list.hpp"

namespace varnik::commands {

platform::CommandTable build_command_table() {
  platform::CommandTable table;
  add_window_commands(table);
  add_store_commands(table);
  add_media_commands(table);
  add_http_commands(table);
  add_file_commands(table);
  add_gateway_commands(table);
  return table;
}

}  // namespace varnik::commands
