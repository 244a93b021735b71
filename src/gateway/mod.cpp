#include "gateway/mod.hpp"

#include <chrono>
#include <cstdlib>

#include <boost/asio/strand.hpp>

#include "gateway/api.hpp"
#include "gateway/queue.hpp"
#include "gateway/settings.hpp"
#include "log/log.hpp"
#include "platform/app.hpp"

namespace varnik::gateway {
namespace {

// How long stopping waits for the tasks to end.
constexpr std::chrono::seconds kStopBound{5};

EmitFn app_emitter(platform::App& app) {
  return [&app](std::string_view label, std::string_view event, const nlohmann::json& payload) {
    if (label == "*") return app.emit_all(event, payload);
    return app.emit_to(label, event, payload);
  };
}

void log_task_end(std::string_view task, std::exception_ptr error) {
  if (!error) return;
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    log::error(log::kGateway, "后台任务异常结束",
               {{"task", std::string(task)}, {"error", e.what()}});
  } catch (...) {
    log::error(log::kGateway, "后台任务异常结束", {{"task", std::string(task)}});
  }
}

}  // namespace

GatewayState::GatewayState(platform::App& app, std::filesystem::path path, GatewayConfig initial)
    : app_handle(app),
      io(app.runtime().io()),
      settings_path(std::move(path)),
      config(std::move(initial)),
      emit(app_emitter(app)),
      image_fetcher(make_default_image_fetcher()) {}

bool GatewayState::enabled() const {
  const std::scoped_lock lock(config_mutex);
  return config.enabled;
}
std::string GatewayState::token() const {
  const std::scoped_lock lock(config_mutex);
  return config.token;
}
std::chrono::milliseconds GatewayState::request_timeout() const {
  const std::scoped_lock lock(config_mutex);
  return config.request_timeout;
}
Endpoint GatewayState::bind_addr() const {
  const std::scoped_lock lock(config_mutex);
  return config.bind_addr;
}

std::shared_ptr<GatewayState> make_gateway_state(platform::App& app) {
  GatewayConfig from_env = gateway_config_from_env();
  auto data_dir = app.app_data_dir();
  if (!data_dir) {
    log::error(log::kShell, "failed to resolve app data dir");
    std::exit(1);
  }
  auto settings_path = *data_dir / "chat" / "gateway-settings.json";
  GatewayConfig config = load_gateway_settings(settings_path, std::move(from_env));
  return std::make_shared<GatewayState>(app, std::move(settings_path), std::move(config));
}

void start_gateway_tasks(const std::shared_ptr<GatewayState>& state) {
  asio::co_spawn(state->make_strand(), run_send_queue(state),
                 [](std::exception_ptr error) { log_task_end("run_send_queue", error); });
  asio::co_spawn(state->make_strand(), run_gateway_server(state),
                 [](std::exception_ptr error) { log_task_end("run_gateway_server", error); });
}

void stop_gateway(GatewayState& state) {
  state.tasks.stop();
  state.send_queue.close();
  state.events.close();
  state.pending_sends.close();
  state.pending_top_group.close();
  state.pending_group_lists.close();
  state.pending_group_members.close();
  // The tasks end on the runtime's threads; without them (the runtime already stopped) their
  // frames go with the runtime's queues instead.
  if (state.io.stopped() || state.io.get_executor().running_in_this_thread()) return;
  if (!state.tasks.wait_idle(kStopBound)) {
    log::error(log::kGateway, "本地网关停止超时", {{"tasks", std::to_string(state.tasks.size())}});
  }
}

std::shared_ptr<GatewayState> start_gateway(platform::App& app) {
  auto state = make_gateway_state(app);
  start_gateway_tasks(state);
  // The registered handle: when the application lets go of it, the gateway stops.
  struct Owner {
    std::shared_ptr<GatewayState> state;
    ~Owner() { stop_gateway(*state); }
  };
  auto owner = std::make_shared<Owner>();
  owner->state = state;
  return std::shared_ptr<GatewayState>(owner, owner->state.get());
}

}  // namespace varnik::gateway
