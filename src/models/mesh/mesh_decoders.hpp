// Element decoders shared by the model readers: each decodes one JSON entry or one text list.
// The strict ones return the first fault as an InvalidInput (or Unsupported) error; the
// lenient ones skip what does not read. Pure functions.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "base/json_reader.hpp"
#include "core/error.hpp"

namespace lq {

struct GltfAccessor {
  std::optional<std::uint64_t> buffer_view;
  std::uint64_t byte_offset = 0;
  std::uint64_t count = 0;
  std::uint64_t component_type = 0;
  std::uint8_t component_count = 0;
  bool normalized = false;
  bool sparse = false;
};

struct GltfBufferView {
  std::optional<std::uint64_t> byte_stride;
  std::uint64_t buffer = 0;
  std::uint64_t byte_offset = 0;
  std::uint64_t byte_length = 0;
};

// A JSON number written with digits only that fits 64 bits.
std::optional<std::uint64_t> gltf_unsigned(const JsonValue* value);
// "glTF {path} must be a nonnegative integer".
ConvertError gltf_not_unsigned(std::string_view path);

Result<GltfAccessor> decode_gltf_accessor(const JsonValue& entry);
Result<GltfBufferView> decode_gltf_buffer_view(const JsonValue& entry);

// The next triangle of a strip at or after position `at` (from 2), advancing `at` past it;
// triangles with two equal indices are passed over. Nothing at the end of the list.
std::optional<std::array<std::uint64_t, 3>> next_strip_triangle(const std::vector<std::uint64_t>& indices,
                                                                std::size_t& at);

// Split at tab, line feed, form feed, carriage return, space and comma; every piece a finite
// decimal number, else "X3D point contains an invalid number".
Result<std::vector<double>> parse_x3d_point_numbers(std::string_view text);
// Split at Unicode white space; every piece a finite decimal number (a decimal comma, one
// comma between digits with no point, reads as a point), else "COLLADA float_array contains
// an invalid number".
Result<std::vector<double>> parse_collada_float_array(std::string_view text);
// Split at Unicode white space; the pieces that read as unsigned decimals (optional '+').
std::vector<std::uint64_t> parse_collada_index_list(std::string_view text);
// An unsigned decimal as parse_u64_text reads it (an optional '+', then digits that fit 64
// bits), without copying the text.
std::optional<std::uint64_t> parse_mesh_unsigned(std::string_view text);

}  // namespace lq
