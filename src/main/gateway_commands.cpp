// The gateway's ten commands: the four resolves of the front end's answers, publishing its
// events, and the settings screen's five. Each injects the shared GatewayState as `gateway`
// and runs as a task.

#include <memory>

#include "gateway/gateway_state.hpp"
#include "gateway/queue.hpp"
#include "gateway/records.hpp"
#include "gateway/service.hpp"
#include "gateway/settings.hpp"
#include "main/command_list.hpp"

namespace varnik::commands {

namespace {

using gateway::GatewayState;
using platform::CommandResult;
using platform::CommandTask;
using Gateway = platform::GatewayOf<GatewayState>;
using State = std::shared_ptr<GatewayState>;

CommandResult null_or_error(Status status) {
  if (!status) return status.take_error();
  return nlohmann::json(nullptr);
}

}  // namespace

void add_gateway_commands(platform::CommandTable& table) {
  table.add_task<Gateway, gateway::FrontendGatewayEvent>(
      "gateway_publish_event", {"event"},
      [](State state, gateway::FrontendGatewayEvent event) -> CommandTask {
        co_return null_or_error(gateway::publish_gateway_event(*state, std::move(event)));
      });
  table.add_task<Gateway, gateway::FrontendSendResponse>(
      "gateway_resolve_send_request", {"response"},
      [](State state, gateway::FrontendSendResponse response) -> CommandTask {
        co_return null_or_error(gateway::resolve_send_request(*state, response));
      });
  table.add_task<Gateway, gateway::FrontendTopGroupResponse>(
      "gateway_resolve_top_group_request", {"response"},
      [](State state, gateway::FrontendTopGroupResponse response) -> CommandTask {
        co_return null_or_error(gateway::resolve_top_group_request(*state, response));
      });
  table.add_task<Gateway, gateway::FrontendGroupListResponse>(
      "gateway_resolve_group_list_request", {"response"},
      [](State state, gateway::FrontendGroupListResponse response) -> CommandTask {
        co_return null_or_error(gateway::resolve_group_list_request(*state, response));
      });
  table.add_task<Gateway, gateway::FrontendGroupMemberResponse>(
      "gateway_resolve_group_member_request", {"response"},
      [](State state, gateway::FrontendGroupMemberResponse response) -> CommandTask {
        co_return null_or_error(gateway::resolve_group_member_request(*state, response));
      });
  table.add_task<Gateway>("get_gateway_settings", {}, [](State state) -> CommandTask {
    co_return gateway::gateway_settings_snapshot(*state).to_ordered_json();
  });
  table.add_task<Gateway, gateway::GatewaySettingsInput>(
      "save_gateway_settings", {"settings"},
      [](State state, gateway::GatewaySettingsInput input) -> CommandTask {
        auto saved = gateway::apply_gateway_settings(*state, input);
        if (!saved) co_return saved.take_error();
        co_return saved->to_ordered_json();
      });
  table.add_task<Gateway>("generate_gateway_token", {}, [](State) -> CommandTask {
    co_return nlohmann::json(gateway::generate_gateway_token());
  });
  table.add_task<Gateway>("test_gateway", {}, [](State state) -> CommandTask {
    auto probe = gateway::test_gateway(state);
    const auto result = co_await std::move(probe);
    co_return result.to_ordered_json();
  });
  table.add_task<Gateway>("get_gateway_status", {}, [](State state) -> CommandTask {
    co_return gateway::gateway_status_snapshot(*state).to_ordered_json();
  });
}

}  // namespace varnik::commands
