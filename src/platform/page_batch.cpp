/*
 * Gathers deliveries and scripts in call order, merging neighbouring deliveries into one JSON
 * array that stays open until it is taken. The size count decides when the caller is told the
 * batch is full.
 */
#include "platform/page_batch.hpp"

#include <utility>

namespace varnik::platform {

PageBatch::Added PageBatch::add_delivery(std::string_view item) {
  const bool first = parts_.empty();
  if (first || parts_.back().kind != Part::Kind::kDeliveries) {
    parts_.push_back(Part{Part::Kind::kDeliveries, "["});
  } else {
    parts_.back().text += ',';
  }
  parts_.back().text.append(item);
  // The extra one is the bracket or comma written before the item; the closing bracket is not
  // counted.
  bytes_ += item.size() + 1;
  return added(first);
}

PageBatch::Added PageBatch::add_script(std::string_view script) {
  const bool first = parts_.empty();
  parts_.push_back(Part{Part::Kind::kScript, std::string(script)});
  bytes_ += script.size();
  return added(first);
}

PageBatch::Added PageBatch::added(bool first) const {
  if (bytes_ >= kFlushBytes) return Added::kFull;
  return first ? Added::kFirst : Added::kGathered;
}

std::vector<PageBatch::Part> PageBatch::take() {
  std::vector<Part> parts = std::exchange(parts_, {});
  bytes_ = 0;
  for (Part& part : parts) {
    if (part.kind == Part::Kind::kDeliveries) part.text += ']';
  }
  return parts;
}

}  // namespace varnik::platform
