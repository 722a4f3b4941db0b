// The advance widths of the standard text faces, for layout that measures text as a face
// sets it rather than by the character-class estimate. The widths are those of the common
// metric-compatible faces: a serif face (Times, Times New Roman, Liberation Serif), a
// sans-serif face (Helvetica, Arial, Liberation Sans) and a monospace face (Courier,
// Liberation Mono, every character 0.6 em). Characters a face lacks take the estimate.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace lq::fonts {

enum class MetricFace : std::uint8_t { serif, serif_bold, serif_italic, serif_bold_italic, sans, sans_bold, mono };

// The face whose widths stand for a family in a style: the family's kind (font_kind_of),
// sans-serif when the name tells none. Sans-serif italics share the upright widths.
MetricFace metric_face_of(std::string_view family, bool bold, bool italic);

// The advance of one character in em (multiply by the font size).
double face_char_advance(MetricFace face, char32_t c);

struct FaceAdvance {
  char32_t c;
  std::uint16_t width;  // 1/1000 em
};

// The face's widths sorted by character (face_advance_tables.cpp); empty for mono.
std::span<const FaceAdvance> face_advance_table(MetricFace face);

}  // namespace lq::fonts
