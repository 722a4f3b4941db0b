// Gerber RS-274X layers: format and units, the standard aperture templates and aperture
// macros, polarity (of each level and of the image), linear and circular interpolation,
// flashes, regions and step and repeat, drawn as one board layer page. Attributes are read
// past.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/converter.hpp"

namespace lq {

inline constexpr std::uint64_t kGerberMaxCommands = 1000000;

struct GerberFormat {
  unsigned x_integer_digits = 2, x_decimal_digits = 4, y_integer_digits = 2, y_decimal_digits = 4;
  bool leading_zeros_omitted = true;
};

enum class GerberAxis { X, Y };

double decode_gerber_coordinate(const GerberFormat& format, std::string_view text, GerberAxis axis);

// Reads the whole open file (at most `max_input_bytes`) and converts it.
ConvertResult convert_gerber(InputFile file, std::uint64_t max_input_bytes, PageSink& sink);
ConvertResult convert_gerber_text(std::string_view bytes, PageSink& sink);

}  // namespace lq
