// The reading order of a page's text pieces (reading_order.hpp): lines, then columns.
#include "core/reading_order.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <utility>

namespace lq {
namespace {

// A piece belongs to a line when its middle (its baseline raised by this share of its
// height) lies between the line's baseline raised by `kLineAbove` of the line's height and
// lowered by `kLineBelow` of it: superscripts and subscripts stay on their line.
constexpr double kMiddleRaise = 0.3;
constexpr double kLineAbove = 0.8;
constexpr double kLineBelow = 0.2;
// A larger piece standing on the line's baseline becomes the line's measure.
constexpr double kLargerPiece = 1.05;
constexpr double kSameBaseline = 0.2;
// A gutter is a strip free of text through every line of a band, wider than this many
// heights of the band's text, with at least `kColumnWidth` heights of text on either side
// and at least `kColumnLines` lines.
constexpr double kGutterWidth = 0.5;
constexpr double kColumnWidth = 12;
constexpr std::size_t kColumnLines = 6;
// Gutters within gutters: a side of a band is searched for columns of its own this deep.
constexpr int kColumnDepth = 4;
// A piece ends left of the gutter within this many points of its start.
constexpr double kGutterSlack = 1;
// Direction tests: a baseline within this slope of an axis is along it.
constexpr double kAxisSlope = 0.02;

struct Placed {
  double x0 = 0, x1 = 0;  // along the line, in the page's reading frame
  double y = 0;           // the baseline, down the page
  double height = 0;
  double middle = 0;
};

struct Span {
  double a = 0, b = 0;
};

struct Line {
  std::size_t begin = 0, end = 0;  // into the ordered pieces
  double height = 0;
};

// The quarter turn (0 to 3, clockwise on the page) a piece's baseline is set at, when its
// baseline lies along an axis and its glyphs stand upright on it (not mirrored).
std::optional<int> quarter_turn(const Transform& m) {
  const double a = m[0], b = m[1], c = m[2], d = m[3];
  if (!std::isfinite(a) || !std::isfinite(b) || !std::isfinite(c) || !std::isfinite(d)) return std::nullopt;
  int turn = -1;
  if (a > 0 && std::fabs(b) <= kAxisSlope * a) turn = 0;
  if (b > 0 && std::fabs(a) <= kAxisSlope * b) turn = 1;
  if (a < 0 && std::fabs(b) <= -kAxisSlope * a) turn = 2;
  if (b < 0 && std::fabs(a) <= -kAxisSlope * b) turn = 3;
  if (turn < 0) return std::nullopt;
  // The text's down direction must be the page's down direction turned the same way.
  static constexpr std::array<std::array<double, 2>, 4> kDown = {{{0, 1}, {-1, 0}, {0, -1}, {1, 0}}};
  if (!(c * kDown[turn][0] + d * kDown[turn][1] > 0)) return std::nullopt;
  return turn;
}

// A piece in the reading frame of the quarter turn: x along its lines, y down the page.
std::optional<Placed> placed_in_frame(const ReadingPiece& piece, int turn) {
  static constexpr std::array<std::array<double, 2>, 4> kAlong = {{{1, 0}, {0, 1}, {-1, 0}, {0, -1}}};
  const Transform& m = piece.transform;
  const double cs = kAlong[turn][0], sn = kAlong[turn][1];
  const auto fx = [&](double x, double y) { return x * cs + y * sn; };
  const auto fy = [&](double x, double y) { return -x * sn + y * cs; };
  const double ox = m[0] * piece.start + m[4], oy = m[1] * piece.start + m[5];
  const double ex = m[0] * piece.end + m[4], ey = m[1] * piece.end + m[5];
  Placed p;
  p.x0 = std::min(fx(ox, oy), fx(ex, ey));
  p.x1 = std::max(fx(ox, oy), fx(ex, ey));
  p.y = fy(ox, oy);
  p.height = piece.size * std::hypot(m[2], m[3]);
  p.middle = p.y - kMiddleRaise * p.height;
  if (!std::isfinite(p.x0) || !std::isfinite(p.x1) || !std::isfinite(p.middle) || !(p.height > 0)) return std::nullopt;
  return p;
}

// Takes the covered spans (sorted by start) out of the free spans, in one sweep.
void take_covered(std::vector<Span>& free, const std::vector<Span>& covered, std::vector<Span>& scratch) {
  scratch.clear();
  std::size_t k = 0;
  for (const Span f : free) {
    double a = f.a;
    while (k < covered.size() && covered[k].b <= a) ++k;
    for (std::size_t j = k; j < covered.size() && covered[j].a < f.b; ++j) {
      if (covered[j].a > a) scratch.push_back({a, covered[j].a});
      a = std::max(a, covered[j].b);
    }
    if (a < f.b) scratch.push_back({a, f.b});
  }
  free.swap(scratch);
}

// The widest gutter among the free spans of a band reaching from `lo` to `hi`.
std::optional<Span> widest_gutter(const std::vector<Span>& free, double lo, double hi, double height) {
  std::optional<Span> best;
  for (const Span f : free) {
    if (!(f.a > lo && f.b < hi) || !(f.b - f.a > kGutterWidth * height)) continue;
    if (!(f.a - lo > kColumnWidth * height) || !(hi - f.b > kColumnWidth * height)) continue;
    if (!best || f.b - f.a > best->b - best->a) best = f;
  }
  return best;
}

class LineOrder {
 public:
  LineOrder(std::vector<Placed>&& placed, std::vector<std::uint32_t>&& ids)
      : placed_(std::move(placed)), ids_(std::move(ids)) {}

