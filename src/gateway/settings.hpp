#pragma once

// The gateway's settings: socket addresses as text, the configuration from the environment,
// the settings file `gateway-settings.json` and saving new settings.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "gateway/gateway_state.hpp"
#include "gateway/records.hpp"
#include "runtime/result.hpp"

namespace varnik::gateway {

// The default token of the build configuration.
std::string_view default_gateway_token();

// "127.0.0.1:9000" or "[::1]:9000" exactly (no blanks, no host names); none otherwise.
std::optional<Endpoint> parse_socket_addr(std::string_view text);
std::string format_socket_addr(const Endpoint& endpoint);

// From VARNIK_GATEWAY_ADDR and VARNIK_GATEWAY_TOKEN; disabled, 15 s round trips.
GatewayConfig gateway_config_from_env();

// The environment's configuration with the settings file applied, when it parses.
GatewayConfig load_gateway_settings(const std::filesystem::path& settings_path,
                                    GatewayConfig from_env);

// Checks `input`, writes the settings file and then puts the settings in force.
Result<GatewaySettings> apply_gateway_settings(GatewayState& state,
                                               const GatewaySettingsInput& input);
GatewaySettings gateway_settings_snapshot(const GatewayState& state);

// "varnik-" and the 32 hexadecimal digits of a random version-4 UUID.
std::string generate_gateway_token();

}  // namespace varnik::gateway
