/*
 * Turns JSON values into typed arguments, or into an error text that quotes the value it could not
 * use. The scalar readers check the kind first, and the integer ones then check the range in one
 * shared template. For records, open settles whether the value is an object or an array, and each
 * take in the header then fetches its field through next. RecordFields only points at the JSON
 * value, which must therefore outlive it.
 */
#include "platform/args.hpp"

#include <cmath>
#include <limits>

#include <fmt/format.h>

namespace varnik::platform::args {
namespace {

// A whole number below 1e16 keeps one decimal, so 2.0 is shown as `2.0` and not mistaken for an
// integer; 2.5, huge values, infinities and NaN take the default format.
std::string float_text(double value) {
  if (std::isfinite(value) && value == std::floor(value) && std::fabs(value) < 1e16) {
    return fmt::format("{:.1f}", value);
  }
  return fmt::format("{}", value);
}

template <class T>
Result<T> read_integer(const json& value, std::string_view expected) {
  // The unsigned case has to come first: is_number_integer is true for unsigned values as well,
  // and reading one above the int64 maximum as signed would wrap to a negative number.
  if (value.is_number_unsigned()) {
    const auto n = value.get<std::uint64_t>();
    if (n > static_cast<std::uint64_t>(std::numeric_limits<T>::max())) {
      return invalid_value(value, expected);
    }
    return static_cast<T>(n);
  }
  if (value.is_number_integer()) {
    const auto n = value.get<std::int64_t>();
    if constexpr (std::is_unsigned_v<T>) {
      // Negatives are turned away before the cast below, which would make a huge positive number
      // of them. For u8, -1 stops here and a signed 300 at the next check.
      if (n < 0) return invalid_value(value, expected);
      if (static_cast<std::uint64_t>(n) > std::numeric_limits<T>::max()) {
        return invalid_value(value, expected);
      }
    } else {
      if (n < std::numeric_limits<T>::min() || n > std::numeric_limits<T>::max()) {
        return invalid_value(value, expected);
      }
    }
    return static_cast<T>(n);
  }
  // Floats end up here even when they are whole, so 2.0 is an invalid type for an integer and not
  // an invalid value.
  return invalid_type(value, expected);
}

}  // namespace

std::string describe(const json& value) {
  switch (value.type()) {
    case json::value_t::null:
      return "null";
    case json::value_t::boolean:
      return fmt::format("boolean `{}`", value.get<bool>() ? "true" : "false");
    case json::value_t::number_integer:
      return fmt::format("integer `{}`", value.get<std::int64_t>());
    case json::value_t::number_unsigned:
      return fmt::format("integer `{}`", value.get<std::uint64_t>());
    case json::value_t::number_float:
      return fmt::format("floating point `{}`", float_text(value.get<double>()));
    case json::value_t::string:
      // Dumping the string as JSON adds the quotes and escapes; the replace handler keeps invalid
      // UTF-8 from throwing while an error is being described.
      return "string " +
             json(value.get<std::string>()).dump(-1, ' ', false, json::error_handler_t::replace);
    case json::value_t::array:
      return "sequence";
    case json::value_t::object:
      return "map";
    default:
      return "value";
  }
}

Error invalid_type(const json& value, std::string_view expected) {
  return fail("invalid type: " + describe(value) + ", expected " + std::string(expected));
}

Error invalid_value(const json& value, std::string_view expected) {
  return fail("invalid value: " + describe(value) + ", expected " + std::string(expected));
}

Result<std::string> read_string(const json& value) {
  if (!value.is_string()) return invalid_type(value, "a string");
  return value.get<std::string>();
}

Result<std::int32_t> read_i32(const json& value) {
  return read_integer<std::int32_t>(value, "i32");
}
Result<std::uint32_t> read_u32(const json& value) {
  return read_integer<std::uint32_t>(value, "u32");
}
Result<std::int64_t> read_i64(const json& value) {
  return read_integer<std::int64_t>(value, "i64");
}
Result<std::uint8_t> read_u8(const json& value) {
  return read_integer<std::uint8_t>(value, "u8");
}

// Integers are accepted too: 5 is read as 5.0, and those beyond 2^53 may be rounded.
Result<double> read_f64(const json& value) {
  if (!value.is_number()) return invalid_type(value, "f64");
  return value.get<double>();
}

Result<bool> read_bool(const json& value) {
  if (!value.is_boolean()) return invalid_type(value, "a boolean");
  return value.get<bool>();
}

// The array length must match exactly because next indexes without a check; an object's keys are
// left for take to look up.
Result<RecordFields> RecordFields::open(const json& value, std::string_view record_name,
                                        std::size_t field_count) {
  if (value.is_object()) return RecordFields(value, false);
  if (value.is_array()) {
    if (value.size() < field_count) {
      return fail(fmt::format("invalid length {}, expected struct {} with {} elements",
                              value.size(), record_name, field_count));
    }
    if (value.size() > field_count) {
      return fail(fmt::format("invalid length {}, expected fewer elements in array", value.size()));
    }
    return RecordFields(value, true);
  }
  return invalid_type(value, "struct " + std::string(record_name));
}

// For an array the key is ignored and each call moves on by one, so fields must be taken in
// declaration order and no more than `field_count` times. A null that is present is returned as a
// value; only an absent key gives nullptr.
const json* RecordFields::next(std::string_view key) {
  if (positional_) {
    const json* element = &(*value_)[index_++];
    return element;
  }
  const auto it = value_->find(key);
  if (it == value_->end()) return nullptr;
  return &*it;
}

}  // namespace varnik::platform::args
