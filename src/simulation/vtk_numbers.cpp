/*
 * Turns packed VTK binary numbers of ten fixed-width types into doubles or 64-bit integer words,
 * in either byte order. There are two routes to the same values. The single-number functions
 * assemble a value byte by byte with shifts, so they do not depend on the host's order. The array
 * functions pick a type and a swap flag once, then run a templated loop that copies whole words
 * and reverses them if the data's order differs from the host's. Nothing is kept between calls,
 * and a change to a conversion rule has to be made in both routes.
 */
#include "simulation/vtk_numbers.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <span>
#include <type_traits>

namespace lq {

namespace {

// Builds the value most significant byte first, so only the index depends on the order. Bytes 01
// 02 give 0x0102 = 258 as big-endian; as little-endian index 1 is read first, giving 0x0201 = 513.
// The width must be at most 8, or the leading bytes are shifted out.
std::uint64_t load_unsigned(const std::uint8_t* bytes, std::size_t width, bool big_endian) {
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < width; ++i) {
    const std::size_t at = big_endian ? i : width - 1 - i;
    value = (value << 8) | bytes[at];
  }
  return value;
}

// The bytes of an unsigned word in the other order.
template <typename U>
U reverse_bytes(U v) {
  if constexpr (sizeof(U) == 1) {
    return v;
  } else if constexpr (sizeof(U) == 2) {
    return __builtin_bswap16(v);
  } else if constexpr (sizeof(U) == 4) {
    return __builtin_bswap32(v);
  } else {
    static_assert(sizeof(U) == 8);
    return __builtin_bswap64(v);
  }
}

// Any size other than 1, 2 or 4 selects the 64-bit word, so stored types must be 1, 2, 4 or 8
// bytes wide.
template <std::size_t N>
using WordOf = std::conditional_t<
    N == 1, std::uint8_t,
    std::conditional_t<N == 2, std::uint16_t, std::conditional_t<N == 4, std::uint32_t, std::uint64_t>>>;

template <typename T, bool Swap>
T load_as(const std::uint8_t* at) {
  WordOf<sizeof(T)> word;
  // Copying instead of casting the pointer lets a number start at any address, aligned or not.
  std::memcpy(&word, at, sizeof(T));
  // The swap is done on the integer word, before the bits become a T, so a float with its bytes in
  // the wrong order never exists as a float value.
  if constexpr (Swap) word = reverse_bytes(word);
  return std::bit_cast<T>(word);
}

// The numbers of one stored type, converted as the one-number readers convert them.
template <typename Stored, bool Swap, typename Out>
void load_all_as(const std::uint8_t* bytes, std::span<Out> out) {
  for (std::size_t i = 0; i < out.size(); ++i) {
    out[i] = static_cast<Out>(load_as<Stored, Swap>(bytes + i * sizeof(Stored)));
  }
}

// Turns the runtime flag into a template argument, which keeps the swap test out of the
// per-element loop.
template <typename Stored, typename Out>
void load_all(const std::uint8_t* bytes, bool swap, std::span<Out> out) {
  if (swap) {
    load_all_as<Stored, true>(bytes, out);
  } else {
    load_all_as<Stored, false>(bytes, out);
  }
}

// Integers: false when any is negative; the stored values are the sign-extended bits.
template <typename Stored, bool Swap>
bool load_integers_as(const std::uint8_t* bytes, std::span<std::uint64_t> out) {
  bool negative = false;
  for (std::size_t i = 0; i < out.size(); ++i) {
    const Stored v = load_as<Stored, Swap>(bytes + i * sizeof(Stored));
    // The flag accumulates without leaving the loop, so every output element is written even when
    // the result is false.
    if constexpr (std::is_signed_v<Stored>) negative |= v < 0;
    // Signed values widen through int64_t to copy the sign upward: an Int16 of -2 becomes
    // 0xFFFFFFFFFFFFFFFE. Unsigned values are zero-extended.
    out[i] = static_cast<std::uint64_t>(
        static_cast<std::conditional_t<std::is_signed_v<Stored>, std::int64_t, std::uint64_t>>(v));
  }
  return !negative;
}

template <typename Stored>
bool load_integers(const std::uint8_t* bytes, bool swap, std::span<std::uint64_t> out) {
  return swap ? load_integers_as<Stored, true>(bytes, out) : load_integers_as<Stored, false>(bytes, out);
}

}  // namespace

