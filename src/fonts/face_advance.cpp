/*
 * Maps a font family and style to one of seven faces, then gives a character's advance in that
 * face in em. The character-class estimate comes first and settles zero-width characters and tabs.
 * ASCII then reads a direct array filled once from the sorted width tables, and other characters
 * are binary-searched in those tables. Whatever has no width there falls back to the estimate.
 */
#include "fonts/face_advance.hpp"

#include <algorithm>
#include <array>

#include "base/char_advance.hpp"
#include "base/font_family.hpp"

namespace lq::fonts {

namespace {

constexpr std::size_t kFaceCount = 7;
constexpr double kMonoAdvance = 0.6;

// The ASCII widths of every face in em, looked up directly; 0 where the face has none.
struct AsciiAdvances {
  std::array<std::array<double, 0x80>, kFaceCount> em{};
  AsciiAdvances() {
    for (std::size_t f = 0; f < kFaceCount; ++f) {
      for (const FaceAdvance& a : face_advance_table(static_cast<MetricFace>(f))) {
        if (a.c < 0x80) em[f][a.c] = a.width / 1000.0;
      }
    }
  }
};

const AsciiAdvances& ascii_advances() {
  static const AsciiAdvances kAdvances;
  return kAdvances;
}

}  // namespace

MetricFace metric_face_of(std::string_view family, bool bold, bool italic) {
  switch (font_kind_of(family).value_or(FontKind::sans_serif)) {
    case FontKind::monospace: return MetricFace::mono;
    case FontKind::serif:
      if (bold) return italic ? MetricFace::serif_bold_italic : MetricFace::serif_bold;
      return italic ? MetricFace::serif_italic : MetricFace::serif;
    case FontKind::sans_serif: break;
  }
  return bold ? MetricFace::sans_bold : MetricFace::sans;
}

double face_char_advance(MetricFace face, char32_t c) {
  // Controls, tabs and combining marks, and characters that no text face here covers, as
  // the estimate has them.
  const double estimate = estimate_char_advance(c);
  if (estimate == 0.0 || c == U'\t') return estimate;
  // Full-width characters keep their estimate: 1.0 stays 1.0, while 0.5 becomes 0.6.
  if (face == MetricFace::mono) return estimate >= 1.0 ? estimate : kMonoAdvance;
  if (c < 0x80) {
    const double em = ascii_advances().em[static_cast<std::size_t>(face)][c];
    return em > 0 ? em : estimate;
  }
  const std::span<const FaceAdvance> table = face_advance_table(face);
  const auto it =
      std::lower_bound(table.begin(), table.end(), c, [](const FaceAdvance& a, char32_t key) { return a.c < key; });
  if (it != table.end() && it->c == c) return it->width / 1000.0;
  // A no-break space without its own entry takes the width of the plain space. The recursion ends
  // there, since U' ' is below 0x80.
  if (c == 0xA0) return face_char_advance(face, U' ');
  return estimate;
}

}  // namespace lq::fonts
