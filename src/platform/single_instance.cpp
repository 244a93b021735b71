#include "platform/single_instance.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "log/log.hpp"

namespace varnik::platform {
namespace {

using namespace std::chrono_literals;

constexpr std::size_t kMaxMessage = 1 << 20;

std::string errno_text(std::string_view what) {
  return std::string(what) + ": " + std::strerror(errno);
}

Result<sockaddr_un> socket_address(const std::filesystem::path& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string text = path.string();
  if (text.size() >= sizeof(address.sun_path)) return fail("socket path too long: " + text);
  std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
  return address;
}

using Clock = std::chrono::steady_clock;

// What is left until `deadline`, rounded up to whole milliseconds (a wait of that length never
// ends before the deadline), none once it has passed.
int milliseconds_left(Clock::time_point deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
  return static_cast<int>(
      std::clamp<std::chrono::milliseconds::rep>(left.count(), 0, std::numeric_limits<int>::max()));
}

// Waits until `fd` is readable, at most until `deadline`; false on time-out.
bool wait_readable(int fd, Clock::time_point deadline) {
  for (;;) {
    pollfd entry{fd, POLLIN, 0};
    const int ready = ::poll(&entry, 1, milliseconds_left(deadline));
    if (ready > 0) return true;
    if (ready < 0 && errno != EINTR) return false;
    if (Clock::now() >= deadline) return false;
  }
}

// Reads until the peer closes its side; none when it sends too much or stalls.
std::optional<std::string> read_all(int fd) {
  std::string data;
  char buffer[4096];
  for (;;) {
    if (!wait_readable(fd, Clock::now() + 2s)) return std::nullopt;
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return std::nullopt;
    if (got == 0) return data;
    data.append(buffer, static_cast<std::size_t>(got));
    if (data.size() > kMaxMessage) return std::nullopt;
  }
}

std::string encode(const InstanceMessage& message) {
  nlohmann::json json = {{"args", message.args}, {"cwd", message.cwd}};
  return json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::optional<InstanceMessage> decode(const std::string& text) {
  const nlohmann::json json = nlohmann::json::parse(text, nullptr, false);
  if (!json.is_object()) return std::nullopt;
  InstanceMessage message;
  const auto args = json.find("args");
  if (args != json.end() && args->is_array()) {
    for (const auto& arg : *args) {
      if (arg.is_string()) message.args.push_back(arg.get<std::string>());
    }
  }
  const auto cwd = json.find("cwd");
  if (cwd != json.end() && cwd->is_string()) message.cwd = cwd->get<std::string>();
  return message;
}

// The byte with which the running instance says that it has taken a hand-over.
constexpr char kTaken = 'T';

// Bounds the socket's blocking sends, and on a Unix socket its connect, by `deadline`. The kernel
// counts that time-out in clock ticks and may end it up to a tick early: callers try again while
// the deadline has not passed.
void bound_sends(int fd, Clock::time_point deadline) {
  const auto left = std::max(std::chrono::ceil<std::chrono::microseconds>(deadline - Clock::now()),
                             std::chrono::microseconds(1));  // zero would mean no time-out
  const timeval timeout{static_cast<time_t>(left.count() / 1000000),
                        static_cast<suseconds_t>(left.count() % 1000000)};
  (void)::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
}

// Whether a blocking call that failed with errno may be tried again before `deadline`.
bool again_before(Clock::time_point deadline) {
  return (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) && Clock::now() < deadline;
}

bool send_all(int fd, std::string_view data, Clock::time_point deadline) {
  while (!data.empty()) {
    bound_sends(fd, deadline);
    const ssize_t sent = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (sent > 0) {
      data.remove_prefix(static_cast<std::size_t>(sent));
    } else if (sent == 0 || !again_before(deadline)) {
      return false;
    }
  }
  return true;
}

// How far a hand-over got.
enum class Reach {
  kNone,     // no listener reached: the holder may still be setting up its socket, or be gone
  kRefused,  // the holder let the message go untaken (it is ending): it acted on nothing
  kSilent,   // the holder was reached and took nothing by the deadline: it hangs or is stopped
};

// Which socket file a path names: a holder's socket is bound anew at each claim, so that a
// holder that took the instance after another has another one.
struct SocketFile {
  dev_t device = 0;
  ino_t inode = 0;
  std::int64_t changed_ns = 0;
  bool operator==(const SocketFile&) const = default;
};

std::optional<SocketFile> socket_file(const std::filesystem::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || !S_ISSOCK(info.st_mode)) return std::nullopt;
  return SocketFile{
      info.st_dev, info.st_ino,
      static_cast<std::int64_t>(info.st_ctim.tv_sec) * 1000000000 + info.st_ctim.tv_nsec};
}

// Sends the message to the running instance and waits until its main thread has taken it, at
// most until `deadline`; `reach` tells how far it got when it fails, and `reached` which
// holder's socket it reached. The message goes only to a socket known to be the one reached
// (the path named it before and after the connect), and never to the one `refused_by`: a
// holder that let it go untaken is ending, and is not asked again.
Status hand_over(const std::filesystem::path& socket_path, const InstanceMessage& message,
                 Clock::time_point deadline, const std::optional<SocketFile>& refused_by,
                 Reach& reach, std::optional<SocketFile>& reached) {
  reach = Reach::kNone;
  reached.reset();
  Result<sockaddr_un> address = socket_address(socket_path);
  if (!address) return address.take_error();
  UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (fd.get() < 0) return fail(errno_text("socket"));
  const std::optional<SocketFile> before = socket_file(socket_path);
  // A holder that accepts nothing (its backlog full) keeps the connect waiting, and one that
  // reads nothing a long message's send: both end at the deadline.
  for (;;) {
    bound_sends(fd.get(), deadline);
    if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof(*address)) == 0) {
      break;
    }
    if (!again_before(deadline)) return fail(errno_text("connect"));
  }
  // Closed unsent, the connection costs a holder nothing: it reads an empty message.
  if (!before || socket_file(socket_path) != before) return fail("the instance's socket changed");
  if (before == refused_by) return fail("the running instance did not take the hand-over");
  reached = before;
  if (!send_all(fd.get(), encode(message), deadline)) {
    // Out of time, or the holder closed the connection (it is ending).
    reach = errno == EAGAIN || errno == EWOULDBLOCK ? Reach::kSilent : Reach::kRefused;
    return fail(errno_text("send"));
  }
  ::shutdown(fd.get(), SHUT_WR);
  // The running instance answers once its main thread has taken the message.
  if (!wait_readable(fd.get(), deadline)) {
    reach = Reach::kSilent;
    return fail("the running instance did not answer");
  }
  char byte = 0;
  ssize_t got = 0;
  do {
    got = ::read(fd.get(), &byte, 1);
  } while (got < 0 && errno == EINTR);
  if (got != 1 || byte != kTaken) {
    reach = Reach::kRefused;
    return fail("the running instance did not take the hand-over");
  }
  return ok();
}

