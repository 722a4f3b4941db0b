// Strings shown one after another on one baseline of a text object (the strings of a TJ
// array, and Tj pieces placed with Td or Tm) in the same font, size and paint are joined
// into the node of the first, so that a word kerned or positioned into pieces stays one
// word for search and copy. A joined text node carries each string's characters at their
// own x offsets; a joined outline node holds the outlines of all its strings drawn from
// the run's start, with the run's whole text as its label. Where a string starts a word
// gap after the previous one, a space joins the two texts. The groups of Type3 strings join
// the same way, their glyphs gathered into the first group.
#include <algorithm>
#include <cmath>
#include <string>
#include <type_traits>

#include "base/text_utf8.hpp"
#include "pdf/internal.hpp"

namespace lq::pdf {
namespace {

// A rightward move of at least this share of the font size between two strings separates
// words: interword spaces are 0.2 em and more, kerns inside words far less.
constexpr double kWordGapEm = 0.15;

bool is_blank_edge(std::string_view text, bool at_end) {
  if (text.empty()) return true;
  const char c = at_end ? text.back() : text.front();
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

std::size_t char_count(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t pos = 0; pos < text.size(); pos += decode_utf8_at(text, pos).length) ++count;
  return count;
}

// Offsets of a run that has none (a code gave several characters): its characters spread
// evenly over its advance.
void spread_offsets(TextRun& run, double advance) {
  const std::size_t n = char_count(run.text);
  run.glyph_x_offsets.clear();
  run.glyph_x_offsets.reserve(n);
  for (std::size_t i = 0; i < n; ++i) run.glyph_x_offsets.push_back(advance * static_cast<double>(i) /
                                                                     static_cast<double>(n));
}

// A forward jump past this many em on one baseline starts a new run (columns, tab stops);
// a string may start at most kMaxBackEm before the run's end (overstrikes, accents).
constexpr double kMaxGapEm = 3;
constexpr double kMaxBackEm = 0.5;
// An outlined string may join a run in another font, at a size down to half the run's or up
// to twice it, and raised or lowered by up to half an em of the run: the letters of logos
// set smaller and off the line, super- and subscripts, small capitals and code set in two
// faces. Lines of text stand a whole em and more apart.
constexpr double kMinSizeRatio = 0.5;
constexpr double kMaxLiftEm = 0.5;

// Solid and absent paints compare by value; any other paint never joins.
bool same_paint(const Paint& a, const Paint& b) {
  if (std::holds_alternative<PaintNone>(a) && std::holds_alternative<PaintNone>(b)) return true;
  const auto* x = std::get_if<PaintSolid>(&a);
  const auto* y = std::get_if<PaintSolid>(&b);
  return x != nullptr && y != nullptr && x->color == y->color && x->opacity == y->opacity;
}

const std::string* node_id_of(const Node& node) {
  if (const auto* text = std::get_if<TextNode>(&node.v)) return &text->id;
  if (const auto* path = std::get_if<PathNode>(&node.v)) return &path->id;
  if (const auto* run = std::get_if<GlyphRunNode>(&node.v)) return &run->id;
  if (const auto* group = std::get_if<GroupNode>(&node.v)) return &group->id;
  return nullptr;
}

bool same_linear(const Matrix& a, const Matrix& b) { return a[0] == b[0] && a[1] == b[1] && a[2] == b[2] && a[3] == b[3]; }

// Whether `b`'s linear part is `a`'s times `scale` (> 0), up to rounding in the file.
bool scaled_linear(const Matrix& a, const Matrix& b, double scale) {
  if (!std::isfinite(scale) || !(scale > 0)) return false;
  const double size = std::max(std::fabs(a[0]) + std::fabs(a[1]), std::fabs(a[2]) + std::fabs(a[3]));
  for (int i = 0; i < 4; ++i) {
    if (!(std::fabs(b[i] - a[i] * scale) <= 1e-6 * size * scale)) return false;
  }
  return true;
}

// Shows one string and joins what it drew to the run before it. The run lives in the
// context (PdfRenderContext::TextJoin) from one show operator to the next within a text
// object; positions along the run are text-space units from the run's start.
class StringJoin {
 public:
  explicit StringJoin(PdfRenderContext& ctx) : ctx_(ctx), join_(ctx.text_join) {}

