// Numeric and naming helpers shared by the shading renderer and the pattern resolver:
// matrix inversion, the axial gradient vector under any affine transform, the emulation of
// a missing Extend with extra stops, stop reversal, the colour of two overlapping coats,
// the matrix key and the ids of pattern tiles. All are pure functions; none fails.
#pragma once

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/page.hpp"
#include "pdf/render_context.hpp"

namespace lq::pdf {

// The inverse, or none when |a·d − b·c| ≤ 1e-15.
std::optional<Matrix> invert_pdf_matrix(const Matrix& m);

// Start and end (x1, y1, x2, y2) of an SVG linear gradient in the output space of `m` whose
// lines of equal colour are the images of the shading's (perpendicular to the axis
// (x0, y0) → (x1, y1) in shading space), also when `m` skews. None for an axis of (almost)
// zero length, a singular `m`, or a vanishing gradient direction.
std::optional<std::array<double, 4>> axial_gradient_vector(const Matrix& m, double x0, double y0, double x1, double y1);

// The Extend flags of a shading (each false unless its array element is a Boolean true).
struct ExtendFlags {
  bool start = false;
  bool end = false;
};

// Makes the range outside an unextended end transparent (or the background colour) while
// keeping the inner colours: an end that is not extended gets a stop of its own colour
// just inside (offset 0.000001 or 0.999999) and keeps, at its own offset, the background
// colour with `background_opacity`, or its colour with opacity 0 without a background.
// `stops` holds at least one stop (an empty list is left alone).
void apply_gradient_extend(std::vector<GradientStop>& stops, ExtendFlags extend,
                           const std::optional<std::string>& background, double background_opacity);

// Reverses the order of the stops; offsets are left as they are (the caller adjusts them).
void reverse_gradient_stops(std::vector<GradientStop>& stops);

struct RgbTriple {
  double r = 0, g = 0, b = 0;
};
// (c + (1 − a)·below) ÷ divisor, per channel.
RgbTriple mix_overlapped_color(const RgbTriple& c, const RgbTriple& below, double alpha, double divisor);
// The divisor the pattern resolver passes: 2 − a, or 1e-12 when 2 − a is not above it.
double overlap_divisor(double alpha);

// Key prefix of a pattern resource: "{number}-{generation}" when it was reached through an
// indirect reference, else the name's bytes as lower-case two-digit hex (empty name: "").
std::string pdf_object_key(const std::optional<PdfObjectId>& id, std::string_view name);
// The name's bytes as lower-case two-digit hex.
std::string hex_name_key(std::string_view name);

// "pdf-pattern-{key}", or "pdf-pattern-{key}-{colour}" with the colour's leading '#'
// characters removed.
std::string pdf_pattern_id(const std::optional<std::string>& color, std::string_view key);

// Whether a pattern with exactly this id is on the list.
bool find_pattern_id(std::span<const Pattern> patterns, std::string_view id);

// The six numbers of a matrix, each as the shortest decimal that reads back as the same
// 64-bit value (no exponent, whole numbers without ".0", "-0" kept), joined by "-".
std::string format_matrix_key(const Matrix& m);

}  // namespace lq::pdf