// A listening socket at `path`, in place of any left there (the caller holds the lock).
Result<UniqueFd> listen_at(const std::filesystem::path& path) {
  Result<sockaddr_un> address = socket_address(path);
  if (!address) return address.take_error();
  (void)::unlink(path.c_str());
  UniqueFd listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (listener.get() < 0) return fail(errno_text("socket"));
  if (::bind(listener.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof(*address)) != 0) {
    return fail(errno_text("bind " + path.string()));
  }
  (void)::chmod(path.c_str(), 0600);
  if (::listen(listener.get(), 16) != 0) {
    const std::string error = errno_text("listen");
    (void)::unlink(path.c_str());
    return fail(error);
  }
  return listener;
}

Status ensure_private_dir(const std::filesystem::path& dir) {
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return fail(errno_text("mkdir"));
  struct stat info {};
  if (::lstat(dir.c_str(), &info) != 0) return fail(errno_text("lstat"));
  if (!S_ISDIR(info.st_mode) || info.st_uid != ::getuid() || (info.st_mode & 077) != 0) {
    return fail("runtime folder is not private: " + dir.string());
  }
  return ok();
}

}  // namespace

Result<std::filesystem::path> instance_runtime_dir(std::string_view identifier) {
  const char* runtime_dir = std::getenv("XDG_RUNTIME_DIR");
  if (runtime_dir != nullptr && runtime_dir[0] == '/' &&
      std::filesystem::is_directory(runtime_dir)) {
    return std::filesystem::path(runtime_dir);
  }
  std::filesystem::path dir =
      std::filesystem::path("/tmp") / fmt::format("{}-{}", identifier, ::getuid());
  if (Status made = ensure_private_dir(dir); !made) return made.take_error();
  return dir;
}

