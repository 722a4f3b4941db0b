// Shape text: the text box with its insets and anchor, paragraph defaults from the master
// text styles, capitals, bullets, greedy word wrapping at the faces' character widths, line
// pitch, and one text node per line.
#include <algorithm>
#include <cmath>

#include "base/text_alphabetic.hpp"
#include "base/text_utf8.hpp"
#include "fonts/named_face_advance.hpp"
#include "ooxml/drawingml/path_text.hpp"
#include "ooxml/drawingml/text_caps.hpp"
#include "ooxml/pptx/internal.hpp"

namespace lq::pptx {

namespace {

struct LayoutGlyph {
  char32_t c = 0;
  const TextRun* style = nullptr;
  double advance = 0;
  std::ptrdiff_t highlight = -1;
};

bool same_stops(const std::vector<GradientStop>& a, const std::vector<GradientStop>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].offset != b[i].offset || a[i].color != b[i].color || a[i].opacity != b[i].opacity) return false;
  }
  return true;
}

bool same_paint(const Paint& a, const Paint& b) {
  if (a.index() != b.index()) return false;
  if (const auto* s = std::get_if<PaintSolid>(&a)) {
    const auto& t = std::get<PaintSolid>(b);
    return s->color == t.color && s->opacity == t.opacity;
  }
  if (const auto* r = std::get_if<PaintPatternRef>(&a)) {
    const auto& t = std::get<PaintPatternRef>(b);
    return r->id == t.id && r->opacity == t.opacity;
  }
  if (const auto* l = std::get_if<PaintLinearGradient>(&a)) {
    const auto& t = std::get<PaintLinearGradient>(b);
    return l->x1 == t.x1 && l->y1 == t.y1 && l->x2 == t.x2 && l->y2 == t.y2 && same_stops(l->stops, t.stops);
  }
  if (const auto* g = std::get_if<PaintRadialGradient>(&a)) {
    const auto& t = std::get<PaintRadialGradient>(b);
    return g->fx == t.fx && g->fy == t.fy && g->fr == t.fr && g->cx == t.cx && g->cy == t.cy && g->radius == t.radius &&
           g->transform == t.transform && same_stops(g->stops, t.stops);
  }
  return true;
}

bool same_style(const TextRun& a, const TextRun& b) {
  return a.font_family == b.font_family && std::fabs(a.font_size - b.font_size) < 1e-9 && a.bold == b.bold &&
         a.italic == b.italic && same_paint(a.fill, b.fill) && std::fabs(a.baseline_shift - b.baseline_shift) < 1e-9;
}

void append_line_glyph(std::vector<TextLine>& lines, const LayoutGlyph& g) {
  auto& runs = lines.back().runs;
  auto& marks = lines.back().highlight;
  if (runs.empty() || !same_style(runs.back(), *g.style) || (!marks.empty() && marks.back() != g.highlight) ||
      (marks.empty() && g.highlight >= 0)) {
    TextRun run = *g.style;
    run.text.clear();
    run.glyph_x_offsets.clear();
    run.target_advance.reset();
    if (g.highlight >= 0 && marks.size() < runs.size()) marks.resize(runs.size(), -1);
    runs.push_back(std::move(run));
    if (!marks.empty() || g.highlight >= 0) marks.push_back(g.highlight);
  }
  append_utf8(runs.back().text, g.c);
}

// The widths a run's face sets its characters at: the first family of its list (Calibri and
// Cambria at their metric twins' widths, the other families at their kind's standard face).
fonts::FamilyWidths run_widths(const TextRun& run) {
  const std::string_view family = run.font_family;
  std::string_view first = trim_unicode_white_space(family.substr(0, family.find(',')));
  if (first.size() >= 2 && (first.front() == '\'' || first.front() == '"')) first = first.substr(1, first.size() - 2);
  return fonts::family_widths(first, run.bold, run.italic);
}

struct Pending {
  std::vector<LayoutGlyph> glyphs;
  double width = 0;
  void clear() {
    glyphs.clear();
    width = 0;
  }
};

// A word at most this much wider than the line, and by at most one em of its face, keeps its
// letters together on a line of its own: widths are those of a metric twin or a standard
// face, not always the drawing face's, and a word the writing application fitted into its
// box (often one sized to its text) would otherwise lose its last letter to a line of its
// own. A longer word (a line of code) is cut between characters, so it stays on the slide.
constexpr double kWholeWordSlack = 1.25;

