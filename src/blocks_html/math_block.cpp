// The display formula block: the formula laid out by the TeX math layout, centred in the
// text width between a little space above and below, at the display size or a little
// smaller. A display that does not fit so is cut where it may be: a display of rows (align,
// gather, aligned, ...) between its rows, across pages; a formula that is a row of items at
// its operators, into lines; anything else is scaled down as a whole to fit the text area,
// with a notice. Nothing is drawn outside the text area, and the nodes a page takes are
// counted as they are laid out: a page is ended before it holds more than a page can.
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "blocks_html/internal.hpp"
#include "math/tex_math.hpp"

namespace lq::html {
namespace {

constexpr double kDisplaySize = 15;
// The smallest size a display is set at as a whole to fit; one that needs less is cut.
constexpr double kMinFittedSize = 9;
// The least share of its size a display of rows is scaled to as a whole; rows that need
// less are scaled each on its own.
constexpr double kMinCommonScale = 0.5;
constexpr double kSpaceAround = 8;
// The matrix layout's room above its first row and below its last.
constexpr double kRowsReserve = 4;
constexpr double kFitTolerance = 0.5;
// The scene nodes the formulas of one page may take: a page of more could not be read, and
// its SVG (a few hundred bytes a node) would pass the page's budget. A display longer than
// that goes on on the next page; one piece that alone needs more is refused.
constexpr std::uint64_t kMaxPageMathNodes = 262144;

constexpr std::string_view kScaledNotice = "a display formula larger than the text area was scaled down to fit it";
constexpr std::string_view kBrokenNotice =
    "a display formula wider than the text area was broken into lines at its operators";

double box_height(const MathBox& box) { return box.ascent + box.descent; }

// The room a display has: the text width, and the text height less the space around it.
struct DisplayRoom {
  double width;
  double height;
};

bool fits(const MathBox& box, const DisplayRoom& room) {
  return box.width <= room.width + kFitTolerance && box_height(box) <= room.height + kFitTolerance;
}

// The size the display is set at as a whole: the display size, or a smaller one its box
// fits at (the box grows with the size, its fixed gaps less than in proportion, so a size
// scaled down by the overflow fits; two rounds settle it). Nothing when it needs one below
// kMinFittedSize.
std::optional<double> fitted_size(const MathNode& formula, const DisplayRoom& room) {
  double size = kDisplaySize;
  MathBox box = measure_math(formula, size);
  for (int round = 0; round < 2 && !fits(box, room); ++round) {
    const double width_scale = box.width > room.width ? room.width / box.width : 1;
    const double height_scale = box_height(box) > room.height ? room.height / box_height(box) : 1;
    size = std::max(kMinFittedSize, size * std::min(width_scale, height_scale));
    box = measure_math(formula, size);
  }
  if (!fits(box, room)) return std::nullopt;
  return size;
}

// One display formula's pieces placed on the pages, top to bottom.
class DisplayLayout {
 public:
  DisplayLayout(BlockLayout& layout, const MathNode& formula)
      : layout_(layout),
        formula_(formula),
        room_{layout.geometry().content_width(),
              layout.geometry().content_bottom() - layout.geometry().top - 2 * kSpaceAround} {}

  Status run() {
    if (const std::optional<double> size = fitted_size(formula_, room_)) return whole(*size, 1);
    const MathBox box = measure_math(formula_, kDisplaySize);
    if (box_height(box) > room_.height) {
      if (const std::optional<MathRows> rows = measure_math_rows(formula_, kDisplaySize)) return by_rows(*rows);
    }
    if (formula_.kind == MathNode::Kind::Row && formula_.children.size() > 1 && box.width > room_.width) {
      return by_lines();
    }
    const double scale =
        std::min({1.0, room_.width / std::max(box.width, 1.0), room_.height / std::max(box_height(box), 1.0)});
    return whole(kDisplaySize, scale);
  }

 private:
  // Room for a piece `height` points high of `nodes` scene nodes: a new page when it does
  // not fit below the current place, or the page's formulas would take too many nodes, and
  // the page holds something. Past max_pages the layout fails, as for a piece that alone
  // takes more nodes than a page may hold.
  Status make_room(double height, std::uint64_t nodes) {
    if (nodes > kMaxPageMathNodes) {
      return ConvertError::limit("a display formula needs more than " + std::to_string(kMaxPageMathNodes) +
                                 " drawing nodes on one page");
    }
    if (layout_.page_no() != page_) page_nodes_ = 0;
    const bool full =
        layout_.y + height > layout_.geometry().content_bottom() || page_nodes_ + nodes > kMaxPageMathNodes;
    if (full && !layout_.page_is_blank()) {
      if (layout_.page_no() >= layout_.max_pages()) return ConvertError::limit(std::string(kPagesExceeded));
      LQ_TRY(layout_.break_page());
      page_nodes_ = 0;
    }
    page_ = layout_.page_no();
    page_nodes_ += nodes;
    return {};
  }

