/*
 * Turns the bytes of a response into UTF-8, whatever encoding they arrive in. The charset of the
 * content type is looked up in a sorted label table, which yields a constant Encoding; a byte
 * order mark at the start of the text then overrides that choice. The kind of the Encoding selects
 * a decoder: hand-written ones for UTF-8, UTF-16 and a few single-byte sets, ICU for the rest.
 * Malformed input is not reported as an error but shows up as U+FFFD in the result, and an unknown
 * or absent charset means UTF-8.
 */
#include "net/text_decode.hpp"

#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>

#include "net/media_type.hpp"

namespace varnik::net {

// Selects the branch in decode_text. A new kind needs a case there, or its text falls through to
// the UTF-8 decoder at the end of that function.
enum class EncodingKind {
  Utf8,
  Utf16Le,
  Utf16Be,
  Windows1252,
  Iso8859_16,
  XUserDefined,
  Replacement,
  Icu,
};

// One decodable encoding. The instances below are constants with static storage, so the pointers
// and references handed out by the lookup functions stay valid for the whole run and nobody has to
// free them.
struct Encoding {
  std::string_view name;
  EncodingKind kind;
  const char* icu_name;  // for EncodingKind::Icu
};

namespace {

using K = EncodingKind;

// Also the default when a response names no usable charset, and the result of utf8_encoding.
constexpr Encoding kUtf8{"UTF-8", K::Utf8, nullptr};
constexpr Encoding kIbm866{"IBM866", K::Icu, "ibm-866_P100-1995"};
constexpr Encoding kIso2{"ISO-8859-2", K::Icu, "ibm-912_P100-1995"};
constexpr Encoding kIso3{"ISO-8859-3", K::Icu, "ibm-913_P100-2000"};
constexpr Encoding kIso4{"ISO-8859-4", K::Icu, "ibm-914_P100-1995"};
constexpr Encoding kIso5{"ISO-8859-5", K::Icu, "ibm-915_P100-1995"};
constexpr Encoding kIso6{"ISO-8859-6", K::Icu, "ibm-1089_P100-1995"};
constexpr Encoding kIso7{"ISO-8859-7", K::Icu, "ibm-9005_X110-2007"};
constexpr Encoding kIso8{"ISO-8859-8", K::Icu, "ibm-5012_P100-1999"};
// Shares the converter of ISO-8859-8 and differs from it in name alone, so the decoded text is the
// same for both.
constexpr Encoding kIso8I{"ISO-8859-8-I", K::Icu, "ibm-5012_P100-1999"};
constexpr Encoding kIso10{"ISO-8859-10", K::Icu, "iso-8859_10-1998"};
constexpr Encoding kIso13{"ISO-8859-13", K::Icu, "ibm-921_P100-1995"};
constexpr Encoding kIso14{"ISO-8859-14", K::Icu, "iso-8859_14-1998"};
constexpr Encoding kIso15{"ISO-8859-15", K::Icu, "ibm-923_P100-1998"};
// Decoded from a table in this file, hence no converter name.
constexpr Encoding kIso16{"ISO-8859-16", K::Iso8859_16, nullptr};
constexpr Encoding kKoi8R{"KOI8-R", K::Icu, "ibm-878_P100-1996"};
constexpr Encoding kKoi8U{"KOI8-U", K::Icu, "ibm-1168_P100-2002"};
constexpr Encoding kMacintosh{"macintosh", K::Icu, "macos-0_2-10.2"};
constexpr Encoding kWin874{"windows-874", K::Icu, "windows-874-2000"};
constexpr Encoding kWin1250{"windows-1250", K::Icu, "ibm-5346_P100-1998"};
constexpr Encoding kWin1251{"windows-1251", K::Icu, "ibm-5347_P100-1998"};
constexpr Encoding kWin1252{"windows-1252", K::Windows1252, nullptr};
constexpr Encoding kWin1253{"windows-1253", K::Icu, "ibm-5349_P100-1998"};
constexpr Encoding kWin1254{"windows-1254", K::Icu, "ibm-5350_P100-1998"};
constexpr Encoding kWin1255{"windows-1255", K::Icu, "ibm-9447_P100-2002"};
constexpr Encoding kWin1256{"windows-1256", K::Icu, "ibm-9448_X100-2005"};
constexpr Encoding kWin1257{"windows-1257", K::Icu, "ibm-9449_P100-2002"};
constexpr Encoding kWin1258{"windows-1258", K::Icu, "ibm-5354_P100-1998"};
constexpr Encoding kMacCyrillic{"x-mac-cyrillic", K::Icu, "macos-7_3-10.2"};
// The standard's GBK decoder is its gb18030 decoder.
constexpr Encoding kGbk{"GBK", K::Icu, "gb18030"};
constexpr Encoding kGb18030{"gb18030", K::Icu, "gb18030"};
constexpr Encoding kBig5{"Big5", K::Icu, "ibm-1375_P100-2008"};
constexpr Encoding kEucJp{"EUC-JP", K::Icu, "euc-jp-2007"};
constexpr Encoding kIso2022Jp{"ISO-2022-JP", K::Icu, "ISO_2022,locale=ja,version=0"};
constexpr Encoding kShiftJis{"Shift_JIS", K::Icu, "ibm-943_P15A-2003"};
constexpr Encoding kEucKr{"EUC-KR", K::Icu, "windows-949-2000"};
// Stands for encodings that are recognised by label but not decoded, such as "iso-2022-kr" and
// "hz-gb-2312"; a non-empty text in one of them becomes a single U+FFFD.
constexpr Encoding kReplacement{"replacement", K::Replacement, nullptr};
constexpr Encoding kUtf16Be{"UTF-16BE", K::Utf16Be, nullptr};
constexpr Encoding kUtf16Le{"UTF-16LE", K::Utf16Le, nullptr};
constexpr Encoding kUserDefined{"x-user-defined", K::XUserDefined, nullptr};

// A label must be written in lower case without surrounding spaces, because encoding_for_label
// trims and lowers its input before comparing. An entry with a capital letter would never be
// found.
struct Label {
  std::string_view label;
  const Encoding* encoding;
};

// The Encoding Standard's labels, sorted for binary search.
constexpr auto kLabels = [] {
  // The array takes its length from the list, so adding a label needs no change elsewhere. Several
  // labels may point to one Encoding, as "latin1" and "ascii" both do with windows-1252.
  std::array labels{
      Label{"866", &kIbm866},
      Label{"ansi_x3.4-1968", &kWin1252},
      Label{"arabic", &kIso6},
      Label{"ascii", &kWin1252},
      Label{"asmo-708", &kIso6},
      Label{"big5", &kBig5},
      Label{"big5-hkscs", &kBig5},
      Label{"chinese", &kGbk},
      Label{"cn-big5", &kBig5},
      Label{"cp1250", &kWin1250},
      Label{"cp1251", &kWin1251},
      Label{"cp1252", &kWin1252},
      Label{"cp1253", &kWin1253},
      Label{"cp1254", &kWin1254},
      Label{"cp1255", &kWin1255},
      Label{"cp1256", &kWin1256},
      Label{"cp1257", &kWin1257},
      Label{"cp1258", &kWin1258},
      Label{"cp819", &kWin1252},
      Label{"cp866", &kIbm866},
      Label{"csbig5", &kBig5},
      Label{"cseuckr", &kEucKr},
      Label{"cseucpkdfmtjapanese", &kEucJp},
      Label{"csgb2312", &kGbk},
      Label{"csibm866", &kIbm866},
      Label{"csiso2022jp", &kIso2022Jp},
      Label{"csiso2022kr", &kReplacement},
      Label{"csiso58gb231280", &kGbk},
      Label{"csiso88596e", &kIso6},
      Label{"csiso88596i", &kIso6},
      Label{"csiso88598e", &kIso8},
      Label{"csiso88598i", &kIso8I},
      Label{"csisolatin1", &kWin1252},
      Label{"csisolatin2", &kIso2},
      Label{"csisolatin3", &kIso3},
      Label{"csisolatin4", &kIso4},
      Label{"csisolatin5", &kWin1254},
      Label{"csisolatin6", &kIso10},
      Label{"csisolatin9", &kIso15},
      Label{"csisolatinarabic", &kIso6},
      Label{"csisolatincyrillic", &kIso5},
      Label{"csisolatingreek", &kIso7},
      Label{"csisolatinhebrew", &kIso8},
      Label{"cskoi8r", &kKoi8R},
      Label{"csksc56011987", &kEucKr},
      Label{"csmacintosh", &kMacintosh},
      Label{"csshiftjis", &kShiftJis},
      Label{"csunicode", &kUtf16Le},
      Label{"cyrillic", &kIso5},
      Label{"dos-874", &kWin874},
      Label{"ecma-114", &kIso6},
      Label{"ecma-118", &kIso7},
      Label{"elot_928", &kIso7},
      Label{"euc-jp", &kEucJp},
      Label{"euc-kr", &kEucKr},
      Label{"gb18030", &kGb18030},
      Label{"gb2312", &kGbk},
      Label{"gb_2312", &kGbk},
      Label{"gb_2312-80", &kGbk},
      Label{"gbk", &kGbk},
      Label{"greek", &kIso7},
      Label{"greek8", &kIso7},
      Label{"hebrew", &kIso8},
      Label{"hz-gb-2312", &kReplacement},
      Label{"ibm819", &kWin1252},
      Label{"ibm866", &kIbm866},
      Label{"iso-10646-ucs-2", &kUtf16Le},
      Label{"iso-2022-cn", &kReplacement},
      Label{"iso-2022-cn-ext", &kReplacement},
      Label{"iso-2022-jp", &kIso2022Jp},
      Label{"iso-2022-kr", &kReplacement},
      Label{"iso-8859-1", &kWin1252},
      Label{"iso-8859-10", &kIso10},
      Label{"iso-8859-11", &kWin874},
      Label{"iso-8859-13", &kIso13},
      Label{"iso-8859-14", &kIso14},
      Label{"iso-8859-15", &kIso15},
      Label{"iso-8859-16", &kIso16},
      Label{"iso-8859-2", &kIso2},
      Label{"iso-8859-3", &kIso3},
      Label{"iso-8859-4", &kIso4},
      Label{"iso-8859-5", &kIso5},
      Label{"iso-8859-6", &kIso6},
      Label{"iso-8859-6-e", &kIso6},
      Label{"iso-8859-6-i", &kIso6},
      Label{"iso-8859-7", &kIso7},
      Label{"iso-8859-8", &kIso8},
      Label{"iso-8859-8-e", &kIso8},
      Label{"iso-8859-8-i", &kIso8I},
      Label{"iso-8859-9", &kWin1254},
      Label{"iso-ir-100", &kWin1252},
      Label{"iso-ir-101", &kIso2},
      Label{"iso-ir-109", &kIso3},
      Label{"iso-ir-110", &kIso4},
      Label{"iso-ir-126", &kIso7},
      Label{"iso-ir-127", &kIso6},
      Label{"iso-ir-138", &kIso8},
      Label{"iso-ir-144", &kIso5},
      Label{"iso-ir-148", &kWin1254},
      Label{"iso-ir-149", &kEucKr},
      Label{"iso-ir-157", &kIso10},
      Label{"iso-ir-58", &kGbk},
      Label{"iso8859-1", &kWin1252},
      Label{"iso8859-10", &kIso10},
      Label{"iso8859-11", &kWin874},
      Label{"iso8859-13", &kIso13},
      Label{"iso8859-14", &kIso14},
      Label{"iso8859-15", &kIso15},
      Label{"iso8859-2", &kIso2},
      Label{"iso8859-3", &kIso3},
      Label{"iso8859-4", &kIso4},
      Label{"iso8859-5", &kIso5},
      Label{"iso8859-6", &kIso6},
      Label{"iso8859-7", &kIso7},
      Label{"iso8859-8", &kIso8},
      Label{"iso8859-9", &kWin1254},
      Label{"iso88591", &kWin1252},
      Label{"iso885910", &kIso10},
      Label{"iso885911", &kWin874},
      Label{"iso885913", &kIso13},
      Label{"iso885914", &kIso14},
      Label{"iso885915", &kIso15},
      Label{"iso88592", &kIso2},
      Label{"iso88593", &kIso3},
      Label{"iso88594", &kIso4},
      Label{"iso88595", &kIso5},
      Label{"iso88596", &kIso6},
      Label{"iso88597", &kIso7},
      Label{"iso88598", &kIso8},
      Label{"iso88599", &kWin1254},
      Label{"iso_8859-1", &kWin1252},
      Label{"iso_8859-15", &kIso15},
      Label{"iso_8859-1:1987", &kWin1252},
      Label{"iso_8859-2", &kIso2},
      Label{"iso_8859-2:1987", &kIso2},
      Label{"iso_8859-3", &kIso3},
      Label{"iso_8859-3:1988", &kIso3},
      Label{"iso_8859-4", &kIso4},
      Label{"iso_8859-4:1988", &kIso4},
      Label{"iso_8859-5", &kIso5},
      Label{"iso_8859-5:1988", &kIso5},
      Label{"iso_8859-6", &kIso6},
      Label{"iso_8859-6:1987", &kIso6},
      Label{"iso_8859-7", &kIso7},
      Label{"iso_8859-7:1987", &kIso7},
      Label{"iso_8859-8", &kIso8},
      Label{"iso_8859-8:1988", &kIso8},
      Label{"iso_8859-9", &kWin1254},
      Label{"iso_8859-9:1989", &kWin1254},
      Label{"koi", &kKoi8R},
      Label{"koi8", &kKoi8R},
      Label{"koi8-r", &kKoi8R},
      Label{"koi8-ru", &kKoi8U},
      Label{"koi8-u", &kKoi8U},
      Label{"koi8_r", &kKoi8R},
      Label{"korean", &kEucKr},
      Label{"ks_c_5601-1987", &kEucKr},
      Label{"ks_c_5601-1989", &kEucKr},
      Label{"ksc5601", &kEucKr},
      Label{"ksc_5601", &kEucKr},
      Label{"l1", &kWin1252},
      Label{"l2", &kIso2},
      Label{"l3", &kIso3},
      Label{"l4", &kIso4},
      Label{"l5", &kWin1254},
      Label{"l6", &kIso10},
      Label{"l9", &kIso15},
      Label{"latin1", &kWin1252},
      Label{"latin2", &kIso2},
      Label{"latin3", &kIso3},
      Label{"latin4", &kIso4},
      Label{"latin5", &kWin1254},
      Label{"latin6", &kIso10},
      Label{"logical", &kIso8I},
      Label{"mac", &kMacintosh},
      Label{"macintosh", &kMacintosh},
      Label{"ms932", &kShiftJis},
      Label{"ms_kanji", &kShiftJis},
      Label{"replacement", &kReplacement},
      Label{"shift-jis", &kShiftJis},
      Label{"shift_jis", &kShiftJis},
      Label{"sjis", &kShiftJis},
      Label{"sun_eu_greek", &kIso7},
      Label{"tis-620", &kWin874},
      Label{"ucs-2", &kUtf16Le},
      Label{"unicode", &kUtf16Le},
      Label{"unicode-1-1-utf-8", &kUtf8},
      Label{"unicode11utf8", &kUtf8},
      Label{"unicode20utf8", &kUtf8},
      Label{"unicodefeff", &kUtf16Le},
      Label{"unicodefffe", &kUtf16Be},
      Label{"us-ascii", &kWin1252},
      Label{"utf-16", &kUtf16Le},
      Label{"utf-16be", &kUtf16Be},
      Label{"utf-16le", &kUtf16Le},
      Label{"utf-8", &kUtf8},
      Label{"utf8", &kUtf8},
      Label{"visual", &kIso8},
      Label{"windows-1250", &kWin1250},
      Label{"windows-1251", &kWin1251},
      Label{"windows-1252", &kWin1252},
      Label{"windows-1253", &kWin1253},
      Label{"windows-1254", &kWin1254},
      Label{"windows-1255", &kWin1255},
      Label{"windows-1256", &kWin1256},
      Label{"windows-1257", &kWin1257},
      Label{"windows-1258", &kWin1258},
      Label{"windows-31j", &kShiftJis},
      Label{"windows-874", &kWin874},
      Label{"windows-949", &kEucKr},
      Label{"x-cp1250", &kWin1250},
      Label{"x-cp1251", &kWin1251},
      Label{"x-cp1252", &kWin1252},
      Label{"x-cp1253", &kWin1253},
      Label{"x-cp1254", &kWin1254},
      Label{"x-cp1255", &kWin1255},
      Label{"x-cp1256", &kWin1256},
      Label{"x-cp1257", &kWin1257},
      Label{"x-cp1258", &kWin1258},
      Label{"x-euc-jp", &kEucJp},
      Label{"x-gbk", &kGbk},
      Label{"x-mac-cyrillic", &kMacCyrillic},
      Label{"x-mac-roman", &kMacintosh},
      Label{"x-mac-ukrainian", &kMacCyrillic},
      Label{"x-sjis", &kShiftJis},
      Label{"x-unicode20utf8", &kUtf8},
      Label{"x-user-defined", &kUserDefined},
      Label{"x-x-big5", &kBig5},
  };
  // Runs at compile time and makes the order of the list above irrelevant. It must use the same
  // byte order as the binary search in encoding_for_label, or existing labels would be missed.
  std::sort(labels.begin(), labels.end(),
            [](const Label& a, const Label& b) { return a.label < b.label; });
  return labels;
}();

constexpr char32_t kReplacementChar = 0xFFFD;

// Writes one code point in one to four bytes, with the leading bits in the first byte and six bits
// in each further one: 0x20AC becomes E2 82 AC. It does not check its argument, so callers must
// keep out surrogates and values above 0x10FFFF; Utf16Sink does this by replacing unpaired
// surrogates first.
void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// Plain char may be signed, and then a byte such as 0xC3 would be negative and compare below 0x80.
// The index must lie inside the text, as nothing is checked here.
std::uint8_t byte(std::string_view s, std::size_t i) {
  return static_cast<std::uint8_t>(s[i]);
}

// UTF-8 with one U+FFFD per maximal invalid subpart, as the standard's decoder does.
std::string decode_utf8(std::string_view in) {
  std::string out;
  out.reserve(in.size());
  std::size_t i = 0;
  const std::size_t n = in.size();
  while (i < n) {
    // Runs of ASCII are copied in one piece, which spares most texts in Latin script the checks
    // below for the larger part of their bytes.
    const std::size_t run_start = i;
    while (i < n && byte(in, i) < 0x80) ++i;
    out.append(in.substr(run_start, i - run_start));
    if (i == n) break;
    const std::uint8_t lead = byte(in, i);
    std::size_t needed = 0;
    // These bounds apply to the next continuation byte. Some lead bytes narrow them for the first
    // one, and after that byte the full range 0x80 to 0xBF is restored.
    std::uint8_t lower = 0x80;
    std::uint8_t upper = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
      needed = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      needed = 2;
      // After E0 a second byte below 0xA0 would encode a code point that fits in two bytes, and
      // such overlong forms are invalid.
      if (lead == 0xE0) lower = 0xA0;
      // After ED a second byte above 0x9F would give a surrogate, 0xD800 to 0xDFFF, which UTF-8
      // may not carry.
      if (lead == 0xED) upper = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      needed = 3;
      // The same overlong rule for four bytes: anything lower would be a code point below 0x10000.
      if (lead == 0xF0) lower = 0x90;
      // Keeps the result at or below 0x10FFFF, the last Unicode code point.
      if (lead == 0xF4) upper = 0x8F;
    } else {
      // Reached by stray continuation bytes, by C0 and C1, which could start only overlong forms,
      // and by F5 to FF. One byte is skipped and gets one U+FFFD.
      append_utf8(out, kReplacementChar);
      ++i;
      continue;
    }
    std::size_t j = i + 1;
    bool valid = true;
    for (std::size_t k = 0; k < needed; ++k, ++j) {
      // The end of the input counts as a mismatch, so a sequence cut short there, such as F0 9F
      // 98, gives one U+FFFD for all its bytes.
      if (j >= n || byte(in, j) < lower || byte(in, j) > upper) {
        valid = false;
        break;
      }
      lower = 0x80;
      upper = 0xBF;
    }
    if (valid) {
      // A valid sequence is already the wanted output and is copied without being decoded.
      out.append(in.substr(i, j - i));
    } else {
      append_utf8(out, kReplacementChar);
    }
    // On a mismatch j still points at the byte that did not fit, so that byte is examined again as
    // a new start. E2 82 41 gives U+FFFD and then "A"; skipping the byte would lose the letter.
    i = j;
  }
  return out;
}

// UTF-16 code units to UTF-8; an unpaired surrogate becomes U+FFFD.
class Utf16Sink {
 public:
  // Keeps a reference to the output, so the string must outlive the sink.
  explicit Utf16Sink(std::string& out) : out_(out) {}
  // A lead surrogate is held back until the next unit shows whether it has a partner. Since that
  // state lives in the object, a pair may be split between two buffers of input and is still
  // joined.
  void push(char16_t unit) {
    if (has_lead_) {
      has_lead_ = false;
      if (unit >= 0xDC00 && unit <= 0xDFFF) {
        // Each half carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
        append_utf8(out_, 0x10000 + ((char32_t{high_} - 0xD800) << 10) + (unit - 0xDC00));
        return;
      }
      // Only the waiting lead is replaced here. The current unit goes on to the tests below, so
      // D83D 0041 gives U+FFFD and then "A", and a second lead can still find its own partner.
      append_utf8(out_, kReplacementChar);
    }
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      high_ = unit;
      has_lead_ = true;
    } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
      append_utf8(out_, kReplacementChar);
    } else {
      append_utf8(out_, unit);
    }
  }
  // Ends the text: a lead surrogate still waiting is unpaired.
  void finish() {
    // Without this call after the last push, a lead surrogate at the very end would vanish from
    // the output.
    if (has_lead_) append_utf8(out_, kReplacementChar);
    has_lead_ = false;
  }

 private:
  std::string& out_;
  char16_t high_ = 0;
  bool has_lead_ = false;
};