bool keeps_whole(const Pending& word, double max_width) {
  if (word.width <= max_width) return true;
  const double em = word.glyphs.front().style != nullptr ? word.glyphs.front().style->font_size : 0;
  return word.width <= max_width * kWholeWordSlack && word.width - max_width <= em;
}

void flush_wrap_word(std::vector<TextLine>& lines, double& lw, Pending& spaces, Pending& word, double max_width) {
  if (word.glyphs.empty()) return;
  if (keeps_whole(word, max_width)) {
    if (lw > 0 && lw + spaces.width + word.width > max_width) {
      lines.emplace_back();
      lw = 0;
    } else if (lw > 0) {
      for (const auto& g : spaces.glyphs) append_line_glyph(lines, g);
      lw += spaces.width;
    }
    for (const auto& g : word.glyphs) append_line_glyph(lines, g);
    lw += word.width;
  } else {
    if (lw > 0) {
      lines.emplace_back();
      lw = 0;
    }
    for (const auto& g : word.glyphs) {
      if (lw > 0 && lw + g.advance > max_width) {
        lines.emplace_back();
        lw = 0;
      }
      append_line_glyph(lines, g);
      lw += g.advance;
    }
  }
  spaces.clear();
  word.clear();
}

std::string with_counter(std::string_view id, std::string_view part, std::size_t p, std::size_t n) {
  std::string out(id);
  out += part;
  out += std::to_string(p);
  out += '-';
  out += std::to_string(n);
  return out;
}

}  // namespace

std::vector<TextLine> break_text_lines(const std::vector<TextRun>& runs, double max_width,
                                       const std::vector<std::optional<Paint>>* highlights) {
  std::vector<TextLine> lines(1);
  double lw = 0;
  Pending spaces, word;
  // A hyphen inside a word may end a line (as Unicode line breaking has it): the word breaks
  // after it.
  char32_t hyphen_before = 0;
  char32_t previous = 0;
  for (std::size_t ri = 0; ri < runs.size(); ++ri) {
    const TextRun& run = runs[ri];
    const std::ptrdiff_t highlight =
        highlights && ri < highlights->size() && (*highlights)[ri] ? static_cast<std::ptrdiff_t>(ri) : -1;
    const fonts::FamilyWidths widths = run_widths(run);
    const std::string_view text = run.text;
    for (std::size_t i = 0; i < text.size();) {
      const Utf8Step step = decode_utf8_at(text, i);
      i += step.length;
      const char32_t c = step.valid ? step.scalar : U'\uFFFD';
      LayoutGlyph g{c, &run, widths.advance(c) * run.font_size, highlight};
      if (c == U'\n') {
        flush_wrap_word(lines, lw, spaces, word, max_width);
        spaces.clear();
        lines.emplace_back();
        lw = 0;
      } else if (is_unicode_white_space(c)) {
        flush_wrap_word(lines, lw, spaces, word, max_width);
        spaces.glyphs.push_back(g);
        spaces.width += g.advance;
      } else {
        if (hyphen_before && breaks_after_hyphen(hyphen_before, c)) flush_wrap_word(lines, lw, spaces, word, max_width);
        hyphen_before = c == U'-' && !word.glyphs.empty() ? previous : 0;
        word.glyphs.push_back(g);
        word.width += g.advance;
      }
      previous = c;
    }
  }
  flush_wrap_word(lines, lw, spaces, word, max_width);
  return lines;
}

namespace {

// The automatic numbers of one text body: per level, the scheme, start and last number of
// the sequence that runs there.
class AutoNumbers {
 public:
  // The number of an auto-numbered paragraph at `level`; a paragraph at a lower level ends
  // the sequences below it, and a sequence restarts when its scheme or start changes.
  std::int64_t next(std::uint64_t level, std::string_view scheme, std::int64_t start_at) {
    end_below(level);
    Sequence& s = at(level);
    if (s.active && s.scheme == scheme && s.start_at == start_at) {
      ++s.last;
    } else {
      s = Sequence{true, std::string(scheme), start_at, start_at};
    }
    return s.last;
  }
  // A paragraph at `level` without a number ends the sequence there and below it.
  void interrupt(std::uint64_t level) {
    end_below(level);
    at(level).active = false;
  }

