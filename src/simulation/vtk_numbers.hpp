// The fixed-width number types of VTK binary data, shared by the XML and the legacy binary
// readers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace lq {

enum class VtkNumberType : std::uint8_t { Int8, UInt8, Int16, UInt16, Int32, UInt32, Int64, UInt64, Float32, Float64 };

std::size_t vtk_number_width(VtkNumberType type);
bool vtk_number_is_float(VtkNumberType type);
bool vtk_number_is_signed(VtkNumberType type);
// The type named by a VTK XML `type` attribute ("Int8" ... "Float64"), case-sensitive.
std::optional<VtkNumberType> vtk_number_type_named(std::string_view name);

// One number of `count` bytes as a 64-bit float; nothing when count is not the width.
std::optional<double> decode_vtk_number(VtkNumberType type, const std::uint8_t* bytes, std::size_t count,
                                        bool big_endian);
// One integer number as a signed 64-bit value when signed, else as its unsigned bits.
std::uint64_t decode_vtk_integer_bits(VtkNumberType type, const std::uint8_t* bytes, bool big_endian, bool& negative);

// Whole arrays: `out.size()` numbers read from `bytes` (which holds at least that many), each
// exactly as the one-number forms above read it, in one loop per type.
void decode_vtk_numbers(VtkNumberType type, const std::uint8_t* bytes, bool big_endian, std::span<double> out);
// Integers as decode_vtk_integer_bits gives them; false when any of them is negative.
bool decode_vtk_integers(VtkNumberType type, const std::uint8_t* bytes, bool big_endian, std::span<std::uint64_t> out);

}  // namespace lq
