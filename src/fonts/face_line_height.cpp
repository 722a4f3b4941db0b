#include "fonts/face_line_height.hpp"

#include <optional>
#include <string>

#include "base/ascii.hpp"
#include "base/font_family.hpp"

namespace lq::fonts {
namespace {

// The faces' horizontal-header metrics (ascender, descender, line gap over units per em).
constexpr FaceLineMetrics kSerifLines{1825.0 / 2048, 443.0 / 2048, 87.0 / 2048};     // Liberation Serif, Times
constexpr FaceLineMetrics kSansLines{1854.0 / 2048, 434.0 / 2048, 67.0 / 2048};      // Liberation Sans, Arial
constexpr FaceLineMetrics kMonoLines{1705.0 / 2048, 615.0 / 2048, 0.0};              // Liberation Mono, Courier
constexpr FaceLineMetrics kCalibriLines{1536.0 / 2048, 512.0 / 2048, 452.0 / 2048};  // Carlito, Calibri
constexpr FaceLineMetrics kCambriaLines{0.900, 0.250, 0.0};                          // Caladea, Cambria

struct NamedMetrics {
  std::string_view family;  // lower case
  const FaceLineMetrics* metrics;
};

// Names folded to lower case without spaces or hyphens.
constexpr NamedMetrics kNamed[] = {
    {"calibri", &kCalibriLines}, {"calibrilight", &kCalibriLines}, {"carlito", &kCalibriLines},
    {"cambria", &kCambriaLines}, {"caladea", &kCambriaLines},
};

std::string folded_name(std::string_view family) {
  std::string out;
  for (char c : family) {
    if (c != ' ' && c != '-') out.push_back(ascii_lower(c));
  }
  return out;
}

}  // namespace

FaceLineMetrics face_line_metrics(std::string_view family) {
  const std::string folded = folded_name(family);
  for (const NamedMetrics& named : kNamed) {
    if (folded == named.family) return *named.metrics;
  }
  const std::optional<FontKind> kind = font_kind_of(family);
  if (kind == FontKind::serif) return kSerifLines;
  if (kind == FontKind::monospace) return kMonoLines;
  return kSansLines;
}

double face_line_height(std::string_view family, double font_size) {
  return face_line_metrics(family).line_height() * font_size;
}

}  // namespace lq::fonts