 private:
  struct Sequence {
    bool active = false;
    std::string scheme;
    std::int64_t start_at = 1;
    std::int64_t last = 0;
  };
  Sequence& at(std::uint64_t level) {
    const std::size_t i = static_cast<std::size_t>(std::min<std::uint64_t>(level, kMaxTextStyleLevels));
    if (levels_.size() <= i) levels_.resize(i + 1);
    return levels_[i];
  }
  void end_below(std::uint64_t level) {
    for (std::size_t i = static_cast<std::size_t>(std::min<std::uint64_t>(level, kMaxTextStyleLevels)) + 1;
         i < levels_.size(); ++i)
      levels_[i].active = false;
  }
  std::vector<Sequence> levels_;
};

double text_width(const TextRun& run) {
  const fonts::FamilyWidths widths = run_widths(run);
  double w = 0;
  for (std::size_t i = 0; i < run.text.size();) {
    const Utf8Step step = decode_utf8_at(run.text, i);
    i += step.length;
    w += widths.advance(step.valid ? step.scalar : U'\uFFFD') * run.font_size;
  }
  return w;
}

// The text defaults of a paragraph: the master's text styles for the placeholder, then the
// list styles the placeholder inherits, the shape's own list style and the paragraph's
// a:pPr, each over the one before.
LevelTextStyle paragraph_defaults(const MasterTextStyles& styles, const SlideShape& s, const ParagraphProps& para) {
  LevelTextStyle d = placeholder_text_defaults(styles, s.placeholder_key, para.level);
  const auto level = static_cast<std::size_t>(std::min<std::uint64_t>(para.level, kMaxTextStyleLevels));
  if (level < s.inherited_list_style.size()) overlay_level(d, s.inherited_list_style[level]);
  if (level < s.list_style.size()) overlay_level(d, s.list_style[level]);
  overlay_level(d, para.props);
  return d;
}

// Calls `visit(run, x, width, mark)` for each run of a line that starts at `x`, draws
// something and carries a mark (its index into the paragraph's highlight and underline
// lists).
template <class Visit>
void each_marked_run(const TextLine& line, double x, Visit&& visit) {
  for (std::size_t i = 0; i < line.runs.size(); ++i) {
    const double w = text_width(line.runs[i]);
    const std::ptrdiff_t h = i < line.highlight.size() ? line.highlight[i] : -1;
    if (h >= 0 && w > 0) visit(line.runs[i], x, w, static_cast<std::size_t>(h));
    x += w;
  }
}

// The metadata of a box or line drawn with the text: the text's, of another kind, without the
// text's shadow and glow.
NodeMeta mark_meta(const NodeMeta& meta, std::string kind) {
  NodeMeta out = meta;
  out.kind = std::move(kind);
  out.outer_shadow.reset();
  out.glow.reset();
  return out;
}

// Boxes behind the highlighted runs of one line that starts at `x`.
void push_highlights(Page& page, const SlideShape& s, const std::vector<std::optional<Paint>>& highlights,
                     const TextLine& line, double x, double baseline, const Transform& tt, const NodeMeta& meta,
                     std::size_t p, std::size_t& n) {
  each_marked_run(line, x, [&](const TextRun& run, double rx, double w, std::size_t h) {
    if (h >= highlights.size() || !highlights[h] || std::holds_alternative<PaintNone>(*highlights[h])) return;
    PathNode box;
    box.id = with_counter(s.id, "-highlight-", p, ++n);
    box.d = dml::shape_rect_path(rx, baseline - 0.9 * run.font_size, w, 1.15 * run.font_size);
    box.fill = *highlights[h];
    box.stroke.paint = PaintNone{};
    box.transform = tt;
    box.meta = mark_meta(meta, "highlight");
    page.nodes.emplace_back(std::move(box));
  });
}

// Lines under the underlined runs of one line that starts at `x`, each in its run's colour, a
// little below the baseline and an eighteenth of the run's size thick. They are named after
// the line's text node (`text_id`), so that the ids of the nodes after them stay as they are.
void push_underlines(Page& page, const std::vector<bool>& underlines, const TextLine& line, double x, double baseline,
                     const Transform& tt, const NodeMeta& meta, const std::string& text_id) {
  std::size_t k = 0;
  each_marked_run(line, x, [&](const TextRun& run, double rx, double w, std::size_t h) {
    if (h >= underlines.size() || !underlines[h] || trim_unicode_white_space(run.text).empty()) return;
    PathNode rule;
    rule.id = text_id + "-underline-" + std::to_string(++k);
    rule.d = dml::fill_path_template("M {} {} H {}", {rx, baseline + 0.12 * run.font_size, rx + w});
    rule.stroke.paint = run.fill;
    rule.stroke.width = std::max(run.font_size / 18, 0.25);
    rule.transform = tt;
    rule.meta = mark_meta(meta, "text-decoration");
    page.nodes.emplace_back(std::move(rule));
  });
}

// The bullet or number of a paragraph's first line at (x, y): in the level's bullet font,
// colour and size share, else in the first drawn run's.
TextNode bullet_node(const LevelTextStyle& d, const std::string& bullet, const TextRun& lead, double x, double y,
                     const Transform& tt, const NodeMeta& meta) {
  TextNode node;
  node.x = x;
  node.y = y;
  node.anchor = TextAnchor::Start;
  node.transform = tt;
  node.stroke.paint = PaintNone{};
  TextRun run;
  run.text = d.auto_number.empty() ? bullet_in_font(bullet, d.bullet_font) : bullet;
  // A symbol font's bullet now written as the character it shows is drawn in the text's
  // font, which has that character where the symbol font has it at another code.
  const bool own_font = !d.bullet_font.empty() && d.auto_number.empty() && run.text == bullet;
  run.font_family = own_font ? with_generic_family(d.bullet_font) : lead.font_family;
  run.fill = d.bullet_fill ? *d.bullet_fill : lead.fill;
  run.font_size = lead.font_size * d.bullet_scale;
  run.bold = lead.bold;
  run.italic = lead.italic;
  node.runs.push_back(std::move(run));
  node.meta = meta;
  node.meta.kind = "bullet";
  return node;
}

// The text box of a shape: its transform (the text rotation applied first), the inner edges
// after the insets.
struct TextFrame {
  Transform tt;
  double top = 0, bottom = 0;
  double left = 0, right = 0, centre = 0;
  double available = 0;
};

TextFrame text_frame(const SlideShape& s, const Transform& transform) {
  const double x = s.text_box_x.value_or(s.x);
  const double y = s.text_box_y.value_or(s.y);
  const double w = std::max(s.text_box_width.value_or(s.width), 1.0);
  const double h = std::max(s.text_box_height.value_or(s.height), 1.0);
  const Transform rt = rotation_about(s.text_rotation, x + w / 2, y + h / 2);
  TextFrame f;
  // T · Rt, the text rotation applied first.
  f.tt = {transform[0] * rt[0] + transform[2] * rt[1],
          transform[1] * rt[0] + transform[3] * rt[1],
          transform[0] * rt[2] + transform[2] * rt[3],
          transform[1] * rt[2] + transform[3] * rt[3],
          transform[0] * rt[4] + transform[2] * rt[5] + transform[4],
          transform[1] * rt[4] + transform[3] * rt[5] + transform[5]};
  const double l = s.inset_left.value_or(5), r = s.inset_right.value_or(5);
  const double t = s.inset_top.value_or(6), b = s.inset_bottom.value_or(3.6);
  f.top = y + t;
  f.bottom = y + h - b;
  f.left = x + l;
  f.right = x + w - r;
  f.centre = x + w / 2;
  f.available = w - l - r;
  return f;
}

// Where the first line's top stands for text `height` points tall: at the top inset, or
// centred between the insets ("ctr"), or ending at the bottom inset ("b"); text taller than
// its box overflows both ways when centred and upwards when bottom-anchored.
double text_start(const SlideShape& s, const TextFrame& f, double height) {
  if (s.text_anchor == "b") return f.bottom - height;
  if (s.text_anchor == "ctr") return f.top + (f.bottom - f.top - height) / 2;
  return f.top;
}

// A single-spaced line is 1.2 times its largest font size whatever the face, its baseline
// the descent share (0.2 of the size) above the line's foot: the pitch that presentation
// software steps text by (a face's own line height does not change it).
constexpr double kSingleLinePitch = 1.2;
constexpr double kLineDescent = 0.2;

// The pitch of a line whose largest font is `size`: single, or its a:lnSpc share of single
// (less the auto-fit reduction), or the a:lnSpc points as written.
double line_pitch(const SlideShape& s, const LevelTextStyle& d, double size) {
  const double single = kSingleLinePitch * size * (1 - s.line_space_reduction);
  if (!d.line_spacing) return single;
  return d.line_spacing->percent ? single * d.line_spacing->value : d.line_spacing->value;
}

// A paragraph's runs with the level's size, font, fill, weight, slant and capitals filled
// in, scaled by the shape's font scale, and the highlight of each (small capitals split a
// run into pieces, which share its highlight).
struct StyledRuns {
  std::vector<TextRun> runs;
  std::vector<std::optional<Paint>> highlights;
  std::vector<bool> underlines;  // shorter than `runs` when the last runs are not underlined
};

StyledRuns styled_runs(const ParagraphProps& para, const LevelTextStyle& d, const std::string& minor_font,
                       double font_scale) {
  const std::string level_font = !d.typeface.empty() ? with_generic_family(d.typeface) : minor_font;
  StyledRuns out;
  for (std::size_t i = 0; i < para.runs.size(); ++i) {
    TextRun run = para.runs[i];
    if (run.font_size <= 0) run.font_size = d.size > 0 ? d.size : 12;
    run.font_family = run.font_family.empty() ? level_font : with_generic_family(run.font_family);
    if (std::holds_alternative<PaintNone>(run.fill)) run.fill = d.fill ? *d.fill : solid_paint("#000000", 1);
    run.bold = run.bold || d.bold;
    run.italic = run.italic || d.italic;
    run.font_size *= font_scale;
    const RunMarks marks = i < para.marks.size() ? para.marks[i] : RunMarks{};
    const TextCaps caps = marks.caps.value_or(d.caps);
    const std::size_t first = out.runs.size();
    if (caps == TextCaps::None || run.text.empty())
      out.runs.push_back(std::move(run));
    else
      dml::append_in_capitals(run, caps == TextCaps::Small, out.runs);
    const bool highlighted = i < para.highlights.size() && para.highlights[i];
    const bool underlined = marks.underline.value_or(false);
    if (highlighted || underlined) {
      // An underlined run without a highlight keeps a highlight of no paint, so that its
      // pieces stay runs of their own on their lines.
      out.highlights.resize(out.runs.size());
      out.underlines.resize(out.runs.size(), false);
      for (std::size_t k = first; k < out.runs.size(); ++k) {
        out.highlights[k] = highlighted ? para.highlights[i] : std::optional<Paint>(PaintNone{});
        out.underlines[k] = underlined;
      }
    }
  }
  return out;
}

// The width lines of a paragraph wrap at: a box sized to its text or a shape that does not
// wrap keeps the paragraph's whole width on one line.
double wrap_width(const SlideShape& s, double available, double mar, const std::vector<TextRun>& runs) {
  double wrap = std::max(available - mar, 6.0);
  if (s.text_box_width || s.no_wrap) {
    double natural = 0;
    for (const TextRun& run : runs) natural += text_width(run);
    // The margin keeps the sum of the same advances, added in another order, from breaking.
    wrap = std::max(wrap, natural + 1e-6 * std::max(natural, 1.0));
  }
  return wrap;
}

// The first run that draws something styles a bullet that names no font, size or colour
// of its own, as the writing applications draw it.
const TextRun& bullet_lead(const std::vector<TextRun>& runs) {
  for (const TextRun& run : runs) {
    if (!trim_unicode_white_space(run.text).empty()) return run;
  }
  return runs.front();
}

// One paragraph laid out: its defaults, styled runs and lines, its bullet or number, and
// the gaps it asks for. A paragraph without runs has no lines and takes one empty line.
struct LaidParagraph {
  const ParagraphProps* para = nullptr;
  std::size_t p = 0;  // the paragraph's number, from 1
  LevelTextStyle d;
  StyledRuns styled;
  ParaAlignment align = ParaAlignment::Left;
  std::vector<TextLine> lines;
  std::string bullet;
  double lead_size = 12;  // the largest font size of its runs, the size of an empty line
  double before = 0, after = 0;
};

// The largest font size of a line's runs; a line without runs has the paragraph's.
double line_size(const TextLine& line, double lead_size) {
  if (line.runs.empty()) return lead_size;
  double size = 0;
  for (const TextRun& run : line.runs) size = std::max(size, run.font_size);
  return size;
}

// The whole text's height: every line's pitch and the gaps between paragraphs (none above
// the first line).
double text_height(const SlideShape& s, const std::vector<LaidParagraph>& laid) {
  double height = 0, after_previous = 0;
  bool first = true;
  for (const LaidParagraph& lp : laid) {
    if (lp.lines.empty()) {
      height += line_pitch(s, lp.d, lp.lead_size);
      continue;
    }
    if (!first) height += after_previous + lp.before;
    for (const TextLine& line : lp.lines) height += line_pitch(s, lp.d, line_size(line, lp.lead_size));
    first = false;
    after_previous = lp.after;
  }
  return height;
}

// The nodes of one shape's text, line by line, with their running counter and line top.
class ShapeTextWriter {
 public:
  ShapeTextWriter(Page& page, const SlideShape& s, const TextFrame& frame, const NodeMeta& text_meta, double top)
      : page_(page), s_(s), f_(frame), meta_(text_meta), top_(top) {}