  // Groups the pieces into lines from the top down, each read from the left.
  void make_lines() {
    std::vector<std::size_t> by_middle(ids_.size());
    for (std::size_t i = 0; i < by_middle.size(); ++i) by_middle[i] = i;
    std::stable_sort(by_middle.begin(), by_middle.end(),
                     [&](std::size_t a, std::size_t b) { return placed_[a].middle < placed_[b].middle; });
    std::size_t ref = 0;
    for (const std::size_t i : by_middle) {
      const Placed& p = placed_[i];
      const Placed& r = placed_[ref];
      if (!lines_.empty() && p.middle >= r.y - kLineAbove * r.height && p.middle <= r.y + kLineBelow * r.height) {
        if (p.height > kLargerPiece * r.height && std::fabs(p.y - r.y) < kSameBaseline * p.height) ref = i;
        lines_.back().height = placed_[ref].height;
      } else {
        lines_.push_back({order_.size(), order_.size(), p.height});
        ref = i;
      }
      order_.push_back(i);
      lines_.back().end = order_.size();
    }
    for (const Line& line : lines_) {
      std::stable_sort(order_.begin() + static_cast<std::ptrdiff_t>(line.begin),
                       order_.begin() + static_cast<std::ptrdiff_t>(line.end),
                       [&](std::size_t a, std::size_t b) { return placed_[a].x0 < placed_[b].x0; });
    }
  }

  // The lines read out: bands split by a gutter column by column, the other lines whole.
  void read(std::vector<std::uint32_t>& out) { read_lines(lines_, 0, out); }

 private:
  // Reads `lines` (whole lines, or the parts of lines on one side of a gutter): a band split
  // by a gutter is read one side after the other, and each side is read the same way, so a
  // side that holds columns of its own (three columns, a column beside a two-column box) is
  // read column by column too, down to `kColumnDepth` gutters.
  void read_lines(const std::vector<Line>& lines, int depth, std::vector<std::uint32_t>& out) {
    std::size_t i = 0;
    while (i < lines.size()) {
      std::size_t stop = i;
      const std::optional<Span> gutter = depth < kColumnDepth ? band_from(lines, i, stop) : std::nullopt;
      if (gutter) stop = without_text_after_columns(lines, i, stop, *gutter);
      if (gutter && stop - i >= kColumnLines) {
        if (drawn_column_by_column(lines, i, stop, *gutter)) {
          read_lines(side(lines, i, stop, *gutter, true), depth + 1, out);
          read_lines(side(lines, i, stop, *gutter, false), depth + 1, out);
        } else {
          for (std::size_t k = i; k < stop; ++k) put_line(lines[k], out);
        }
        i = stop;
      } else {
        put_line(lines[i++], out);
      }
    }
  }

  // The parts of the band's lines on one side of the gutter, as lines of their own. The
  // pieces of a line are in order along it and none crosses the gutter, so each side of a
  // line is one stretch of it.
  std::vector<Line> side(const std::vector<Line>& lines, std::size_t first, std::size_t stop, const Span& gutter,
                         bool left) const {
    std::vector<Line> part;
    part.reserve(stop - first);
    for (std::size_t j = first; j < stop; ++j) {
      const Line& line = lines[j];
      std::size_t split = line.begin;
      while (split < line.end && left_of(order_[split], gutter)) ++split;
      const Line piece = left ? Line{line.begin, split, line.height} : Line{split, line.end, line.height};
      if (piece.begin < piece.end) part.push_back(piece);
    }
    return part;
  }

