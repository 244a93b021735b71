#pragma once

// One running instance per user and data folder: a lock file and a Unix socket in the
// runtime folder. The first launch holds the lock and listens; a later launch finds the lock
// taken, sends its arguments and working folder over the socket and ends once the holder says
// that it has taken them. A later launch whose message the holder does not take in time (it
// hangs, or is stopped) ends too: it never runs beside the holder on the same data. A holder
// that lets the message go untaken is ending: the later launch goes on trying the lock, and
// becomes the instance once the lock is free, or hands its message to another launch that took
// it first. The wait covers the whole hand-over, the connect included; an ending holder is
// waited for longer than a hand-over (its shut-down may take a while), but not for ever: one
// that never ends leaves the later launch unanswered.

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/local_files.hpp"
#include "runtime/result.hpp"

namespace varnik::platform {

// How long a later launch tries to hand its message over to the instance that holds the lock.
inline constexpr std::chrono::milliseconds kHandOverWait{5000};
// How long, counted from its start, a later launch that an ending holder turned away waits for
// that holder to let go of the instance.
inline constexpr std::chrono::milliseconds kEndingHolderWait{60000};

// What a claim found.
enum class InstanceRole {
  kFirst,       // this process holds the instance and serves later launches
  kHandedOver,  // another process holds it and took this launch's message
  kUnanswered,  // another process holds it but took no message in time
};

struct InstanceMessage {
  std::vector<std::string> args;
  std::string cwd;
};

// $XDG_RUNTIME_DIR when it is an absolute folder, else a private folder (mode 0700, owned by
// this user) in /tmp named after the identifier and the user id.
Result<std::filesystem::path> instance_runtime_dir(std::string_view identifier);

// The lock's and socket's base name: the identifier and a digest of the data folder, so that
// instances that use different data folders never meet.
std::string instance_name(std::string_view identifier, const std::filesystem::path& app_data_dir);

// A later launch's message, read and waiting for its answer. taken() tells the later launch
// that the running instance has acted on it; dropped untaken, or turned away by its instance
// (SingleInstance::refuse_hand_overs: the instance is ending), the later launch learns that its
// hand-over failed. Either way the connection closes then. Any thread.
class HandOver {
 public:
  struct Peer;
  explicit HandOver(UniqueFd peer);
  explicit HandOver(std::shared_ptr<Peer> peer) : peer_(std::move(peer)) {}
  HandOver(HandOver&&) noexcept = default;
  HandOver& operator=(HandOver&&) noexcept;
  ~HandOver();

  void taken();
  // Whether the later launch still waits for its answer (neither taken nor turned away).
  bool waiting() const;

 private:
  void close_untaken();
  std::shared_ptr<Peer> peer_;
};

class SingleInstance {
 public:
  // Claims instance `name` in `dir`. When another process holds it, `message` is handed to
  // that process within `wait` (kHandedOver), or the holder took nothing by then (kUnanswered,
  // with the reason); one that is ending (it lets the message go untaken) is waited for until
  // `ending_wait` from the claim's start (when that is longer than `wait`; one that no longer
  // listens and never did let it go, within `wait`), and the claim is this launch's once it lets
  // go (or the message goes to the launch that claimed it first, the ending holder never asked
  // again). A launch that takes the lock is the instance even when its socket cannot be set up
  // (it serves no one, and later launches are unanswered). An error only when the claim could
  // not be made at all (the lock file cannot be opened or locked).
  static Result<std::unique_ptr<SingleInstance>> claim(
      const std::filesystem::path& dir, std::string_view name, const InstanceMessage& message,
      std::chrono::milliseconds wait = kHandOverWait,
      std::chrono::milliseconds ending_wait = kEndingHolderWait);
  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  InstanceRole role() const { return role_; }
  // kUnanswered: why the hand-over failed.
  const std::string& unanswered_reason() const { return unanswered_reason_; }
  // Serves later launches: `on_message` runs on a listener thread of this object for each, and
  // the later launch waits (within its own deadline) until the HandOver is taken.
  using OnMessage = std::function<void(InstanceMessage, HandOver)>;
  void serve(OnMessage on_message);
  // The instance is ending: every hand-over not yet taken, and every later one, is turned away
  // at once, so that the later launches wait for the lock instead of for an answer that will
  // not come. Any thread.
  void refuse_hand_overs();
  // kFirst: the lock, for a caller that keeps the instance claimed past this object (and closes
  // it only after this object has gone): while the caller holds it, a later launch waits for it,
  // and becomes the instance once it is closed.
  UniqueFd take_lock();

 private:
  struct Key {};

 public:
  explicit SingleInstance(Key /*only claim builds one*/) {}

 private:
  void listen_loop();
  // The hand-overs given out and not yet gone (refuse_hand_overs turns them away).
  void keep(const std::shared_ptr<HandOver::Peer>& peer);

  InstanceRole role_ = InstanceRole::kFirst;
  std::string unanswered_reason_;
  UniqueFd lock_;
  UniqueFd listener_;
  UniqueFd stop_read_;
  UniqueFd stop_write_;
  std::filesystem::path socket_path_;
  OnMessage on_message_;
  std::mutex refusing_mutex_;
  bool refusing_ = false;
  std::vector<std::weak_ptr<HandOver::Peer>> given_out_;
  std::thread thread_;
};

}  // namespace varnik::platform
