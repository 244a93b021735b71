// Single-instance hand-over between two instances in one process: the later one forwards its
// arguments and working folder, the first one runs the callback on its main thread; a holder
// that takes nothing in time leaves the later launch unanswered, never a second instance.

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <thread>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/memory/memory_app.hpp"
#include "platform/plugins/single_instance.hpp"
#include "platform/single_instance.hpp"
#include "temp_dir.hpp"

namespace varnik::platform {
namespace {

using namespace std::chrono_literals;

TEST(SingleInstanceTest, LaterClaimHandsItsMessageOver) {
  testing::TempDir dir;
  Result<std::unique_ptr<SingleInstance>> first =
      SingleInstance::claim(dir.path(), "app", InstanceMessage{{"--first"}, "/"});
  ASSERT_TRUE(first) << first.error();
  ASSERT_EQ((*first)->role(), InstanceRole::kFirst);
  std::promise<InstanceMessage> heard;
  (*first)->serve([&heard](InstanceMessage message, HandOver hand_over) {
    heard.set_value(std::move(message));
    hand_over.taken();
  });

  Result<std::unique_ptr<SingleInstance>> second = SingleInstance::claim(
      dir.path(), "app", InstanceMessage{{"--flag", "a b", "é"}, "/some/where"});
  ASSERT_TRUE(second) << second.error();
  EXPECT_EQ((*second)->role(), InstanceRole::kHandedOver);

  auto future = heard.get_future();
  ASSERT_EQ(future.wait_for(10s), std::future_status::ready);
  const InstanceMessage message = future.get();
  EXPECT_EQ(message.args, (std::vector<std::string>{"--flag", "a b", "é"}));
  EXPECT_EQ(message.cwd, "/some/where");

  // Another name, or the first one gone: a claim of its own.
  Result<std::unique_ptr<SingleInstance>> other =
      SingleInstance::claim(dir.path(), "other", InstanceMessage{});
  ASSERT_TRUE(other);
  EXPECT_EQ((*other)->role(), InstanceRole::kFirst);
  first->reset();
  Result<std::unique_ptr<SingleInstance>> again =
      SingleInstance::claim(dir.path(), "app", InstanceMessage{});
  ASSERT_TRUE(again);
  EXPECT_EQ((*again)->role(), InstanceRole::kFirst);
}

// The holder of the lock takes no message: it never serves (a process stopped or hung after
// it claimed), or it has no socket at all. The later launch is told so once its wait is over,
// holds no lock, and serves nothing; once the holder goes, a launch claims the instance.
TEST(SingleInstanceTest, AHolderThatTakesNothingLeavesTheLaterLaunchUnanswered) {
  struct Case {
    std::string name;
    bool socket;  // the holder listens (but never reads), or has no socket
    std::size_t arg_bytes;
    std::string reason;
  };
  const std::vector<Case> cases = {
      {"not serving", true, 10, "the running instance did not answer"},
      // more than the socket's buffers hold: the send itself waits for the holder
      {"not serving, a long message", true, 900 * 1024, "send: Resource temporarily unavailable"},
      {"no socket", false, 10, "connect: No such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir dir;
    std::unique_ptr<SingleInstance> holder;
    UniqueFd bare_lock;
    if (c.socket) {
      Result<std::unique_ptr<SingleInstance>> first =
          SingleInstance::claim(dir.path(), "app", InstanceMessage{});
      ASSERT_TRUE(first) << first.error();
      holder = std::move(*first);
    } else {
      bare_lock = UniqueFd(::open((dir.path() / "app.lock").c_str(), O_RDWR | O_CREAT, 0600));
      ASSERT_EQ(::flock(bare_lock.get(), LOCK_EX | LOCK_NB), 0);
    }

    const auto started = std::chrono::steady_clock::now();
    Result<std::unique_ptr<SingleInstance>> later = SingleInstance::claim(
        dir.path(), "app", InstanceMessage{{std::string(c.arg_bytes, 'a')}, "/"}, 300ms);
    ASSERT_TRUE(later) << later.error();
    EXPECT_EQ((*later)->role(), InstanceRole::kUnanswered);
    EXPECT_EQ((*later)->unanswered_reason(), c.reason);
    EXPECT_GE(std::chrono::steady_clock::now() - started, 300ms);
    (*later)->serve(
        [](InstanceMessage, HandOver) { ADD_FAILURE() << "an unanswered launch serves"; });
    later->reset();

    holder.reset();
    bare_lock = UniqueFd();
    Result<std::unique_ptr<SingleInstance>> after =
        SingleInstance::claim(dir.path(), "app", InstanceMessage{}, 300ms);
    ASSERT_TRUE(after) << after.error();
    EXPECT_EQ((*after)->role(), InstanceRole::kFirst);
  }
}

// A launch that takes the lock but cannot set up its socket (the runtime folder's path is too long
// for a socket's name) is still the instance: it keeps the lock, and a later launch is left
// unanswered instead of running beside it. Once it goes, the next launch is the instance.
TEST(SingleInstanceTest, AnInstanceWithoutASocketKeepsTheLock) {
  testing::TempDir base;
  const std::filesystem::path dir = base.path() / std::string(120, 'd');
  ASSERT_TRUE(std::filesystem::create_directory(dir));
  Result<std::unique_ptr<SingleInstance>> first =
      SingleInstance::claim(dir, "app", InstanceMessage{{"--first"}, "/"});
  ASSERT_TRUE(first) << first.error();
  ASSERT_EQ((*first)->role(), InstanceRole::kFirst);
  (*first)->serve([](InstanceMessage, HandOver) { ADD_FAILURE() << "served without a socket"; });

  Result<std::unique_ptr<SingleInstance>> later =
      SingleInstance::claim(dir, "app", InstanceMessage{{"--later"}, "/"}, 200ms);
  ASSERT_TRUE(later) << later.error();
  EXPECT_EQ((*later)->role(), InstanceRole::kUnanswered);
  EXPECT_EQ((*later)->unanswered_reason(), "socket path too long: " + (dir / "app.sock").string());

  first->reset();
  Result<std::unique_ptr<SingleInstance>> next =
      SingleInstance::claim(dir, "app", InstanceMessage{{"--next"}, "/"}, 200ms);
  ASSERT_TRUE(next) << next.error();
  EXPECT_EQ((*next)->role(), InstanceRole::kFirst);
}

// An instance that crashed leaves its socket behind, and the lock free: the next launch is the
// instance at once, in place of that socket, and the launches after it hand over to it.
TEST(SingleInstanceTest, ACrashedInstancesSocketIsReplaced) {
  testing::TempDir dir;
  {
    UniqueFd crashed(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socket_path = (dir.path() / "app.sock").string();
    std::memcpy(address.sun_path, socket_path.c_str(), socket_path.size() + 1);
    ASSERT_EQ(::bind(crashed.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address),
              0);
    ASSERT_EQ(::listen(crashed.get(), 1), 0);
  }
  Result<std::unique_ptr<SingleInstance>> first =
      SingleInstance::claim(dir.path(), "app", InstanceMessage{}, 20s);
  ASSERT_TRUE(first) << first.error();
  ASSERT_EQ((*first)->role(), InstanceRole::kFirst);
  (*first)->serve([](InstanceMessage, HandOver hand_over) { hand_over.taken(); });
  Result<std::unique_ptr<SingleInstance>> later =
      SingleInstance::claim(dir.path(), "app", InstanceMessage{{"--later"}, "/"});
  ASSERT_TRUE(later) << later.error();
  EXPECT_EQ((*later)->role(), InstanceRole::kHandedOver) << (*later)->unanswered_reason();
}

// A launch whose hand-over was not taken is told why, through the plug-in, and starts nothing.
TEST(SingleInstanceTest, PluginReportsAnUnansweredHandOver) {
  testing::TempDir dir;
  Result<std::unique_ptr<SingleInstance>> holder = SingleInstance::claim(
      dir.path(), instance_name("varnik", dir.path() / "data"), InstanceMessage{});
  ASSERT_TRUE(holder) << holder.error();

  SingleInstancePlugin later([](App&, const std::vector<std::string>&, const std::string&) {});
  Result<InstanceRole> role =
      later.claim(dir.path(), "varnik", dir.path() / "data", {"--later"}, "/", 200ms);
  ASSERT_TRUE(role) << role.error();
  EXPECT_EQ(*role, InstanceRole::kUnanswered);
  EXPECT_EQ(later.unanswered_reason(), "the running instance did not answer");
}

// A holder that reads the message but never takes it (the instance is ending) fails the
// hand-over; one that takes it answers the later launch only then.
TEST(SingleInstanceTest, TheLaterLaunchHearsBackOnlyOnceTheMessageIsTaken) {
  testing::TempDir dir;
  Result<std::unique_ptr<SingleInstance>> first =
      SingleInstance::claim(dir.path(), "app", InstanceMessage{});
  ASSERT_TRUE(first) << first.error();
  std::atomic<int> heard = 0;
  (*first)->serve([&heard](InstanceMessage, HandOver) { ++heard; });  // dropped untaken
  // The later launch waits for the ending holder's lock until its longer deadline for an ending
  // holder, and never sends the message to that holder again; a holder that never ends leaves
  // it unanswered then. The first deadline's full length only keeps a loaded machine's slow
  // listener from being taken for a silent one.
  const auto started = std::chrono::steady_clock::now();
  Result<std::unique_ptr<SingleInstance>> later =
      SingleInstance::claim(dir.path(), "app", InstanceMessage{{"--later"}, "/"}, 5s, 6s);
  ASSERT_TRUE(later) << later.error();
  EXPECT_EQ((*later)->role(), InstanceRole::kUnanswered);
  EXPECT_EQ((*later)->unanswered_reason(),
            "the running instance did not take the hand-over and did not end in time");
  EXPECT_GE(std::chrono::steady_clock::now() - started, 6s);
  EXPECT_EQ(heard.load(), 1);
}

// A shut-down longer than a hand-over's wait (a blocking job of 8 s still running as the program
// quits): the holder's main loop is over, so the hand-over that waited for it and the launch that
// comes after it are turned away at once. Both launches wait for the lock past their 5 s, and
// meet in the new instance once the holder lets go.
TEST(SingleInstanceTest, LaunchesDuringALongShutDownMeetInTheNewInstance) {
  testing::TempDir dir;
  Result<std::unique_ptr<SingleInstance>> holder =
      SingleInstance::claim(dir.path(), "app", InstanceMessage{});
  ASSERT_TRUE(holder) << holder.error();
  // The hand-overs wait for a main loop that has ended.
  std::mutex parked_mutex;
  std::vector<HandOver> parked;
  std::promise<void> first_parked;
  (*holder)->serve([&](InstanceMessage, HandOver hand_over) {
    const std::scoped_lock lock(parked_mutex);
    parked.push_back(std::move(hand_over));
    if (parked.size() == 1) first_parked.set_value();
  });

  std::promise<InstanceMessage> handed;
  const auto launch = [&](std::string arg) {
    return std::async(std::launch::async, [&, arg] {
      Result<std::unique_ptr<SingleInstance>> claimed =
          SingleInstance::claim(dir.path(), "app", InstanceMessage{{arg}, "/"});
      if (claimed && (*claimed)->role() == InstanceRole::kFirst) {
        (*claimed)->serve([&](InstanceMessage message, HandOver hand_over) {
          handed.set_value(std::move(message));
          hand_over.taken();
        });
      }
      return claimed;
    });
  };
  auto before_the_end = launch("--before");
  ASSERT_EQ(first_parked.get_future().wait_for(10s), std::future_status::ready);
  (*holder)->refuse_hand_overs();  // the main loop has ended
  auto after_the_end = launch("--after");
  std::this_thread::sleep_for(8s);  // the rest of the shut-down
  holder->reset();
  {
    const std::scoped_lock lock(parked_mutex);
    parked.clear();
  }

  Result<std::unique_ptr<SingleInstance>> one = before_the_end.get();
  Result<std::unique_ptr<SingleInstance>> two = after_the_end.get();
  ASSERT_TRUE(one) << one.error();
  ASSERT_TRUE(two) << two.error();
  const bool one_first = (*one)->role() == InstanceRole::kFirst;
  EXPECT_EQ((*(one_first ? two : one))->role(), InstanceRole::kHandedOver)
      << (*(one_first ? two : one))->unanswered_reason();
  ASSERT_EQ((*(one_first ? one : two))->role(), InstanceRole::kFirst)
      << (*(one_first ? one : two))->unanswered_reason();
  auto heard = handed.get_future();
  ASSERT_EQ(heard.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(heard.get().args, (std::vector<std::string>{one_first ? "--after" : "--before"}));
}

// Once the program is ending the plug-in acts on no later launch: one that comes then is turned
// away, not handed over to a program that is going, and waits for the lock. The program ends
// when an exit is asked for, while the main loop may still run what is queued for it (a
// hand-over queued behind the exit would otherwise be taken by a program about to go), and when
// its main loop is over.
TEST(SingleInstanceTest, PluginTurnsLaunchesAwayOnceTheProgramIsEnding) {
  struct Case {
    const char* name;
    std::function<void(memory::MemoryApp&, SingleInstancePlugin&)> end;
  };
  const std::vector<Case> cases = {
      {"an exit asked for", [](memory::MemoryApp& app, SingleInstancePlugin&) { app.exit(0); }},
      {"the main loop over",
       [](memory::MemoryApp& app, SingleInstancePlugin& plugin) { plugin.program_ending(app); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir dir;
    runtime::Runtime runtime;
    memory::MemoryApp app(builtin_config(), runtime, dir.path() / "data");
    std::atomic<int> heard = 0;
    auto plugin = std::make_unique<SingleInstancePlugin>(
        [&heard](App&, const std::vector<std::string>&, const std::string&) { ++heard; });
    SingleInstancePlugin* running = plugin.get();
    Result<InstanceRole> role = plugin->claim(dir.path(), "varnik", dir.path() / "data", {}, "/");
    ASSERT_TRUE(role) << role.error();
    AppParts parts;
    parts.plugins.push_back(std::move(plugin));
    ASSERT_TRUE(app.start(std::move(parts)));
    app.run_on_main([&] { c.end(app, *running); });

    // The refusal must come within the first deadline, else the ending program is taken for a
    // silent one: a busy machine's listener may take a while to give it.
    SingleInstancePlugin later([](App&, const std::vector<std::string>&, const std::string&) {});
    Result<InstanceRole> answered =
        later.claim(dir.path(), "varnik", dir.path() / "data", {"--later"}, "/", 2s, 2s);
    ASSERT_TRUE(answered) << answered.error();
    EXPECT_EQ(*answered, InstanceRole::kUnanswered);
    EXPECT_EQ(later.unanswered_reason(),
              "the running instance did not take the hand-over and did not end in time");
    app.drain_main();
    EXPECT_EQ(heard.load(), 0);
  }
}

// A launch during the holder's shut-down: the holder's listener still reads its message but lets
// it go untaken, at once (its main loop is over) or once the holder has gone (the message waited
// for a loop that no longer runs). The later launch takes the lock once the holder lets go of it,
// and serves the launches after it.
TEST(SingleInstanceTest, ALaunchDuringTheHoldersShutDownBecomesTheInstance) {
  struct Case {
    std::string name;
    bool dropped_at_once;  // else only after the holder has gone
  };
  const std::vector<Case> cases = {{"dropped at once", true}, {"dropped after the holder", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir dir;
    Result<std::unique_ptr<SingleInstance>> holder =
        SingleInstance::claim(dir.path(), "app", InstanceMessage{});
    ASSERT_TRUE(holder) << holder.error();
    std::promise<HandOver> heard;
    (*holder)->serve([&](InstanceMessage, HandOver hand_over) {
      if (c.dropped_at_once) {
        heard.set_value(HandOver(UniqueFd()));
      } else {
        heard.set_value(std::move(hand_over));
      }
    });
    auto later = std::async(std::launch::async, [&dir] {
      return SingleInstance::claim(dir.path(), "app", InstanceMessage{{"--later"}, "/"}, 20s);
    });
    auto message = heard.get_future();
    ASSERT_EQ(message.wait_for(10s), std::future_status::ready);
    std::optional<HandOver> waiting(message.get());
    holder->reset();
    waiting.reset();

    Result<std::unique_ptr<SingleInstance>> claimed = later.get();
    ASSERT_TRUE(claimed) << claimed.error();
    ASSERT_EQ((*claimed)->role(), InstanceRole::kFirst) << (*claimed)->unanswered_reason();
    (*claimed)->serve([](InstanceMessage, HandOver hand_over) { hand_over.taken(); });
    Result<std::unique_ptr<SingleInstance>> next =
        SingleInstance::claim(dir.path(), "app", InstanceMessage{{"--next"}, "/"});
    ASSERT_TRUE(next) << next.error();
    EXPECT_EQ((*next)->role(), InstanceRole::kHandedOver);
  }
}

// Two launches during the holder's shut-down: the holder lets both messages go untaken, and one
// launch becomes the instance once the holder lets go. The other, whose message the ending
// holder refused too, hands it over to the new instance instead of ending unanswered.
TEST(SingleInstanceTest, TwoLaunchesDuringTheHoldersShutDownMeetInTheNewInstance) {
  testing::TempDir dir;
  Result<std::unique_ptr<SingleInstance>> holder =
      SingleInstance::claim(dir.path(), "app", InstanceMessage{});
  ASSERT_TRUE(holder) << holder.error();
  std::atomic<int> refused = 0;
  std::promise<void> both_refused;
  (*holder)->serve([&](InstanceMessage, HandOver) {  // dropped untaken
    if (++refused == 2) both_refused.set_value();
  });

  // Each launch, once it is the instance, takes what the other hands over.
  std::promise<InstanceMessage> handed;
  const auto launch = [&](std::string arg) {
    return std::async(std::launch::async, [&, arg] {
      Result<std::unique_ptr<SingleInstance>> claimed =
          SingleInstance::claim(dir.path(), "app", InstanceMessage{{arg}, "/"}, 20s);
      if (claimed && (*claimed)->role() == InstanceRole::kFirst) {
        (*claimed)->serve([&](InstanceMessage message, HandOver hand_over) {
          handed.set_value(std::move(message));
          hand_over.taken();
        });
      }
      return claimed;
    });
  };
  auto one = launch("--one");
  auto two = launch("--two");
  ASSERT_EQ(both_refused.get_future().wait_for(10s), std::future_status::ready);
  holder->reset();

  auto heard = handed.get_future();
  ASSERT_EQ(heard.wait_for(20s), std::future_status::ready) << "no launch handed over";
  const InstanceMessage message = heard.get();
  Result<std::unique_ptr<SingleInstance>> first = one.get();
  Result<std::unique_ptr<SingleInstance>> second = two.get();
  ASSERT_TRUE(first) << first.error();
  ASSERT_TRUE(second) << second.error();
  const InstanceRole expected_second =
      (*first)->role() == InstanceRole::kFirst ? InstanceRole::kHandedOver : InstanceRole::kFirst;
  EXPECT_EQ((*second)->role(), expected_second) << (*second)->unanswered_reason();
  EXPECT_EQ(
      message.args,
      (std::vector<std::string>{(*first)->role() == InstanceRole::kFirst ? "--two" : "--one"}));
}

// The running program keeps the instance's lock until its store and gateway are gone, past the
// plug-in and its listener: a launch meanwhile waits for the lock (unanswered when its deadline
// passes first) and becomes the instance once it is closed.
TEST(SingleInstanceTest, ALockKeptPastTheListenerHoldsTheInstanceUntilItIsClosed) {
  testing::TempDir dir;
  UniqueFd kept;
  {
    SingleInstancePlugin plugin([](App&, const std::vector<std::string>&, const std::string&) {});
    Result<InstanceRole> role = plugin.claim(dir.path(), "varnik", dir.path() / "data", {}, "/");
    ASSERT_TRUE(role) << role.error();
    ASSERT_EQ(*role, InstanceRole::kFirst);
    kept = plugin.take_lock();
    ASSERT_GE(kept.get(), 0);
  }
  SingleInstancePlugin early([](App&, const std::vector<std::string>&, const std::string&) {});
  Result<InstanceRole> waited =
      early.claim(dir.path(), "varnik", dir.path() / "data", {"--early"}, "/", 200ms);
  ASSERT_TRUE(waited) << waited.error();
  EXPECT_EQ(*waited, InstanceRole::kUnanswered);
  EXPECT_EQ(early.unanswered_reason(), "connect: No such file or directory");

  SingleInstancePlugin later([](App&, const std::vector<std::string>&, const std::string&) {});
  auto claimed = std::async(std::launch::async, [&] {
    return later.claim(dir.path(), "varnik", dir.path() / "data", {"--later"}, "/", 20s);
  });
  kept = UniqueFd();
  Result<InstanceRole> role = claimed.get();
  ASSERT_TRUE(role) << role.error();
  EXPECT_EQ(*role, InstanceRole::kFirst);
}

// The running instance's main thread is held: its listener reads the later launch's message,
// but the hand-over is only taken when the main thread runs it. The later launch does not take
// that for a success; it ends unanswered at its deadline, as against a stopped instance.
TEST(SingleInstanceTest, AHeldMainThreadLeavesTheLaterLaunchUnanswered) {
  testing::TempDir dir;
  runtime::Runtime runtime;
  memory::MemoryApp app(builtin_config(), runtime, dir.path() / "data");
  std::promise<std::vector<std::string>> heard;
  auto plugin = std::make_unique<SingleInstancePlugin>(
      [&heard](App&, const std::vector<std::string>& args, const std::string&) {
        if (args == std::vector<std::string>{"--later"}) heard.set_value(args);
      });
  Result<InstanceRole> role = plugin->claim(dir.path(), "varnik", dir.path() / "data", {}, "/");
  ASSERT_TRUE(role) << role.error();
  AppParts parts;
  parts.plugins.push_back(std::move(plugin));
  ASSERT_TRUE(app.start(std::move(parts)));

  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  app.post_main([released] { released.wait(); });

  SingleInstancePlugin later([](App&, const std::vector<std::string>&, const std::string&) {});
  const auto started = std::chrono::steady_clock::now();
  Result<InstanceRole> answered =
      later.claim(dir.path(), "varnik", dir.path() / "data", {"--later"}, "/", 500ms);
  ASSERT_TRUE(answered) << answered.error();
  EXPECT_EQ(*answered, InstanceRole::kUnanswered);
  EXPECT_EQ(later.unanswered_reason(), "the running instance did not answer");
  EXPECT_GE(std::chrono::steady_clock::now() - started, 500ms);

  // Once the main thread is free it still runs the hand-over, and the next launch is answered.
  release.set_value();
  auto future = heard.get_future();
  ASSERT_EQ(future.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(future.get(), (std::vector<std::string>{"--later"}));
  SingleInstancePlugin next([](App&, const std::vector<std::string>&, const std::string&) {});
  Result<InstanceRole> next_role =
      next.claim(dir.path(), "varnik", dir.path() / "data", {"--next"}, "/");
  ASSERT_TRUE(next_role) << next_role.error();
  EXPECT_EQ(*next_role, InstanceRole::kHandedOver);
}

// A stopped holder accepts nothing: its listen backlog fills, and the launches beyond it wait
// in connect. Each still ends at its own deadline.
TEST(SingleInstanceTest, LaunchesBeyondTheBacklogEndAtTheDeadline) {
  testing::TempDir dir;
  UniqueFd lock(::open((dir.path() / "app.lock").c_str(), O_RDWR | O_CREAT, 0600));
  ASSERT_EQ(::flock(lock.get(), LOCK_EX | LOCK_NB), 0);
  UniqueFd listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socket_path = (dir.path() / "app.sock").string();
  std::memcpy(address.sun_path, socket_path.c_str(), socket_path.size() + 1);
  ASSERT_EQ(::bind(listener.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(listener.get(), 0), 0);

  constexpr int kLaunches = 6;
  std::vector<std::future<Result<InstanceRole>>> ends;
  for (int i = 0; i < kLaunches; ++i) {
    // Detached: a launch that never ends must not keep the test from reporting it.
    auto end = std::make_shared<std::promise<Result<InstanceRole>>>();
    ends.push_back(end->get_future());
    std::thread([end, path = dir.path()] {
      Result<std::unique_ptr<SingleInstance>> later =
          SingleInstance::claim(path, "app", InstanceMessage{{"--later"}, "/"}, 300ms);
      if (!later) {
        end->set_value(later.take_error());
      } else {
        end->set_value((*later)->role());
      }
    }).detach();
  }
  for (auto& end : ends) {
    ASSERT_EQ(end.wait_for(5s), std::future_status::ready) << "a launch still waits";
    Result<InstanceRole> role = end.get();
    ASSERT_TRUE(role) << role.error();
    EXPECT_EQ(*role, InstanceRole::kUnanswered);
  }
}

TEST(SingleInstanceTest, NamesDifferByDataFolder) {
  EXPECT_EQ(instance_name("id", "/a"), instance_name("id", "/a"));
  EXPECT_NE(instance_name("id", "/a"), instance_name("id", "/b"));
  EXPECT_EQ(instance_name("id", "/a").rfind("id-", 0), 0u);
}

TEST(SingleInstanceTest, PluginRunsTheCallbackOnTheMainThread) {
  testing::TempDir dir;
  runtime::Runtime runtime;
  memory::MemoryApp app(builtin_config(), runtime, dir.path() / "data");

  struct Heard {
    std::vector<std::string> args;
    std::string cwd;
    bool on_main = false;
  };
  std::promise<Heard> heard;
  auto plugin = std::make_unique<SingleInstancePlugin>(
      [&heard](App& app, const std::vector<std::string>& args, const std::string& cwd) {
        heard.set_value(Heard{args, cwd, app.is_main_thread()});
      });
  Result<InstanceRole> first = plugin->claim(dir.path(), "varnik", dir.path() / "data", {"x"}, "/");
  ASSERT_TRUE(first) << first.error();
  EXPECT_EQ(*first, InstanceRole::kFirst);
  AppParts parts;
  parts.plugins.push_back(std::move(plugin));
  ASSERT_TRUE(app.start(std::move(parts)));

  SingleInstancePlugin later([](App&, const std::vector<std::string>&, const std::string&) {});
  Result<InstanceRole> second =
      later.claim(dir.path(), "varnik", dir.path() / "data", {"--later", "arg"}, "/tmp");
  ASSERT_TRUE(second) << second.error();
  EXPECT_EQ(*second, InstanceRole::kHandedOver);

  auto future = heard.get_future();
  ASSERT_EQ(future.wait_for(10s), std::future_status::ready);
  const Heard result = future.get();
  EXPECT_EQ(result.args, (std::vector<std::string>{"--later", "arg"}));
  EXPECT_EQ(result.cwd, "/tmp");
  EXPECT_TRUE(result.on_main);
}

}  // namespace
}  // namespace varnik::platform
