#include "gateway/queue.hpp"

#include <algorithm>
#include <cctype>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/strand.hpp>

#include "gateway/text.hpp"
#include "net/random.hpp"
#include "platform/app.hpp"

namespace varnik::gateway {
namespace {

using std::chrono::milliseconds;

struct TripTexts {
  const char* timeout;
  const char* emit_failed;
  const char* no_result;
};

struct ResolveTexts {
  const char* unknown;
  const char* missing;
  const char* failed;
  const char* closed;
};

constexpr TripTexts kTextSend{"等待前端发送结果超时", "投递到前端失败: ", "发送队列未返回结果"};
constexpr TripTexts kTopImage{"等待前端图片发送结果超时",
                              "投递图片发送请求失败: ", "图片发送结果通道未返回"};
constexpr TripTexts kGroupImage{"等待前端群图片发送结果超时",
                                "投递图片发送请求失败: ", "群图片发送结果通道未返回"};
constexpr TripTexts kTopGroup{"等待前端置顶群查询超时",
                              "投递置顶群查询失败: ", "置顶群查询结果通道未返回"};
constexpr TripTexts kGroupList{"等待前端群列表查询超时",
                               "投递群列表查询失败: ", "群列表查询结果通道未返回"};
constexpr TripTexts kGroupMembers{"等待前端群成员查询超时",
                                  "投递群成员查询失败: ", "群成员查询结果通道未返回"};

constexpr ResolveTexts kResolveSend{"未知 requestId: ", "前端未返回发送结果", "前端发送失败",
                                    "发送结果通道已关闭"};
constexpr ResolveTexts kResolveTopGroup{"未知置顶群 requestId: ", "前端未返回置顶群信息",
                                        "前端查询置顶群失败", "置顶群结果通道已关闭"};
constexpr ResolveTexts kResolveGroupList{"未知群列表 requestId: ", "前端未返回群列表",
                                         "前端查询群列表失败", "群列表结果通道已关闭"};
constexpr ResolveTexts kResolveGroupMembers{"未知群成员 requestId: ", "前端未返回群成员",
                                            "前端查询群成员失败", "群成员结果通道已关闭"};

// Sleeps, then answers the entry with the time-out text if it is still there. Stopping the
// gateway cancels the sleep.
template <class T>
asio::awaitable<void> expire(std::shared_ptr<GatewayState> state, PendingMap<T>& map,
                             std::string request_id, milliseconds timeout, const char* text) {
  const auto executor = co_await asio::this_coro::executor;
  auto timer = std::make_shared<asio::steady_timer>(executor, timeout);
  auto ticket = state->tasks.enter(
      close_on(executor, timer, [](asio::steady_timer& sleeping) { sleeping.cancel(); }));
  if (!ticket) co_return;
  const auto [error] = co_await timer->async_wait(asio::as_tuple(asio::use_awaitable));
  if (error) co_return;
  if (auto entry = map.take(request_id)) entry->send(fail(text));
}

template <class T>
void start_timer(const std::shared_ptr<GatewayState>& state, PendingMap<T>& map,
                 const std::string& request_id, milliseconds timeout, const char* text) {
  asio::co_spawn(state->make_strand(), expire<T>(state, map, request_id, timeout, text),
                 asio::detached);
}

template <class T>
asio::awaitable<Result<T>> round_trip(std::shared_ptr<GatewayState> state, PendingMap<T>& map,
                                      std::string_view event, nlohmann::json payload,
                                      std::string request_id, milliseconds timeout,
                                      const TripTexts& texts, ReplyReceiver<T> reply,
                                      ReplySender<T> sender) {
  if (!map.insert(request_id, std::move(sender))) co_return fail(texts.no_result);
  if (Status emitted = emit_to_main(*state, event, payload); !emitted) {
    (void)map.take(request_id);
    co_return fail(texts.emit_failed + emitted.error());
  }
  start_timer(state, map, request_id, timeout, texts.timeout);
  auto answer = co_await reply.receive();
  if (!answer) co_return fail(texts.no_result);
  co_return std::move(*answer);
}

template <class T>
asio::awaitable<Result<T>> start_round_trip(std::shared_ptr<GatewayState> state, PendingMap<T>& map,
                                            std::string_view event, nlohmann::json payload,
                                            std::string request_id, milliseconds timeout,
                                            const TripTexts& texts) {
  auto slot = runtime::one_shot<Result<T>>();
  auto trip = round_trip<T>(std::move(state), map, event, std::move(payload), std::move(request_id),
                            timeout, texts, std::move(slot.second), std::move(slot.first));
  co_return co_await std::move(trip);
}

template <class T>
Status resolve(PendingMap<T>& map, const FrontendResponse<T>& response, const ResolveTexts& texts) {
  auto entry = map.take(response.request_id);
  if (!entry) return fail(texts.unknown + response.request_id);
  Result<T> answer = fail("");
  if (response.success) {
    answer = response.answer ? Result<T>(*response.answer) : Result<T>(fail(texts.missing));
  } else {
    answer = fail(response.error ? *response.error : std::string(texts.failed));
  }
  if (!entry->send(std::move(answer))) return fail(texts.closed);
  return ok();
}

bool is_event_name(std::string_view name) {
  return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '/' || c == ':' ||
           c == '_';
  });
}

}  // namespace

Status validate_send_request(const SendMessageRequest& request) {
  if (is_blank(request.target_id)) return fail("targetId 不能为空");
  if (is_blank(request.content)) return fail("content 不能为空");
  return ok();
}

