#pragma once

// The machinery of a command table: each command is declared once with its name, the shared
// state it injects, its argument keys and types, and where it runs. `dispatch` is the
// framework's invoke handler: it reads the arguments before the body runs (producing the
// exact "invalid args …" texts), then runs the body on the main thread at once, or as a task
// on the async runtime whose answer arrives when it finishes.
//
//   table.add_task<StateOf<AppState>, std::string, std::int64_t>(
//       "get_last_message_seq", {"conversationId", "limit"},
//       [](std::shared_ptr<AppState> state, std::string id, std::int64_t limit)
//           -> asio::awaitable<Result<json>> { ... });

#include <array>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "log/log.hpp"
#include "platform/app.hpp"
#include "platform/args.hpp"
#include "platform/invocation.hpp"
#include "runtime/asio.hpp"
#include "runtime/result.hpp"

namespace varnik::platform {

using CommandResult = Result<nlohmann::ordered_json>;
using CommandTask = asio::awaitable<CommandResult>;

// What a command injects: nothing, the application handle (the body takes App&), a registered
// shared state (the body takes std::shared_ptr<S>) under its key, or both (App& first).
struct NoState {};
struct AppHandle {};
template <class S, const char* Key>
struct Managed {
  using type = S;
  static constexpr const char* key = Key;
};
template <class S, const char* Key>
struct AppAnd {};

inline constexpr char kStateKey[] = "state";
inline constexpr char kGatewayKey[] = "gateway";
template <class S>
using StateOf = Managed<S, kStateKey>;
template <class S>
using GatewayOf = Managed<S, kGatewayKey>;

enum class Runs { MainThread, Task };

// "invalid args `<key>` for command `<command>`: <reason>"
std::string invalid_args_text(std::string_view key, std::string_view command,
                              std::string_view reason);
// The reason for an absent required key: "command <command> missing required key <key>".
std::string missing_key_reason(std::string_view command, std::string_view key);
// The rejection of a command whose state was never registered.
std::string state_missing_text(std::string_view key, std::string_view command);
// The rejection of a body that threw.
std::string body_threw_text(std::string_view command, std::string_view what);

namespace detail {

template <class Injected>
struct Injector;

template <>
struct Injector<NoState> {
  static std::tuple<> get(App&, std::string_view) { return {}; }
  static bool missing(const std::tuple<>&) { return false; }
  static constexpr const char* key = "";
};
template <>
struct Injector<AppHandle> {
  static std::tuple<App&> get(App& app, std::string_view) { return {app}; }
  static bool missing(const std::tuple<App&>&) { return false; }
  static constexpr const char* key = "app";
};
template <class S, const char* Key>
struct Injector<Managed<S, Key>> {
  static std::tuple<std::shared_ptr<S>> get(App& app, std::string_view) {
    return {app.states().get<S>(Key)};
  }
  static bool missing(const std::tuple<std::shared_ptr<S>>& t) { return !std::get<0>(t); }
  static constexpr const char* key = Key;
};
template <class S, const char* Key>
struct Injector<AppAnd<S, Key>> {
  static std::tuple<App&, std::shared_ptr<S>> get(App& app, std::string_view) {
    return {app, app.states().get<S>(Key)};
  }
  static bool missing(const std::tuple<App&, std::shared_ptr<S>>& t) { return !std::get<1>(t); }
  static constexpr const char* key = Key;
};

// Reads one declared argument; the error is the whole rejection text.
template <class T>
Result<T> read_argument(const nlohmann::json& args, std::string_view key,
                        std::string_view command) {
  const auto it = args.is_object() ? args.find(key) : args.end();
  if (it == args.end()) {
    if constexpr (args::is_optional<T>) {
      return T();
    } else {
      return fail(invalid_args_text(key, command, missing_key_reason(command, key)));
    }
  }
  Result<T> value = args::Reader<T>::read(*it);
  if (!value) return fail(invalid_args_text(key, command, value.error()));
  return value;
}

// Reads all arguments in declaration order into a tuple; stops at the first failure.
template <class... Args, std::size_t... I>
Result<std::tuple<Args...>> read_arguments(
    const nlohmann::json& args, const std::array<std::string_view, sizeof...(Args)>& keys,
    [[maybe_unused]] std::string_view command, std::index_sequence<I...>) {
  std::string error;
  std::tuple<std::optional<Args>...> slots;
  const bool all = ([&]() -> bool {
    Result<Args> value = read_argument<Args>(args, keys[I], command);
    if (!value) {
      error = value.error();
      return false;
    }
    std::get<I>(slots).emplace(std::move(value).value());
    return true;
  }() && ...);
  if (!all) return fail(std::move(error));
  return std::tuple<Args...>(std::move(*std::get<I>(slots))...);
}

void answer(Reply& reply, CommandResult result);

}  // namespace detail

class CommandTable {
 public:
  using Call = std::function<void(App&, Invocation)>;

