#pragma once

// The gateway's shared services behind the commands and routes: publishing the front end's
// events, the status snapshot, the listener test and the group history read.

#include <cstdint>
#include <string>
#include <vector>

#include "gateway/gateway_state.hpp"
#include "gateway/records.hpp"
#include "runtime/asio.hpp"
#include "runtime/result.hpp"

namespace varnik::gateway {

// Stores the user data of onLogin / onLogout and offers the event to the WebSocket sessions.
Status publish_gateway_event(GatewayState& state, FrontendGatewayEvent event);

GatewayStatus gateway_status_snapshot(const GatewayState& state);

// Connects to the configured address (500 ms at most).
asio::awaitable<GatewayTestResult> test_gateway(std::shared_ptr<GatewayState> state);

struct GroupMessage {
  std::string id;
  std::string sender_id;
  std::optional<std::string> sender_name;
  std::string content;
  std::string msg_type;
  std::optional<std::string> image_url;
  std::int64_t created_at = 0;
  nlohmann::json to_json() const;
};

// The last messages of a group from the signed-in user's own store, oldest first.
Result<std::vector<GroupMessage>> read_group_messages(const GatewayState& state,
                                                      const std::string& target_id,
                                                      std::int64_t limit);

}  // namespace varnik::gateway
