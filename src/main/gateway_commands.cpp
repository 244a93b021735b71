#include "main/command_list.hpp"

namespace varnik::commands {

void add_gateway_commands(platform::CommandTable& /*table*/) {}

}  // namespace varnik::commands
