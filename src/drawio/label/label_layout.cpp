// Label layout: a cell's value as styled runs (plain, or HTML reduced to runs), measured by
// the character-class width estimate, broken at line feeds, wrapped at words when the style
// asks, aligned inside the label rectangle and written as one text node per line.
#include <algorithm>
#include <cmath>
#include <limits>

#include "char_advance.hpp"
#include "drawio/internal.hpp"
#include "text_utf8.hpp"

namespace lq::drawio {

namespace {

struct Glyph {
  char32_t c;
  const TextRun* style;
  double advance;
};

struct Line {
  std::vector<TextRun> runs;
  double width = 0;
};

bool same_style(const TextRun& a, const TextRun& b) {
  if (a.font_family != b.font_family || a.font_size != b.font_size || a.bold != b.bold || a.italic != b.italic) {
    return false;
  }
  const auto* pa = std::get_if<PaintSolid>(&a.fill);
  const auto* pb = std::get_if<PaintSolid>(&b.fill);
  if (pa != nullptr && pb != nullptr) return pa->color == pb->color && pa->opacity == pb->opacity;
  return a.fill.index() == b.fill.index() && pa == nullptr && pb == nullptr;
}

void merge_glyphs_into_runs(Line& line, const std::vector<Glyph>& glyphs) {
  for (const Glyph& g : glyphs) {
    if (line.runs.empty() || !same_style(line.runs.back(), *g.style)) {
      TextRun run = *g.style;
      run.text.clear();
      line.runs.push_back(std::move(run));
    }
    append_utf8(line.runs.back().text, g.c);
  }
}

double width_of(const std::vector<Glyph>& glyphs) {
  double w = 0;
  for (const Glyph& g : glyphs) w += g.advance;
  return w;
}

struct Breaker {
  bool wrap;
  double max_width;
  std::vector<Line> lines{Line{}};
  std::vector<Glyph> word, space;