std::string decode_utf16(std::string_view in, bool big_endian) {
  std::string out;
  // Two input bytes make one unit, and one unit needs at most three bytes of UTF-8.
  out.reserve(in.size() * 3 / 2);
  Utf16Sink sink(out);
  std::size_t i = 0;
  // Comparing i + 1 rather than subtracting from the size keeps an empty input from wrapping
  // around. An odd last byte stays behind for the check after the loop.
  for (; i + 1 < in.size(); i += 2) {
    // The bytes 41 00 are U+0041 in little-endian order and U+4100 in big-endian order.
    sink.push(big_endian ? static_cast<char16_t>((byte(in, i) << 8) | byte(in, i + 1))
                         : static_cast<char16_t>((byte(in, i + 1) << 8) | byte(in, i)));
  }
  sink.finish();
  if (i < in.size()) append_utf8(out, kReplacementChar);  // an odd byte at the end
  return out;
}

// Indexed by the byte minus 0x80 and used for 0x80 to 0x9F only; from 0xA0 on, byte and code point
// are equal. Entries such as 0x0081 map a byte to the control character of the same number.
constexpr std::array<char16_t, 32> kWindows1252High{
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// ISO-8859-16 from 0xA0; the bytes below are those of ISO-8859-1.
constexpr std::array<char16_t, 96> kIso8859_16High{
    0x00A0, 0x0104, 0x0105, 0x0141, 0x20AC, 0x201E, 0x0160, 0x00A7, 0x0161, 0x00A9, 0x0218, 0x00AB,
    0x0179, 0x00AD, 0x017A, 0x017B, 0x00B0, 0x00B1, 0x010C, 0x0142, 0x017D, 0x201D, 0x00B6, 0x00B7,
    0x017E, 0x010D, 0x0219, 0x00BB, 0x0152, 0x0153, 0x0178, 0x017C, 0x00C0, 0x00C1, 0x00C2, 0x0102,
    0x00C4, 0x0106, 0x00C6, 0x00C7, 0x00C8, 0x00C9, 0x00CA, 0x00CB, 0x00CC, 0x00CD, 0x00CE, 0x00CF,
    0x0110, 0x0143, 0x00D2, 0x00D3, 0x00D4, 0x0150, 0x00D6, 0x015A, 0x0170, 0x00D9, 0x00DA, 0x00DB,
    0x00DC, 0x0118, 0x021A, 0x00DF, 0x00E0, 0x00E1, 0x00E2, 0x0103, 0x00E4, 0x0107, 0x00E6, 0x00E7,
    0x00E8, 0x00E9, 0x00EA, 0x00EB, 0x00EC, 0x00ED, 0x00EE, 0x00EF, 0x0111, 0x0144, 0x00F2, 0x00F3,
    0x00F4, 0x0151, 0x00F6, 0x015B, 0x0171, 0x00F9, 0x00FA, 0x00FB, 0x00FC, 0x0119, 0x021B, 0x00FF};

// Passes only bytes from 0x80 up to the map, which is why the maps in decode_text can subtract
// 0x80 without a check. The map must return a code point that append_utf8 can encode.
template <class Map>
std::string decode_single_byte(std::string_view in, Map map) {
  std::string out;
  out.reserve(in.size() * 2);
  for (const char c : in) {
    const std::uint8_t b = static_cast<std::uint8_t>(c);
    if (b < 0x80) {
      out.push_back(c);
    } else {
      append_utf8(out, map(b));
    }
  }
  return out;
}

// Every malformed or unmapped sequence becomes one U+FFFD (ICU's own substitute would be
// U+001A for some single-byte converters).
void write_replacement(const void* /*context*/, UConverterToUnicodeArgs* args,
                       const char* /*bytes*/, int32_t /*length*/, UConverterCallbackReason reason,
                       UErrorCode* error) {
  if (reason > UCNV_IRREGULAR) return;  // reset, close, clone: nothing to write
  *error = U_ZERO_ERROR;
  // The error set on entry has just been cleared, which tells ICU that the problem is dealt with
  // and the conversion should go on; left in place, it would stop the text at the first bad
  // sequence.
  const UChar replacement = 0xFFFD;
  // If the output buffer is full, ICU keeps the unit inside the converter and reports an overflow,
  // which the loop in decode_icu answers with another call.
  ucnv_cbToUWriteUChars(args, &replacement, 1, 0, error);
}

// A converter has to be released by ICU itself, so unique_ptr needs this in place of delete. It
// covers the early returns of decode_icu too.
struct ConverterCloser {
  void operator()(UConverter* c) const { ucnv_close(c); }
};

// Converts in blocks from the source encoding to UTF-16 and passes each unit through one Utf16Sink
// to reach UTF-8.
std::string decode_icu(std::string_view in, const char* converter_name) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<UConverter, ConverterCloser> converter(ucnv_open(converter_name, &status));
  // An ICU build may lack the converter; the text is then read as UTF-8, so the caller still gets
  // a result.
  if (U_FAILURE(status) || !converter) return decode_utf8(in);
  ucnv_setToUCallBack(converter.get(), write_replacement, nullptr, nullptr, nullptr, &status);
  if (U_FAILURE(status)) return decode_utf8(in);

  std::string out;
  out.reserve(in.size() * 3 / 2);
  std::array<UChar, 8192> buffer{};
  const char* source = in.data();
  const char* const source_end = in.data() + in.size();
  // Lives outside the loop because a surrogate pair can straddle two fillings of the buffer.
  Utf16Sink sink(out);
  for (;;) {
    UChar* target = buffer.data();
    // Needed on every round: the overflow status of the round before would make ICU return at once
    // without converting.
    status = U_ZERO_ERROR;
    // Moves source past what it has read and target past what it has written, so the next round
    // continues where this one stopped. The flush flag says that no input follows, and an
    // incomplete sequence at the end is then treated as malformed instead of being held back.
    ucnv_toUnicode(converter.get(), &target, buffer.data() + buffer.size(), &source, source_end,
                   nullptr, /*flush=*/true, &status);
    for (const UChar* unit = buffer.data(); unit != target; ++unit) sink.push(*unit);
    // An overflow only means that the buffer is full and more output is waiting. Any other status,
    // success included, ends the conversion with what has been collected.
    if (status == U_BUFFER_OVERFLOW_ERROR) continue;
    break;
  }
  sink.finish();
  return out;
}