  void before() {
    double pen = 0, raise = 0, scale = 1;
    if (join_.active && !continues_run(pen, raise, scale)) join_.active = false;
    start_pen_ = join_.active ? pen : 0;
    scale_ = join_.active ? scale : 1;
    // An outlined string is drawn in the run's coordinates when it may join the run's node.
    if (join_.active && join_.outline) {
      const double run_em = join_.font_size * ctx_.horizontal_scale;
      const GlyphPlacement placement{start_pen_ / run_em, ctx_.font_size * scale_ / join_.font_size,
                                     (raise + ctx_.text_rise * scale_ - join_.rise) / join_.font_size};
      ctx_.text_run_origin =
          PdfRenderContext::TextRunOrigin{join_.origin_matrix, join_.font_size, join_.rise, placement};
    } else {
      ctx_.text_run_origin.reset();
    }
    nodes_before_ = ctx_.page->nodes.size();
    start_matrix_ = ctx_.text_matrix;
    ctx_.last_text_advance = 0;
    ctx_.last_text_trailing = 0;
  }

  void after() {
    const double end_pen = start_pen_ + ctx_.last_text_advance * scale_;
    const bool drawn_from_run = ctx_.text_run_origin.has_value();
    ctx_.text_run_origin.reset();
    std::vector<Node>& nodes = ctx_.page->nodes;
    if (nodes.size() == nodes_before_) return;  // nothing drawn (hidden, blank outline): the run goes on
    if (nodes.size() != nodes_before_ + 1) {
      join_.active = false;
      return;
    }
    Node& added = nodes.back();
    if (auto* text = std::get_if<TextNode>(&added.v); text != nullptr && text->runs.size() == 1) {
      if (join_.active && !join_.outline && join_text(*text)) {
        nodes.pop_back();
        set_end(end_pen);
      } else {
        scale_ = 1;
        start_run(false, text->id, start_matrix_, ctx_.last_text_advance, ctx_.font_size, ctx_.text_rise);
      }
      return;
    }
    if (auto* group = std::get_if<GroupNode>(&added.v); group != nullptr && group->meta.kind == "type3-text") {
      if (join_.active && !join_.outline && join_type3(*group)) {
        nodes.pop_back();
        set_end(end_pen);
      } else {
        scale_ = 1;
        start_run(false, group->id, start_matrix_, ctx_.last_text_advance, ctx_.font_size, ctx_.text_rise);
      }
      return;
    }
    if (auto* path = std::get_if<PathNode>(&added.v); path != nullptr && path->meta.kind == "text-outline") {
      after_outline(*path, drawn_from_run, end_pen);
      return;
    }
    if (auto* run = std::get_if<GlyphRunNode>(&added.v); run != nullptr && run->meta.kind == "text-outline") {
      after_outline(*run, drawn_from_run, end_pen);
      return;
    }
    join_.active = false;
  }

 private:
  // An outline node (path data, or glyphs by reference) joins the run or starts one.
  template <class Outline>
  void after_outline(Outline& added, bool drawn_from_run, double end_pen) {
    if (join_.active && join_.outline && drawn_from_run && join_outline(added)) {
      ctx_.page->nodes.pop_back();
      set_end(end_pen);
    } else if (drawn_from_run) {
      // Drawn in the run's coordinates but not joined: it starts a run of its own there.
      start_run(true, added.id, join_.origin_matrix, end_pen, join_.font_size, join_.rise);
    } else {
      scale_ = 1;  // a run in the string's own text space
      start_run(true, added.id, start_matrix_, ctx_.last_text_advance, ctx_.font_size, ctx_.text_rise);
    }
  }

  // `font_size` and `rise` are those of the coordinates the run's node is drawn in.
  void start_run(bool outline, const std::string& id, const Matrix& origin, double end_pen, double font_size,
                 double rise) {
    join_.active = joinable_state();
    join_.outline = outline;
    join_.page = ctx_.page;
    join_.node_id = id;
    join_.origin_matrix = origin;
    join_.origin_ctm = ctx_.gs.ctm;
    join_.origin_page_matrix = ctx_.page_matrix;
    join_.font_name = ctx_.font_name;
    join_.font_size = font_size;
    join_.horizontal_scale = ctx_.horizontal_scale;
    join_.rise = rise;
    set_end(end_pen);
  }

