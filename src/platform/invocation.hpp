#pragma once

// One call from a page: a command name, its JSON arguments, the calling window and the
// reply channel. A Reply answers exactly once; one dropped unanswered rejects with its drop
// text, so a page's call never hangs.

#include <functional>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

namespace varnik::platform {

class Reply {
 public:
  // Receives the one answer: ok with the JSON result, or not ok with the error text as a
  // JSON string. May be called from any thread. Keys reach the page in the order they were
  // written, so a record built in its table order keeps that order.
  using Sink = std::function<void(bool ok, nlohmann::ordered_json value)>;

  Reply() = default;
  Reply(Sink sink, std::string drop_text);
  Reply(Reply&& other) noexcept;
  Reply& operator=(Reply&& other) noexcept;
  Reply(const Reply&) = delete;
  Reply& operator=(const Reply&) = delete;
  ~Reply();

  void resolve(nlohmann::ordered_json value);
  void reject(std::string message);
  // The text a drop without an answer rejects with.
  void set_drop_text(std::string text) { drop_text_ = std::move(text); }
  bool pending() const { return static_cast<bool>(sink_); }

 private:
  void answer(bool ok, nlohmann::ordered_json value);
  Sink sink_;
  std::string drop_text_;
};

struct Invocation {
  std::string command;
  nlohmann::json args = nlohmann::json::object();
  std::string window_label;
  Reply reply;
};

// The program's command dispatcher: true when it knows the command (it then answers through
// the reply itself), false for a name it does not know (the framework answers).
class App;
using InvokeHandler = std::function<bool(App&, Invocation)>;

// The framework's rejection of a command name nobody handles.
std::string unknown_command_text(std::string_view command);

}  // namespace varnik::platform
