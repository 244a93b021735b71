/*
 * Carries an image from a URL or file to the clipboard, or from a URL to a file the user picks.
 * Copying gathers the bytes first, then decodes and fits them, and touches the clipboard only
 * through on_main. Saving asks for the path first, so that a cancelled dialog costs no request,
 * then downloads, corrects the extension from the received bytes and writes the file atomically.
 */
#include "image_cache/export_flow.hpp"

#include <sys/stat.h>

#include "image_cache/file_io.hpp"
#include "image_cache/image_export.hpp"
#include "platform/on_main.hpp"

namespace varnik::image_cache {
namespace {

// A case-sensitive prefix test; in copy_image_to_clipboard whatever fails it is treated as a file
// path.
bool is_web_url(const std::string& url) {
  return url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0;
}

// A plain GET: no time-out, no token.
asio::awaitable<Result<GetResponse>> plain_get(const MediaIo& io, std::string url) {
  GetRequest request{std::move(url), std::nullopt, std::nullopt};
  co_return co_await io.get(std::move(request));
}

}  // namespace

asio::awaitable<Status> copy_image_to_clipboard(const MediaIo& io, platform::App& app,
                                                std::string url) {
  ByteBuffer bytes;
  if (is_web_url(url)) {
    Result<GetResponse> response = co_await plain_get(io, url);
    if (!response) co_return response.take_error();
    if (response->body_error) co_return fail(*response->body_error);
    bytes.assign(response->body.begin(), response->body.end());
  } else {
    struct stat info {};
    // Tested before reading so that text which is neither a web URL nor an existing path, such as
    // an unknown scheme, is reported as an unsupported URL and not as a missing file.
    if (::stat(url.c_str(), &info) != 0) co_return fail(unsupported_url_text(url));
    Result<ByteBuffer> read = read_whole_file(url);
    if (!read) co_return read.take_error();
    bytes = std::move(read).value();
  }
  Result<platform::RgbaImage> image = prepare_clipboard_image(bytes);
  if (!image) co_return image.take_error();
  co_return co_await platform::on_main(
      app, [&app, &image] { return app.clipboard().set_image(*image); });
}

asio::awaitable<Status> save_image_to_path(const MediaIo& io, platform::App& app, std::string url) {
  const std::string suggested = suggested_extension(url);
  const platform::SaveDialogOptions options = save_dialog_options(suggested);
  Result<std::optional<std::filesystem::path>> chosen = co_await platform::on_main(
      app, [&app, &options] { return app.dialogs().save_file(options); });
  if (!chosen) co_return chosen.take_error();
  if (!chosen->has_value()) co_return ok();

  Result<GetResponse> response = co_await plain_get(io, url);
  if (!response) co_return response.take_error();
  if (response->status < 200 || response->status > 299) {
    co_return fail(http_status_text(response->status));
  }
  if (response->body_error) co_return fail(*response->body_error);
  // A view into the response's body, not a copy: response has to stay alive and unchanged until
  // the write is done.
  const Bytes body(reinterpret_cast<const std::uint8_t*>(response->body.data()),
                   response->body.size());

  std::filesystem::path target = decide_save_path(**chosen, suggested, sniff_save_extension(body));
  // The dialog confirmed only the chosen path: a file already at the corrected one is kept.
  std::error_code ignored;
  // For example, image.png chosen for JPEG data becomes image.jpg, but if image.jpg already exists
  // the data goes to image.png after all.
  if (target != **chosen && std::filesystem::exists(target, ignored)) target = **chosen;
  co_return write_file_atomic(target, body);
}

}  // namespace varnik::image_cache
