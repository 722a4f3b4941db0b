// The defaults of the reader's records and the list-level element names.
#include "base/text_numbers.hpp"
#include "ooxml/pptx/internal.hpp"

namespace lq::pptx {

// Supplies the starting records that the slide reader fills in and turns list-level element names
// into zero-based levels. A connector starts as a black line one unit wide, a picture with a line
// of no width.
SlideShape new_slide_shape(ShapeKind kind) {
  SlideShape shape;
  shape.kind = kind;
  Stroke line;
  line.width = 1;
  line.miter_limit = 10;
  switch (kind) {
    case ShapeKind::Shape: break;
    case ShapeKind::Connector:
      line.paint = solid_paint("#000000", 1);
      shape.preset_geometry = "line";
      break;
    case ShapeKind::Picture:
      line.width = 0;
      line.miter_limit = 0;
      break;
  }
  shape.line = std::move(line);
  return shape;
}

TextRun new_run_template() {
  TextRun run;
  run.font_family.clear();
  run.font_size = 0;
  run.fill = PaintNone{};
  return run;
}

// The name must be lvl, a number and pPr: lvl1pPr gives 0 and lvl9pPr gives 8. Zero is refused
// because the subtraction would wrap round.
std::optional<std::uint64_t> parse_list_level_name(std::string_view name) {
  if (name.size() <= 6 || name.substr(0, 3) != "lvl" || name.substr(name.size() - 3) != "pPr") return std::nullopt;
  const std::string_view middle = name.substr(3, name.size() - 6);
  const auto n = parse_u64_text(std::string(middle));
  if (!n || *n == 0) return std::nullopt;
  return *n - 1;
}

}  // namespace lq::pptx
