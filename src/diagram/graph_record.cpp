// Sizes and boxes of the fields of a node drawn as fields (a record, a table). The fields
// come in pre-order, so one pass from the end sums every field's children into it, and one
// pass from the front hands each child its share of its parent's box, in order.
#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "diagram/graph.hpp"
#include "diagram/graph_internal.hpp"

namespace lq::diagram {
namespace {

// Bold text runs about a tenth wider than the shared estimate.
constexpr double kBoldWidening = 1.1;

// Each field's own size: a leaf's lines with their room round them, a parent's children
// side by side or stacked.
std::vector<std::pair<double, double>> natural_sizes(const GraphNode& node) {
  const std::vector<GraphRecordField>& fields = node.fields;
  std::vector<std::pair<double, double>> size(fields.size(), {0.0, 0.0});
  std::vector<char> parent(fields.size(), 0);
  for (const GraphRecordField& f : fields) {
    if (f.parent < fields.size()) parent[f.parent] = 1;
  }
  for (std::size_t i = fields.size(); i-- > 0;) {
    const GraphRecordField& f = fields[i];
    if (parent[i] == 0) {
      double width = 0;
      for (const GraphLabelLine& line : f.lines) width = std::max(width, field_line_width(line));
      const double lines = static_cast<double>(std::max<std::size_t>(f.lines.size(), 1));
      size[i] = {std::ceil(width) + 2 * kFieldPaddingX, lines * kNodeLineHeight + 2 * kFieldPaddingY};
    }
    if (f.parent >= fields.size()) continue;
    auto& [pw, ph] = size[f.parent];
    if (fields[f.parent].across) {
      pw += size[i].first;
      ph = std::max(ph, size[i].second);
    } else {
      pw = std::max(pw, size[i].first);
      ph += size[i].second;
    }
  }
  return size;
}

}  // namespace

double field_line_width(const GraphLabelLine& line) {
  double width = 0;
  for (const GraphLabelRun& run : line.runs) {
    width += label_width(run.text, kNodeFontSize) * (run.bold ? kBoldWidening : 1.0);
  }
  return width;
}

std::pair<double, double> record_size(const GraphNode& node) {
  if (node.fields.empty()) return {0, 0};
  return natural_sizes(node).front();
}

std::vector<PageBox> record_boxes(const GraphNode& node, const PageBox& box) {
  const std::vector<GraphRecordField>& fields = node.fields;
  std::vector<PageBox> out(fields.size());
  if (fields.empty()) return out;
  const std::vector<std::pair<double, double>> size = natural_sizes(node);
  std::vector<std::uint32_t> children(fields.size(), 0);
  for (const GraphRecordField& f : fields) {
    if (f.parent < fields.size()) ++children[f.parent];
  }
  // Per parent: the room each child gets beyond its own size, and where the next child goes.
  std::vector<double> share(fields.size(), 0), cursor(fields.size(), 0);
  const auto open = [&](std::size_t i) {
    if (children[i] == 0) return;
    const bool across = fields[i].across;
    const double spare = across ? out[i].w - size[i].first : out[i].h - size[i].second;
    share[i] = std::max(spare, 0.0) / children[i];
    cursor[i] = across ? out[i].x : out[i].y;
  };
  out[0] = box;
  open(0);
  for (std::size_t i = 1; i < fields.size(); ++i) {
    const std::uint32_t p = fields[i].parent;
    if (p >= i) continue;  // not in pre-order: left without a box
    const PageBox& pb = out[p];
    if (fields[p].across) {
      const double w = size[i].first + share[p];
      out[i] = {cursor[p], pb.y, w, pb.h};
      cursor[p] += w;
    } else {
      const double h = size[i].second + share[p];
      out[i] = {pb.x, cursor[p], pb.w, h};
      cursor[p] += h;
    }
    open(i);
  }
  return out;
}

}  // namespace lq::diagram
