/*
 * Converts UTF-8 to UTF-16, upper-cases that with ICU and converts back. Malformed input becomes
 * U+FFFD; if an ICU step fails, the text comes back unchanged.
 */
#include "net/text_case.hpp"

#include <unicode/ustring.h>

#include <vector>

namespace varnik::net {

std::string to_upper_unicode(std::string_view utf8) {
  UErrorCode status = U_ZERO_ERROR;
  int32_t units = 0;
  u_strFromUTF8WithSub(nullptr, 0, &units, utf8.data(), static_cast<int32_t>(utf8.size()), 0xFFFD,
                       nullptr, &status);
  // The sizing call ends in an overflow error for non-empty text, and ICU functions do nothing
  // when entered with a failed status.
  status = U_ZERO_ERROR;
  std::vector<UChar> source(static_cast<std::size_t>(units) + 1);
  u_strFromUTF8WithSub(source.data(), units + 1, nullptr, utf8.data(),
                       static_cast<int32_t>(utf8.size()), 0xFFFD, nullptr, &status);
  if (U_FAILURE(status)) return std::string(utf8);

  // Full mappings can triple the length; "ß" is one unit and becomes two.
  std::vector<UChar> upper(source.size() * 3 + 1);
  status = U_ZERO_ERROR;
  const int32_t upper_len = u_strToUpper(upper.data(), static_cast<int32_t>(upper.size()),
                                         source.data(), units, "", &status);
  if (U_FAILURE(status)) return std::string(utf8);

  // A UTF-16 unit needs at most three UTF-8 bytes.
  std::string out(static_cast<std::size_t>(upper_len) * 3 + 1, '\0');
  int32_t out_len = 0;
  status = U_ZERO_ERROR;
  u_strToUTF8(out.data(), static_cast<int32_t>(out.size()), &out_len, upper.data(), upper_len,
              &status);
  if (U_FAILURE(status)) return std::string(utf8);
  out.resize(static_cast<std::size_t>(out_len));
  return out;
}

}  // namespace varnik::net
