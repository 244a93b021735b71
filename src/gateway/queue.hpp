#pragma once

// Round trips through the front end of the main window: the send queue and its worker, the
// query and image round trips, their timers and the resolve operations of the front end's
// answers.

#include <optional>
#include <string>
#include <vector>

#include "gateway/gateway_state.hpp"
#include "gateway/records.hpp"
#include "runtime/asio.hpp"
#include "runtime/result.hpp"

namespace varnik::gateway {

// "targetId 不能为空", then "content 不能为空" (tested on the trimmed values).
Status validate_send_request(const SendMessageRequest& request);
// validate_send_request, then the target type the route accepts.
Status check_send_target(const SendMessageRequest& request, TargetType expected);

// A text send through the queue; waits for room, then for the front end's answer.
asio::awaitable<Result<SendMessageResult>> submit_send_request(std::shared_ptr<GatewayState> state,
                                                               SendMessageRequest request);
// An image send (no target: the pinned group).
asio::awaitable<Result<SendMessageResult>> submit_image_request(
    std::shared_ptr<GatewayState> state, std::optional<std::string> target_id,
    std::string file_name, std::string mime_type, std::string image_base64);
asio::awaitable<Result<TopGroupInfo>> query_top_group(std::shared_ptr<GatewayState> state);
asio::awaitable<Result<std::vector<GroupInfo>>> query_group_list(
    std::shared_ptr<GatewayState> state);
asio::awaitable<Result<std::vector<GroupMember>>> query_group_members(
    std::shared_ptr<GatewayState> state, std::string target_id);

// The one worker of the send queue; ends when the queue is closed and drained.
asio::awaitable<void> run_send_queue(std::shared_ptr<GatewayState> state);

Status resolve_send_request(GatewayState& state, const FrontendSendResponse& response);
Status resolve_top_group_request(GatewayState& state, const FrontendTopGroupResponse& response);
Status resolve_group_list_request(GatewayState& state, const FrontendGroupListResponse& response);
Status resolve_group_member_request(GatewayState& state,
                                    const FrontendGroupMemberResponse& response);

// Emits to the window labelled `main`; the name must be letters, digits, "-", "/", ":", "_".
Status emit_to_main(GatewayState& state, std::string_view event, const nlohmann::json& payload);

}  // namespace varnik::gateway