  void commit_label_word() {
    if (word.empty()) return;
    Line* line = &lines.back();
    const double word_w = width_of(word), space_w = width_of(space);
    if (wrap) {
      if (line->width == 0 || line->width + space_w + word_w <= max_width) {
        if (line->width != 0) {
          merge_glyphs_into_runs(*line, space);
          line->width += space_w;
        }
      } else {
        lines.emplace_back();
        line = &lines.back();
      }
    } else {
      merge_glyphs_into_runs(*line, space);
      line->width += space_w;
    }
    merge_glyphs_into_runs(*line, word);
    line->width += word_w;
    word.clear();
    space.clear();
  }
};

double fontstyle_bits(const DrawioStyle& style) { return style_number_or(style, "fontstyle", 0); }

std::int64_t truncate_bits(double v) {
  if (std::isnan(v)) return 0;
  if (v >= 9.2e18) return std::numeric_limits<std::int64_t>::max();
  if (v <= -9.2e18) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(v);
}

}  // namespace

std::string label_font_stack(const DrawioStyle& style) {
  std::string family(trim_unicode_white_space(style_value(style, "fontfamily").value_or("Helvetica")));
  if (family.empty()) family = "Helvetica";
  if (family.find(' ') != std::string::npos && !family.starts_with('\'')) family = "'" + family + "'";
  return family + ", Arial, 'Hiragino Sans', 'Yu Gothic', sans-serif";
}

TextRun label_base_style(const DrawioStyle& style) {
  TextRun run;
  run.font_family = label_font_stack(style);
  run.font_size = std::max(style_number_or(style, "fontsize", 12), 1.0);
  const std::int64_t bits = truncate_bits(fontstyle_bits(style));
  run.bold = (bits & 1) != 0;
  run.italic = (bits & 2) != 0;
  const auto font = style_value(style, "fontcolor");
  const auto color = font ? parse_drawio_color(*font) : std::nullopt;
  run.fill =
      PaintSolid{color.value_or("#000000"), std::clamp(style_number_or(style, "textopacity", 100) / 100, 0.0, 1.0)};
  return run;
}

void layout_drawio_label(const DrawioCell& cell, const ShapeRect& r, std::vector<Node>& nodes, ContentBounds& bounds,
                         std::vector<ClipPath>& clips, bool is_edge, double rotation) {
  if (trim_unicode_white_space(cell.value).empty()) return;
  const DrawioStyle& style = cell.style;
  const TextRun base = label_base_style(style);
  std::vector<TextRun> runs;
  const auto html = style_value(style, "html");
  if (cell.from_wrapper || html == "1" || html == "true") {
    runs = parse_html_label(cell.value, base);
  } else {
    TextRun run = base;
    run.text.reserve(cell.value.size());
    const std::string& v = cell.value;
    for (std::size_t i = 0; i < v.size(); ++i) {
      if (v[i] == '\r') {
        run.text.push_back('\n');
        if (i + 1 < v.size() && v[i + 1] == '\n') ++i;
      } else {
        run.text.push_back(v[i]);
      }
    }
    runs.push_back(std::move(run));
  }
  if (std::all_of(runs.begin(), runs.end(),
                  [](const TextRun& run) { return trim_unicode_white_space(run.text).empty(); })) {
    return;
  }
  const double spacing = 2 + style_number_or(style, "spacing", 0);
  const double left = style_number_or(style, "spacingleft", 0) + spacing;
  const double right = style_number_or(style, "spacingright", 0) + spacing;
  const double top = style_number_or(style, "spacingtop", 0) + spacing;
  const double bottom = style_number_or(style, "spacingbottom", 0) + spacing;
  const auto white_space = style_value(style, "whitespace");
  const std::string_view overflow = style_value(style, "overflow").value_or("visible");
  const bool wrap = !is_edge && (white_space == "wrap" || overflow == "fill" || overflow == "width");
  Breaker breaker{wrap, std::max(r.width - left - right, 1.0), {Line{}}, {}, {}};
  for (const TextRun& run : runs) {
    const std::string& text = run.text;
    for (std::size_t i = 0; i < text.size();) {
      const Utf8Step step = decode_utf8_at(text, i);
      i += step.length;
      const char32_t c = step.valid ? step.scalar : U'\uFFFD';
      const Glyph glyph{c, &run, estimate_char_advance(c) * run.font_size};
      if (c == '\n') {
        breaker.commit_label_word();
        breaker.space.clear();
        breaker.lines.emplace_back();
      } else if (is_unicode_white_space(c)) {
        breaker.commit_label_word();
        breaker.space.push_back(glyph);
      } else {
        breaker.word.push_back(glyph);
      }
    }
  }
  breaker.commit_label_word();
  std::vector<Line> lines;
  for (Line& line : breaker.lines) {
    if (!line.runs.empty()) lines.push_back(std::move(line));
  }
  if (lines.empty()) return;
  std::vector<double> sizes;
  double block_h = 0, block_w = 0;
  for (const Line& line : lines) {
    double size = base.font_size;
    for (const TextRun& run : line.runs) size = std::max(size, run.font_size);
    sizes.push_back(size);
    block_h += 1.2 * size;
    block_w = std::max(block_w, line.width);
  }
  const std::string_view valign = style_value(style, "verticalalign").value_or("middle");
  double y0 = r.y + r.height / 2 - block_h / 2;
  if (valign == "top") y0 = r.y + top;
  if (valign == "bottom") y0 = r.y + r.height - bottom - block_h;
  const std::string_view align = style_value(style, "align").value_or("center");
  double x = r.x + r.width / 2, block_left = x - block_w / 2;
  TextAnchor anchor = TextAnchor::Middle;
  if (align == "left") {
    x = block_left = r.x + left;
    anchor = TextAnchor::Start;
  } else if (align == "right") {
    x = r.x + r.width - right;
    block_left = x - block_w;
    anchor = TextAnchor::End;
  }
  double angle = rotation;
  if (!is_edge && style_value(style, "horizontal") == "0") angle -= 90;
  Transform transform = kIdentity;
  if (angle != 0) {
    const double theta = angle * M_PI / 180, cs = std::cos(theta), sn = std::sin(theta);
    const double cx = block_left + block_w / 2, cy = y0 + block_h / 2;
    transform = {cs, sn, -sn, cs, cx - (cs * cx - sn * cy), cy - (sn * cx + cs * cy)};
  }
  const std::string prefix = "drawio-" + cell.id + "-label";
  const auto background_text = style_value(style, "labelbackgroundcolor");
  if (const auto background = background_text ? parse_drawio_color(*background_text) : std::nullopt) {
    const auto border_text = style_value(style, "labelbordercolor");
    const auto border = border_text ? parse_drawio_color(*border_text) : std::nullopt;
    Stroke stroke = no_stroke();
    if (border) {
      stroke = solid_stroke(*border, 1, 1);
      stroke.miter_limit = 0;
    }
    nodes.push_back(
        vertex_path_node(prefix + "-background", drawio_rect_path({block_left - 2, y0 - 2, block_w + 4, block_h + 4}),
                         PaintSolid{*background, 1}, std::move(stroke), transform, "drawio-label-background", cell.id));
  }
  std::optional<std::string> clip_id;
  if (!is_edge && overflow == "hidden" && r.width > 0) {
    ClipPath clip;
    clip.id = prefix + "-clip";
    clip.d = drawio_rect_path(r);
    clip.transform = transform;
    clip.fill_rule = "nonzero";
    clip_id = clip.id;
    clips.push_back(std::move(clip));
  }
  double offset = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    TextNode node;
    node.id = prefix + "-" + std::to_string(i);
    node.x = x;
    node.y = y0 + offset + 0.1 * sizes[i] + 0.8 * sizes[i];
    node.runs = std::move(lines[i].runs);
    node.anchor = anchor;
    node.transform = transform;
    node.opacity = 1;
    node.stroke = no_stroke();
    node.clip_id = clip_id;
    node.meta.kind = "drawio-label";
    node.meta.source_id = cell.id;
    nodes.push_back(std::move(node));
    offset += 1.2 * sizes[i];
  }
  if (!clip_id) bounds.unite({block_left, y0, block_w, block_h});
}

}  // namespace lq::drawio
