// Runs the named shape painter over arbitrary input: the first line is a shape name (resolved
// as the vertex renderer does, and also tried as a kind unchanged), the second the rectangle
// as four numbers "x y w h", the rest a cell style. The painter must answer for any style and
// any rectangle, with paths that stay bounded.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "drawio/internal.hpp"
#include "drawio/shapes/shape_library.hpp"

namespace {

std::string_view take_line(std::string_view& text) {
  const std::size_t end = text.find('\n');
  const std::string_view line = text.substr(0, end);
  text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
  return line;
}

lq::drawio::ShapeRect read_rect(std::string_view line) {
  double values[4] = {0, 0, 200, 100};
  for (double& value : values) {
    while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
    const std::size_t end = line.find(' ');
    if (const auto number = lq::drawio::parse_float_text(line.substr(0, end))) value = *number;
    line = end == std::string_view::npos ? std::string_view{} : line.substr(end);
  }
  return {values[0], values[1], values[2], values[3]};
}

void paint(std::string_view kind, const lq::drawio::ShapeRect& rect, const lq::drawio::DrawioStyle& style) {
  const auto outline = lq::drawio::paint_named_shape(kind, rect, style);
  if (!outline) return;
  std::size_t total = outline->outline.size();
  for (const std::string& detail : outline->details) total += detail.size();
  // Every count a style can ask for is capped, so no style makes a path of many megabytes.
  if (total > (std::size_t{64} << 20)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::string_view name = take_line(text);
  const lq::drawio::ShapeRect rect = read_rect(take_line(text));
  const lq::drawio::DrawioStyle style = lq::drawio::parse_drawio_style(text);
  if (const auto kind = lq::drawio::resolve_shape_kind(lq::drawio::ascii_lower(name))) paint(*kind, rect, style);
  paint(name, rect, style);
  (void)lq::drawio::uml_frame_label_rect(rect, style);
  return 0;
}