  // The run now ends at `end_pen`. How far the next string may stand from the run is
  // measured from the end of the last glyph's own advance: the character spacing after it
  // is not on the page until a glyph follows (producers that track letters far apart take
  // it back with kerns).
  void set_end(double end_pen) {
    join_.end_pen = end_pen;
    join_.ink_end_pen = end_pen - ctx_.last_text_trailing * scale_;
  }

  // Only plain strings on a forward baseline join: clip modes add to the clip string by
  // string, and a mirrored horizontal scale would reverse the offsets.
  bool joinable_state() const {
    const double scale = ctx_.font_size * ctx_.horizontal_scale;
    return ctx_.text_render_mode < 4 && ctx_.horizontal_scale > 0 && std::isfinite(scale) && scale > 0;
  }

  // The em the distances between the run and the string are measured in: the larger size
  // (the string's in the run's text space).
  double em() const { return std::max(ctx_.font_size * scale_, join_.font_size) * ctx_.horizontal_scale; }

  // Whether the string about to be shown continues the run: the run's node is still the
  // page's last, the state it was drawn in is the same, and the text matrix stands near the
  // run's end, on its baseline in the run's font, size and rise; an outlined string also
  // in another font, size or baseline within the limits above, its size set by the font
  // size or by a text matrix scaled from the run's (producers that keep the font size at 1).
  // `pen` gets its place along the run, `raise` its height over the run's baseline (the
  // run's text space) and `scale` the size of the string's text space in the run's.
  bool continues_run(double& pen, double& raise, double& scale) const {
    const std::vector<Node>& nodes = ctx_.page->nodes;
    if (join_.page != ctx_.page || nodes.empty()) return false;
    const std::string* id = node_id_of(nodes.back());
    if (id == nullptr || *id != join_.node_id || !joinable_state()) return false;
    if (ctx_.gs.ctm != join_.origin_ctm || ctx_.page_matrix != join_.origin_page_matrix ||
        ctx_.horizontal_scale != join_.horizontal_scale) {
      return false;
    }
    const Matrix& o = join_.origin_matrix;
    const Matrix& t = ctx_.text_matrix;
    const double axis = o[0] * o[0] + o[1] * o[1];
    const double up = std::hypot(o[2], o[3]);
    if (!(axis > 0) || !(up > 0)) return false;
    scale = 1;
    if (!same_linear(o, t)) {
      if (!join_.outline) return false;
      scale = std::sqrt((t[0] * t[0] + t[1] * t[1]) / axis);
      if (!scaled_linear(o, t, scale)) return false;
    }
    const bool same_face = scale == 1 && ctx_.font_name == join_.font_name && ctx_.font_size == join_.font_size &&
                           ctx_.text_rise == join_.rise;
    if (!same_face && !join_.outline) return false;
    const double de = t[4] - o[4], df = t[5] - o[5];
    pen = (de * o[0] + df * o[1]) / axis;
    raise = 0;
    const bool on_baseline = std::hypot(de - pen * o[0], df - pen * o[1]) / up <= 0.01 * ctx_.font_size;
    if (!on_baseline) {
      if (!join_.outline) return false;
      // Off the baseline: the move in the text space of the run (its axes need not be
      // perpendicular).
      const double det = o[0] * o[3] - o[1] * o[2];
      if (!(std::fabs(det) > 0)) return false;
      pen = (o[3] * de - o[2] * df) / det;
      raise = (o[0] * df - o[1] * de) / det;
    }
    const double gap = pen - join_.ink_end_pen;
    if (!std::isfinite(pen) || !(gap <= kMaxGapEm * em()) || !(gap >= -kMaxBackEm * em())) return false;
    if (same_face && on_baseline) return true;
    const double ratio = ctx_.font_size * scale / join_.font_size;
    const double lift = raise + ctx_.text_rise * scale - join_.rise;
    // A run set at a script size off the line of a larger string after it is a mark of its
    // own (a footnote or affiliation mark before a word), not the start of the word.
    if (ratio > 1 && std::fabs(lift) > 0.01 * join_.font_size) return false;
    return ratio >= kMinSizeRatio && ratio <= 1 / kMinSizeRatio && std::fabs(lift) <= kMaxLiftEm * join_.font_size;
  }