std::string instance_name(std::string_view identifier, const std::filesystem::path& app_data_dir) {
  // FNV-1a: a short stable digest of the folder's path.
  std::uint64_t hash = 1469598103934665603ULL;
  for (const char c : app_data_dir.string()) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 1099511628211ULL;
  }
  return fmt::format("{}-{:016x}", identifier, hash);
}

Result<std::unique_ptr<SingleInstance>> SingleInstance::claim(
    const std::filesystem::path& dir, std::string_view name, const InstanceMessage& message,
    std::chrono::milliseconds wait, std::chrono::milliseconds ending_wait) {
  auto instance = std::make_unique<SingleInstance>(Key{});
  const std::filesystem::path lock_path = dir / (std::string(name) + ".lock");
  instance->socket_path_ = dir / (std::string(name) + ".sock");

  instance->lock_ =
      UniqueFd(::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (instance->lock_.get() < 0) return fail(errno_text("open " + lock_path.string()));

  const auto started = Clock::now();
  auto deadline = started + wait;
  const auto unanswered = [&instance](std::string reason) {
    instance->role_ = InstanceRole::kUnanswered;
    instance->unanswered_reason_ = std::move(reason);
    instance->lock_ = UniqueFd();
    return std::move(instance);
  };
  // A holder that lets the message go untaken is ending: the lock is tried until the deadline,
  // and the message goes to the holder that takes the instance after it, never to it again.
  std::optional<SocketFile> refused_by;
  std::string reason;
  for (;;) {
    if (::flock(instance->lock_.get(), LOCK_EX | LOCK_NB) == 0) break;
    if (errno != EWOULDBLOCK && errno != EINTR) return fail(errno_text("flock"));
    if (Clock::now() >= deadline) {
      if (refused_by) reason += " and did not end in time";
      return unanswered(std::move(reason));
    }
    // Another instance holds the lock; it may still be setting up its socket. Once its listener
    // was reached, its silence until the deadline is final: the message, which it may yet act
    // on, is not sent twice.
    Reach reach = Reach::kNone;
    std::optional<SocketFile> reached;
    Status handed =
        hand_over(instance->socket_path_, message, deadline, refused_by, reach, reached);
    if (handed) {
      instance->role_ = InstanceRole::kHandedOver;
      instance->lock_ = UniqueFd();
      return instance;
    }
    if (reach == Reach::kSilent) return unanswered(handed.error());
    // The reason a refusing holder gave stands until another holder answers otherwise.
    if (reach == Reach::kRefused) {
      // The holder is ending: its shut-down may outlast a hand-over's wait, and this launch
      // becomes the instance once it is over (or hands over to the one that did).
      if (!refused_by && started + ending_wait > deadline) {
        deadline = started + ending_wait;
        log::info(log::kShell, "已有实例正在退出，等待其结束后启动");
      }
      refused_by = reached;
      reason = handed.error();
    } else if (!refused_by) {
      reason = handed.error();
    }
    std::this_thread::sleep_until(std::min(Clock::now() + 50ms, deadline));
  }

  // The lock is this launch's: it is the instance even when its socket cannot be set up (a
  // runtime folder whose path is too long for a socket's name, say). Letting the lock go would
  // let every later launch run beside it on the same data; keeping it, they are unanswered.
  if (Result<UniqueFd> listener = listen_at(instance->socket_path_); listener) {
    instance->listener_ = std::move(*listener);
  } else {
    log::error(log::kShell, "单实例监听启动失败", {{"error", listener.error()}});
  }
  return instance;
}

struct HandOver::Peer {
  explicit Peer(UniqueFd peer) : fd(std::move(peer)) {}
  std::mutex mutex;
  UniqueFd fd;
};

HandOver::HandOver(UniqueFd peer) : peer_(std::make_shared<Peer>(std::move(peer))) {}

HandOver& HandOver::operator=(HandOver&& other) noexcept {
  if (this != &other) {
    close_untaken();
    peer_ = std::move(other.peer_);
  }
  return *this;
}

HandOver::~HandOver() {
  close_untaken();
}

void HandOver::close_untaken() {
  if (!peer_) return;
  const std::scoped_lock lock(peer_->mutex);
  peer_->fd = UniqueFd();
}

void HandOver::taken() {
  if (!peer_) return;
  const std::scoped_lock lock(peer_->mutex);
  if (peer_->fd.get() < 0) return;
  (void)::send(peer_->fd.get(), &kTaken, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
  peer_->fd = UniqueFd();
}

bool HandOver::waiting() const {
  if (!peer_) return false;
  const std::scoped_lock lock(peer_->mutex);
  return peer_->fd.get() >= 0;
}

void SingleInstance::keep(const std::shared_ptr<HandOver::Peer>& peer) {
  std::erase_if(given_out_,
                [](const std::weak_ptr<HandOver::Peer>& kept) { return kept.expired(); });
  given_out_.push_back(peer);
}

void SingleInstance::refuse_hand_overs() {
  std::vector<std::weak_ptr<HandOver::Peer>> given_out;
  {
    const std::scoped_lock lock(refusing_mutex_);
    refusing_ = true;
    given_out.swap(given_out_);
  }
  for (const auto& weak : given_out) {
    if (const auto peer = weak.lock()) {
      const std::scoped_lock lock(peer->mutex);
      peer->fd = UniqueFd();
    }
  }
}

void SingleInstance::serve(OnMessage on_message) {
  if (role_ != InstanceRole::kFirst || listener_.get() < 0 || thread_.joinable()) return;
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) {
    log::error(log::kShell, "单实例监听启动失败", {{"error", std::strerror(errno)}});
    return;
  }
  stop_read_ = UniqueFd(fds[0]);
  stop_write_ = UniqueFd(fds[1]);
  on_message_ = std::move(on_message);
  thread_ = std::thread([this] { listen_loop(); });
}

void SingleInstance::listen_loop() {
  for (;;) {
    pollfd entries[2] = {{listener_.get(), POLLIN, 0}, {stop_read_.get(), POLLIN, 0}};
    const int ready = ::poll(entries, 2, -1);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0 || (entries[1].revents & (POLLIN | POLLHUP)) != 0) return;
    if ((entries[0].revents & POLLIN) == 0) continue;
    UniqueFd peer(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
    if (peer.get() < 0) continue;
    ucred credentials{};
    socklen_t length = sizeof credentials;
    if (::getsockopt(peer.get(), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0 ||
        credentials.uid != ::getuid()) {
      continue;
    }
    const std::optional<std::string> text = read_all(peer.get());
    if (!text) continue;
    // The later launch hears back once the HandOver is taken, or learns of its failure when it
    // is dropped untaken.
    std::optional<InstanceMessage> message = decode(*text);
    if (!message || !on_message_) continue;
    auto handed = std::make_shared<HandOver::Peer>(std::move(peer));
    {
      const std::scoped_lock lock(refusing_mutex_);
      if (refusing_) continue;  // turned away: the connection closes untaken
      keep(handed);
    }
    on_message_(std::move(*message), HandOver(std::move(handed)));
  }
}

SingleInstance::~SingleInstance() {
  if (thread_.joinable()) {
    const char byte = 1;
    (void)!::write(stop_write_.get(), &byte, 1);
    thread_.join();
  }
  if (role_ == InstanceRole::kFirst && listener_.get() >= 0) (void)::unlink(socket_path_.c_str());
}

UniqueFd SingleInstance::take_lock() {
  return std::move(lock_);
}

}  // namespace varnik::platform
