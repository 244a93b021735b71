/*
 * Moves each place's id between the table's sets under one mutex: take enters it in unproven and
 * waiting, accepted ends the waiting, and shown_token or a later take removes it from unproven.
 * Ids only grow, so the first key of unproven is the oldest. Closers are moved out under the lock
 * and run or destroyed once it is released, since the mutex is not recursive and a closer may
 * reach back into the table.
 */
#include "gateway/connection_table.hpp"

#include <utility>

namespace varnik::gateway {

ConnectionTable::Place::~Place() {
  if (!core_) return;
  std::function<void()> closer;  // destroyed outside the lock
  const std::scoped_lock lock(core_->mutex);
  core_->waiting.erase(id_);
  // Its count already passed to the connection that displaced it, so it must not be subtracted
  // again.
  if (core_->closing.erase(id_) > 0) return;
  --core_->counted;
  if (const auto it = core_->unproven.find(id_); it != core_->unproven.end()) {
    closer = std::move(it->second);
    core_->unproven.erase(it);
  }
}

void ConnectionTable::Place::accepted() {
  const std::scoped_lock lock(core_->mutex);
  core_->waiting.erase(id_);
}

void ConnectionTable::Place::on_close(std::function<void()> closer) {
  {
    const std::scoped_lock lock(core_->mutex);
    if (const auto it = core_->unproven.find(id_); it != core_->unproven.end()) {
      std::swap(it->second, closer);
      return;  // the closer replaced goes outside the lock
    }
    if (!core_->closing.contains(id_)) return;  // shown the token: never closed from here
  }
  if (closer) closer();  // asked to close before it could be
}

void ConnectionTable::Place::shown_token() {
  std::function<void()> closer;
  const std::scoped_lock lock(core_->mutex);
  if (const auto it = core_->unproven.find(id_); it != core_->unproven.end()) {
    closer = std::move(it->second);
    core_->unproven.erase(it);
  }
}

std::optional<ConnectionTable::Place> ConnectionTable::take(std::size_t most) {
  std::function<void()> closer;
  std::optional<Place> place;
  {
    const std::scoped_lock lock(core_->mutex);
    if (core_->counted >= most) {
      if (core_->unproven.empty()) return std::nullopt;
      const auto oldest = core_->unproven.begin();
      // The count stays as it is: with a bound of 2 and two open, the newcomer inherits one. The
      // closer is null if none was set yet; on_close then finds the id in closing and runs it.
      closer = std::move(oldest->second);
      core_->closing.insert(oldest->first);
      core_->unproven.erase(oldest);
    } else {
      ++core_->counted;
    }
    const std::uint64_t id = core_->next_id++;
    core_->unproven.emplace(id, nullptr);
    core_->waiting.insert(id);
    place.emplace(core_, id);
  }
  if (closer) closer();
  return place;
}

std::size_t ConnectionTable::size() const {
  const std::scoped_lock lock(core_->mutex);
  // Each waiting id is also counted or closing, so the subtraction cannot wrap.
  return core_->counted + core_->closing.size() - core_->waiting.size();
}

}  // namespace varnik::gateway
