#include "electronics/schematic_text.hpp"

#include <cmath>
#include <string>

#include "base/text_numbers.hpp"

namespace lq {

void push_schematic_text(Page& page, std::string_view id, std::string_view text, const Transform& transform, double x,
                         double y, double size, std::string_view kind, bool scale_by_transform) {
  if (text.empty()) return;
  TextNode node;
  node.id = std::string(id);
  node.x = x;
  node.y = y;
  TextRun run;
  run.text = std::string(text);
  run.font_family = "sans-serif";
  // The size on the page is max(size × a, 2) points (or max(size, 2) for a caller that
  // scaled it already). The node carries the transform, which scales the written font size
  // once more, so the run holds that page size divided by a.
  const double a = transform[0];
  const double wanted = scale_by_transform ? size * a : size;
  const double page_size = std::isnan(wanted) ? 2.0 : std::max(wanted, 2.0);
  run.font_size = std::isfinite(a) && a > 0 ? page_size / a : page_size;
  run.fill = solid_paint("#111827");
  node.runs.push_back(std::move(run));
  node.anchor = TextAnchor::Middle;
  node.transform = transform;
  node.stroke = no_stroke();
  node.meta.kind = std::string(kind);
  page.nodes.emplace_back(std::move(node));
}

void append_schematic_number(std::string& out, double value) {
  append_shortest_decimal(out, value == 0 ? 0.0 : value, NonFiniteText::kZero);
}

}  // namespace lq
