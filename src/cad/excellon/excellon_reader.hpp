// Excellon NC drill files: the header's units, zero form and digit format, tool
// definitions and selections and drill hits, drawn as rings on a board substrate.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/converter.hpp"

namespace lq {

inline constexpr std::size_t kExcellonMaxHoles = 1000000;

// How coordinates written without a decimal point are read. Without a header the implied
// decimals are 3 in millimetres and 4 in inches, counted from the right.
struct ExcellonNumberForm {
  bool metric = true;
  // LZ in the header: leading zeros are kept and trailing ones dropped, so the digits are
  // read from the left against the full digit count.
  bool leading_zeros_kept = false;
  std::optional<unsigned> integer_digits, decimal_digits;
};

std::optional<double> decode_excellon_coordinate(std::string_view text, const ExcellonNumberForm& form);
std::string excellon_circle_path(double cx, double cy, double r);
// A slot of radius r from (x1, y1) to (x2, y2): its two sides joined by half circles.
std::string excellon_slot_path(double x1, double y1, double x2, double y2, double r);

ConvertResult convert_excellon(InputFile file, const ConvertOptions& options, PageSink& sink);

}  // namespace lq