  bool word_gap() const {
    const double em = this->em();
    // A move right past the normal advance is a word gap; so is a visible gap left where a
    // kern took back less than the character spacing after the last glyph (letters tracked
    // apart by Tc and pulled together again by kerns, as some producers write every line),
    // and a gap as wide as letters tracked apart as words of their own.
    const double kern = start_pen_ - join_.end_pen;
    const double ink_gap = start_pen_ - join_.ink_end_pen;
    return kern >= kWordGapEm * em || (kern < 0 && ink_gap >= kWordGapEm * em) || ink_gap >= kWideTrackingEm * em;
  }

  bool join_text(TextNode& added) {
    Node& last = ctx_.page->nodes[nodes_before_ - 1];
    auto* first = std::get_if<TextNode>(&last.v);
    if (first == nullptr || first->runs.size() != 1 || first->clip_id != added.clip_id) return false;
    TextRun& into = first->runs.front();
    TextRun& from = added.runs.front();
    if (into.font_family != from.font_family || into.font_size != from.font_size || into.bold != from.bold ||
        into.italic != from.italic || !same_paint(into.fill, from.fill) ||
        !same_paint(first->stroke.paint, added.stroke.paint) || first->stroke.width != added.stroke.width ||
        first->meta.blend_mode != added.meta.blend_mode || first->meta.mask_id != added.meta.mask_id) {
      return false;
    }
    const double th = ctx_.horizontal_scale;
    const double dx = start_pen_ / th;
    if (!std::isfinite(dx)) return false;
    if (into.glyph_x_offsets.empty() && !into.text.empty()) spread_offsets(into, join_.end_pen / th);
    if (from.glyph_x_offsets.empty() && !from.text.empty()) spread_offsets(from, ctx_.last_text_advance / th);
    const bool space = word_gap() && !is_blank_edge(into.text, true) && !is_blank_edge(from.text, false);
    if (space) {
      into.text += ' ';
      // The space stands where the gap begins: after the last glyph's advance, or after its
      // own ink when a kern pulled the next string back into the character spacing.
      into.glyph_x_offsets.push_back((start_pen_ >= join_.end_pen ? join_.end_pen : join_.ink_end_pen) / th);
      first->meta.alt_text += ' ';
    }
    into.text += from.text;
    for (const double x : from.glyph_x_offsets) into.glyph_x_offsets.push_back(x + dx);
    first->meta.alt_text += added.meta.alt_text;
    charge_pdf_page_model(
        ctx_, from.text.size() + added.meta.alt_text.size() + from.glyph_x_offsets.size() * sizeof(double) + 2);
    const double advance = dx + from.target_advance.value_or(0);
    into.target_advance = std::isfinite(advance) && advance > 0 ? std::optional<double>(advance) : std::nullopt;
    return true;
  }

  // The outline of the string joins the run's node of the same kind: path data after its
  // data, glyphs after its glyphs.
  template <class Outline>
  bool join_outline(Outline& added) {
    Node& last = ctx_.page->nodes[nodes_before_ - 1];
    auto* first = std::get_if<Outline>(&last.v);
    if (first == nullptr || first->clip_id != added.clip_id || first->transform != added.transform ||
        !same_paint(first->fill, added.fill) || !same_paint(first->stroke.paint, added.stroke.paint) ||
        first->stroke.width != added.stroke.width || first->meta.blend_mode != added.meta.blend_mode ||
        first->meta.mask_id != added.meta.mask_id) {
      return false;
    }
    const bool gap = word_gap();
    if (gap && !is_blank_edge(first->meta.alt_text, true) && !is_blank_edge(added.meta.alt_text, false)) {
      first->meta.alt_text += ' ';
    }
    first->meta.alt_text += added.meta.alt_text;
    join_layer(first->id, added.id, gap);
    if constexpr (std::is_same_v<Outline, GlyphRunNode>) {
      first->glyphs.insert(first->glyphs.end(), added.glyphs.begin(), added.glyphs.end());
      charge_pdf_page_model(ctx_, added.meta.alt_text.size() + added.glyphs.size() * sizeof(GlyphUse) + 1);
    } else {
      if (!first->d.empty() && !added.d.empty()) first->d += ' ';
      first->d += added.d;
      charge_pdf_page_model(ctx_, added.meta.alt_text.size() + added.d.size() + 2);
    }
    return true;
  }

