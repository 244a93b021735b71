/*
 * Carries one answer from a command to its sink. A non-empty sink_ means the answer is still owed,
 * and answer() empties it, so a second resolve or reject does nothing.
 */
#include "platform/invocation.hpp"

#include <utility>

namespace varnik::platform {

Reply::Reply(Sink sink, std::string drop_text)
    : sink_(std::move(sink)), drop_text_(std::move(drop_text)) {}

// A moved-from std::function is left in an unspecified state; the exchange empties it, so the
// source's destructor does not answer as well.
Reply::Reply(Reply&& other) noexcept
    : sink_(std::exchange(other.sink_, nullptr)), drop_text_(std::move(other.drop_text_)) {}

Reply& Reply::operator=(Reply&& other) noexcept {
  if (this != &other) {
    // The call being replaced is rejected with its own drop text before the new one moves in.
    if (sink_) answer(false, drop_text_);
    sink_ = std::exchange(other.sink_, nullptr);
    drop_text_ = std::move(other.drop_text_);
  }
  return *this;
}

Reply::~Reply() {
  if (sink_) answer(false, drop_text_);
}

void Reply::resolve(nlohmann::ordered_json value) {
  answer(true, std::move(value));
}

void Reply::reject(std::string message) {
  answer(false, std::move(message));
}

void Reply::answer(bool ok, nlohmann::ordered_json value) {
  Sink sink = std::exchange(sink_, nullptr);
  if (sink) sink(ok, std::move(value));
}

std::string unknown_command_text(std::string_view command) {
  return "command " + std::string(command) + " not found";
}

}  // namespace varnik::platform