// Uses a fixed set of five characters, so the locale has no influence and a vertical tab is kept.
// A text of nothing but whitespace becomes empty.
std::string_view trim_ascii_whitespace(std::string_view s) {
  const auto is_ws = [](char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
  };
  while (!s.empty() && is_ws(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_ws(s.back())) s.remove_suffix(1);
  return s;
}

// Stricter than the media type parser, which lets bytes above 127 stand in a quoted value. An
// empty text passes.
bool is_visible_ascii_or_tab(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char ch) {
    const auto c = static_cast<unsigned char>(ch);
    return c == '\t' || (c >= 32 && c < 127);
  });
}

}  // namespace

// Finds an encoding by any of its labels, ignoring ASCII case and surrounding whitespace: " UTF8 "
// finds UTF-8. Returns null for an unknown label, which callers must check before use.
const Encoding* encoding_for_label(std::string_view label) {
  const std::string_view trimmed = trim_ascii_whitespace(label);
  // The longest label in the table has 19 characters, so a longer text than this cannot match and
  // is dropped before it is copied.
  if (trimmed.empty() || trimmed.size() > 32) return nullptr;
  std::string lowered(trimmed);
  for (char& c : lowered) {
    // Lowers A to Z alone; a locale-aware function could change other bytes and make a foreign
    // label match.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  const auto it = std::lower_bound(
      kLabels.begin(), kLabels.end(), lowered,
      [](const Label& l, const std::string& key) { return l.label < std::string_view(key); });
  // The search returns the first label not less than the key, which for an unknown key is a
  // neighbour or the end, so equality must be tested.
  if (it == kLabels.end() || it->label != lowered) return nullptr;
  return it->encoding;
}

