/*
 * Turns a page's save request into a system dialog and answers with the picked path. Arguments are
 * read in full first, so a malformed call is rejected before a dialog opens. The picked path
 * enters the shared scope before the page gets its answer.
 */
#include "platform/plugins/dialog_plugin.hpp"

#include "platform/app.hpp"
#include "platform/args.hpp"

namespace varnik::platform {
namespace {

// Wraps FileFilter with a read_arg, so that a whole list of filters can be taken as one field; the
// first bad field ends the read with its error.
struct FilterArg {
  FileFilter filter;
  static Result<FilterArg> read_arg(const nlohmann::json& value) {
    Result<args::RecordFields> fields = args::RecordFields::open(value, "DialogFilter", 2);
    if (!fields) return fields.take_error();
    Result<std::string> name = fields->take<std::string>("name");
    if (!name) return name.take_error();
    Result<std::vector<std::string>> extensions =
        fields->take<std::vector<std::string>>("extensions");
    if (!extensions) return extensions.take_error();
    return FilterArg{FileFilter{std::move(*name), std::move(*extensions)}};
  }
};

}  // namespace

Result<SaveDialogOptions> read_save_dialog_options(const nlohmann::json& value) {
  // A named object, not a temporary, so it outlives `fields`; null arguments then read like an
  // empty record.
  const nlohmann::json empty = nlohmann::json::object();
  Result<args::RecordFields> fields =
      args::RecordFields::open(value.is_null() ? empty : value, "SaveDialogOptions", 3);
  if (!fields) return fields.take_error();
  Result<std::optional<std::string>> title = fields->take<std::optional<std::string>>("title");
  if (!title) return title.take_error();
  Result<std::optional<std::string>> default_path =
      fields->take<std::optional<std::string>>("defaultPath");
  if (!default_path) return default_path.take_error();
  Result<std::optional<std::vector<FilterArg>>> filters =
      fields->take<std::optional<std::vector<FilterArg>>>("filters");
  if (!filters) return filters.take_error();

  SaveDialogOptions options;
  options.title = title->value_or("");
  // "/home/me/a.txt" gives the name "a.txt" and the folder "/home/me"; "out/a.txt" gives only the
  // name, as a relative folder is dropped.
  if (*default_path && !(*default_path)->empty()) {
    const std::filesystem::path path(**default_path);
    options.default_name = path.filename().string();
    if (path.is_absolute() && path.has_parent_path()) options.default_folder = path.parent_path();
  }
  if (*filters) {
    for (FilterArg& f : **filters) options.filters.push_back(std::move(f.filter));
  }
  return options;
}

void DialogPlugin::call(App& app, std::string_view operation, const nlohmann::json& args,
                        std::string_view window_label, Reply reply) {
  if (operation != "save") {
    Plugin::call(app, operation, args, window_label, std::move(reply));
    return;
  }
  Result<SaveDialogOptions> options = read_save_dialog_options(args);
  if (!options) {
    reply.reject("invalid args for dialog.save: " + options.error());
    return;
  }
  // Two layers: a failed Result means the dialog failed and rejects the call, while an empty
  // optional means the user cancelled and resolves to null.
  Result<std::optional<std::filesystem::path>> chosen = app.dialogs().save_file(*options);
  if (!chosen) {
    reply.reject(chosen.error());
    return;
  }
  if (!*chosen) {
    reply.resolve(nullptr);
    return;
  }
  // Must come before the resolve, since the page may ask for a write as soon as it has the path.
  scope_->allow(**chosen);
  reply.resolve((*chosen)->string());
}

}  // namespace varnik::platform
