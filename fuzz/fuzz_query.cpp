// The query decoder and the route queries read from it, plus the header checks that see the
// same kind of outside text: nothing may crash, every decoded text is valid UTF-8, and the
// readers agree with the pairs they were given.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "check.hpp"
#include "gateway/http_input.hpp"

using namespace varnik;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const gateway::QueryPairs pairs = gateway::decode_query(input);
  std::size_t separators = 0;
  for (const char c : input) separators += c == '&';
  fuzz::require(pairs.size() <= separators + 1, "more pairs than pieces");
  for (const auto& [key, value] : pairs) {
    fuzz::require(fuzz::is_utf8(key) && fuzz::is_utf8(value), "decoded text is not UTF-8");
  }

  std::size_t target_ids = 0;
  for (const auto& [key, value] : pairs) target_ids += key == "targetId";
  const auto target = gateway::TargetQuery::from_query(pairs);
  fuzz::require(static_cast<bool>(target) == (target_ids == 1), "targetId read wrongly");
  const auto history = gateway::GroupMessagesQuery::from_query(pairs);
  if (history) fuzz::require(target && history->target_id == target->target_id, "two targetIds");
  (void)gateway::ImageProxyQuery::from_query(pairs);

  const std::string lossy = gateway::utf8_lossy(input);
  fuzz::require(fuzz::is_utf8(lossy), "utf8_lossy left invalid UTF-8");
  if (fuzz::is_utf8(input)) fuzz::require(lossy == input, "utf8_lossy changed valid UTF-8");

  (void)gateway::check_bearer_value(std::string(input), "token-0123");
  (void)gateway::is_loopback_host(input);
  (void)gateway::is_own_origin(input);
  (void)gateway::is_json_content_type(input);
  return 0;
}