  void skip_empty_paragraph(const LaidParagraph& lp) { top_ += line_pitch(s_, lp.d, lp.lead_size); }

  // The gap between two paragraphs (none above the first line of the text).
  void paragraph_gap(double points) {
    if (!first_line_) top_ += points;
  }

  void line(const LaidParagraph& lp, const TextLine& text, bool first_of_paragraph) {
    const double size = line_size(text, lp.lead_size);
    const double pitch = line_pitch(s_, lp.d, size);
    baseline_ = top_ + pitch - kLineDescent * size;
    top_ += pitch;
    first_line_ = false;
    const ParaAlignment align = lp.align;
    const double mar = lp.d.marL;
    double lx = align == ParaAlignment::Right    ? f_.right - mar
                : align == ParaAlignment::Centre ? f_.centre
                                                 : f_.left + mar;
    double line_width = 0;
    for (const TextRun& run : text.runs) line_width += text_width(run);
    if (first_of_paragraph && !lp.bullet.empty()) lx = place_bullet(lp, lx, line_width);
    const double start = align == ParaAlignment::Right    ? lx - line_width
                         : align == ParaAlignment::Centre ? lx - line_width / 2
                                                          : lx;
    push_highlights(page_, s_, lp.styled.highlights, text, start, baseline_, f_.tt, meta_, lp.p, n_);
    TextNode node;
    node.id = with_counter(s_.id, "-text-", lp.p, ++n_);
    node.x = lx;
    node.y = baseline_;
    node.runs = text.runs;
    node.anchor = align == ParaAlignment::Right    ? TextAnchor::End
                  : align == ParaAlignment::Centre ? TextAnchor::Middle
                                                   : TextAnchor::Start;
    node.transform = f_.tt;
    node.stroke.paint = PaintNone{};
    node.meta = meta_;
    node.meta.kind = "text";
    const std::string text_id = node.id;
    page_.nodes.emplace_back(std::move(node));
    push_underlines(page_, lp.styled.underlines, text, start, baseline_, f_.tt, meta_, text_id);
  }

