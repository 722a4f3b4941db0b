// Label layout: a cell's value as styled runs (plain, or HTML reduced to runs), measured by
// the character-class width estimate, broken at line feeds, wrapped at words when the style
// asks, aligned inside the label rectangle and written as one text node per line.
#include <algorithm>
#include <cmath>
#include <limits>

#include "base/char_advance.hpp"
#include "base/text_utf8.hpp"
#include "drawio/internal.hpp"

namespace lq::drawio {

namespace {

// The style pointer refers to a run in the vector that break_label_lines walks, so a glyph is
// valid only while that vector stays alive and unresized. The advance is already multiplied by the
// run's font size.
struct Glyph {
  char32_t c;
  const TextRun* style;
  double advance;
};

// The width grows only as words are committed, so it never counts white space left over at the end
// of a line. A line whose runs are still empty received no word and is dropped from the result.
struct Line {
  std::vector<TextRun> runs;
  double width = 0;
};

// Text is left out of the comparison, because the answer decides whether more text may be appended
// to an existing run. Solid fills match by colour and opacity.
bool same_style(const TextRun& a, const TextRun& b) {
  if (a.font_family != b.font_family || a.font_size != b.font_size || a.bold != b.bold || a.italic != b.italic) {
    return false;
  }
  const auto* pa = std::get_if<PaintSolid>(&a.fill);
  const auto* pb = std::get_if<PaintSolid>(&b.fill);
  if (pa != nullptr && pb != nullptr) return pa->color == pb->color && pa->opacity == pb->opacity;
  // A solid fill never matches a non-solid one. Two non-solid fills match by kind alone; their
  // contents are not compared.
  return a.fill.index() == b.fill.index() && pa == nullptr && pb == nullptr;
}

// Neighbouring glyphs join one run when their styles match, even if they came from different
// source runs. A new run is a copy of the source run with its text cleared, which carries over
// every other property.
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

// Words and the white space before them are held back until the word is complete, because only
// then is it known whether both fit on the current line. The list starts with one line and never
// shrinks, so lines.back() is valid at any time.
struct Breaker {
  bool wrap;
  double max_width;
  std::vector<Line> lines{Line{}};
  std::vector<Glyph> word, space;

