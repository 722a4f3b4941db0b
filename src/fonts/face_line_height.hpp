// The vertical metrics of the common text faces, for layout that steps lines as a face sets
// them: ascent, descent and line gap in em, as the faces' horizontal header gives them, and
// the line height they add up to (what a single-spaced line of the face takes).
//
// The metric-compatible faces share their metrics with the faces they stand for: Liberation
// Serif with Times New Roman, Liberation Sans with Arial and Helvetica, Liberation Mono with
// Courier New, Carlito with Calibri, Caladea with Cambria. A family the table does not know
// takes the metrics of its kind (font_kind_of), sans-serif when its name tells none. Pure
// functions of static data; they never fail.
#pragma once

#include <string_view>

namespace lq::fonts {

struct FaceLineMetrics {
  double ascent = 0;    // em above the baseline
  double descent = 0;   // em below the baseline, positive
  double line_gap = 0;  // em of leading after the descent
  double line_height() const { return ascent + descent + line_gap; }
};

// The metrics of a family by its name (ASCII case, spaces and hyphens folded).
FaceLineMetrics face_line_metrics(std::string_view family);

// face_line_metrics(family).line_height() * font_size: the distance from one baseline to the
// next of single-spaced lines of that size.
double face_line_height(std::string_view family, double font_size);

}  // namespace lq::fonts