Status check_send_target(const SendMessageRequest& request, TargetType expected) {
  if (Status valid = validate_send_request(request); !valid) return valid;
  if (request.target_type != expected) {
    return fail(expected == TargetType::User ? "POST /sendMessage 只接受 targetType=user"
                                             : "POST /sendGroupMessage 只接受 targetType=group");
  }
  return ok();
}

Status emit_to_main(GatewayState& state, std::string_view event, const nlohmann::json& payload) {
  if (!is_event_name(event)) return fail("invalid event name");
  return state.emit("main", event, payload);
}

asio::awaitable<Result<SendMessageResult>> submit_send_request(std::shared_ptr<GatewayState> state,
                                                               SendMessageRequest request) {
  if (Status valid = validate_send_request(request); !valid) co_return valid.take_error();
  if (!state->enabled()) co_return fail("本地网关已禁用");
  auto slot = runtime::one_shot<Result<SendMessageResult>>();
  QueuedSend item{net::new_uuid_v4(), std::move(request), std::move(slot.first)};
  auto push = state->send_queue.push(std::move(item));
  const auto pushed = co_await std::move(push);
  if (pushed == runtime::PushStatus::Closed) co_return fail("发送队列不可用");
  if (pushed == runtime::PushStatus::Cancelled) co_return fail("发送队列未返回结果");
  auto answer = co_await slot.second.receive();
  if (!answer) co_return fail("发送队列未返回结果");
  co_return std::move(*answer);
}

asio::awaitable<void> run_send_queue(std::shared_ptr<GatewayState> state) {
  // Closing the queue is what ends this task.
  const auto ticket = state->tasks.enter({});
  if (!ticket) co_return;
  for (;;) {
    auto item = co_await state->send_queue.pop();
    if (!item) co_return;
    // A caller that has gone while its send waited in the queue is not handed on, nor is any
    // send once the gateway is stopping (its caller wakes without an answer).
    if (!item->reply.receiver_alive() || state->tasks.stopping()) continue;
    if (!state->pending_sends.insert(item->request_id, std::move(item->reply))) continue;
    const auto payload = send_request_event(item->request_id, item->request);
    if (Status emitted = emit_to_main(*state, "gateway://send-request", payload); emitted) {
      start_timer(state, state->pending_sends, item->request_id, state->request_timeout(),
                  kTextSend.timeout);
    } else if (auto entry = state->pending_sends.take(item->request_id)) {
      entry->send(fail(kTextSend.emit_failed + emitted.error()));
    }
  }
}

asio::awaitable<Result<SendMessageResult>> submit_image_request(
    std::shared_ptr<GatewayState> state, std::optional<std::string> target_id,
    std::string file_name, std::string mime_type, std::string image_base64) {
  const std::string request_id = net::new_uuid_v4();
  const auto& texts = target_id ? kGroupImage : kTopImage;
  const milliseconds timeout = std::max(state->request_timeout(), state->image_timeout_floor);
  auto payload =
      send_image_request_event(request_id, target_id, file_name, mime_type, image_base64);
  image_base64.clear();
  auto& map = state->pending_sends;
  auto trip =
      start_round_trip<SendMessageResult>(std::move(state), map, "gateway://send-image-request",
                                          std::move(payload), request_id, timeout, texts);
  co_return co_await std::move(trip);
}

asio::awaitable<Result<TopGroupInfo>> query_top_group(std::shared_ptr<GatewayState> state) {
  const std::string request_id = net::new_uuid_v4();
  const milliseconds timeout = state->request_timeout();
  auto& map = state->pending_top_group;
  nlohmann::json payload = {{"requestId", request_id}};
  auto trip = start_round_trip<TopGroupInfo>(std::move(state), map, "gateway://top-group-request",
                                             std::move(payload), request_id, timeout, kTopGroup);
  co_return co_await std::move(trip);
}

asio::awaitable<Result<std::vector<GroupInfo>>> query_group_list(
    std::shared_ptr<GatewayState> state) {
  const std::string request_id = net::new_uuid_v4();
  const milliseconds timeout = state->request_timeout();
  auto& map = state->pending_group_lists;
  nlohmann::json payload = {{"requestId", request_id}};
  auto trip = start_round_trip<std::vector<GroupInfo>>(
      std::move(state), map, "gateway://group-list-request", std::move(payload), request_id,
      timeout, kGroupList);
  co_return co_await std::move(trip);
}

asio::awaitable<Result<std::vector<GroupMember>>> query_group_members(
    std::shared_ptr<GatewayState> state, std::string target_id) {
  const std::string request_id = net::new_uuid_v4();
  const milliseconds timeout = state->request_timeout();
  auto& map = state->pending_group_members;
  nlohmann::json payload = {{"requestId", request_id}, {"targetId", target_id}};
  auto trip = start_round_trip<std::vector<GroupMember>>(
      std::move(state), map, "gateway://group-members-request", std::move(payload), request_id,
      timeout, kGroupMembers);
  co_return co_await std::move(trip);
}

Status resolve_send_request(GatewayState& state, const FrontendSendResponse& response) {
  return resolve(state.pending_sends, response, kResolveSend);
}
Status resolve_top_group_request(GatewayState& state, const FrontendTopGroupResponse& response) {
  return resolve(state.pending_top_group, response, kResolveTopGroup);
}
Status resolve_group_list_request(GatewayState& state, const FrontendGroupListResponse& response) {
  return resolve(state.pending_group_lists, response, kResolveGroupList);
}
Status resolve_group_member_request(GatewayState& state,
                                    const FrontendGroupMemberResponse& response) {
  return resolve(state.pending_group_members, response, kResolveGroupMembers);
}

}  // namespace varnik::gateway