  // The longest band of lines from `first` that one gutter runs through, and that gutter
  // (`stop` is where the band ends).
  std::optional<Span> band_from(const std::vector<Line>& lines, std::size_t first, std::size_t& stop) {
    free_.assign(1, {-std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity()});
    double lo = std::numeric_limits<double>::infinity(), hi = -lo, heights = 0;
    std::optional<Span> found;
    stop = first;
    for (std::size_t j = first; j < lines.size(); ++j) {
      covered_.clear();
      for (std::size_t k = lines[j].begin; k < lines[j].end; ++k) {
        const Placed& p = placed_[order_[k]];
        covered_.push_back({p.x0, p.x1});
        lo = std::min(lo, p.x0);
        hi = std::max(hi, p.x1);
      }
      take_covered(free_, covered_, scratch_);
      heights += lines[j].height;
      const std::optional<Span> gutter = widest_gutter(free_, lo, hi, heights / static_cast<double>(j - first + 1));
      if (!gutter) {
        if (j > first) break;
        continue;
      }
      found = gutter;
      stop = j + 1;
    }
    return found;
  }

  bool left_of(std::size_t piece, const Span& gutter) const { return placed_[piece].x1 <= gutter.a + kGutterSlack; }

  // Where the band ends once the lines at its end that stand left of the gutter alone and
  // were drawn after all of its right column are left out: the text after the columns (the
  // short last line of a paragraph set across the page, a heading) is read after them.
  std::size_t without_text_after_columns(const std::vector<Line>& lines, std::size_t first, std::size_t stop,
                                         const Span& gutter) const {
    std::uint32_t last_right = 0;
    bool any_right = false;
    for (std::size_t j = first; j < stop; ++j) {
      for (std::size_t k = lines[j].begin; k < lines[j].end; ++k) {
        if (left_of(order_[k], gutter)) continue;
        last_right = std::max(last_right, ids_[order_[k]]);
        any_right = true;
      }
    }
    if (!any_right) return stop;
    while (stop > first + 1) {
      const Line& line = lines[stop - 1];
      bool after = true;
      for (std::size_t k = line.begin; k < line.end && after; ++k) {
        after = left_of(order_[k], gutter) && ids_[order_[k]] > last_right;
      }
      if (!after) break;
      --stop;
    }
    return stop;
  }

  // Whether the pieces of the band were drawn one column after the other rather than row by
  // row across the gutter.
  bool drawn_column_by_column(const std::vector<Line>& lines, std::size_t first, std::size_t stop, const Span& gutter) {
    drawn_.clear();
    for (std::size_t j = first; j < stop; ++j) {
      for (std::size_t k = lines[j].begin; k < lines[j].end; ++k) drawn_.push_back(order_[k]);
    }
    std::sort(drawn_.begin(), drawn_.end(), [&](std::size_t a, std::size_t b) { return ids_[a] < ids_[b]; });
    std::size_t crossings = 0;
    for (std::size_t k = 1; k < drawn_.size(); ++k) {
      if (left_of(drawn_[k], gutter) != left_of(drawn_[k - 1], gutter)) ++crossings;
    }
    return crossings <= std::max<std::size_t>(2, (stop - first) / 4);
  }

  void put_line(const Line& line, std::vector<std::uint32_t>& out) const {
    for (std::size_t k = line.begin; k < line.end; ++k) out.push_back(ids_[order_[k]]);
  }

  std::vector<Placed> placed_;
  std::vector<std::uint32_t> ids_;  // the pieces' indices, in drawing order
  std::vector<std::size_t> order_;  // into placed_, line after line
  std::vector<Line> lines_;
  std::vector<Span> free_, covered_, scratch_;
  std::vector<std::size_t> drawn_;
};

}  // namespace

std::vector<std::uint32_t> reading_order(std::span<const ReadingPiece> pieces) {
  std::vector<std::optional<int>> turns(pieces.size());
  std::array<std::size_t, 4> counts{};
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    turns[i] = quarter_turn(pieces[i].transform);
    if (turns[i]) ++counts[static_cast<std::size_t>(*turns[i])];
  }
  const int turn = static_cast<int>(std::max_element(counts.begin(), counts.end()) - counts.begin());
  std::vector<Placed> placed;
  std::vector<std::uint32_t> ids, others;
  placed.reserve(pieces.size());
  ids.reserve(pieces.size());
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    std::optional<Placed> p = turns[i] == turn ? placed_in_frame(pieces[i], turn) : std::nullopt;
    if (p) {
      placed.push_back(*p);
      ids.push_back(static_cast<std::uint32_t>(i));
    } else {
      others.push_back(static_cast<std::uint32_t>(i));
    }
  }
  std::vector<std::uint32_t> out;
  out.reserve(pieces.size());
  LineOrder lines(std::move(placed), std::move(ids));
  lines.make_lines();
  lines.read(out);
  out.insert(out.end(), others.begin(), others.end());
  return out;
}

}  // namespace lq
