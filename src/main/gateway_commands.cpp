// The gateway's ten commands: the four resolves of the front end's answers, publishing its
// events, and the settings screen's five. Each injects the shared GatewayState as `gateway`
// and runs as a task.

#include <memory>
#include <string>
#include <string_view>

#include "gateway/gateway_state.hpp"
#include "gateway/queue.hpp"
#include "gateway/records.hpp"
#include "gateway/service.hpp"
#include "gateway/settings.hpp"
#include "log/log.hpp"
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

constexpr std::string_view kUnreadableAnswer = "前端回传结果无法读取";

template <class Response>
using Resolve = Status (*)(GatewayState&, const Response&);

// Reads the front end's answer and hands it to its round trip. An answer that does not read
// is refused as any command's invalid argument, with the reason logged, and its round trip
// ends at once with that reason: the local program gets an error, not a time-out.
template <class Response, Resolve<Response> resolve>
CommandTask resolve_answer(State state, nlohmann::json value, std::string_view command) {
  Result<Response> response = Response::read_arg(value);
  if (response) co_return null_or_error(resolve(*state, *response));
  const std::string reason = response.error();
  const auto id = value.is_object() ? value.find("requestId") : value.end();
  const bool has_id = id != value.end() && id->is_string();
  log::error(log::kGateway, kUnreadableAnswer,
             {{"command", std::string(command)},
              {"requestId", has_id ? id->get<std::string>() : std::string()},
              {"reason", reason}});
  if (has_id) {
    Response refused;
    refused.request_id = id->get<std::string>();
    refused.error = std::string(kUnreadableAnswer) + ": " + reason;
    (void)resolve(*state, refused);
  }
  co_return fail(platform::invalid_args_text("response", command, reason));
}

template <class Response, Resolve<Response> resolve>
void add_resolve(platform::CommandTable& table, const char* command) {
  table.add_task<Gateway, nlohmann::json>(
      command, {"response"}, [command](State state, nlohmann::json value) -> CommandTask {
        return resolve_answer<Response, resolve>(std::move(state), std::move(value), command);
      });
}

}  // namespace

void add_gateway_commands(platform::CommandTable& table) {
  table.add_task<Gateway, gateway::FrontendGatewayEvent>(
      "gateway_publish_event", {"event"},
      [](State state, gateway::FrontendGatewayEvent event) -> CommandTask {
        co_return null_or_error(gateway::publish_gateway_event(*state, std::move(event)));
      });
  add_resolve<gateway::FrontendSendResponse, gateway::resolve_send_request>(
      table, "gateway_resolve_send_request");
  add_resolve<gateway::FrontendTopGroupResponse, gateway::resolve_top_group_request>(
      table, "gateway_resolve_top_group_request");
  add_resolve<gateway::FrontendGroupListResponse, gateway::resolve_group_list_request>(
      table, "gateway_resolve_group_list_request");
  add_resolve<gateway::FrontendGroupMemberResponse, gateway::resolve_group_member_request>(
      table, "gateway_resolve_group_member_request");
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
