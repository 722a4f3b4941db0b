// The KiCad board scene: path items and texts collected from the board file under the
// reader's limits, with their layer colours, draw ranks and the running extent; and the
// readers that fill it (tracks, vias, zones, graphic shapes, footprints, pads, texts).
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/page.hpp"
#include "electronics/kicad/kicad_sexpr.hpp"

namespace lq {

inline constexpr std::size_t kBoardMaxItems = 250000;
inline constexpr std::size_t kBoardMaxNotices = 128;
inline constexpr std::uint64_t kBoardMaxPoints = 1000000;
inline constexpr std::uint64_t kBoardMaxTextBytes = 4194304;

struct PcbItem {
  Paint fill = PaintNone{};
  std::optional<Stroke> stroke;
  std::string d;
  std::string layer;
  const char* fill_rule = "nonzero";
  const char* item_class = "pcb:graphic";
  unsigned rank = 3;
};

struct PcbText {
  std::string text;
  std::string layer;
  double x = 0, y = 0, size = 1.2;
};

// Text variables by name, as ${NAME} refers to them: a footprint's fields, or the board's
// title block and properties.
using TextVariables = std::vector<std::pair<std::string, std::string>>;

struct BoardScene {
  TextVariables variables;  // the board's own, read before anything is drawn
  std::vector<PcbItem> items;
  std::vector<PcbText> texts;
  std::vector<std::string> notices;
  double min_x = INFINITY, min_y = INFINITY, max_x = -INFINITY, max_y = -INFINITY;
  bool has_extent = false;
  std::uint64_t text_bytes = 0;
  std::uint64_t point_count = 0;

  void extend(double x0, double y0, double x1, double y1) {
    min_x = std::min(min_x, x0), min_y = std::min(min_y, y0);
    max_x = std::max(max_x, x1), max_y = std::max(max_y, y1);
    has_extent = true;
  }
};

struct ItemStyle {
  std::string layer;
  const char* fill_rule = "nonzero";
  const char* item_class = "pcb:graphic";
  double width = 0;
  bool filled = false;
};

// A footprint's position, rotation (degrees as written) and side. Children are written in
// the footprint's frame, already mirrored for the back side, so placing them only rotates
// and moves.
struct FootprintPlacement {
  double x = 0, y = 0, angle = 0;
  bool mirrored = false;
  const TextVariables* variables = nullptr;  // the footprint's fields
};

// The text with each ${NAME} replaced by the footprint's variable of that name, else the
// board's; a name neither defines stays as written. A result longer than `cap` bytes keeps
// the text as written.
std::string substitute_text_variables(std::string_view text, const TextVariables* footprint, const TextVariables& board,
                                      std::size_t cap);
// The board's variables: its title block (TITLE, ISSUE_DATE, REVISION, COMPANY, COMMENT1..9)
// and its (property name value) entries.
TextVariables read_board_variables(const SexprTree& tree, SexprIndex board);

KicadPoint place_footprint_point(const FootprintPlacement& placement, double px, double py);

Status push_board_item(BoardScene& scene, std::string d, const std::vector<KicadPoint>& points, ItemStyle style);
void add_board_notice(BoardScene& scene, std::string_view text);
const char* kicad_layer_color(std::string_view layer);
Result<std::string> board_item_layer(const SexprTree& tree, SexprIndex node);
Status push_line_item(BoardScene& scene, std::string layer, const char* item_class, KicadPoint a, KicadPoint b,
                      double width);
std::string polyline_path_data(const std::vector<KicadPoint>& points, bool closed);
std::vector<KicadPoint> arc_through_points(KicadPoint start, KicadPoint mid, KicadPoint end);
// The arc about `center` that starts at `start` and sweeps `degrees` (positive turns
// clockwise on the page, whose y runs down), as a polyline.
std::vector<KicadPoint> arc_from_center(KicadPoint center, KicadPoint start, double degrees);

Status read_track_segment(const SexprTree& tree, SexprIndex node, BoardScene& scene);
Status read_track_arc(const SexprTree& tree, SexprIndex node, BoardScene& scene);
Status read_via(const SexprTree& tree, SexprIndex node, BoardScene& scene);
Status read_zone(const SexprTree& tree, SexprIndex node, BoardScene& scene);
// gr_line/fp_line ... gr_circle/fp_circle; `kind` is the head without its prefix.
Status read_graphic_shape(const SexprTree& tree, SexprIndex node, std::string_view kind, BoardScene& scene,
                          const std::optional<FootprintPlacement>& placement);
Status read_board_text(const SexprTree& tree, SexprIndex node, BoardScene& scene,
                       const std::optional<FootprintPlacement>& placement);
// A footprint of a board, or with `at_origin` the footprint of a footprint file, placed at
// the origin unrotated.
Status read_footprint(const SexprTree& tree, SexprIndex node, BoardScene& scene, bool at_origin = false);

// The copper layers a pad's layer list names, each once: F&B.Cu is F.Cu and B.Cu.
std::vector<std::string> copper_layer_names(const std::vector<std::string>& layers);
// The names in a pad's layer list that are no layer KiCad writes, in order.
std::vector<std::string> unknown_pad_layers(const std::vector<std::string>& layers);
std::vector<KicadPoint> rounded_rect_points(double w, double h, double ratio);
// The outlines of a custom pad in its own frame: its anchor of size w x h and its primitives,
// all counter-clockwise but the holes of rings; primitives not drawn are named in a notice.
std::vector<std::vector<KicadPoint>> custom_pad_outlines(const SexprTree& tree, SexprIndex pad, double w, double h,
                                                         BoardScene& scene);

Page compose_board_page(const BoardScene& scene, std::string title);

}  // namespace lq