 private:
  // The bullet of a paragraph's first line; the line's anchor x as the bullet leaves it.
  double place_bullet(const LaidParagraph& lp, double lx, double line_width) {
    const double mar = lp.d.marL;
    const double indent = lp.d.indent;
    const TextRun& lead = bullet_lead(lp.styled.runs);
    if (lp.align == ParaAlignment::Left) {
      TextNode node =
          bullet_node(lp.d, lp.bullet, lead, f_.left + std::max(mar + indent, 0.0), baseline_, f_.tt, meta_);
      node.id = with_counter(s_.id, "-bullet-", lp.p, ++n_);
      // A bullet wider than the hanging indent pushes the first line's text after it.
      const TextRun& mark = node.runs.front();
      lx = std::max(lx, node.x + text_width(mark) + 0.25 * mark.font_size);
      page_.nodes.emplace_back(std::move(node));
      return lx;
    }
    // A centred or right-aligned first line carries its bullet in front of it: the bullet,
    // its hanging indent (at least the bullet and a quarter em) and the text are aligned
    // as one.
    TextNode node = bullet_node(lp.d, lp.bullet, lead, 0, baseline_, f_.tt, meta_);
    node.id = with_counter(s_.id, "-bullet-", lp.p, ++n_);
    const TextRun& mark = node.runs.front();
    const double lead_in = std::max(-indent, text_width(mark) + 0.25 * mark.font_size);
    if (lp.align == ParaAlignment::Centre) lx += lead_in / 2;
    node.x = (lp.align == ParaAlignment::Centre ? lx - line_width / 2 : lx - line_width) - lead_in;
    page_.nodes.emplace_back(std::move(node));
    return lx;
  }

