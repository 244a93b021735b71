#pragma once

// The update server's answer to a check. 204 or an empty body: no update. Otherwise a JSON
// object {"version", "notes"?, "pub_date"?, "url", "signature"}, where `signature` is the
// minisign signature file of the artifact at `url` (its text, or base64 of it).

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "runtime/result.hpp"

namespace varnik::platform {

struct UpdateOffer {
  std::string version;
  std::string current_version;
  std::string date;
  std::string notes;
  std::string url;
  std::string signature;

  // What the page receives: {version, currentVersion, date, body}.
  nlohmann::json to_page() const;
};

// The offer when the answer names a version later than `current_version`; none when there
// is no update (also for a same or earlier version).
Result<std::optional<UpdateOffer>> read_update_answer(long status, std::string_view body,
                                                      std::string_view current_version);

}  // namespace varnik::platform
