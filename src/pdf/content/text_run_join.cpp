// The TJ operator: its strings are shown one by one, and consecutive strings that came out
// as nodes of one kind (text in one family, or glyph outlines) are joined into the node of
// the first, so that a word kerned into pieces stays one word for search and copy. Every
// string lies on the array's baseline in the same font and paint; a joined text node
// carries each string's characters at their own x offsets, a joined outline node holds the
// outlines of all its strings drawn from the run's start and the run's whole text as its
// label. Where a kern moves right by a word gap, a space joins the two texts.
#include <cmath>
#include <string>

#include "pdf/internal.hpp"
#include "text_utf8.hpp"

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

struct Run {
  std::size_t node = 0;          // index of the joined node in the page's nodes
  bool outline = false;          // a glyph-outline path node, else a text node
  double origin_pen = 0;         // pen (text space along the baseline) where it starts
  double end_pen = 0;            // pen where its last string ended
  Matrix origin_matrix{};        // text matrix at its start
};

class RunJoiner {
 public:
  explicit RunJoiner(PdfRenderContext& ctx) : ctx_(ctx) {}
  ~RunJoiner() { ctx_.text_run_origin.reset(); }
  RunJoiner(const RunJoiner&) = delete;
  RunJoiner& operator=(const RunJoiner&) = delete;

  void move(double tx) { pen_ += tx; }

  void before_string() {
    const double scale = ctx_.font_size * ctx_.horizontal_scale;
    if (active_ && !(run_.node + 1 == ctx_.page->nodes.size() && joinable_state() && std::isfinite(scale) &&
                  scale > 0)) {
      active_ = false;
    }
    // An outlined string is drawn from the run's start when it may join the run's node.
    if (active_ && run_.outline) {
      ctx_.text_run_origin = PdfRenderContext::TextRunOrigin{run_.origin_matrix, (pen_ - run_.origin_pen) / scale};
    } else {
      ctx_.text_run_origin.reset();
    }
    nodes_before_ = ctx_.page->nodes.size();
    start_pen_ = pen_;
    start_matrix_ = ctx_.text_matrix;
    ctx_.last_text_advance = 0;
  }

  void after_string() {
    pen_ += ctx_.last_text_advance;
    const bool drawn_from_run = ctx_.text_run_origin.has_value();
    ctx_.text_run_origin.reset();
    std::vector<Node>& nodes = ctx_.page->nodes;
    if (nodes.size() == nodes_before_) return;  // nothing drawn (hidden, blank outline): the run goes on
    if (nodes.size() != nodes_before_ + 1) {
      active_ = false;
      return;
    }
    Node& added = nodes.back();
    if (auto* text = std::get_if<TextNode>(&added.v); text != nullptr && text->runs.size() == 1) {
      if (active_ && !run_.outline && join_text(*text)) {
        nodes.pop_back();
      } else {
        start_run(Run{nodes.size() - 1, false, start_pen_, pen_, start_matrix_});
      }
      return;
    }
    auto* path = std::get_if<PathNode>(&added.v);
    if (path != nullptr && path->meta.kind == "text-outline") {
      if (active_ && run_.outline && drawn_from_run && join_outline(*path)) {
        nodes.pop_back();
      } else if (drawn_from_run) {
        // Drawn in the run's coordinates but not joined: it starts a run of its own there.
        start_run(Run{nodes.size() - 1, true, run_.origin_pen, pen_, run_.origin_matrix});
      } else {
        start_run(Run{nodes.size() - 1, true, start_pen_, pen_, start_matrix_});
      }
      return;
    }
    active_ = false;
  }

 private:
  void start_run(const Run& run) {
    run_ = run;
    active_ = true;
  }

  // Only plain strings on a forward baseline join: clip modes add to the clip string by
  // string, and a mirrored horizontal scale would reverse the offsets.
  bool joinable_state() const { return ctx_.text_render_mode < 4 && ctx_.horizontal_scale > 0; }

  bool word_gap() const {
    const double em = ctx_.font_size * ctx_.horizontal_scale;
    return (start_pen_ - run_.end_pen) >= kWordGapEm * em;
  }

  bool join_text(TextNode& added) {
    Node& first_node = ctx_.page->nodes[run_.node];
    auto* first = std::get_if<TextNode>(&first_node.v);
    if (first == nullptr || first->runs.size() != 1 || first->clip_id != added.clip_id) return false;
    TextRun& into = first->runs.front();
    TextRun& from = added.runs.front();
    if (into.font_family != from.font_family || into.font_size != from.font_size || into.bold != from.bold ||
        into.italic != from.italic) {
      return false;
    }
    const double th = ctx_.horizontal_scale;
    const double dx = (start_pen_ - run_.origin_pen) / th;
    if (!std::isfinite(dx)) return false;
    if (into.glyph_x_offsets.empty() && !into.text.empty()) {
      spread_offsets(into, (run_.end_pen - run_.origin_pen) / th);
    }
    if (from.glyph_x_offsets.empty() && !from.text.empty()) spread_offsets(from, ctx_.last_text_advance / th);
    const bool space = word_gap() && !is_blank_edge(into.text, true) && !is_blank_edge(from.text, false);
    if (space) {
      into.text += ' ';
      into.glyph_x_offsets.push_back((run_.end_pen - run_.origin_pen) / th);
      first->meta.alt_text += ' ';
    }
    into.text += from.text;
    for (const double x : from.glyph_x_offsets) into.glyph_x_offsets.push_back(x + dx);
    first->meta.alt_text += added.meta.alt_text;
    const double advance = dx + from.target_advance.value_or(0);
    into.target_advance = std::isfinite(advance) && advance > 0 ? std::optional<double>(advance) : std::nullopt;
    run_.end_pen = pen_;
    return true;
  }

  bool join_outline(PathNode& added) {
    Node& first_node = ctx_.page->nodes[run_.node];
    auto* first = std::get_if<PathNode>(&first_node.v);
    if (first == nullptr || first->clip_id != added.clip_id || first->transform != added.transform) return false;
    if (word_gap() && !is_blank_edge(first->meta.alt_text, true) && !is_blank_edge(added.meta.alt_text, false)) {
      first->meta.alt_text += ' ';
    }
    first->meta.alt_text += added.meta.alt_text;
    if (!first->d.empty() && !added.d.empty()) first->d += ' ';
    first->d += added.d;
    run_.end_pen = pen_;
    return true;
  }

  PdfRenderContext& ctx_;
  // The run being joined, valid while `active_` (a plain member: std::optional of it
  // trips g++'s maybe-uninitialized warning).
  Run run_;
  bool active_ = false;
  double pen_ = 0;  // text space along the baseline since the array began
  double start_pen_ = 0;
  Matrix start_matrix_{};
  std::size_t nodes_before_ = 0;
};

}  // namespace

Status show_pdf_text_array(PdfRenderContext& ctx, const PdfObject& array) {
  if (!array.is_array()) return ok_status();
  RunJoiner joiner(ctx);
  for (const PdfObject& element : array.items()) {
    if (auto bytes = pdf_string_bytes(&element)) {
      joiner.before_string();
      LQ_TRY(render_pdf_text(ctx, *bytes));
      joiner.after_string();
    } else if (auto n = element.as_number()) {
      const double tx = -*n / 1000 * ctx.font_size * ctx.horizontal_scale;
      ctx.text_matrix[4] += tx * ctx.text_matrix[0];
      ctx.text_matrix[5] += tx * ctx.text_matrix[1];
      joiner.move(tx);
    }
  }
  return ok_status();
}

}  // namespace lq::pdf
