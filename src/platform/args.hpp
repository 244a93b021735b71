#pragma once

// Reading command arguments and records from JSON values, with the reader's reasons as the
// page sees them ("invalid type: floating point `2.5`, expected i64"). Integers are never read
// from floats; ranges are checked. Records are read from an object with exact keys (others
// ignored) or from an array of all their fields in declaration order.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

#include "runtime/result.hpp"

namespace varnik::platform::args {

using nlohmann::json;

// "integer `5`", "floating point `2.5`", "string \"x\"", "boolean `true`", "null",
// "sequence", "map": how a reason names an unexpected value.
std::string describe(const json& value);

// "invalid type: <describe(value)>, expected <expected>"
Error invalid_type(const json& value, std::string_view expected);
// "invalid value: <describe(value)>, expected <expected>"
Error invalid_value(const json& value, std::string_view expected);

Result<std::string> read_string(const json& value);
Result<std::int32_t> read_i32(const json& value);
Result<std::uint32_t> read_u32(const json& value);
Result<std::int64_t> read_i64(const json& value);
Result<std::uint8_t> read_u8(const json& value);
Result<double> read_f64(const json& value);
Result<bool> read_bool(const json& value);

// Any type with `static Result<T> read_arg(const json&)` is a record.
template <class T>
concept Record = requires(const json& value) {
  { T::read_arg(value) } -> std::same_as<Result<T>>;
};

template <class T>
struct Reader;

template <>
struct Reader<std::string> {
  static Result<std::string> read(const json& v) { return read_string(v); }
};
template <>
struct Reader<std::int32_t> {
  static Result<std::int32_t> read(const json& v) { return read_i32(v); }
};
template <>
struct Reader<std::uint32_t> {
  static Result<std::uint32_t> read(const json& v) { return read_u32(v); }
};
template <>
struct Reader<std::int64_t> {
  static Result<std::int64_t> read(const json& v) { return read_i64(v); }
};
template <>
struct Reader<std::uint8_t> {
  static Result<std::uint8_t> read(const json& v) { return read_u8(v); }
};
template <>
struct Reader<double> {
  static Result<double> read(const json& v) { return read_f64(v); }
};
template <>
struct Reader<bool> {
  static Result<bool> read(const json& v) { return read_bool(v); }
};
template <>
struct Reader<json> {
  static Result<json> read(const json& v) { return v; }
};
template <class T>
struct Reader<std::optional<T>> {
  static Result<std::optional<T>> read(const json& v) {
    if (v.is_null()) return std::optional<T>();
    Result<T> inner = Reader<T>::read(v);
    if (!inner) return std::move(inner).take_error();
    return std::optional<T>(std::move(inner).value());
  }
};
template <class T>
struct Reader<std::vector<T>> {
  static Result<std::vector<T>> read(const json& v) {
    if (!v.is_array()) return invalid_type(v, "a sequence");
    std::vector<T> out;
    out.reserve(v.size());
    for (const json& item : v) {
      Result<T> element = Reader<T>::read(item);
      if (!element) return std::move(element).take_error();
      out.push_back(std::move(element).value());
    }
    return out;
  }
};
template <Record T>
struct Reader<T> {
  static Result<T> read(const json& v) { return T::read_arg(v); }
};

template <class T>
inline constexpr bool is_optional = false;
template <class T>
inline constexpr bool is_optional<std::optional<T>> = true;

// The fields of one record, taken in declaration order:
//   auto fields = RecordFields::open(value, "SaveMessageInput", 15);
//   if (!fields) return fields.take_error();
//   auto id = fields->take<std::string>("id");
class RecordFields {
 public:
  // Accepts an object, or an array of exactly `field_count` values; refuses anything else
  // as not "struct <name>" (arrays: "struct <name> with N elements" / "fewer elements in array").
  static Result<RecordFields> open(const json& value, std::string_view record_name,
                                   std::size_t field_count);

  // The next field: by key from an object, by position from an array. An absent or null
  // optional field is none; an absent required one is "missing field `<key>`".
  template <class T>
  Result<T> take(std::string_view key) {
    const json* found = next(key);
    if (found == nullptr) {
      if constexpr (is_optional<T>) {
        return T();
      } else {
        return fail("missing field `" + std::string(key) + "`");
      }
    }
    return Reader<T>::read(*found);
  }

 private:
  RecordFields(const json& value, bool positional) : value_(&value), positional_(positional) {}
  const json* next(std::string_view key);
  const json* value_;
  bool positional_;
  std::size_t index_ = 0;
};

}  // namespace varnik::platform::args
