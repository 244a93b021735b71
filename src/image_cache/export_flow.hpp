#pragma once

// The two image exports the user asks for: an image onto the system clipboard, and an image
// saved where the user chooses in the save dialog. Both answer nothing or an error text.

#include <string>

#include "image_cache/media_io.hpp"
#include "platform/app.hpp"

namespace varnik::image_cache {

// `url`: an http:// or https:// URL (fetched), else a local file path (read).
asio::awaitable<Status> copy_image_to_clipboard(const MediaIo& io, platform::App& app,
                                                std::string url);

// Cancelling the dialog answers nothing and fetches nothing. A status outside 200 to 299
// fails ("HTTP 404 Not Found") instead of saving the error page as the image.
asio::awaitable<Status> save_image_to_path(const MediaIo& io, platform::App& app, std::string url);

}  // namespace varnik::image_cache
