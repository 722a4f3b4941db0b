/*
 * Turns single pieces of mesh input into checked values: glTF accessor and buffer view entries,
 * triangles out of strip indices, and number lists from X3D and COLLADA text. Nothing is
 * remembered between calls; the strip walk keeps its position in a variable the caller owns. The
 * glTF decoders check each entry by itself and do not test whether the view or buffer it names
 * exists or is long enough. The text parsers differ in strictness: coordinate lists fail on a bad
 * number, while the index list passes over it.
 */
#include "models/mesh/mesh_decoders.hpp"

#include <cmath>
#include <string>

#include "base/ascii.hpp"
#include "base/number_list_pieces.hpp"
#include "base/text_numbers.hpp"
#include "xml/xml_attr.hpp"

namespace lq {

namespace {

// A comma counts the same as white space, so "1 2,3" and "1, 2, 3" both give three numbers.
bool x3d_separator(char c) { return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ' || c == ','; }

// The number of values in one element, with matrices counted in full: MAT3 is 9. An unknown name
// gives nothing, which the accessor decoder reports as unsupported rather than invalid.
std::optional<std::uint8_t> accessor_components(std::string_view type) {
  if (type == "SCALAR") return 1;
  if (type == "VEC2") return 2;
  if (type == "VEC3") return 3;
  if (type == "VEC4" || type == "MAT2") return 4;
  if (type == "MAT3") return 9;
  if (type == "MAT4") return 16;
  return std::nullopt;
}

// An optional unsigned member: absent gives the fallback, anything else but an unsigned
// integer fails naming the member's path.
Result<std::uint64_t> optional_unsigned(const JsonValue& entry, std::string_view key, std::string_view path,
                                        std::uint64_t fallback) {
  const JsonValue* value = entry.member(key);
  if (!value) return fallback;
  const std::optional<std::uint64_t> n = gltf_unsigned(value);
  if (!n) return gltf_not_unsigned(path);
  return *n;
}

}  // namespace

// Accepts a null pointer, so a member lookup can be passed straight in. The number must be held as
// unsigned; one held as signed or floating point is refused whatever its value.
std::optional<std::uint64_t> gltf_unsigned(const JsonValue* value) {
  if (!value || !value->is_number() || value->number_kind != JsonValue::NumberKind::Unsigned) return std::nullopt;
  return value->unsigned_number;
}

ConvertError gltf_not_unsigned(std::string_view path) {
  return ConvertError::invalid("glTF " + std::string(path) + " must be a nonnegative integer");
}

Result<GltfAccessor> decode_gltf_accessor(const JsonValue& entry) {
  const JsonValue* type = entry.member("type");
  if (!entry.is_object() || !type || !type->is_string()) return ConvertError::invalid("glTF accessor.type is missing");
  GltfAccessor accessor;
  const std::optional<std::uint8_t> components = accessor_components(type->string);
  if (!components) return ConvertError::unsupported("unsupported glTF accessor type '" + type->string + "'");
  accessor.component_count = *components;
  // When absent, the accessor's own default stays in place; when present, it must be an unsigned
  // integer.
  if (const JsonValue* view = entry.member("bufferView")) {
    const std::optional<std::uint64_t> n = gltf_unsigned(view);
    if (!n) return gltf_not_unsigned("accessor.bufferView");
    accessor.buffer_view = *n;
  }
  Result<std::uint64_t> offset = optional_unsigned(entry, "byteOffset", "accessor.byteOffset", 0);
  if (!offset) return std::move(offset).error();
  accessor.byte_offset = *offset;
  const std::optional<std::uint64_t> count = gltf_unsigned(entry.member("count"));
  if (!count) return gltf_not_unsigned("accessor.count");
  accessor.count = *count;
  // Any unsigned integer is stored here, without a test that it names a known component type.
  const std::optional<std::uint64_t> component_type = gltf_unsigned(entry.member("componentType"));
  if (!component_type) return ConvertError::invalid("glTF accessor.componentType is missing");
  accessor.component_type = *component_type;
  const JsonValue* normalized = entry.member("normalized");
  // Lenient, unlike the integer members: anything but a boolean true reads as false and raises no
  // error.
  accessor.normalized = normalized && normalized->is_boolean() && normalized->boolean;
  accessor.sparse = entry.has_member("sparse");
  return accessor;
}

Result<GltfBufferView> decode_gltf_buffer_view(const JsonValue& entry) {
  if (!entry.is_object()) return gltf_not_unsigned("bufferView.buffer");
  GltfBufferView view;
  if (const JsonValue* stride = entry.member("byteStride")) {
    const std::optional<std::uint64_t> n = gltf_unsigned(stride);
    if (!n) return gltf_not_unsigned("bufferView.byteStride");
    // A stride of 12 passes, while 10 and 256 are refused. Zero is refused too, so a tightly
    // packed view has to leave the member out.
    if (*n < 4 || *n > 252 || *n % 4 != 0) {
      return ConvertError::invalid("glTF bufferView.byteStride must be a multiple of four from 4 to 252");
    }
    view.byte_stride = *n;
  }
  const std::optional<std::uint64_t> buffer = gltf_unsigned(entry.member("buffer"));
  if (!buffer) return gltf_not_unsigned("bufferView.buffer");
  view.buffer = *buffer;
  Result<std::uint64_t> offset = optional_unsigned(entry, "byteOffset", "bufferView.byteOffset", 0);
  if (!offset) return std::move(offset).error();
  view.byte_offset = *offset;
  const std::optional<std::uint64_t> length = gltf_unsigned(entry.member("byteLength"));
  if (!length) return gltf_not_unsigned("bufferView.byteLength");
  view.byte_length = *length;
  return view;
}

// Returns the next usable triangle and moves the position past it, or nothing once the strip is
// used up. Start with the position at 0 and pass the same variable each time; fewer than three
// indices give no triangle.
std::optional<std::array<std::uint64_t, 3>> next_strip_triangle(const std::vector<std::uint64_t>& indices,
                                                                std::size_t& at) {
  if (at < 2) at = 2;
  while (at < indices.size()) {
    const std::size_t i = at++;
    // Every second triangle of a strip runs the other way round, so its first two corners are
    // swapped to keep one winding. Indices 5, 6, 7, 8 give (5, 6, 7) and then (7, 6, 8).
    const std::array<std::uint64_t, 3> t = i % 2 == 0 ? std::array{indices[i - 2], indices[i - 1], indices[i]}
                                                      : std::array{indices[i - 1], indices[i - 2], indices[i]};
    // Triangles with a repeated corner are skipped, but their positions still count towards the
    // alternation. For 5, 6, 6, 7, 8 the first two are dropped and (6, 7, 8) comes out with its
    // proper winding.
    if (t[0] != t[1] && t[1] != t[2] && t[0] != t[2]) return t;
  }
  return std::nullopt;
}

Result<std::vector<double>> parse_x3d_point_numbers(std::string_view text) {
  std::vector<double> values;
  std::size_t at = 0;
  while (at < text.size()) {
    while (at < text.size() && x3d_separator(text[at])) ++at;
    const std::size_t start = at;
    while (at < text.size() && !x3d_separator(text[at])) ++at;
    // Trailing separators leave nothing to read, which ends the list and is not an error.
    if (at == start) break;
    const std::optional<double> v = xml::parse_decimal_f64(text.substr(start, at - start));
    if (!v || !std::isfinite(*v)) return ConvertError::invalid("X3D point contains an invalid number");
    values.push_back(*v);
  }
  return values;
}

namespace {

// A number written with a decimal comma, as some exporters write them in locales that use
// one ("0,965582"): one comma between two digits and no point. Nothing for any other text.
std::optional<double> parse_decimal_comma(std::string_view piece) {
  const std::size_t comma = piece.find(',');
  // The comma needs a character on both sides, which also keeps the digit test below within the
  // text.
  if (comma == std::string_view::npos || comma == 0 || comma + 1 >= piece.size()) return std::nullopt;
  if (piece.find(',', comma + 1) != std::string_view::npos || piece.find('.') != std::string_view::npos) {
    return std::nullopt;
  }
  if (!is_ascii_digit(piece[comma - 1]) || !is_ascii_digit(piece[comma + 1])) return std::nullopt;
  std::string pointed(piece);
  pointed[comma] = '.';
  return xml::parse_decimal_f64(pointed);
}

}  // namespace

Result<std::vector<double>> parse_collada_float_array(std::string_view text) {
  std::vector<double> values;
  std::size_t at = 0;
  for (std::string_view piece = next_number_list_piece(text, at); !piece.empty();
       piece = next_number_list_piece(text, at)) {
    std::optional<double> v = xml::parse_decimal_f64(piece);
    // The decimal comma is tried only after the ordinary reading fails. By this rule "1,234"
    // becomes 1.234, not a thousand and more.
    if (!v) v = parse_decimal_comma(piece);
    if (!v || !std::isfinite(*v)) return ConvertError::invalid("COLLADA float_array contains an invalid number");
    values.push_back(*v);
  }
  return values;
}

std::vector<std::uint64_t> parse_collada_index_list(std::string_view text) {
  std::vector<std::uint64_t> values;
  std::size_t at = 0;
  for (std::string_view piece = next_number_list_piece(text, at); !piece.empty();
       piece = next_number_list_piece(text, at)) {
    // A piece that is not an unsigned integer is left out, so the result can be shorter than the
    // list in the text.
    if (const std::optional<std::uint64_t> v = parse_mesh_unsigned(piece)) values.push_back(*v);
  }
  return values;
}

// Reads plain decimal digits after at most one plus sign: "+7" gives 7, while "+", "++7", "-7" and
// "7.0" give nothing.
std::optional<std::uint64_t> parse_mesh_unsigned(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Tests for overflow before multiplying, since unsigned arithmetic would wrap silently. After
    // 1844674407370955161, a final digit 5 gives exactly the largest 64-bit value and is accepted,
    // whereas 6 is refused.
    if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

}  // namespace lq
