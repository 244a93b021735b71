/*
 * Keeps the commands by name and runs the one that an invocation asks for, next to the error texts
 * that go with commands. Entries come in through add; dispatch finds one and hands it the
 * invocation together with its reply, and answer turns a command's result into a resolve or a
 * reject.
 */
#include "platform/command_table.hpp"

#include <stdexcept>

namespace varnik::platform {

std::string invalid_args_text(std::string_view key, std::string_view command,
                              std::string_view reason) {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(command) +
         "`: " + std::string(reason);
}

std::string missing_key_reason(std::string_view command, std::string_view key) {
  return "command " + std::string(command) + " missing required key " + std::string(key);
}

std::string state_missing_text(std::string_view key, std::string_view command) {
  return "state not managed for field `" + std::string(key) + "` on command `" +
         std::string(command) + "`";
}

std::string body_threw_text(std::string_view command, std::string_view what) {
  return "command " + std::string(command) + " failed: " + std::string(what);
}

namespace detail {

void answer(Reply& reply, CommandResult result) {
  if (result) {
    reply.resolve(std::move(result).value());
  } else {
    reply.reject(std::move(result).take_error().message);
  }
}

}  // namespace detail

void CommandTable::add(const std::string& name, Runs runs, Call call) {
  // emplace leaves an existing entry alone and reports it, so a second declaration of a name
  // throws and never replaces the first.
  if (!entries_.emplace(name, Entry{runs, std::move(call)}).second) {
    throw std::logic_error("command declared twice: " + name);
  }
}

bool CommandTable::dispatch(App& app, Invocation invocation) const {
  const auto it = entries_.find(invocation.command);
  if (it == entries_.end()) return false;
  // Set before the invocation is moved into the call, since the reply and the command name are out
  // of reach afterwards.
  invocation.reply.set_drop_text("command " + invocation.command + " ended without an answer");
  it->second.call(app, std::move(invocation));
  return true;
}

std::vector<std::string> CommandTable::names() const {
  std::vector<std::string> out;
  out.reserve(entries_.size());
  for (const auto& [name, entry] : entries_) out.push_back(name);
  return out;
}

// The name must be one that was added, such as one from names(): the lookup result is used without
// a check.
Runs CommandTable::runs(std::string_view name) const {
  return entries_.find(name)->second.runs;
}

}  // namespace varnik::platform
