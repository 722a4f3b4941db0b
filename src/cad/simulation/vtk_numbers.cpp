/*
 * Decodes single VTK numbers from raw bytes in either byte order. A type name maps to a
 * VtkNumberType, the type gives the width, and decode_vtk_number turns that many bytes into a
 * double, with integers passing through decode_vtk_integer_bits.
 */
#include "cad/simulation/vtk_numbers.hpp"

#include <array>
#include <bit>
#include <cstring>

namespace lq {

namespace {

std::uint64_t load_unsigned(const std::uint8_t* bytes, std::size_t width, bool big_endian) {
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < width; ++i) {
    // Bytes are taken most significant first: little-endian 01 02 is read from index 1 down to 0
    // and gives 0x0201.
    const std::size_t at = big_endian ? i : width - 1 - i;
    value = (value << 8) | bytes[at];
  }
  return value;
}

}  // namespace

std::size_t vtk_number_width(VtkNumberType type) {
  switch (type) {
    case VtkNumberType::Int8:
    case VtkNumberType::UInt8: return 1;
    case VtkNumberType::Int16:
    case VtkNumberType::UInt16: return 2;
    case VtkNumberType::Int32:
    case VtkNumberType::UInt32:
    case VtkNumberType::Float32: return 4;
    case VtkNumberType::Int64:
    case VtkNumberType::UInt64:
    case VtkNumberType::Float64: return 8;
  }
  return 1;
}

bool vtk_number_is_float(VtkNumberType type) {
  return type == VtkNumberType::Float32 || type == VtkNumberType::Float64;
}

bool vtk_number_is_signed(VtkNumberType type) {
  return type == VtkNumberType::Int8 || type == VtkNumberType::Int16 || type == VtkNumberType::Int32 ||
         type == VtkNumberType::Int64;
}

std::optional<VtkNumberType> vtk_number_type_named(std::string_view name) {
  static constexpr std::array<std::string_view, 10> kNames = {"Int8",   "UInt8", "Int16",  "UInt16",  "Int32",
                                                              "UInt32", "Int64", "UInt64", "Float32", "Float64"};
  for (std::size_t i = 0; i < kNames.size(); ++i) {
    // The index becomes the enum value, so kNames must keep the enumerators' order. Matching is
    // exact, including case.
    if (kNames[i] == name) return static_cast<VtkNumberType>(i);
  }
  return std::nullopt;
}

// Takes no length: `bytes` must hold at least the type's width.
std::uint64_t decode_vtk_integer_bits(VtkNumberType type, const std::uint8_t* bytes, bool big_endian, bool& negative) {
  const std::size_t width = vtk_number_width(type);
  std::uint64_t bits = load_unsigned(bytes, width, big_endian && width > 1);
  negative = false;
  if (vtk_number_is_signed(type) && width < 8 && (bits >> (width * 8 - 1)) != 0) {
    negative = true;
    // Extends the sign through the upper bits: Int8 0xFE becomes 0xFFFFFFFFFFFFFFFE, which is -2
    // as int64. Eight-byte values need no extension, and a shift by 64 would be undefined.
    bits |= ~std::uint64_t{0} << (width * 8);
  } else if (vtk_number_is_signed(type) && width == 8 && (bits >> 63) != 0) {
    negative = true;
  }
  return bits;
}

std::optional<double> decode_vtk_number(VtkNumberType type, const std::uint8_t* bytes, std::size_t count,
                                        bool big_endian) {
  const std::size_t width = vtk_number_width(type);
  // A count that is too long fails as well as one too short.
  if (count != width) return std::nullopt;
  if (type == VtkNumberType::Float32) {
    const auto bits = static_cast<std::uint32_t>(load_unsigned(bytes, 4, big_endian));
    return static_cast<double>(std::bit_cast<float>(bits));
  }
  if (type == VtkNumberType::Float64) return std::bit_cast<double>(load_unsigned(bytes, 8, big_endian));
  bool negative = false;
  const std::uint64_t bits = decode_vtk_integer_bits(type, bytes, big_endian, negative);
  // Integers beyond 2^53 in magnitude may be rounded in the double.
  if (vtk_number_is_signed(type)) return static_cast<double>(static_cast<std::int64_t>(bits));
  return static_cast<double>(bits);
}

}  // namespace lq
