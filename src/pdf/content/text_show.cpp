// Text showing: Tj, ', " and TJ. Each string is decoded to Unicode through its font, drawn
// as one SVG text node (or as glyph outlines, or as what its Type3 glyph procedures draw)
// and the text matrix is moved past it. Nothing here fails a page except a Type3 glyph
// that spends the page's operation budget.
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string>

#include "base/ascii.hpp"
#include "base/json_writer.hpp"
#include "base/text_utf8.hpp"
#include "pdf/internal.hpp"
#include "pdf/pdf_fonts/adobe_cid_unicode.hpp"

namespace lq::pdf {
namespace {

constexpr double kTiny = 1e-12;

bool mode_fills(std::int64_t mode) { return mode == 0 || mode == 2 || mode == 4 || mode == 6; }
bool mode_strokes(std::int64_t mode) { return mode == 1 || mode == 2 || mode == 5 || mode == 6; }

// "pdf-{role}-{page}-{count}", built in one buffer (every string shown makes one).
std::string node_id(const PdfRenderContext& ctx, std::string_view role, std::uint64_t count) {
  std::string id;
  id.reserve(4 + role.size() + 2 + 2 * 20);
  id += "pdf-";
  id += role;
  id += '-';
  append_json_u64(id, ctx.page->number);
  id += '-';
  append_json_u64(id, count);
  return id;
}

const PdfFont* current_font(const PdfRenderContext& ctx) {
  auto it = ctx.font_table.find(ctx.font_name);
  if (it == ctx.font_table.end() || !it->second) return nullptr;
  return it->second.get();
}

std::string latin1_text(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (const char c : bytes) append_utf8(out, static_cast<unsigned char>(c));
  return out;
}

std::size_t count_spaces(std::string_view text) {
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), ' '));
}

std::size_t code_count(std::size_t byte_count, std::size_t code_length) {
  return byte_count / code_length + (byte_count % code_length != 0 ? 1 : 0);
}

// The one character of a UTF-8 text, when it has exactly one.
std::optional<char32_t> single_scalar(std::string_view text) {
  if (text.empty()) return std::nullopt;
  const Utf8Step step = decode_utf8_at(text, 0);
  if (!step.valid || step.length != text.size()) return std::nullopt;
  return step.scalar;
}

std::size_t scalar_count(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t pos = 0; pos < text.size(); pos += decode_utf8_at(text, pos).length) ++count;
  return count;
}

// Composite fonts without a ToUnicode map: UTF-16BE, unpaired surrogates and an odd last
// byte replaced.
void decode_utf16be(std::string_view bytes, DecodedPdfText& out) {
  const std::size_t units = bytes.size() / 2;
  auto unit = [&](std::size_t i) {
    return static_cast<char32_t>((static_cast<unsigned char>(bytes[2 * i]) << 8) |
                                 static_cast<unsigned char>(bytes[2 * i + 1]));
  };
  for (std::size_t i = 0; i < units; ++i) {
    const char32_t u = unit(i);
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units && unit(i + 1) >= 0xDC00 && unit(i + 1) <= 0xDFFF) {
      append_utf8(out.text, 0x10000 + ((u - 0xD800) << 10) + (unit(i + 1) - 0xDC00));
      ++i;
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      append_utf8(out.text, 0xFFFD);
      out.replaced = true;
    } else {
      append_utf8(out.text, u);
    }
  }
  if (bytes.size() % 2 != 0) out.replaced = true;
}

// Walks a string code by code with the code length of the font (last code may be shorter).
template <class F>
void for_each_code(const PdfFont& font, std::string_view bytes, F&& visit) {
  const std::size_t length = pdf_text_code_length(font);
  for (std::size_t pos = 0; pos < bytes.size(); pos += length) visit(bytes.substr(pos, length));
}