  // A command that runs on the main thread inside the dispatch; `fn` returns CommandResult.
  template <class Injected, class... Args, class Fn>
  void add_main(std::string name, std::array<std::string_view, sizeof...(Args)> keys, Fn fn) {
    add(name, Runs::MainThread, [name, keys, fn = std::move(fn)](App& app, Invocation inv) {
      auto prepared = prepare<Injected, Args...>(app, inv, name, keys);
      if (!prepared) return inv.reply.reject(prepared.error());
      CommandResult result = fail("");
      try {
        result = std::apply(fn, std::move(prepared).value());
      } catch (const std::exception& e) {
        result = fail(body_threw_text(name, e.what()));
      } catch (...) {
        result = fail(body_threw_text(name, "unknown exception"));
      }
      detail::answer(inv.reply, std::move(result));
    });
  }

  // A command that runs as a task on the async runtime; `fn` returns CommandTask.
  template <class Injected, class... Args, class Fn>
  void add_task(std::string name, std::array<std::string_view, sizeof...(Args)> keys, Fn fn) {
    add(name, Runs::Task, [name, keys, fn](App& app, Invocation inv) {
      auto prepared = prepare<Injected, Args...>(app, inv, name, keys);
      if (!prepared) return inv.reply.reject(prepared.error());
      auto reply = std::make_shared<Reply>(std::move(inv.reply));
      asio::co_spawn(app.runtime().executor(),
                     run_task(fn, std::move(prepared).value(), reply, name),
                     [name](std::exception_ptr error) {
                       if (error) log::error(log::kShell, "命令任务异常结束", {{"command", name}});
                     });
    });
  }

  // The invoke handler: true when `invocation.command` is known (it is then answered).
  bool dispatch(App& app, Invocation invocation) const;

  bool contains(std::string_view name) const { return entries_.find(name) != entries_.end(); }
  std::vector<std::string> names() const;
  Runs runs(std::string_view name) const;

 private:
  struct Entry {
    Runs runs;
    Call call;
  };

  void add(const std::string& name, Runs runs, Call call);

  template <class Injected, class... Args>
  static auto prepare(App& app, const Invocation& inv, const std::string& name,
                      const std::array<std::string_view, sizeof...(Args)>& keys)
      -> Result<decltype(std::tuple_cat(detail::Injector<Injected>::get(app, name),
                                        std::declval<std::tuple<Args...>>()))> {
    auto injected = detail::Injector<Injected>::get(app, name);
    if (detail::Injector<Injected>::missing(injected)) {
      return fail(state_missing_text(detail::Injector<Injected>::key, name));
    }
    auto arguments =
        detail::read_arguments<Args...>(inv.args, keys, name, std::index_sequence_for<Args...>());
    if (!arguments) return std::move(arguments).take_error();
    return std::tuple_cat(std::move(injected), std::move(arguments).value());
  }

  template <class Fn, class Tuple>
  static asio::awaitable<void> run_task(Fn fn, Tuple arguments, std::shared_ptr<Reply> reply,
                                        std::string name) {
    CommandResult result = fail("");
    try {
      result = co_await std::apply(fn, std::move(arguments));
    } catch (const std::exception& e) {
      result = fail(body_threw_text(name, e.what()));
    } catch (...) {
      result = fail(body_threw_text(name, "unknown exception"));
    }
    detail::answer(*reply, std::move(result));
  }

  std::map<std::string, Entry, std::less<>> entries_;
};

}  // namespace varnik::platform