  void commit_label_word() {
    // The pending space is kept here, so several white-space characters in a row add up and are
    // all placed before the next word.
    if (word.empty()) return;
    Line* line = &lines.back();
    const double word_w = width_of(word), space_w = width_of(space);
    if (wrap) {
      // With a limit of 100, a line of 60 plus a space of 5 and a word of 40 makes 105, so the
      // word opens a new line of width 40 and the space is discarded. On a line of width 0 the
      // word is placed whatever its length, since words are not split, and the space before it is
      // dropped.
      if (line->width == 0 || line->width + space_w + word_w <= max_width) {
        if (line->width != 0) {
          merge_glyphs_into_runs(*line, space);
          line->width += space_w;
        }
      } else {
        lines.emplace_back();
        // The pointer must be fetched again, because growing the vector can move its elements.
        line = &lines.back();
      }
    } else {
      // Without wrapping, white space is kept as typed, including at the start of a line.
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

// Converting NaN or an out-of-range double to an integer is undefined in C++, so those cases are
// answered first. The limit 9.2e18 lies just under 2^63, about 9.223e18. The largest integer has
// both low bits set, so a huge value reads as bold and italic, while the smallest has both clear.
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
  // A name with a space is quoted unless it already starts with a quote: Times New Roman becomes
  // 'Times New Roman', followed by the fallbacks.
  if (family.find(' ') != std::string::npos && !family.starts_with('\'')) family = "'" + family + "'";
  return family + ", Arial, 'Hiragino Sans', 'Yu Gothic', sans-serif";
}

TextRun label_base_style(const DrawioStyle& style) {
  TextRun run;
  run.font_family = label_font_stack(style);
  run.font_size = std::max(style_number_or(style, "fontsize", 12), 1.0);
  // A fontstyle of 3 gives bold and italic, 2 gives italic alone, and 4 gives neither.
  const std::int64_t bits = truncate_bits(fontstyle_bits(style));
  run.bold = (bits & 1) != 0;
  run.italic = (bits & 2) != 0;
  const auto font = style_value(style, "fontcolor");
  const auto color = font ? parse_drawio_color(*font) : std::nullopt;
  run.fill =
      PaintSolid{color.value_or("#000000"), std::clamp(style_number_or(style, "textopacity", 100) / 100, 0.0, 1.0)};
  return run;
}

namespace {

// The cell's value as styled runs: HTML reduced to runs, or plain text with its carriage
// returns read as line feeds.
std::vector<TextRun> label_runs(const DrawioCell& cell, const TextRun& base) {
  std::vector<TextRun> runs;
  const auto html = style_value(cell.style, "html");
  // A cell from a wrapper is read as HTML even when its style has no html key.
  if (cell.from_wrapper || html == "1" || html == "true") return parse_html_label(cell.value, base);
  TextRun run = base;
  run.text.reserve(cell.value.size());
  const std::string& v = cell.value;
  for (std::size_t i = 0; i < v.size(); ++i) {
    if (v[i] == '\r') {
      run.text.push_back('\n');
      // Skipping the line feed after a carriage return makes the pair count as one break.
      if (i + 1 < v.size() && v[i + 1] == '\n') ++i;
    } else {
      run.text.push_back(v[i]);
    }
  }
  runs.push_back(std::move(run));
  return runs;
}

// The runs broken into lines at line feeds (and at words past `max_width` when wrapping);
// empty lines are dropped.
std::vector<Line> break_label_lines(const std::vector<TextRun>& runs, bool wrap, double max_width) {
  Breaker breaker{wrap, max_width, {Line{}}, {}, {}};
  for (const TextRun& run : runs) {
    const std::string& text = run.text;
    for (std::size_t i = 0; i < text.size();) {
      const Utf8Step step = decode_utf8_at(text, i);
      i += step.length;
      // Undecodable bytes become the replacement character, so they still take up width and stay
      // visible.
      const char32_t c = step.valid ? step.scalar : U'\uFFFD';
      const Glyph glyph{c, &run, estimate_char_advance(c) * run.font_size};
      if (c == '\n') {
        breaker.commit_label_word();
        // The commit leaves the space pending when there is no word, so it is cleared here;
        // otherwise it would indent the next line.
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
  // The last word has no separator after it. Runs do not end a word, so one that changes style
  // midway is still wrapped as a unit.
  breaker.commit_label_word();
  std::vector<Line> lines;
  for (Line& line : breaker.lines) {
    if (!line.runs.empty()) lines.push_back(std::move(line));
  }
  return lines;
}

// The label's inner spacing on each side.
struct LabelSpacing {
  double left;
  double right;
  double top;
  double bottom;
};

LabelSpacing label_spacing(const DrawioStyle& style) {
  // Each side gets a base of 2: a spacing of 4 with a spacingleft of 10 gives 16 on the left and 6
  // on the other sides by default.
  const double spacing = 2 + style_number_or(style, "spacing", 0);
  return {style_number_or(style, "spacingleft", 0) + spacing, style_number_or(style, "spacingright", 0) + spacing,
          style_number_or(style, "spacingtop", 0) + spacing, style_number_or(style, "spacingbottom", 0) + spacing};
}

// Where the block of lines sits: each line's size, the block's box, the text anchor and
// x, and the rotation about the block's centre.
struct LabelBlock {
  // Holds one entry per line in the same order; write_label_lines reads it by line index.
  std::vector<double> sizes;
  double width = 0;
  double height = 0;
  double left = 0;
  double top = 0;
  double x = 0;
  TextAnchor anchor = TextAnchor::Middle;
  Transform transform = kIdentity;
};

LabelBlock place_label_block(const std::vector<Line>& lines, double base_size, const DrawioStyle& style,
                             const ShapeRect& r, const LabelSpacing& sp, bool is_edge, double rotation) {
  LabelBlock b;
  for (const Line& line : lines) {
    // Starting from the base size means that smaller runs never shrink a line, while larger ones
    // make it taller.
    double size = base_size;
    for (const TextRun& run : line.runs) size = std::max(size, run.font_size);
    b.sizes.push_back(size);
    b.height += 1.2 * size;
    b.width = std::max(b.width, line.width);
  }
  const std::string_view valign = style_value(style, "verticalalign").value_or("middle");
  // Two lines of size 12 make a block 28.8 high, which in a shape of height 60 starts 15.6 below
  // its top. Only top and bottom alignment use the spacing.
  b.top = r.y + r.height / 2 - b.height / 2;
  if (valign == "top") b.top = r.y + sp.top;
  if (valign == "bottom") b.top = r.y + r.height - sp.bottom - b.height;
  const std::string_view align = style_value(style, "align").value_or("center");
  b.x = r.x + r.width / 2;
  b.left = b.x - b.width / 2;
  if (align == "left") {
    b.x = b.left = r.x + sp.left;
    b.anchor = TextAnchor::Start;
  } else if (align == "right") {
    b.x = r.x + r.width - sp.right;
    b.left = b.x - b.width;
    b.anchor = TextAnchor::End;
  }
  double angle = rotation;
  if (!is_edge && style_value(style, "horizontal") == "0") angle -= 90;
  if (angle != 0) {
    const double theta = angle * M_PI / 180, cs = std::cos(theta), sn = std::sin(theta);
    const double cx = b.left + b.width / 2, cy = b.top + b.height / 2;
    // The last two numbers move the rotated centre back onto itself. For a centre of (50, 20) and
    // -90 degrees they are 30 and 70.
    b.transform = {cs, sn, -sn, cs, cx - (cs * cx - sn * cy), cy - (sn * cx + cs * cy)};
  }
  return b;
}

// The label's background box (with its border colour), when the style gives one.
void add_label_background(const DrawioCell& cell, const std::string& prefix, const LabelBlock& b,
                          std::vector<Node>& nodes) {
  const DrawioStyle& style = cell.style;
  const auto background_text = style_value(style, "labelbackgroundcolor");
  const auto background = background_text ? parse_drawio_color(*background_text) : std::nullopt;
  // A border colour without a usable background colour draws nothing.
  if (!background) return;
  const auto border_text = style_value(style, "labelbordercolor");
  const auto border = border_text ? parse_drawio_color(*border_text) : std::nullopt;
  Stroke stroke = no_stroke();
  if (border) {
    stroke = solid_stroke(*border, 1, 1);
    stroke.miter_limit = 0;
  }
  nodes.push_back(
      vertex_path_node(prefix + "-background", drawio_rect_path({b.left - 2, b.top - 2, b.width + 4, b.height + 4}),
                       PaintSolid{*background, 1}, std::move(stroke), b.transform, "drawio-label-background", cell.id));
}

// One text node per line, from the block's top down.
void write_label_lines(const DrawioCell& cell, const std::string& prefix, const LabelBlock& b, std::vector<Line>& lines,
                       const std::optional<std::string>& clip_id, std::vector<Node>& nodes) {
  double offset = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    TextNode node;
    node.id = prefix + "-" + std::to_string(i);
    node.x = b.x;
    // The baseline lies 0.9 of the size below the top of the line: for size 12 and a block top of
    // 15.6, the baselines fall at 26.4 and 40.8.
    node.y = b.top + offset + 0.1 * b.sizes[i] + 0.8 * b.sizes[i];
    // The runs are moved out, so the lines must not be read for text after this call.
    node.runs = std::move(lines[i].runs);
    node.anchor = b.anchor;
    node.transform = b.transform;
    node.opacity = 1;
    node.stroke = no_stroke();
    node.clip_id = clip_id;
    node.meta.kind = "drawio-label";
    node.meta.source_id = cell.id;
    nodes.push_back(std::move(node));
    offset += 1.2 * b.sizes[i];
  }
}

}  // namespace

void layout_drawio_label(const DrawioCell& cell, const ShapeRect& r, std::vector<Node>& nodes, ContentBounds& bounds,
                         std::vector<ClipPath>& clips, bool is_edge, double rotation) {
  if (trim_unicode_white_space(cell.value).empty()) return;
  const DrawioStyle& style = cell.style;
  const TextRun base = label_base_style(style);
  const std::vector<TextRun> runs = label_runs(cell, base);
  // An HTML value can hold markup but no visible text, which the check on the raw value cannot
  // tell.
  if (std::all_of(runs.begin(), runs.end(),
                  [](const TextRun& run) { return trim_unicode_white_space(run.text).empty(); })) {
    return;
  }
  const LabelSpacing sp = label_spacing(style);
  const auto white_space = style_value(style, "whitespace");
  const std::string_view overflow = style_value(style, "overflow").value_or("visible");
  const bool wrap = !is_edge && (white_space == "wrap" || overflow == "fill" || overflow == "width");
  // The floor of 1 keeps the limit positive when the spacing uses up the whole width.
  std::vector<Line> lines = break_label_lines(runs, wrap, std::max(r.width - sp.left - sp.right, 1.0));
  if (lines.empty()) return;
  const LabelBlock block = place_label_block(lines, base.font_size, style, r, sp, is_edge, rotation);
  const std::string prefix = "drawio-" + cell.id + "-label";
  add_label_background(cell, prefix, block, nodes);
  std::optional<std::string> clip_id;
  if (!is_edge && overflow == "hidden" && r.width > 0) {
    ClipPath clip;
    clip.id = prefix + "-clip";
    clip.d = drawio_rect_path(r);
    // The clip takes the same transform as the text, so the two turn together.
    clip.transform = block.transform;
    clip.fill_rule = "nonzero";
    clip_id = clip.id;
    clips.push_back(std::move(clip));
  }
  write_label_lines(cell, prefix, block, lines, clip_id, nodes);
  // An unclipped label may stick out of its shape and so has to widen the content bounds; a
  // clipped one is left out.
  if (!clip_id) bounds.unite({block.left, block.top, block.width, block.height});
}

}  // namespace lq::drawio