// Gives the main name, not the label used to find it: the encoding found by "latin1" is called
// "windows-1252".
std::string_view encoding_name(const Encoding& encoding) {
  return encoding.name;
}

const Encoding& utf8_encoding() {
  return kUtf8;
}

// Gives no value when the header holds a character outside tab and visible ASCII, does not parse,
// or has no charset. The value comes back as sent and may be empty or unknown; encoding_for_label
// sorts that out.
std::optional<std::string> content_type_charset(std::string_view content_type) {
  if (!is_visible_ascii_or_tab(content_type)) return std::nullopt;
  const std::optional<MediaType> media = parse_media_type(content_type);
  if (!media) return std::nullopt;
  return media->param("charset");
}

// A byte order mark outranks the chosen encoding and is removed from the text: FF FE 41 00 gives
// "A" even if windows-1252 was chosen. The three marks differ in their first byte, so at most one
// can match, and only one is removed.
std::string decode_text(std::string_view bytes, const Encoding& chosen) {
  const Encoding* encoding = &chosen;
  if (bytes.size() >= 3 && byte(bytes, 0) == 0xEF && byte(bytes, 1) == 0xBB &&
      byte(bytes, 2) == 0xBF) {
    encoding = &kUtf8;
    bytes.remove_prefix(3);
  } else if (bytes.size() >= 2 && byte(bytes, 0) == 0xFF && byte(bytes, 1) == 0xFE) {
    encoding = &kUtf16Le;
    bytes.remove_prefix(2);
  } else if (bytes.size() >= 2 && byte(bytes, 0) == 0xFE && byte(bytes, 1) == 0xFF) {
    encoding = &kUtf16Be;
    bytes.remove_prefix(2);
  }
  switch (encoding->kind) {
    case K::Utf8:
      return decode_utf8(bytes);
    case K::Utf16Le:
      return decode_utf16(bytes, false);
    case K::Utf16Be:
      return decode_utf16(bytes, true);
    case K::Windows1252:
      return decode_single_byte(bytes, [](std::uint8_t b) -> char32_t {
        // Byte 0x93 takes entry 19, U+201C, while 0xE9 stays U+00E9.
        return b < 0xA0 ? kWindows1252High[b - 0x80] : b;
      });
    case K::Iso8859_16:
      return decode_single_byte(bytes, [](std::uint8_t b) -> char32_t {
        // Byte 0xA4 takes entry 4, U+20AC; the table starts at 0xA0, so lower bytes must not reach
        // it.
        return b < 0xA0 ? b : kIso8859_16High[b - 0xA0];
      });
    case K::XUserDefined:
      // Maps 0x80 to 0xFF onto U+F780 to U+F7FF in the private use area, so each byte can be
      // recovered from the text.
      return decode_single_byte(bytes,
                                [](std::uint8_t b) -> char32_t { return 0xF780 + b - 0x80; });
    case K::Replacement:
      return bytes.empty() ? std::string() : std::string("\xEF\xBF\xBD");
    case K::Icu:
      return decode_icu(bytes, encoding->icu_name);
  }
  // Reached only if the kind holds none of the listed values; each case above returns.
  return decode_utf8(bytes);
}

// With "text/html; charset=latin1" the byte E9 is read as windows-1252 and comes out as C3 A9.
std::string decode_response_text(std::string_view body,
                                 std::optional<std::string_view> content_type) {
  const Encoding* encoding = &kUtf8;
  if (content_type) {
    if (const std::optional<std::string> charset = content_type_charset(*content_type)) {
      // An unknown label leaves UTF-8 in place, just as a missing header or charset does.
      if (const Encoding* named = encoding_for_label(*charset)) encoding = named;
    }
  }
  return decode_text(body, *encoding);
}

}  // namespace varnik::net