  Page& page_;
  const SlideShape& s_;
  const TextFrame& f_;
  const NodeMeta& meta_;
  double top_ = 0;
  double baseline_ = 0;
  std::size_t n_ = 0;
  bool first_line_ = true;
};

// Every paragraph of the shape laid out in order, with the numbers of its numbered lists.
std::vector<LaidParagraph> lay_out_paragraphs(const SlideShape& s, const MasterTextStyles& styles,
                                              const std::string& minor_font, const TextFrame& frame) {
  std::vector<LaidParagraph> laid;
  laid.reserve(s.paragraphs.size());
  AutoNumbers numbers;
  for (std::size_t pi = 0; pi < s.paragraphs.size(); ++pi) {
    const ParagraphProps& para = s.paragraphs[pi];
    LaidParagraph& lp = laid.emplace_back();
    lp.para = &para;
    lp.p = pi + 1;
    lp.d = paragraph_defaults(styles, s, para);
    lp.lead_size = (lp.d.size > 0 ? lp.d.size : 12) * s.font_scale;
    if (para.runs.empty()) continue;
    lp.styled = styled_runs(para, lp.d, minor_font, s.font_scale);
    lp.align = lp.d.alignment == ParaAlignment::Unset ? ParaAlignment::Left : lp.d.alignment;
    const std::vector<TextRun>& runs = lp.styled.runs;
    lp.lines = break_text_lines(runs, wrap_width(s, frame.available, lp.d.marL, runs), &lp.styled.highlights);
    lp.bullet = lp.d.bullet;
    if (!lp.d.auto_number.empty())
      lp.bullet = auto_number_label(lp.d.auto_number, numbers.next(para.level, lp.d.auto_number, lp.d.start_at));
    else
      numbers.interrupt(para.level);
    lp.lead_size = 0;
    for (const TextRun& run : runs) lp.lead_size = std::max(lp.lead_size, run.font_size);
    lp.before = lp.d.space_before ? lp.d.space_before->points(lp.lead_size) : 0;
    lp.after = lp.d.space_after ? lp.d.space_after->points(lp.lead_size) : 0;
  }
  return laid;
}

}  // namespace