void decode_vtk_numbers(VtkNumberType type, const std::uint8_t* bytes, bool big_endian, std::span<double> out) {
  // True when data and host disagree on byte order. One-byte types pass false below because they
  // have no order.
  const bool swap = big_endian != (std::endian::native == std::endian::big);
  switch (type) {
    case VtkNumberType::Int8: return load_all<std::int8_t>(bytes, false, out);
    case VtkNumberType::UInt8: return load_all<std::uint8_t>(bytes, false, out);
    case VtkNumberType::Int16: return load_all<std::int16_t>(bytes, swap, out);
    case VtkNumberType::UInt16: return load_all<std::uint16_t>(bytes, swap, out);
    case VtkNumberType::Int32: return load_all<std::int32_t>(bytes, swap, out);
    case VtkNumberType::UInt32: return load_all<std::uint32_t>(bytes, swap, out);
    case VtkNumberType::Int64: return load_all<std::int64_t>(bytes, swap, out);
    case VtkNumberType::UInt64: return load_all<std::uint64_t>(bytes, swap, out);
    case VtkNumberType::Float32: return load_all<float>(bytes, swap, out);
    case VtkNumberType::Float64: return load_all<double>(bytes, swap, out);
  }
}

bool decode_vtk_integers(VtkNumberType type, const std::uint8_t* bytes, bool big_endian, std::span<std::uint64_t> out) {
  const bool swap = big_endian != (std::endian::native == std::endian::big);
  switch (type) {
    case VtkNumberType::Int8: return load_integers<std::int8_t>(bytes, false, out);
    case VtkNumberType::UInt8: return load_integers<std::uint8_t>(bytes, false, out);
    case VtkNumberType::Int16: return load_integers<std::int16_t>(bytes, swap, out);
    case VtkNumberType::UInt16: return load_integers<std::uint16_t>(bytes, swap, out);
    case VtkNumberType::Int32: return load_integers<std::int32_t>(bytes, swap, out);
    case VtkNumberType::UInt32: return load_integers<std::uint32_t>(bytes, swap, out);
    case VtkNumberType::Int64: return load_integers<std::int64_t>(bytes, swap, out);
    case VtkNumberType::UInt64: return load_integers<std::uint64_t>(bytes, swap, out);
    // Float types leave the switch for the loop below, which yields their raw bit patterns,
    // zero-extended: a Float32 of 1.0 gives 0x3F800000. They are not signed types, so a set sign
    // bit does not count as negative.
    case VtkNumberType::Float32:
    case VtkNumberType::Float64: break;
  }
  bool negative = false;
  for (std::size_t i = 0; i < out.size(); ++i) {
    out[i] = decode_vtk_integer_bits(type, bytes + i * vtk_number_width(type), big_endian, negative);
    if (negative) return false;
  }
  return true;
}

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
  // Reached only for a value outside the enumerators.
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
  // The index of a match is cast straight to the enum, so the names must stay in the enumerators'
  // order.
  static constexpr std::array<std::string_view, 10> kNames = {"Int8",   "UInt8", "Int16",  "UInt16",  "Int32",
                                                              "UInt32", "Int64", "UInt64", "Float32", "Float64"};
  for (std::size_t i = 0; i < kNames.size(); ++i) {
    if (kNames[i] == name) return static_cast<VtkNumberType>(i);
  }
  return std::nullopt;
}

std::uint64_t decode_vtk_integer_bits(VtkNumberType type, const std::uint8_t* bytes, bool big_endian, bool& negative) {
  const std::size_t width = vtk_number_width(type);
  std::uint64_t bits = load_unsigned(bytes, width, big_endian && width > 1);
  negative = false;
  // An Int8 byte 0xFE has bit 7 set, so ones are filled in from bit 8 up, giving
  // 0xFFFFFFFFFFFFFFFE, or -2. The width test keeps eight-byte values out, since shifting a 64-bit
  // word by 64 is undefined.
  if (vtk_number_is_signed(type) && width < 8 && (bits >> (width * 8 - 1)) != 0) {
    negative = true;
    bits |= ~std::uint64_t{0} << (width * 8);
  } else if (vtk_number_is_signed(type) && width == 8 && (bits >> 63) != 0) {
    negative = true;
  }
  return bits;
}

std::optional<double> decode_vtk_number(VtkNumberType type, const std::uint8_t* bytes, std::size_t count,
                                        bool big_endian) {
  const std::size_t width = vtk_number_width(type);
  // This is checked before any byte is read, so a short buffer is refused without being touched.
  if (count != width) return std::nullopt;
  if (type == VtkNumberType::Float32) {
    const auto bits = static_cast<std::uint32_t>(load_unsigned(bytes, 4, big_endian));
    return static_cast<double>(std::bit_cast<float>(bits));
  }
  if (type == VtkNumberType::Float64) return std::bit_cast<double>(load_unsigned(bytes, 8, big_endian));
  bool negative = false;
  const std::uint64_t bits = decode_vtk_integer_bits(type, bytes, big_endian, negative);
  // The sign-extended bits must pass through int64_t; converted directly, -2 would come out near
  // 1.8e19. Integers beyond 2^53 in magnitude may be rounded in the double.
  if (vtk_number_is_signed(type)) return static_cast<double>(static_cast<std::int64_t>(bits));
  return static_cast<double>(bits);
}

}  // namespace lq
