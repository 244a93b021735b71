// `save_file_from_url`: a received file saved where the user chose in the save dialog, the
// download streamed straight into a temporary file beside the target and renamed over it once
// whole, so the page never holds the bytes and a failed download leaves the target as it was.
// Only a path the save dialog returned in this run is written; the login token goes only to
// the chat service's own origin, as for every download.

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "main/command_list.hpp"
#include "net/http_client.hpp"
#include "platform/atomic_file.hpp"
#include "platform/save_scope.hpp"

namespace varnik::commands {
namespace {

using platform::AtomicFile;
using platform::CommandTask;
using platform::SaveScope;

// A download fails once the server sends nothing for this long; one that keeps arriving,
// however slowly, is never cut.
constexpr std::chrono::seconds kStallTimeout{30};

// Answers {status, bytes} once the server answered: with a status of 200 to 299 the body is
// now the file at `path` (`bytes` long); with any other status nothing was written (no bytes).
// Fails with the client's or the file's error text, or the refusal of a path outside the scope.
CommandTask save_file_from_url(platform::App& app, std::shared_ptr<SaveScope> scope,
                               std::string url, std::string path,
                               std::optional<std::string> token) {
  if (!scope->allows(path)) co_return fail(platform::forbidden_path_text(path));
  // The path as the scope read it: its dot steps removed.
  const std::filesystem::path target = std::filesystem::path(path).lexically_normal();
  Result<AtomicFile> opened = AtomicFile::beside(target);
  if (!opened) co_return opened.take_error();
  // This frame owns the file: when it ends unfinished (a failure, or dropped at quit) the
  // temporary file goes with it, even while the HTTP client still holds its body sink.
  auto file = std::make_shared<AtomicFile>(std::move(opened).value());

  net::HttpRequest request{"GET", std::move(url)};
  if (token && !token->empty()) {
    request.headers.push_back(net::Header{std::string(net::kTokenHeader), *token});
  }
  request.token_origin = net::token_origin_of(app.config().api_base);
  request.stall_timeout = kStallTimeout;
  request.body_sink = [weak = std::weak_ptr<AtomicFile>(file)](std::string_view piece) -> Status {
    const std::shared_ptr<AtomicFile> to = weak.lock();
    if (!to) return fail("the download was cancelled");
    return to->append(piece);
  };
  Result<net::HttpResponse> response = co_await net::fetch(std::move(request));
  if (!response) co_return response.take_error();
  const int status = response->status;
  if (status < 200 || status > 299) co_return nlohmann::ordered_json{{"status", status}};

  Status committed =
      co_await runtime::blocking(app.runtime().blocking_pool(), [&file] { return file->commit(); });
  if (!committed) co_return committed.take_error();
  co_return nlohmann::ordered_json{{"status", status}, {"bytes", file->size()}};
}

}  // namespace

void add_file_commands(platform::CommandTable& table) {
  table.add_task<platform::AppAnd<SaveScope, platform::kSaveScopeKey>, std::string, std::string,
                 std::optional<std::string>>("save_file_from_url", {"url", "path", "token"},
                                             save_file_from_url);
}

}  // namespace varnik::commands