bool blank_edge(std::string_view text, bool at_end) {
  const char c = at_end ? text.back() : text.front();
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The text of a string whose letters the character spacing sets far apart (a glyph chart's
// cells, one row shown as one string): a space between the texts of every two codes, so
// that each cell reads as its own word. Nothing when the tracking is narrower or the codes
// do not decode to the string's text one by one. `offsets` are then those of the spaced
// text's characters (a space where its glyph's own advance ends), empty when a code gives
// other than one character, as for pdf_glyph_x_offsets.
struct SpacedText {
  std::string text;
  std::vector<double> offsets;
};

std::optional<SpacedText> widely_tracked_text(const PdfRenderContext& ctx, const PdfFont& font, std::string_view bytes,
                                              std::string_view text, double tracking_em = kWideTrackingEm) {
  const double tfs = ctx.font_size;
  if (!(tfs > 0) || !(ctx.char_spacing >= tracking_em * tfs) || bytes.size() <= pdf_text_code_length(font)) {
    return std::nullopt;
  }
  const double th = std::max(std::fabs(ctx.horizontal_scale), kTiny);
  SpacedText out;
  std::string joined;
  bool single = true;
  double x = 0;
  for_each_code(font, bytes, [&](std::string_view code) {
    const DecodedPdfText one = decode_pdf_text(font, code);
    joined += one.text;
    const std::optional<char32_t> c = single_scalar(one.text);
    single = single && c && !one.replaced;
    const double width = pdf_code_width(font, code) / 1000 * tfs;
    if (!out.text.empty() && !one.text.empty() && !blank_edge(out.text, true) && !blank_edge(one.text, false)) {
      out.text += ' ';
      out.offsets.push_back(x - ctx.char_spacing / th);  // the previous glyph's own advance ends
    }
    out.text += one.text;
    out.offsets.push_back(x);
    x += width + (ctx.char_spacing + (c == U' ' ? ctx.word_spacing : 0)) / th;
  });
  if (joined != text || out.text.size() == text.size()) return std::nullopt;
  if (!single) out.offsets.clear();
  return out;
}

// Whether the string's glyphs are drawn by reference to the page's glyph outlines: when they
// are only filled, with a solid paint. Strokes (whose width a scaled use would scale), clips
// (made of path data) and paints of a pattern or gradient (which would move with each use)
// take path data.
bool glyphs_by_reference(const PdfRenderContext& ctx) {
  return ctx.text_render_mode == 0 && std::holds_alternative<PaintSolid>(ctx.gs.fill_paint);
}

// What an outlined string adds to the page's output: its path data, or its uses and the
// outlines it added to the page's glyphs.
void charge_outline_output(PdfPageGlyphs& glyphs, const PdfTextOutline& outline, std::size_t outlines_before) {
  std::uint64_t bytes = outline.path_data.size() + outline.uses.size() * kGlyphUseBytes;
  const std::vector<GlyphOutline>& outlines = glyphs.outlines();
  for (std::size_t i = outlines_before; i < outlines.size(); ++i) bytes += outlines[i].d.size();
  glyphs.spend(bytes);
}

// Outlines of embedded font programs (glyph_outlines.cpp).
PdfTextOutline outline_string(PdfRenderContext& ctx, const PdfFont& font, std::string_view bytes) {
  const GlyphPlacement placement = ctx.text_run_origin ? ctx.text_run_origin->placement : GlyphPlacement{};
  PdfPageGlyphs& glyphs = ctx.resource_cache->glyphs;
  const std::size_t outlines_before = glyphs.outlines().size();
  const std::uint64_t memory_before = glyphs.memory_bytes();
  GlyphReferences references;
  if (glyphs_by_reference(ctx)) references = GlyphReferences{&glyphs, ctx.page->number};
  PdfGlyphOutline outline =
      outline_pdf_text(font, bytes, ctx.font_size, ctx.char_spacing, ctx.word_spacing, placement, references);
  PdfTextOutline out{true, std::move(outline.path_data), std::move(outline.failure), std::move(outline.uses)};
  if (!out.failure) {
    charge_outline_output(glyphs, out, outlines_before);
    if (glyphs.memory_bytes() > memory_before) charge_pdf_page_model(ctx, glyphs.memory_bytes() - memory_before);
  }
  return out;
}

// Stroke of a text or outline node: widths and dashes divided by the scale of its own
// text-space matrix, the rest copied.
Stroke text_stroke(const PdfRenderContext& ctx, double s) {
  Stroke stroke;
  stroke.paint = ctx.gs.stroke_paint;
  stroke.width = ctx.gs.line_width / s;
  stroke.dash_array.reserve(ctx.gs.dash_array.size());
  for (const double v : ctx.gs.dash_array) stroke.dash_array.push_back(v / s);
  stroke.dash_offset = ctx.gs.dash_phase / s;
  stroke.miter_limit = ctx.gs.miter_limit;
  stroke.line_cap = ctx.gs.line_cap == 1 ? LineCap::Round : ctx.gs.line_cap == 2 ? LineCap::Square : LineCap::Butt;
  stroke.line_join = ctx.gs.line_join == 1   ? LineJoin::Round
                     : ctx.gs.line_join == 2 ? LineJoin::Bevel
                                             : LineJoin::Miter;
  return stroke;
}

// Fills the metadata of a node made for a string (in place, as it is made for every one).
void fill_text_meta(NodeMeta& meta, const PdfRenderContext& ctx, std::string_view kind, std::string_view alt_text) {
  meta.kind = std::string(kind);
  // "page:{page}:font:{resource name}", the name as well-formed UTF-8.
  meta.source_id.clear();
  meta.source_id.reserve(5 + 20 + 6 + ctx.font_name.size());
  meta.source_id += "page:";
  append_json_u64(meta.source_id, ctx.page->number);
  meta.source_id += ":font:";
  if (is_valid_utf8(ctx.font_name)) {
    meta.source_id += ctx.font_name;
  } else {
    meta.source_id += utf8_lossy(ctx.font_name);
  }
  meta.semantic_role = "text";
  meta.alt_text = std::string(alt_text);
  meta.blend_mode = ctx.gs.blend_mode;
  meta.mask_id = ctx.gs.soft_mask_id.value_or(std::string());
  meta.alpha_is_shape = ctx.gs.alpha_is_shape;
}

// Steps 1 and 2 of showing a string: the shading-pattern box of the paint the mode uses,
// registered as a clip under the current one.
std::optional<std::string> string_clip(PdfRenderContext& ctx) {
  const std::int64_t mode = ctx.text_render_mode;
  const std::optional<PatternBox>* fill =
      mode_fills(mode) && ctx.gs.fill_pattern_box ? &ctx.gs.fill_pattern_box : nullptr;
  const std::optional<PatternBox>* stroke =
      mode_strokes(mode) && ctx.gs.stroke_pattern_box ? &ctx.gs.stroke_pattern_box : nullptr;
  if (fill != nullptr && stroke != nullptr) {
    const PatternBox& f = **fill;
    const PatternBox& s = **stroke;
    if (f.x0 != s.x0 || f.y0 != s.y0 || f.x1 != s.x1 || f.y1 != s.y1 || f.matrix != s.matrix) {
      add_warning_str(*ctx.page, "PDF fill and stroke use different shading-pattern BBoxes; one shared clip is used");
    }
  }
  if (fill != nullptr) return add_pattern_clip(ctx, *fill);
  if (stroke != nullptr) return add_pattern_clip(ctx, *stroke);
  return add_pattern_clip(ctx, std::nullopt);
}

// The clip of a string shown in a clip mode without glyph outlines: the union of its
// glyph boxes (each code's advance wide, from 0.25 em below the baseline to 0.95 em
// above, which holds the letters and accents of common fonts), in the em units the
// outline clips use. White space adds no box. Empty when nothing would show.
constexpr double kBoxDescent = 0.25;
constexpr double kBoxAscent = 0.95;

std::string glyph_box_clip(const PdfRenderContext& ctx, const PdfFont* font, std::string_view bytes) {
  std::string d;
  const double size = std::max(ctx.font_size, kTiny);
  const double tc = ctx.char_spacing / size;
  const double tw = ctx.word_spacing / size;
  double pen = 0;
  auto add = [&](double width, bool blank) {
    if (!blank && width > 0 && std::isfinite(pen + width)) {
      if (!d.empty()) d += ' ';
      d += rect_path_data(pen, -kBoxDescent, width, kBoxDescent + kBoxAscent);
    }
  };
  if (font == nullptr) {
    for (const char c : bytes) {
      add(0.5, c == ' ');
      pen += 0.5 + tc + (c == ' ' ? tw : 0);
    }
    return d;
  }
  for_each_code(*font, bytes, [&](std::string_view code) {
    const DecodedPdfText one = decode_pdf_text(*font, code);
    const std::optional<char32_t> c = single_scalar(one.text);
    const bool blank = c && is_unicode_white_space(*c);
    const double width = pdf_code_width(*font, code) / 1000;
    add(width, blank);
    pen += width + tc + (c == U' ' ? tw : 0);
  });
  return d;
}

// A gap between letters of at least this share of the font size reads as a word gap.
constexpr double kLayerGapEm = 0.15;

// Takes the replacement marks of unread codes out of a run (with their offsets, which then
// keep the other characters in place); false when nothing but marks and spaces is left.
bool drop_replacement_marks(TextRun& run) {
  const bool offsets = !run.glyph_x_offsets.empty() && run.glyph_x_offsets.size() == scalar_count(run.text);
  std::string text;
  std::vector<double> kept;
  std::size_t i = 0;
  bool ink = false;
  for (std::size_t pos = 0; pos < run.text.size(); ++i) {
    const Utf8Step step = decode_utf8_at(run.text, pos);
    if (!(step.valid && step.scalar == 0xFFFD)) {
      text.append(run.text, pos, step.length);
      if (offsets) kept.push_back(run.glyph_x_offsets[i]);
      ink = ink || !(step.valid && is_unicode_white_space(step.scalar));
    }
    pos += step.length;
  }
  if (text.size() != run.text.size()) {
    // Without the marks the characters no longer fill the string's advance evenly.
    if (!offsets) run.target_advance.reset();
    run.text = std::move(text);
    run.glyph_x_offsets = std::move(kept);
  }
  return ink;
}

// What an outlined string reads as (core/text_layer.hpp): its text at the pen positions of
// its codes, in the coordinates its outline is drawn in (the joined run's, within one), in
// the text space of a text node (run space, x divided by the horizontal scale).
TextLayerRun outline_text_layer(const PdfRenderContext& ctx, const PdfFont& font, std::string_view bytes,
                                std::string_view decoded_text) {
  const PdfRenderContext::TextRunOrigin* origin = ctx.text_run_origin ? &*ctx.text_run_origin : nullptr;
  const double tfs = origin != nullptr ? origin->font_size : ctx.font_size;
  const double th = ctx.horizontal_scale;
  const double th_abs = std::max(std::fabs(th), kTiny);
  const Matrix& tm = origin != nullptr ? origin->text_matrix : ctx.text_matrix;
  const Matrix run_space = {th, 0, 0, -1, 0, origin != nullptr ? origin->rise : ctx.text_rise};
  TextLayerRun run;
  // A search reads letters set a visible gap apart as words apart, as it reads strings so
  // placed (the join's word gap): a program that sets the space after a comma as character
  // spacing between it and the next letter leaves no space character.
  const std::optional<SpacedText> spaced = widely_tracked_text(ctx, font, bytes, decoded_text, kLayerGapEm);
  run.text = spaced ? spaced->text : std::string(decoded_text);
  std::vector<double> own =
      spaced ? spaced->offsets
             : pdf_glyph_x_offsets(font, bytes, ctx.font_size, ctx.char_spacing, ctx.word_spacing, th, run.text);
  const double own_advance =
      pdf_text_width(font, bytes) * ctx.font_size +
      (ctx.char_spacing * static_cast<double>(code_count(bytes.size(), pdf_text_code_length(font))) +
       ctx.word_spacing * static_cast<double>(count_spaces(decoded_text))) /
          th_abs;
  run.advance = own_advance;
  run.offsets = std::move(own);
  if (run.offsets.size() != scalar_count(run.text)) run.offsets = text_layer_offsets(run);
  run.uneven = spaced.has_value() || ctx.char_spacing != 0 || ctx.word_spacing != 0;
  if (origin != nullptr) {
    // Within a joined run: from the run's start, scaled from the string's size to the run's.
    const double pen = origin->placement.origin * tfs;
    const double k = ctx.font_size > 0 ? origin->placement.scale * tfs / ctx.font_size : 1;
    for (double& x : run.offsets) x = pen + k * x;
    run.advance = pen + k * own_advance;
    run.uneven = true;
  }
  run.font_size = tfs;
  // The layer paints nothing: the generic family of the font's kind sizes its selection.
  const std::string_view families = font.css_families;
  run.font_family = families.ends_with("monospace")                                    ? "monospace"
                    : families.ends_with("serif") && !families.ends_with("sans-serif") ? "serif"
                                                                                       : "sans-serif";
  run.transform = concat_matrix(ctx.page_matrix, concat_matrix(ctx.gs.ctm, concat_matrix(tm, run_space)));
  return run;
}

// Records the text layer of the outline node `id` (mode 7 draws no node: its layer is a
// text node of its own).
void add_outline_text_layer(PdfRenderContext& ctx, const PdfFont& font, std::string_view id, std::string_view bytes,
                            std::string_view decoded_text) {
  TextLayerRun run = outline_text_layer(ctx, font, bytes, decoded_text);
  TextLayer& layer = ctx.resource_cache->text_layer;
  const std::uint64_t before = layer.memory_bytes();
  if (id.empty()) {
    std::optional<TextNode> node = text_layer_node(node_id(ctx, "text-layer", ctx.content_node_count), std::move(run));
    if (!node) return;
    charge_pdf_page_model(ctx, node->runs.front().text.size() + node->runs.front().glyph_x_offsets.size() * 8 + 64);
    ctx.page->nodes.push_back(Node(std::move(*node)));
    return;
  }
  layer.add(id, std::move(run));
  if (layer.memory_bytes() > before) charge_pdf_page_model(ctx, layer.memory_bytes() - before);
}

}  // namespace

std::size_t pdf_text_code_length(const PdfFont& font) {
  if (!font.composite) return 1;
  if (font.codespace_lengths.empty()) return 2;
  return std::max<std::size_t>(1, font.codespace_lengths.front());
}

std::uint32_t pdf_code_value(std::string_view code) {
  std::uint64_t value = 0;
  for (const char c : code) {
    value = (value << 8) | static_cast<unsigned char>(c);
    if (value > std::numeric_limits<std::uint32_t>::max()) return std::numeric_limits<std::uint32_t>::max();
  }
  return static_cast<std::uint32_t>(value);
}

double pdf_code_width(const PdfFont& font, std::string_view code) {
  if (code.size() == 1 && !font.code_widths.empty()) return font.code_widths[static_cast<unsigned char>(code.front())];
  if (auto it = font.widths.find(pdf_code_value(code)); it != font.widths.end()) return it->second;
  return font.default_width;
}

DecodedPdfText decode_pdf_text(const PdfFont& font, std::string_view bytes) {
  DecodedPdfText out;
  if (!font.composite && !font.code_text.empty()) {
    // A simple font's one-byte codes, each through its table entry.
    for (const char c : bytes) {
      const auto code = static_cast<unsigned char>(c);
      if (font.code_mapped[code]) {
        out.text += font.code_text[code];
      } else {
        append_utf8(out.text, 0xFFFD);
        out.replaced = true;
      }
    }
    return out;
  }
  if (!font.to_unicode.empty()) {
    std::size_t pos = 0;
    std::string key;
    while (pos < bytes.size()) {
      bool matched = false;
      for (const std::uint8_t length : font.codespace_lengths) {
        // A zero length would match an empty key without moving on.
        if (length == 0 || length > bytes.size() - pos) continue;
        key.assign(bytes.substr(pos, length));
        if (auto it = font.to_unicode.find(key); it != font.to_unicode.end()) {
          out.text += it->second;
          pos += length;
          matched = true;
          break;
        }
      }
      if (!matched) {
        append_utf8(out.text, 0xFFFD);
        out.replaced = true;
        ++pos;
      }
    }
    return out;
  }
  if (font.composite && font.adobe_collection) {
    // Two-byte CIDs of an Adobe collection: each its character from the collection's table,
    // never the CID itself as a code point.
    for (std::size_t pos = 0; pos < bytes.size(); pos += 2) {
      const char32_t c =
          pos + 1 < bytes.size() ? adobe_cid_unicode(*font.adobe_collection, pdf_code_value(bytes.substr(pos, 2))) : 0;
      if (c == 0) {
        append_utf8(out.text, 0xFFFD);
        out.replaced = true;
      } else {
        append_utf8(out.text, c);
      }
    }
    return out;
  }
  if (font.composite) {
    decode_utf16be(bytes, out);
    return out;
  }
  out.text = latin1_text(bytes);
  return out;
}

double pdf_width_in_text_space(const PdfFont& font, double width) {
  return font.type3 ? width * font.type3->width_scale / 1000 : width / 1000;
}

double pdf_text_width(const PdfFont& font, std::string_view bytes) {
  double sum = 0;
  for_each_code(font, bytes, [&](std::string_view code) { sum += pdf_code_width(font, code); });
  return pdf_width_in_text_space(font, sum);
}

void advance_pdf_text(PdfRenderContext& ctx, std::string_view bytes, std::string_view text) {
  double width = 0;
  std::size_t codes = 0;
  if (const PdfFont* font = current_font(ctx)) {
    width = pdf_text_width(*font, bytes);
    codes = code_count(bytes.size(), pdf_text_code_length(*font));
  } else {
    width = 0.5 * static_cast<double>(bytes.size());
    codes = bytes.size();
  }
  const double tx = width * ctx.font_size * ctx.horizontal_scale + ctx.char_spacing * static_cast<double>(codes) +
                    ctx.word_spacing * static_cast<double>(count_spaces(text));
  ctx.text_matrix[4] += tx * ctx.text_matrix[0];
  ctx.text_matrix[5] += tx * ctx.text_matrix[1];
  ctx.last_text_advance = tx;
  ctx.last_text_trailing = codes > 0 ? ctx.char_spacing : 0;
}

namespace {

// A family name without the weight and slant words that end it ("Arial Bold Italic" is
// "Arial"); a name of style words only stays as it is.
std::string_view without_style_words(std::string_view family) {
  constexpr std::array<std::string_view, 6> kStyleWords = {"bold",    "italic",     "oblique",
                                                           "regular", "bolditalic", "boldoblique"};
  std::string_view rest = family;
  while (true) {
    const std::size_t space = rest.find_last_of(' ');
    if (space == std::string_view::npos) break;
    const std::string_view word = rest.substr(space + 1);
    const bool style = std::any_of(kStyleWords.begin(), kStyleWords.end(),
                                   [&](std::string_view w) { return equals_ascii_ci(word, w); });
    if (!style) break;
    rest = rest.substr(0, space);
    while (!rest.empty() && rest.back() == ' ') rest.remove_suffix(1);
  }
  return rest.empty() ? family : rest;
}

// Whether the family, lower-cased without white space as pdf_font_family_list folds it,
// starts with `word` (lower-case ASCII), read in place.
bool folded_family_starts_with(std::string_view family, std::string_view word) {
  std::size_t matched = 0;
  for (std::size_t pos = 0; pos < family.size() && matched < word.size();) {
    const Utf8Step step = decode_utf8_at(family, pos);
    if (!(step.valid && is_unicode_white_space(step.scalar))) {
      for (std::size_t i = pos; i < pos + step.length && matched < word.size(); ++i, ++matched) {
        const char c = family[i];
        if (((c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c) != word[matched]) return false;
      }
    }
    pos += step.length;
  }
  return matched == word.size();
}

// The folded family's start that lets its strings be shown as a symbol's text.
constexpr std::string_view kSymbolTextFamily = "wingdings";

// Whether strings in the family may be shown as a symbol's text (pdf_font_family_list's
// `symbol_text`): only then does the list depend on the string.
bool symbol_text_family(std::string_view family) { return folded_family_starts_with(family, kSymbolTextFamily); }

}  // namespace

PdfFamilyList pdf_font_family_list(std::string_view family, std::string_view decoded_text,
                                   std::string_view css_families) {
  // Lower-cased without white space. Only ASCII letters are folded: every keyword below is
  // ASCII, and no other character lower-cases to one of their letters (U+212A KELVIN SIGN
  // gives "k", which none of them holds; U+0130 gives "i" followed by a combining dot, which
  // breaks the match either way), so the matches equal those of full case folding.
  std::string key1;
  key1.reserve(family.size());
  for (std::size_t pos = 0; pos < family.size();) {
    const Utf8Step step = decode_utf8_at(family, pos);
    if (!(step.valid && is_unicode_white_space(step.scalar))) {
      for (std::size_t i = pos; i < pos + step.length; ++i) {
        const char c = family[i];
        key1 += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
      }
    }
    pos += step.length;
  }
  PdfFamilyList out;
  // symbol_text_family's test, on the key already folded.
  if (key1.starts_with(kSymbolTextFamily)) {
    if (decoded_text == "\u26AB") {
      out.symbol_text = "\u25CF";
    } else if (decoded_text == "\u25C6" || decoded_text == "\u2713" || decoded_text == "\u27A2") {
      out.symbol_text = std::string(decoded_text);
    }
  }
  if (out.symbol_text) {
    out.families = kDefaultPdfFontFamily;
    return out;
  }
  if (family.find(',') != std::string_view::npos) {
    out.families = std::string(family);
    return out;
  }
  std::string key2;
  key2.reserve(key1.size());
  for (const char c : key1) {
    if (c != '-') key2 += c;
  }
  auto has = [&](std::string_view word) { return key2.find(word) != std::string::npos; };
  const std::string quoted = "'" + std::string(family) + "'";
  if (has("meiryo") || has("msgothic") || has("yugothic") || has("gothic")) {
    const char* weight = has("bold") ? "Hiragino Sans W6" : "Hiragino Sans W3";
    out.families = quoted + ", '" + weight + "', 'Hiragino Sans', 'Yu Gothic', YuGothic, sans-serif";
  } else if (has("mincho")) {
    out.families = quoted + ", 'Hiragino Mincho ProN', 'Yu Mincho', serif";
  } else if (has("arial") || has("calibri") || has("trebuchet")) {
    // The weight and slant go by font-weight and font-style: "Arial Bold" is Arial at 700.
    out.families = "'" + std::string(without_style_words(family)) + "', Arial, Verdana, sans-serif";
  } else {
    out.families = std::string(css_families.empty() ? family : css_families);
  }
  return out;
}

std::vector<double> pdf_glyph_x_offsets(const PdfFont& font, std::string_view bytes, double tfs, double tc, double tw,
                                        double th, std::string_view run_text) {
  std::vector<double> offsets;
  offsets.reserve(bytes.size());
  const double th_abs = std::max(std::fabs(th), kTiny);
  const bool by_table = !font.composite && !font.code_text.empty();
  double x = 0;
  bool usable = true;
  for_each_code(font, bytes, [&](std::string_view code) {
    if (!usable) return;
    std::optional<char32_t> c;
    if (by_table) {
      // A simple font's code reads through its table entry, without a decoded copy.
      const auto byte = static_cast<unsigned char>(code.front());
      if (font.code_mapped[byte]) c = single_scalar(font.code_text[byte]);
    } else {
      const DecodedPdfText one = decode_pdf_text(font, code);
      if (!one.replaced) c = single_scalar(one.text);
    }
    if (!c) {
      usable = false;
      return;
    }
    offsets.push_back(x);
    x += pdf_code_width(font, code) / 1000 * tfs + (tc + (*c == U' ' ? tw : 0)) / th_abs;
  });
  if (!usable || offsets.size() != scalar_count(run_text)) offsets.clear();
  return offsets;
}

double pdf_text_stroke_scale(double a, double b, double c, double d) {
  const double sum = a * a + b * b + c * c + d * d;
  const double s = std::sqrt(std::max(0.0, (sum + std::hypot(a * a + b * b - c * c - d * d, 2 * (a * c + b * d))) / 2));
  return std::isfinite(s) ? std::max(s, kTiny) : kTiny;
}

void emit_pdf_text_outline(PdfRenderContext& ctx, const PdfFont& font, std::string path_data,
                           const std::optional<std::string>& clip_id, std::string_view bytes,
                           std::string_view decoded_text) {
  const std::int64_t mode = ctx.text_render_mode;
  // Within a joined run the outline was drawn in the run's coordinates (outline_string).
  const PdfRenderContext::TextRunOrigin* run = ctx.text_run_origin ? &*ctx.text_run_origin : nullptr;
  const double tfs = run != nullptr ? run->font_size : ctx.font_size;
  const double th = ctx.horizontal_scale;
  const Matrix& tm = run != nullptr ? run->text_matrix : ctx.text_matrix;
  const Matrix glyph_space = {tfs * th, 0, 0, tfs, 0, run != nullptr ? run->rise : ctx.text_rise};
  const Matrix transform = concat_matrix(ctx.page_matrix, concat_matrix(ctx.gs.ctm, concat_matrix(tm, glyph_space)));
  if (mode >= 4 && mode <= 7) {
    ctx.pending_text_clips.push_back(PendingTextClip{mode == 7 ? std::move(path_data) : path_data, transform});
    if (mode == 7) {
      add_outline_text_layer(ctx, font, {}, bytes, decoded_text);
      advance_pdf_text(ctx, bytes, decoded_text);
      return;
    }
  }
  // Made in its place in the page's list (the layer's record below adds no node).
  PathNode& node = std::get<PathNode>(ctx.page->nodes.emplace_back(std::in_place_type<PathNode>).v);
  node.id = node_id(ctx, "text-outline", ctx.content_node_count);
  node.d = std::move(path_data);
  node.fill_rule = "nonzero";
  node.fill = mode_fills(mode) ? ctx.gs.fill_paint : Paint{PaintNone{}};
  if (mode_strokes(mode)) {
    node.stroke = text_stroke(ctx, pdf_text_stroke_scale(tfs * th * tm[0], tfs * th * tm[1], tfs * tm[2], tfs * tm[3]));
  }
  node.transform = transform;
  node.clip_id = clip_id;
  const std::optional<SpacedText> spaced = widely_tracked_text(ctx, font, bytes, decoded_text);
  fill_text_meta(node.meta, ctx, "text-outline", spaced ? std::string_view(spaced->text) : decoded_text);
  add_outline_text_layer(ctx, font, node.id, bytes, decoded_text);
  advance_pdf_text(ctx, bytes, decoded_text);
}

void emit_pdf_glyph_run(PdfRenderContext& ctx, const PdfFont& font, std::vector<GlyphUse> uses,
                        const std::optional<std::string>& clip_id, std::string_view bytes,
                        std::string_view decoded_text) {
  // Within a joined run the glyphs were placed in the run's coordinates (outline_string).
  const PdfRenderContext::TextRunOrigin* run = ctx.text_run_origin ? &*ctx.text_run_origin : nullptr;
  const double tfs = run != nullptr ? run->font_size : ctx.font_size;
  const Matrix& tm = run != nullptr ? run->text_matrix : ctx.text_matrix;
  const Matrix glyph_space = {tfs * ctx.horizontal_scale, 0, 0, tfs, 0, run != nullptr ? run->rise : ctx.text_rise};
  // Made in its place in the page's list (the layer's record below adds no node).
  GlyphRunNode& node = std::get<GlyphRunNode>(ctx.page->nodes.emplace_back(std::in_place_type<GlyphRunNode>).v);
  node.id = node_id(ctx, "text-outline", ctx.content_node_count);
  node.glyphs = std::move(uses);
  node.fill_rule = "nonzero";
  node.fill = ctx.gs.fill_paint;
  node.transform = concat_matrix(ctx.page_matrix, concat_matrix(ctx.gs.ctm, concat_matrix(tm, glyph_space)));
  node.clip_id = clip_id;
  const std::optional<SpacedText> spaced = widely_tracked_text(ctx, font, bytes, decoded_text);
  fill_text_meta(node.meta, ctx, "text-outline", spaced ? std::string_view(spaced->text) : decoded_text);
  add_outline_text_layer(ctx, font, node.id, bytes, decoded_text);
  advance_pdf_text(ctx, bytes, decoded_text);
}

namespace {

// The string's text through the current font, or as Latin-1 without one; replacement
// glyphs are noted on the page.
DecodedPdfText decode_shown_text(const PdfRenderContext& ctx, const PdfFont* font, std::string_view bytes) {
  DecodedPdfText decoded;
  if (font != nullptr) {
    decoded = decode_pdf_text(*font, bytes);
  } else {
    decoded.text = latin1_text(bytes);
    decoded.replaced = true;
  }
  if (decoded.replaced) {
    add_warning(*ctx.page, "font " + utf8_lossy(ctx.font_name) + " required replacement glyphs while decoding text");
  }
  return decoded;
}

// One string shown in a font other than Type3 (or in none): its text, the families it is set
// in, the render mode and the clip of the string, and the steps that draw it as glyph
// outlines, clip it to glyph boxes or set it as a text node.
struct ShownString {
  PdfRenderContext& ctx;
  const PdfFont* font;
  std::string_view bytes;
  DecodedPdfText decoded;
  PdfFamilyList families;
  std::optional<std::string> clip_id;
  std::int64_t mode;
  // False when `families` was left unmade: the font is no symbol family, so no string of
  // it has a symbol's text, and outlines need no list.
  bool families_made = true;

  // Outlines drawn (none for a string of blank glyphs); the text matrix moves past them.
  void draw_outline(std::string path_data, std::vector<GlyphUse> uses = {}) {
    if (!uses.empty()) {
      emit_pdf_glyph_run(ctx, *font, std::move(uses), clip_id, bytes, decoded.text);
    } else if (!path_data.empty()) {
      emit_pdf_text_outline(ctx, *font, std::move(path_data), clip_id, bytes, decoded.text);
    } else {
      advance_pdf_text(ctx, bytes, decoded.text);
    }
  }

  // An embedded program draws its own glyphs, whatever family it names: a subset of a
  // well-known face set as text in a substitute face runs its letters together. The
  // outline keeps the text as its label. True when the string was drawn so; a custom font
  // that could not be is noted as fallback text.
  bool draw_font_outlines() {
    if (mode == 3 || font == nullptr || families.symbol_text) return false;
    std::optional<std::string> failure;
    const bool custom = font->custom_font;
    const bool has_program = font->font_program != nullptr;
    if (custom && !has_program) {
      failure = "embedded font program is unavailable";
    } else if (has_program) {
      PdfTextOutline outline = outline_string(ctx, *font, bytes);
      if (outline.attempted && !outline.failure) {
        draw_outline(std::move(outline.path_data), std::move(outline.uses));
        // Asked for outlines of a font that is not a custom one: the page says so, as the
        // outlines stand for a face the reader's system may hold under its own rights.
        if (!custom && ctx.outline_embedded_pdf_text) {
          add_warning(*ctx.page, "embedded font " + font->family +
                                     " was outlined by explicit fidelity mode; verify the source font's outline and "
                                     "embedding rights");
        }
        return true;
      }
      failure = std::move(outline.failure);
    }
    if (custom) {
      add_warning(*ctx.page, "embedded custom font " + font->family + " is emitted as editable fallback text: " +
                                 failure.value_or("glyph outline recovery is pending"));
    }
    return false;
  }

  // Clip modes without the font's own outlines draw and clip through the built-in sans
  // face; true when the string was drawn so.
  bool draw_substitute_outlines() {
    if (!(mode >= 4 && mode <= 7 && font != nullptr && !families.symbol_text)) return false;
    const GlyphPlacement placement = ctx.text_run_origin ? ctx.text_run_origin->placement : GlyphPlacement{};
    PdfGlyphOutline outline =
        outline_substitute_text(*font, bytes, ctx.font_size, ctx.char_spacing, ctx.word_spacing, placement);
    if (outline.failure) return false;
    ctx.resource_cache->glyphs.spend(outline.path_data.size());
    draw_outline(std::move(outline.path_data));
    return true;
  }

  // A clip mode left without outlines is noted, and the string clips to its glyph boxes,
  // never to nothing at all (the paint that follows would fill its whole area). True when
  // that was all (mode 7 clips and draws nothing).
  bool clip_without_outlines() {
    if (mode < 4) return false;
    add_warning(*ctx.page,
                "PDF text rendering mode " + std::to_string(mode) + " requires an unavailable glyph-outline clip");
    if (mode <= 7) {
      std::string boxes = glyph_box_clip(ctx, font, bytes);
      if (!boxes.empty()) {
        const Matrix glyph_space = {ctx.font_size * ctx.horizontal_scale, 0, 0, ctx.font_size, 0, ctx.text_rise};
        const Matrix transform =
            concat_matrix(ctx.page_matrix, concat_matrix(ctx.gs.ctm, concat_matrix(ctx.text_matrix, glyph_space)));
        ctx.pending_text_clips.push_back(PendingTextClip{std::move(boxes), transform});
      }
    }
    if (mode != 7) return false;
    advance_pdf_text(ctx, bytes, decoded.text);
    return true;
  }

  // The run of the text node: its text (spaced apart when widely tracked), face, fill, the
  // offsets of its glyphs and the advance it must fill.
  TextRun text_run(const std::optional<SpacedText>& spaced) const {
    const double tfs = ctx.font_size;
    const double th = ctx.horizontal_scale;
    TextRun run;
    run.text = families.symbol_text ? *families.symbol_text : decoded.text;
    // The list is made here, for a text node only, where a string of a font that is no
    // symbol family left it unmade.
    run.font_family = families_made ? families.families
                                    : pdf_font_family_list(font->family, decoded.text, font->css_families).families;
    run.font_size = tfs;
    run.baseline_shift = 0;
    run.bold = font != nullptr && font->bold;
    run.italic = font != nullptr && font->italic;
    run.condensed = font != nullptr && font->condensed;
    run.fill = mode_fills(mode) ? ctx.gs.fill_paint : Paint{PaintNone{}};
    double width = 0;
    std::size_t codes = bytes.size();
    if (font != nullptr) {
      if (spaced) {
        run.text = spaced->text;
        run.glyph_x_offsets = spaced->offsets;
      } else {
        run.glyph_x_offsets = pdf_glyph_x_offsets(*font, bytes, tfs, ctx.char_spacing, ctx.word_spacing, th, run.text);
      }
      width = pdf_text_width(*font, bytes);
      codes = code_count(bytes.size(), pdf_text_code_length(*font));
    } else {
      width = 0.5 * static_cast<double>(bytes.size());
    }
    const double target = width * tfs + (ctx.char_spacing * static_cast<double>(codes) +
                                         ctx.word_spacing * static_cast<double>(count_spaces(decoded.text))) /
                                            std::max(std::fabs(th), kTiny);
    if (std::isfinite(target) && target > 0) run.target_advance = target;
    return run;
  }

  // The string as one text node in run space, then the text matrix moved past it.
  void draw_text_node() {
    const double th = ctx.horizontal_scale;
    const Matrix& tm = ctx.text_matrix;
    const std::optional<SpacedText> spaced =
        font != nullptr && !families.symbol_text ? widely_tracked_text(ctx, *font, bytes, decoded.text) : std::nullopt;
    TextRun run = text_run(spaced);
    // A code no map reads is no character to paint: a replacement mark is never drawn.
    if (decoded.replaced && !drop_replacement_marks(run)) {
      advance_pdf_text(ctx, bytes, decoded.text);
      return;
    }
    TextNode node;
    node.id = node_id(ctx, "text", ctx.content_node_count);
    node.x = 0;
    node.y = 0;
    node.anchor = TextAnchor::Start;
    node.opacity = 1;
    const Matrix run_space = {th, 0, 0, -1, 0, ctx.text_rise};
    node.transform = concat_matrix(ctx.page_matrix, concat_matrix(ctx.gs.ctm, concat_matrix(tm, run_space)));
    if (mode_strokes(mode)) {
      node.stroke = text_stroke(ctx, pdf_text_stroke_scale(th * tm[0], th * tm[1], -tm[2], -tm[3]));
    }
    node.clip_id = std::move(clip_id);
    fill_text_meta(node.meta, ctx, "text", spaced ? std::string_view(spaced->text) : std::string_view(decoded.text));
    node.runs.push_back(std::move(run));
    ctx.page->nodes.emplace_back(std::move(node));
    advance_pdf_text(ctx, bytes, decoded.text);
  }
};

}  // namespace

Status render_pdf_text(PdfRenderContext& ctx, std::string_view bytes) {
  const std::int64_t mode = ctx.text_render_mode;
  std::optional<std::string> clip_id = string_clip(ctx);
  const PdfFont* font = current_font(ctx);
  DecodedPdfText decoded = decode_shown_text(ctx, font, bytes);
  if (ctx.hidden) {
    advance_pdf_text(ctx, bytes, decoded.text);
    return ok_status();
  }
  if (font != nullptr && font->type3) return show_type3_text(ctx, bytes, *font, decoded.text);

  ++ctx.content_node_count;
  // Most strings are drawn as outlines, which need the family list only for a symbol's text.
  const bool families_made = font == nullptr || symbol_text_family(font->family);
  PdfFamilyList families;
  if (font == nullptr) {
    families = pdf_font_family_list(kDefaultPdfFontFamily, decoded.text);
  } else if (families_made) {
    families = pdf_font_family_list(font->family, decoded.text, font->css_families);
  }
  ShownString shown{.ctx = ctx,
                    .font = font,
                    .bytes = bytes,
                    .decoded = std::move(decoded),
                    .families = std::move(families),
                    .clip_id = std::move(clip_id),
                    .mode = mode,
                    .families_made = families_made};
  if (shown.draw_font_outlines() || shown.draw_substitute_outlines() || shown.clip_without_outlines()) {
    const PdfPageGlyphs& glyphs = ctx.resource_cache->glyphs;
    if (glyphs.spent > glyphs.budget) return outline_budget_error(glyphs.budget, ctx.page->number);
    return ok_status();
  }
  shown.draw_text_node();
  return ok_status();
}

}  // namespace lq::pdf
