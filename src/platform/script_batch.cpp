#include "platform/script_batch.hpp"

#include <utility>

namespace varnik::platform {

ScriptBatch::Added ScriptBatch::add(std::string_view script) {
  const bool first = text_.empty();
  // the line break keeps a script's closing line comment, if any, from swallowing the brace
  text_.append("try{").append(script).append("\n}catch(e){console.error(e)}\n");
  if (text_.size() >= kFlushBytes) return Added::kFull;
  return first ? Added::kFirst : Added::kGathered;
}

std::string ScriptBatch::take() {
  return std::exchange(text_, std::string());
}

}  // namespace varnik::platform
