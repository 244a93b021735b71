/*
 * Carries out the page's file write in two stages. The calling thread reads the arguments, asks
 * the save scope about the path and decodes the data, rejecting at the first step that fails. The
 * disk work then runs on the blocking pool and takes the reply with it, so `call` returns without
 * waiting for the write.
 */
#include "platform/plugins/fs_plugin.hpp"

#include <filesystem>

#include "platform/app.hpp"
#include "platform/args.hpp"
#include "platform/atomic_file.hpp"
#include "platform/plugins/fs_base64.hpp"

namespace varnik::platform {

void FsPlugin::call(App& app, std::string_view operation, const nlohmann::json& args,
                    std::string_view window_label, Reply reply) {
  if (operation != "write_file") {
    Plugin::call(app, operation, args, window_label, std::move(reply));
    return;
  }
  Result<args::RecordFields> fields = args::RecordFields::open(args, "WriteFileArgs", 2);
  // A failed open is carried into `path`, so the one check below covers both errors and `fields`
  // holds a value after it.
  Result<std::string> path = fields ? fields->take<std::string>("path") : fields.take_error();
  if (!path) {
    reply.reject("invalid args for fs.write_file: " + path.error());
    return;
  }
  Result<std::string> data = fields->take<std::string>("data");
  if (!data) {
    reply.reject("invalid args for fs.write_file: " + data.error());
    return;
  }
  if (!scope_->allows(*path)) {
    reply.reject(forbidden_path_text(*path));
    return;
  }
  Result<std::vector<std::uint8_t>> bytes = decode_base64(*data);
  if (!bytes) {
    reply.reject("invalid args for fs.write_file: `data` is " + bytes.error());
    return;
  }
  // The task owns its path, bytes and reply, since the locals of `call` may be gone when it runs.
  asio::post(app.runtime().blocking_pool(),
             [target = std::filesystem::path(*path), bytes = std::move(*bytes),
              reply = std::move(reply)]() mutable {
               if (Status written = write_file_atomically(target, bytes); !written) {
                 reply.reject("failed to write " + target.string() + ": " + written.error());
                 return;
               }
               reply.resolve(nullptr);
             });
}

}  // namespace varnik::platform
