// Drawing conventions shared by the process-model converters (BPMN and CMMN): reading and
// validating Diagram Interchange numbers, fitting a diagram onto an A4 page, outline and
// polyline path data, node identifiers, wrapped labels, the per-page node budget and the
// warning lists. Each converter passes its own ProcessFormat constants.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/error.hpp"
#include "core/page.hpp"

namespace lq::process {

struct ProcessFormat {
  std::string_view message_word;  // "BPMN"
  std::string_view word;          // "bpmn"
  double box_width = 0;
  double box_height = 0;
  double margin = 0;
  std::string_view empty_fragment;  // fragment of an id that keeps no character
};

inline constexpr double kPageWidth = 595;
inline constexpr double kPageHeight = 842;
inline constexpr std::size_t kMaxPageNodes = 200000;

struct DiShape {
  double x = 0, y = 0, width = 0, height = 0;
};
using DiPoint = std::pair<double, double>;

struct DiagramFit {
  double min_x = 0;
  double min_y = 0;
  double scale = 1;
  double margin = 0;
  // The diagram's extent in DI units (largest minus smallest x and y).
  double extent_x = 0;
  double extent_y = 0;
  DiPoint map(double x, double y) const { return {(x - min_x) * scale + margin, (y - min_y) * scale + margin}; }
};

// The page box of a shape: top-left corner and scaled size.
struct PageBox {
  double x = 0, y = 0, w = 0, h = 0;
};
PageBox map_box(const DiagramFit& fit, const DiShape& shape);

// Fills the one placeholder "{}" of a message template.
std::string fill_message(std::string_view pattern, std::string_view value);

Result<double> parse_di_number(const ProcessFormat& format, std::optional<std::string_view> text,
                               std::string_view label);

Result<DiagramFit> fit_diagram(const ProcessFormat& format, const std::vector<DiShape>& shapes,
                               const std::vector<std::vector<DiPoint>>& edges);

// The fit of a page sized to the diagram: one DI unit is one point, and the page is the
// diagram's extent plus the margin on every side. A diagram wider or taller than
// kMaxExtentPageSide points is scaled down to that size, so that the page stays one that
// viewers open; the fit's scale says by how much.
inline constexpr double kMaxExtentPageSide = 14400;
struct ExtentPage {
  DiagramFit fit;
  double width = 0;
  double height = 0;
};
ExtentPage fit_page_to_extent(const DiagramFit& fit);

std::string diagram_id_fragment(const ProcessFormat& format, std::string_view text);

// Path data builders: a number with exactly two decimals, a command letter, a point; each
// separated from what precedes it by one space.
void put_number(std::string& out, double value);
void put_command(std::string& out, char command);
void put_point(std::string& out, double x, double y);

std::string rounded_outline_path(double x, double y, double w, double h, double cap);
std::string diamond_outline_path(double x, double y, double w, double h);
std::string ellipse_outline_path(double x, double y, double w, double h);
std::string waypoint_path(const std::vector<DiPoint>& points);

NodeMeta diagram_node_meta(const ProcessFormat& format, std::string_view element_id, std::string_view role);

// A solid stroke with the round caps and joins every process-model outline uses.
Stroke diagram_stroke(std::string_view color, double width);

Status push_diagram_node(const ProcessFormat& format, Page& page, Node node);

Status push_diagram_text(const ProcessFormat& format, Page& page, std::string_view element_id, std::string_view text,
                         double x, double y, double font_size, std::string_view role);
// The same with the text anchored at its start or end instead of its middle.
Status push_diagram_text(const ProcessFormat& format, Page& page, std::string_view element_id, std::string_view text,
                         double x, double y, double font_size, std::string_view role, TextAnchor anchor);

std::vector<std::string> wrap_label_lines(std::string_view label, double width);
// The same wrapping without the cap: as many lines as every word needs.
std::vector<std::string> wrap_all_words(std::string_view label, double width);

// Draws the wrapped lines of a label centred in its box, font size 9.
Status push_wrapped_label(const ProcessFormat& format, Page& page, std::string_view element_id, std::string_view label,
                          const PageBox& box, std::string_view role);

// A text annotation, as process-model tools draw one: an open bracket down the left side of
// its box, `id` its outline's id, and its text beside it, left aligned from the top, a line per
// line of the text wrapped at words, its lines carrying `text_role`.
struct Annotation {
  std::string_view element_id;
  std::string_view kind;
  std::string_view text;
  std::string id;
  std::string_view text_role;
};
Status paint_text_annotation(const ProcessFormat& format, Page& page, const PageBox& box, double scale,
                             const Annotation& note);
// An association between an annotation and what it annotates: a dotted line without
// arrowheads, through the mapped waypoints.
PathNode association_line(const ProcessFormat& format, std::string id, std::string_view element_id,
                          const std::vector<DiPoint>& points);

void push_unique_warning(std::vector<std::string>& list, std::string_view text);

// Moves a finished page's own warnings into the converter's list and onto the page.
void merge_page_warnings(Page& page, const std::vector<std::string>& page_warnings, std::vector<std::string>& all);

}  // namespace lq::process
