// Shape text: the text box with its insets and anchor, paragraph defaults from the master
// text styles, bullets, greedy word wrapping with estimated character widths, and one text
// node per line.
#include <cmath>

#include "char_advance.hpp"
#include "ooxml/pptx/internal.hpp"
#include "text_utf8.hpp"

namespace lq::pptx {

namespace {

struct LayoutGlyph {
  char32_t c = 0;
  const TextRun* style = nullptr;
  double advance = 0;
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
  if (runs.empty() || !same_style(runs.back(), *g.style)) {
    TextRun run = *g.style;
    run.text.clear();
    run.glyph_x_offsets.clear();
    run.target_advance.reset();
    runs.push_back(std::move(run));
  }
  append_utf8(runs.back().text, g.c);
}

struct Pending {
  std::vector<LayoutGlyph> glyphs;
  double width = 0;
  void clear() {
    glyphs.clear();
    width = 0;
  }
};

void flush_wrap_word(std::vector<TextLine>& lines, double& lw, Pending& spaces, Pending& word, double max_width) {
  if (word.glyphs.empty()) return;
  if (word.width <= max_width) {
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

std::vector<TextLine> break_text_lines(const std::vector<TextRun>& runs, double max_width) {
  std::vector<TextLine> lines(1);
  double lw = 0;
  Pending spaces, word;
  for (const TextRun& run : runs) {
    const std::string_view text = run.text;
    for (std::size_t i = 0; i < text.size();) {
      const Utf8Step step = decode_utf8_at(text, i);
      i += step.length;
      const char32_t c = step.valid ? step.scalar : U'\uFFFD';
      LayoutGlyph g{c, &run, estimate_char_advance(c) * run.font_size};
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
        word.glyphs.push_back(g);
        word.width += g.advance;
      }
    }
  }
  flush_wrap_word(lines, lw, spaces, word, max_width);
  return lines;
}

void render_shape_text(Page& page, const SlideShape& s, const Transform& transform, const NodeMeta& meta,
                       const SlideRenderContext& ctx) {
  static const MasterTextStyles kNoStyles;
  const MasterTextStyles& styles = ctx.text_styles ? *ctx.text_styles : kNoStyles;
  const std::string_view minor_font = ctx.theme ? std::string_view(ctx.theme->minor_font) : dml::kDefaultFontFamily;
  const LevelTextStyle d0 = placeholder_text_defaults(styles, s.placeholder_key, s.paragraphs.front().level);
  const double s0 = d0.size > 0 ? d0.size : 12;
  const double x = s.text_box_x.value_or(s.x);
  const double y = s.text_box_y.value_or(s.y);
  const double w = std::max(s.text_box_width.value_or(s.width), 1.0);
  const double h = std::max(s.text_box_height.value_or(s.height), 1.0);
  const Transform rt = rotation_about(s.text_rotation, x + w / 2, y + h / 2);
  // T · Rt, the text rotation applied first.
  const Transform tt = {transform[0] * rt[0] + transform[2] * rt[1],
                        transform[1] * rt[0] + transform[3] * rt[1],
                        transform[0] * rt[2] + transform[2] * rt[3],
                        transform[1] * rt[2] + transform[3] * rt[3],
                        transform[0] * rt[4] + transform[2] * rt[5] + transform[4],
                        transform[1] * rt[4] + transform[3] * rt[5] + transform[5]};
  const double l = s.inset_left.value_or(5), r = s.inset_right.value_or(5);
  const double t = s.inset_top.value_or(6), b = s.inset_bottom.value_or(3.6);
  double y0;
  if (s.text_anchor == "b")
    y0 = y + h - b - 1.2 * s0;
  else if (s.text_anchor == "ctr")
    y0 = y + t + (h - t - b) / 2 - 0.45 * s0;
  else
    y0 = y + t;
  const double left = x + l, right = x + w - r, centre = x + w / 2;
  const double available = w - l - r;
  NodeMeta text_meta = meta;
  text_meta.outer_shadow = s.text_shadow;
  text_meta.glow = s.text_glow;
  std::size_t n = 0;
  bool first_line = true;
  for (std::size_t pi = 0; pi < s.paragraphs.size(); ++pi) {
    const ParagraphProps& para = s.paragraphs[pi];
    const std::size_t p = pi + 1;
    if (para.runs.empty()) {
      y0 += 14;
      continue;
    }
    const LevelTextStyle d = placeholder_text_defaults(styles, s.placeholder_key, para.level);
    std::vector<TextRun> runs = para.runs;
    for (TextRun& run : runs) {
      if (run.font_size <= 0) run.font_size = d.size > 0 ? d.size : 12;
      if (run.font_family.empty()) run.font_family = !d.typeface.empty() ? d.typeface : std::string(minor_font);
      if (std::holds_alternative<PaintNone>(run.fill)) run.fill = d.fill ? *d.fill : solid_paint("#000000", 1);
      run.bold = run.bold || d.bold;
      run.italic = run.italic || d.italic;
    }
    ParaAlignment align = para.alignment != ParaAlignment::Unset ? para.alignment : d.alignment;
    if (align == ParaAlignment::Unset) align = ParaAlignment::Left;
    const double mar = para.margin_left.value_or(d.marL);
    const double indent = para.indent.value_or(0);
    double wrap = std::max(available - mar, 6.0);
    if (s.text_box_width) {
      double natural = 0;
      for (const TextRun& run : runs) {
        for (std::size_t i = 0; i < run.text.size();) {
          const Utf8Step step = decode_utf8_at(run.text, i);
          i += step.length;
          natural += estimate_char_advance(step.valid ? step.scalar : U'\uFFFD') * run.font_size;
        }
      }
      // The margin keeps the sum of the same advances, added in another order, from breaking.
      wrap = std::max(wrap, natural + 1e-6 * std::max(natural, 1.0));
    }
    const std::vector<TextLine> lines = break_text_lines(runs, wrap);
    const std::string bullet = para.bullet ? *para.bullet : d.bullet;
    for (std::size_t k = 0; k < lines.size(); ++k) {
      double size = 12;
      for (const TextRun& run : lines[k].runs) size = std::max(size, run.font_size);
      y0 += first_line ? 0.8 * size : size;
      first_line = false;
      const double lx = align == ParaAlignment::Right    ? right - mar
                        : align == ParaAlignment::Centre ? centre
                                                         : left + mar;
      if (k == 0 && align == ParaAlignment::Left && !bullet.empty()) {
        TextNode node;
        node.id = with_counter(s.id, "-bullet-", p, ++n);
        node.x = left + std::max(mar + indent, 0.0);
        node.y = y0;
        node.anchor = TextAnchor::Start;
        node.transform = tt;
        node.stroke.paint = PaintNone{};
        TextRun run;
        run.text = bullet;
        // A level without a typeface of its own draws the bullet in the theme's body font.
        run.font_family = !d.typeface.empty() ? d.typeface : std::string(minor_font);
        run.fill = d.fill ? *d.fill : solid_paint("#000000", 1);
        run.font_size = size;
        run.bold = d.bold;
        run.italic = d.italic;
        node.runs.push_back(std::move(run));
        node.meta = text_meta;
        node.meta.kind = "bullet";
        page.nodes.emplace_back(std::move(node));
      }
      TextNode node;
      node.id = with_counter(s.id, "-text-", p, ++n);
      node.x = lx;
      node.y = y0;
      node.runs = lines[k].runs;
      node.anchor = align == ParaAlignment::Right    ? TextAnchor::End
                    : align == ParaAlignment::Centre ? TextAnchor::Middle
                                                     : TextAnchor::Start;
      node.transform = tt;
      node.stroke.paint = PaintNone{};
      node.meta = text_meta;
      node.meta.kind = "text";
      page.nodes.emplace_back(std::move(node));
    }
  }
}

}  // namespace lq::pptx
