#pragma once

#include <string>
#include <string_view>

namespace varnik::net {

// Unicode upper-casing of UTF-8 text with the full case mappings ("ß" becomes "SS", "ſ" "S").
std::string to_upper_unicode(std::string_view utf8);

}  // namespace varnik::net
