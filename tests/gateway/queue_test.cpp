// The send queue under back-pressure, the round trips' time-outs with injected durations, and
// the pending maps after many expired requests.

#include <gtest/gtest.h>

#include <atomic>
#include <future>

#include "gateway/queue.hpp"
#include "gateway_host.hpp"

namespace varnik::testing {
namespace {

using gateway::GatewayState;
using gateway::SendMessageRequest;
using gateway::SendMessageResult;

// Collects one result for each sender, written from runtime callbacks and read by the test thread.
// The slots exist from the start, so a callback fills its own index whatever order the requests
// finish in, and an empty optional marks one that has not finished.
template <class T>
struct Outcomes {
  std::mutex mutex;
  std::vector<std::optional<Result<T>>> results;
  std::atomic<int> done{0};
  explicit Outcomes(std::size_t n) : results(n) {}
};

// Runs `work` on the runtime and hands its result to `done`.
template <class T, class Done>
void spawn_result(asio::any_io_executor executor, asio::awaitable<Result<T>> work, Done done) {
  // The closure owns both the awaitable and the callback, and co_spawn keeps it alive until the
  // coroutine ends. It is mutable because an awaitable can only be moved out, and so runs once. An
  // exception thrown by the work is dropped by `detached`, in which case `done` is not called.
  asio::co_spawn(
      executor,
      [work = std::move(work), done = std::move(done)]() mutable -> asio::awaitable<void> {
        done(co_await std::move(work));
      },
      asio::detached);
}

// Polls for at least ten seconds (2000 rounds of 5 ms) and looks once more after the last sleep.
// The condition runs many times, so it must tolerate being repeated.
bool eventually(const std::function<bool()>& condition) {
  for (int i = 0; i < 2000; ++i) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return condition();
}

void set_timeout(GatewayState& state, std::chrono::milliseconds timeout) {
  const std::scoped_lock lock(state.config_mutex);
  state.config.request_timeout = timeout;
}

TEST(GatewayQueue, BackPressureKeepsEverySenderInOrder) {
  constexpr int kSenders = 300;
  GatewayHost host;
  // Held before the first request is spawned, so the worker stays on that one and the others pile
  // up behind it.
  host.hold();
  host.respond([](const Emitted& e) -> std::vector<GatewayHost::Answer> {
    const std::string id = e.payload["requestId"];
    // The answer echoes the target id, which lets each sender's result be matched to its own
    // request below.
    json result = {{"requestId", id}, {"targetType", "user"}, {"targetId", e.payload["targetId"]}};
    return {{"gateway_resolve_send_request",
             {{"response", {{"requestId", id}, {"success", true}, {"result", result}}}},
             {}}};
  });
  auto state = host.app().states().get<GatewayState>(platform::kGatewayKey);
  Outcomes<SendMessageResult> outcomes(kSenders);
  auto& queue = state->send_queue;
  for (int i = 0; i < kSenders; ++i) {
    SendMessageRequest request{gateway::TargetType::User, "u" + std::to_string(i), "c"};
    spawn_result(host.app().runtime().executor(),
                 gateway::submit_send_request(state, std::move(request)),
                 [&outcomes, i](Result<SendMessageResult> result) {
                   const std::scoped_lock lock(outcomes.mutex);
                   outcomes.results[i].emplace(std::move(result));
                   // Counted only after the slot is filled: once the count reaches kSenders, the
                   // test thread can read the results without the mutex.
                   ++outcomes.done;
                 });
    // One at a time, so that the arrival order is the spawn order.
    ASSERT_TRUE(eventually([&] {
      // A request is either emitted, queued or waiting for room, so the three counts add up to the
      // number spawned so far. At i = 256 that is 1 + 256 + 0 = 257; from i = 257 on, only the
      // waiting producers grow.
      const std::size_t in_worker = host.emitted().size();
      return in_worker + queue.size() + queue.waiting_producers() ==
             static_cast<std::size_t>(i + 1);
    })) << i;
  }
  EXPECT_EQ(host.emitted().size(), 1u);
  EXPECT_EQ(queue.size(), 256u);
  // Of the 300 senders, one is with the worker and 256 fill the queue, which leaves 43 waiting.
  EXPECT_EQ(queue.waiting_producers(), 43u);
  EXPECT_EQ(outcomes.done.load(), 0);
  host.release();
  ASSERT_TRUE(eventually([&] { return outcomes.done.load() == kSenders; }));
  const auto emitted = host.emitted();
  ASSERT_EQ(emitted.size(), static_cast<std::size_t>(kSenders));
  for (int i = 0; i < kSenders; ++i) {
    // The i-th emission belongs to the i-th sender, including those past 256 that had to wait for
    // room: they enter the queue in the order they came.
    EXPECT_EQ(emitted[i].payload["targetId"], "u" + std::to_string(i));
    const auto& result = *outcomes.results[i];
    ASSERT_TRUE(result.ok()) << i << " " << result.error();
    EXPECT_EQ(result->target_id, "u" + std::to_string(i));
  }
  EXPECT_EQ(state->pending_sends.size(), 0u);
}

TEST(GatewayQueue, TimeOutTextsOfEveryKind) {
  // No responder is set on this host, so a request that passes its checks can end only by its
  // time-out.
  GatewayHost host;
  auto state = host.app().states().get<GatewayState>(platform::kGatewayKey);
  set_timeout(*state, std::chrono::milliseconds(20));
  state->image_timeout_floor = std::chrono::milliseconds(40);
  auto run = [&](auto awaitable) {
    // The callback refers to this local promise, which is sound because run does not return before
    // the callback has set it. The requests therefore go one after another.
    std::promise<std::string> error;
    spawn_result(host.app().runtime().executor(), std::move(awaitable), [&error](auto result) {
      error.set_value(result ? std::string("ok") : result.error());
    });
    return error.get_future().get();
  };
  EXPECT_EQ(run(gateway::submit_send_request(state, {gateway::TargetType::User, "u", "c"})),
            "等待前端发送结果超时");
  EXPECT_EQ(run(gateway::submit_image_request(state, std::nullopt, "a.png", "image/png", "QQ==")),
            "等待前端图片发送结果超时");
  // Only the group id differs from the call before it, and that alone selects the group wording.
  EXPECT_EQ(run(gateway::submit_image_request(state, "g", "a.png", "image/png", "QQ==")),
            "等待前端群图片发送结果超时");
  EXPECT_EQ(run(gateway::query_top_group(state)), "等待前端置顶群查询超时");
  EXPECT_EQ(run(gateway::query_group_list(state)), "等待前端群列表查询超时");
  EXPECT_EQ(run(gateway::query_group_members(state, "g")), "等待前端群成员查询超时");
  // Input checks and the enabled check come before anything is queued.
  EXPECT_EQ(run(gateway::submit_send_request(state, {gateway::TargetType::User, " ", "c"})),
            "targetId 不能为空");
  {
    // The lock ends with this block, before run waits on the runtime: holding it meanwhile could
    // block a request that needs the config.
    const std::scoped_lock lock(state->config_mutex);
    state->config.enabled = false;
  }
  EXPECT_EQ(run(gateway::submit_send_request(state, {gateway::TargetType::User, "u", "c"})),
            "本地网关已禁用");
}

TEST(GatewayQueue, NoPendingEntryOutlivesTenThousandExpiredRequests) {
  constexpr int kRequests = 10000;
  GatewayHost host;
  auto state = host.app().states().get<GatewayState>(platform::kGatewayKey);
  set_timeout(*state, std::chrono::milliseconds(1));
  std::atomic<int> timed_out{0};
  std::atomic<int> done{0};
  for (int i = 0; i < kRequests; ++i) {
    spawn_result(host.app().runtime().executor(), gateway::query_group_list(state),
                 [&](Result<std::vector<gateway::GroupInfo>> result) {
                   // Raised before `done`, so the total is final once every callback has been
                   // counted. A request that failed for another reason would leave it short of
                   // kRequests.
                   if (!result && result.error() == "等待前端群列表查询超时") ++timed_out;
                   ++done;
                 });
  }
  ASSERT_TRUE(eventually([&] { return done.load() == kRequests; }));
  EXPECT_EQ(timed_out.load(), kRequests);
  EXPECT_EQ(state->pending_group_lists.size(), 0u);
}

TEST(GatewayQueue, ResolvesRefuseUnknownIdsAndGoneWaiters) {
  GatewayHost host;
  auto unknown = host.invoke(
      "gateway_resolve_group_member_request",
      {{"response", {{"requestId", "nope"}, {"success", true}, {"members", json::array()}}}});
  EXPECT_FALSE(unknown.ok);
  EXPECT_EQ(unknown.value, "未知群成员 requestId: nope");
  // The group lacks most of its fields and the id is unknown too. The error concerns the argument,
  // so the response is read before its id is looked up.
  auto bad = host.invoke(
      "gateway_resolve_group_list_request",
      {{"response",
        {{"requestId", "x"}, {"success", true}, {"groups", json::array({{{"channelId", "g"}}})}}}});
  EXPECT_FALSE(bad.ok);
  EXPECT_EQ(bad.value.get<std::string>().rfind("invalid args `response`", 0), 0u);
  // A waiter that has gone: the slot is closed.
  auto state = host.app().states().get<GatewayState>(platform::kGatewayKey);
  {
    // Leaving this block destroys the receiving half, while the sending half stays in the map
    // under "gone". The resolve thus finds the id but has nobody to deliver to.
    auto slot = runtime::one_shot<Result<gateway::TopGroupInfo>>();
    state->pending_top_group.insert("gone", std::move(slot.first));
  }
  auto closed = host.invoke("gateway_resolve_top_group_request",
                            {{"response", {{"requestId", "gone"}, {"success", false}}}});
  EXPECT_EQ(closed.value, "置顶群结果通道已关闭");
}

// An answer that does not read (a fractional timestamp, a wrong type) is refused with the
// reader's reason, which is also logged, and its round trip ends with that reason at once
// instead of waiting for the time-out.
TEST(GatewayQueue, AnAnswerThatDoesNotReadIsRefusedAndLogged) {
  GatewayHost host;
  const json group = {{"channelId", "g"}, {"title", "t"}, {"unread", 0}, {"timestamp", 1.5}};
  // The entry for the group list carries `isTop` as well, so that the fractional timestamp is what
  // its reader objects to.
  json listed = group;
  listed["isTop"] = true;
  struct Case {
    std::string command;
    json response;
    std::string reason;
  };
  // None of these ids has a waiter, yet the reading error is reported rather than an unknown id.
  // Each case spoils one value: a timestamp, a flag or a uid.
  const Case cases[] = {
      {"gateway_resolve_group_list_request",
       {{"requestId", "r1"}, {"success", true}, {"groups", json::array({listed})}},
       "invalid type: floating point `1.5`, expected i64"},
      {"gateway_resolve_top_group_request",
       {{"requestId", "r2"}, {"success", true}, {"group", group}},
       "invalid type: floating point `1.5`, expected i64"},
      {"gateway_resolve_send_request",
       {{"requestId", "r3"}, {"success", "yes"}},
       "invalid type: string \"yes\", expected a boolean"},
      {"gateway_resolve_group_member_request",
       {{"requestId", "r4"}, {"success", true}, {"members", json::array({{{"uid", 7}}})}},
       "invalid type: integer `7`, expected a string"},
  };
  for (const Case& c : cases) {
    ::testing::internal::CaptureStderr();
    const auto answer = host.invoke(c.command, {{"response", c.response}});
    // Ends the capture begun in this round; googletest allows one stderr capture at a time, so the
    // next round could not start its own otherwise.
    const std::string logged = ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(answer.ok) << c.command;
    EXPECT_EQ(answer.value, "invalid args `response` for command `" + c.command + "`: " + c.reason);
    EXPECT_NE(logged.find("前端回传结果无法读取"), std::string::npos) << c.command;
    EXPECT_NE(logged.find("command=" + c.command), std::string::npos) << logged;
    EXPECT_NE(logged.find("requestId=" + c.response["requestId"].get<std::string>()),
              std::string::npos)
        << logged;
    EXPECT_NE(logged.find("reason=" + c.reason), std::string::npos) << logged;
  }

  // This time the unreadable answer carries the id of a real request, so the refusal has a waiter
  // to reach.
  host.respond([listed](const Emitted& e) -> std::vector<GatewayHost::Answer> {
    const std::string id = e.payload["requestId"];
    json refused = {{"requestId", id}, {"success", true}, {"groups", json::array({listed})}};
    return {{"gateway_resolve_group_list_request", {{"response", refused}}, {}}};
  });
  auto state = host.app().states().get<GatewayState>(platform::kGatewayKey);
  std::promise<std::string> outcome;
  ::testing::internal::CaptureStderr();
  spawn_result(host.app().runtime().executor(), gateway::query_group_list(state),
               [&outcome](auto result) { outcome.set_value(result ? "ok" : result.error()); });
  // The time-out was left at its default here, and its text would differ. The waiter gets the
  // reader's reason behind a prefix of its own, not the "invalid args" text that the command
  // returns.
  EXPECT_EQ(outcome.get_future().get(),
            "前端回传结果无法读取: invalid type: floating point `1.5`, expected i64");
  (void)::testing::internal::GetCapturedStderr();
  // A refused answer also takes its request out of the pending map.
  EXPECT_EQ(state->pending_group_lists.size(), 0u);
}

}  // namespace
}  // namespace varnik::testing