  // The nodes of a piece drawn with its top left corner at (x, top), scaled by `scale` about
  // that corner, added to the page.
  void add(std::vector<Node>& nodes, double x, double top, double scale) {
    if (scale < 1) layout_.add_notice(std::string(kScaledNotice));
    const Transform transform = {scale, 0, 0, scale, x * (1 - scale), top * (1 - scale)};
    for (Node& node : nodes) {
      if (scale != 1) std::visit([&](auto& n) { n.transform = transform; }, node.v);
      layout_.add_node("math", std::move(node));
    }
    nodes.clear();
  }

  double centred(double width) const {
    const PageGeometry& page = layout_.geometry();
    return page.left + std::max(0.0, (page.content_width() - width) / 2);
  }

  // The display as one piece at `size`, scaled by `scale`, on the current page or the next.
  Status whole(double size, double scale) {
    const MathBox box = measure_math(formula_, size);
    const double height = box_height(box) * scale + 2 * kSpaceAround;
    LQ_TRY(make_room(height, count_math_nodes(formula_)));
    const double x = centred(box.width * scale);
    const double top = layout_.y + kSpaceAround;
    std::vector<Node> nodes;
    layout_math_svg(formula_, nodes, x, top + box.ascent, size);
    add(nodes, x, top, scale);
    layout_.y += height;
    return {};
  }

  // A display of rows, row by row, a page ending between two rows where the next does not
  // fit. Rows wider than the text are scaled by one factor, so that their columns stay
  // aligned, unless that would shrink them below half their size: then each wide row is
  // scaled on its own.
  Status by_rows(const MathRows& rows) {
    const double common = std::min(1.0, room_.width / rows.width);
    const bool each = common < kMinCommonScale;
    const double x = each ? layout_.geometry().left : centred(rows.width * common);
    layout_.y += kSpaceAround + kRowsReserve;
    double gap = 0;
    for (std::size_t i = 0; i < rows.ascents.size(); ++i) {
      const double height = rows.ascents[i] + rows.descents[i];
      double scale = each ? std::min(1.0, room_.width / std::max(rows.extents[i], 1.0)) : common;
      scale = std::min(scale, room_.height / height);
      LQ_TRY(make_room(gap + height * scale, rows.node_counts[i]));
      if (!layout_.page_is_blank()) layout_.y += gap;
      std::vector<Node> nodes;
      draw_math_row(formula_, rows, i, nodes, x, layout_.y + rows.ascents[i], kDisplaySize);
      add(nodes, x, layout_.y, scale);
      layout_.y += height * scale;
      gap = kMathRowGap * scale;
    }
    layout_.y += kRowsReserve + kSpaceAround;
    return {};
  }

  // A row of items too wide for the text, broken into lines before its operators: each line
  // takes as many items as fit, up to a place where it may break.
  Status by_lines() {
    std::vector<MathBox> boxes = measure_math_items(formula_, kDisplaySize);
    layout_.add_notice(std::string(kBrokenNotice));
    layout_.y += kSpaceAround;
    std::size_t begin = 0;
    while (begin < boxes.size()) {
      const std::size_t end = line_end(boxes, begin);
      LQ_TRY(line(boxes, begin, end));
      begin = end;
    }
    layout_.y += kSpaceAround - kMathRowGap;
    return {};
  }

  // Where the line from `begin` ends: at the last place it may break before it is too wide,
  // or, where even its first piece is too wide, at the first such place after it (the line
  // is then scaled down). Each piece is looked at twice at most, so the breaking is linear.
  std::size_t line_end(const std::vector<MathBox>& boxes, std::size_t begin) const {
    double width = 0;
    std::optional<std::size_t> fitting;
    for (std::size_t i = begin; i < boxes.size(); ++i) {
      if (i > begin && is_math_break_point(formula_.children[i])) {
        if (width > room_.width) return fitting.value_or(i);
        fitting = i;
      }
      width += boxes[i].width + kMathItemGap;
    }
    return width > room_.width && fitting ? *fitting : boxes.size();
  }

  // One line of a broken row: items [begin, end), centred, scaled down when even it is too
  // wide or too tall.
  Status line(const std::vector<MathBox>& boxes, std::size_t begin, std::size_t end) {
    MathBox box{0, 0, 0};
    std::uint64_t nodes = 0;
    for (std::size_t i = begin; i < end; ++i) {
      box.width += boxes[i].width + kMathItemGap;
      box.ascent = std::max(box.ascent, boxes[i].ascent);
      box.descent = std::max(box.descent, boxes[i].descent);
      nodes += count_math_nodes(formula_.children[i]);
    }
    const double scale = std::min({1.0, room_.width / box.width, room_.height / box_height(box)});
    LQ_TRY(make_room(box_height(box) * scale, nodes));
    const double x = centred(box.width * scale);
    std::vector<Node> drawn;
    draw_math_items(formula_, begin, end, drawn, x, layout_.y + box.ascent, kDisplaySize);
    add(drawn, x, layout_.y, scale);
    layout_.y += box_height(box) * scale + kMathRowGap;
    return {};
  }

  BlockLayout& layout_;
  const MathNode& formula_;
  DisplayRoom room_;
  std::uint64_t page_ = 0;        // the page the node count is of
  std::uint64_t page_nodes_ = 0;  // the nodes the display has laid on that page
};

}  // namespace

Status layout_math_block(BlockLayout& layout, const DocumentBlock::Math& block) {
  return DisplayLayout(layout, *block.formula).run();
}

}  // namespace lq::html
