#pragma once

// The save dialog of end-to-end runs: no window opens; the answer is read from a file that the
// test writes before each save (its first line: a path, or nothing for a cancelled dialog), and
// what the page asked (title and proposed name) is written beside it as "<file>.asked", one
// JSON object. Only an automation session with VARNIK_TEST_SAVE_DIALOG set uses it.

#include <filesystem>
#include <memory>

#include "platform/dialog.hpp"

namespace varnik::platform {

std::unique_ptr<Dialogs> make_scripted_dialogs(std::filesystem::path answer_file);

}  // namespace varnik::platform