void render_shape_text(Page& page, const SlideShape& s, const Transform& transform, const NodeMeta& meta,
                       const SlideRenderContext& ctx) {
  static const MasterTextStyles kNoStyles;
  const MasterTextStyles& styles = ctx.text_styles ? *ctx.text_styles : kNoStyles;
  const std::string minor_font =
      ctx.theme ? theme_font_family(*ctx.theme, false) : with_generic_family(dml::kDefaultFontFamily);
  const TextFrame frame = text_frame(s, transform);
  const std::vector<LaidParagraph> laid = lay_out_paragraphs(s, styles, minor_font, frame);
  NodeMeta text_meta = meta;
  text_meta.outer_shadow = s.text_shadow;
  text_meta.glow = s.text_glow;
  ShapeTextWriter writer(page, s, frame, text_meta, text_start(s, frame, text_height(s, laid)));
  double after_previous = 0;  // the gap the paragraph before asks for after it
  for (const LaidParagraph& lp : laid) {
    if (lp.lines.empty()) {
      writer.skip_empty_paragraph(lp);
      continue;
    }
    writer.paragraph_gap(after_previous + lp.before);
    for (std::size_t k = 0; k < lp.lines.size(); ++k) writer.line(lp, lp.lines[k], k == 0);
    after_previous = lp.after;
  }
}

}  // namespace lq::pptx
