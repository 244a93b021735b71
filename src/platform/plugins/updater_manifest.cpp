/*
 * Turns the HTTP status and body of an update check into an offer, no offer or an error. The
 * status and a blank body are settled before any JSON is parsed. The version is compared before
 * the other fields are read, so an answer naming the current or an earlier version gives no offer
 * even when its url or signature is absent.
 */
#include "platform/plugins/updater_manifest.hpp"

#include <algorithm>
#include <cctype>

#include "platform/plugins/updater_version.hpp"

namespace varnik::platform {
namespace {

// A missing key and a JSON null count alike: an error when required, otherwise an empty string. A
// value of another type is an error even for an optional field.
Result<std::string> text_field(const nlohmann::json& answer, const char* key, bool required) {
  const auto it = answer.find(key);
  if (it == answer.end() || it->is_null()) {
    if (required) return fail(std::string("malformed update answer: no `") + key + "`");
    return std::string();
  }
  if (!it->is_string()) {
    return fail(std::string("malformed update answer: `") + key + "` is not a string");
  }
  return it->get<std::string>();
}

}  // namespace

nlohmann::json UpdateOffer::to_page() const {
  // An empty date goes out as null, while empty notes stay an empty string.
  return {{"version", version},
          {"currentVersion", current_version},
          {"date", date.empty() ? nlohmann::json(nullptr) : nlohmann::json(date)},
          {"body", notes}};
}

Result<std::optional<UpdateOffer>> read_update_answer(long status, std::string_view body,
                                                      std::string_view current_version) {
  if (status == 204) return std::optional<UpdateOffer>();
  if (status < 200 || status > 299) {
    return fail("update check failed: HTTP " + std::to_string(status));
  }
  // all_of holds for an empty range, so this also covers a body of zero length. The cast is needed
  // because isspace is undefined for negative char values.
  if (std::all_of(body.begin(), body.end(),
                  [](char c) { return std::isspace(static_cast<unsigned char>(c)); })) {
    return std::optional<UpdateOffer>();
  }
  // With exceptions off, a syntax error gives a discarded value, which must be tested before any
  // other use.
  const nlohmann::json answer = nlohmann::json::parse(body, nullptr, /*allow_exceptions=*/false);
  if (answer.is_discarded()) return fail("malformed update answer: not JSON");
  if (answer.is_null()) return std::optional<UpdateOffer>();
  if (!answer.is_object()) return fail("malformed update answer: not a JSON object");

  Result<std::string> version = text_field(answer, "version", true);
  if (!version) return version.take_error();
  Result<bool> newer = is_newer_version(*version, current_version);
  if (!newer) return fail("malformed update answer: " + newer.error());
  if (!*newer) return std::optional<UpdateOffer>();

  UpdateOffer offer;
  offer.version = std::move(*version);
  offer.current_version = std::string(current_version);
  Result<std::string> url = text_field(answer, "url", true);
  if (!url) return url.take_error();
  Result<std::string> signature = text_field(answer, "signature", true);
  if (!signature) return signature.take_error();
  Result<std::string> notes = text_field(answer, "notes", false);
  if (!notes) return notes.take_error();
  Result<std::string> date = text_field(answer, "pub_date", false);
  if (!date) return date.take_error();
  offer.url = std::move(*url);
  offer.signature = std::move(*signature);
  offer.notes = std::move(*notes);
  offer.date = std::move(*date);
  return std::optional<UpdateOffer>(std::move(offer));
}

}  // namespace varnik::platform