  // The text layer of a joined string joins its run's: both are drawn in the run's
  // coordinates, so only the space of a word gap is added between them.
  void join_layer(const std::string& into_id, const std::string& added_id, bool gap, double pen = 0) {
    TextLayer& layer = ctx_.resource_cache->text_layer;
    TextLayerRun* added = layer.find(added_id);
    if (added == nullptr) return;
    if (TextLayerRun* into = layer.find(into_id)) {
      const double th = ctx_.horizontal_scale;
      std::optional<double> space;
      if (gap) space = (start_pen_ >= join_.end_pen ? join_.end_pen : join_.ink_end_pen) / th;
      join_text_layer_run(*into, *added, pen, space);
      charge_pdf_page_model(ctx_, added->text.size() + added->offsets.size() * sizeof(double) + 1);
    }
    layer.erase(added_id);
  }

  // The glyphs of a Type3 string are drawn at their places on the page: joining moves them
  // into the run's group, and the string's text is added to the group's label.
  bool join_type3(GroupNode& added) {
    Node& last = ctx_.page->nodes[nodes_before_ - 1];
    auto* first = std::get_if<GroupNode>(&last.v);
    if (first == nullptr || first->meta.kind != added.meta.kind || first->meta.source_id != added.meta.source_id ||
        first->clip_id != added.clip_id || first->meta.blend_mode != added.meta.blend_mode ||
        first->meta.mask_id != added.meta.mask_id || first->meta.alpha_is_shape != added.meta.alpha_is_shape) {
      return false;
    }
    const bool gap = word_gap();
    if (gap && !is_blank_edge(first->meta.alt_text, true) && !is_blank_edge(added.meta.alt_text, false)) {
      first->meta.alt_text += ' ';
    }
    first->meta.alt_text += added.meta.alt_text;
    charge_pdf_page_model(ctx_, added.meta.alt_text.size() + 1);
    for (Node& node : added.nodes) first->nodes.push_back(std::move(node));
    // The string stands along the run's baseline in its own text space, `start_pen_` on.
    join_layer(first->id, added.id, gap, start_pen_ / ctx_.horizontal_scale);
    return true;
  }

  PdfRenderContext& ctx_;
  PdfRenderContext::TextJoin& join_;
  double start_pen_ = 0;
  double scale_ = 1;  // of the string's text space in the run's (see continues_run)
  Matrix start_matrix_{};
  std::size_t nodes_before_ = 0;
};

}  // namespace

Status show_pdf_string(PdfRenderContext& ctx, std::string_view bytes) {
  StringJoin join(ctx);
  join.before();
  Status status = render_pdf_text(ctx, bytes);
  if (!status.ok()) {
    ctx.text_run_origin.reset();
    ctx.text_join.active = false;
    return status;
  }
  join.after();
  return ok_status();
}

Status show_pdf_text_array(PdfRenderContext& ctx, const PdfObject& array) {
  if (!array.is_array()) return ok_status();
  for (const PdfObject& element : array.items()) {
    if (auto bytes = pdf_string_bytes(&element)) {
      LQ_TRY(show_pdf_string(ctx, *bytes));
    } else if (auto n = element.as_number()) {
      const double tx = -*n / 1000 * ctx.font_size * ctx.horizontal_scale;
      ctx.text_matrix[4] += tx * ctx.text_matrix[0];
      ctx.text_matrix[5] += tx * ctx.text_matrix[1];
    }
  }
  return ok_status();
}

}  // namespace lq::pdf
