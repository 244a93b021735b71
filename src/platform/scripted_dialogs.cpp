/*
 * Each save request is recorded before the answer file is opened afresh, so only the file's path
 * carries over between calls.
 */
#include "platform/scripted_dialogs.hpp"

#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

namespace varnik::platform {
namespace {

class ScriptedDialogs final : public Dialogs {
 public:
  explicit ScriptedDialogs(std::filesystem::path answer_file)
      : answer_file_(std::move(answer_file)) {}

  Result<std::optional<std::filesystem::path>> save_file(
      const SaveDialogOptions& options) override {
    const nlohmann::json asked = {{"title", options.title}, {"defaultName", options.default_name}};
    // The temporary stream closes at the end of this statement, so the record is written out
    // before the answer is read; `replace` keeps invalid UTF-8 in a title from throwing.
    std::ofstream(answer_file_.string() + ".asked", std::ios::trunc)
        << asked.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    std::ifstream in(answer_file_);
    std::string line;
    // A missing file counts as a cancelled dialog too, not as an error.
    if (!in || !std::getline(in, line) || line.empty())
      return std::optional<std::filesystem::path>{};
    return std::optional<std::filesystem::path>{std::filesystem::path(line)};
  }

 private:
  std::filesystem::path answer_file_;
};

}  // namespace

std::unique_ptr<Dialogs> make_scripted_dialogs(std::filesystem::path answer_file) {
  return std::make_unique<ScriptedDialogs>(std::move(answer_file));
}

}  // namespace varnik::platform
