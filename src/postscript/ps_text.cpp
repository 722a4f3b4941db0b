// The font and text operators: fonts are dictionaries with a name, a font matrix and an
// encoding (no glyph program is read); the show operators draw their string as one text
// node at the current point, in the generic family of the font's name with its weight and
// slant, and move the current point by the standard metrics of the face, so that
// stringwidth and the next show land where the program expects.
#include <algorithm>
#include <cmath>

#include "base/ascii.hpp"
#include "base/char_advance.hpp"
#include "base/font_family.hpp"
#include "base/text_utf8.hpp"
#include "core/writer/svg_escape.hpp"
#include "fonts/standard_fonts.hpp"
#include "postscript/internal.hpp"

namespace lq::postscript {

std::optional<Matrix> font_matrix_of(const Object& o) {
  const auto* a = std::get_if<ArrayObj>(&o.v);
  if (!a || a->items->size() != 6) return std::nullopt;
  Matrix m{};
  for (int i = 0; i < 6; ++i) {
    if (!(*a->items)[i].is_number()) return std::nullopt;
    m[i] = std::get<double>((*a->items)[i].v);
  }
  return m;
}

namespace {

constexpr std::string_view kTextWarning = "PostScript text operators are omitted";
constexpr std::string_view kKshowWarning = "PostScript kshow procedures are not run between characters";
constexpr double kMaxFontSize = 20000;
constexpr std::string_view kDefaultFont = "Helvetica";
// The units of a font's character space in one em, noted in the font when it is first
// defined (from its FontMatrix, which fonts are defined unscaled with) and carried by every
// scaled copy: a Type 3 font of 143 units to the em is set at its size, not at 7 times it.
constexpr std::string_view kUnitsPerEmKey = "\x01units-per-em";
// The standard face a font findfont made stands for, carried by every copy of it: a copy made
// entry by entry and defined under a name of its own (as enscript renames Courier) keeps the
// glyphs, and so the face and widths, of the font it copies.
constexpr std::string_view kStandardFaceKey = "\x01standard-face";

std::optional<Matrix> matrix_of(const Object& o) { return font_matrix_of(o); }

std::string name_text(const Object& o) {
  if (const auto* n = std::get_if<Name>(&o.v)) return n->text;
  if (const auto* s = std::get_if<StringObj>(&o.v)) return std::string(s->view());
  return {};
}

// A new font dictionary for a font name: the entries programs commonly read, StandardEncoding.
Object new_font(const Interpreter& in, std::string_view name) {
  auto dict = std::make_shared<DictBody>();
  dict->entries["FontMatrix"] = matrix_object({0.001, 0, 0, 0.001, 0, 0});
  auto box =
      std::make_shared<ArrayBody>(std::vector<Object>{Object{0.0}, Object{-200.0}, Object{1000.0}, Object{900.0}});
  dict->entries["FontBBox"] = Object{ArrayObj{box, false}};
  dict->entries["FontType"] = Object{1.0};
  dict->entries["PaintType"] = Object{0.0};
  dict->entries["FontName"] = Object{Name{std::string(name), false}};
  dict->entries[std::string(kUnitsPerEmKey)] = Object{1000.0};
  dict->entries[std::string(kStandardFaceKey)] = Object{Name{std::string(name), false}};
  for (const char* sub : {"FontInfo", "Private", "CharStrings"}) {
    dict->entries[sub] = Object{DictObj{std::make_shared<DictBody>()}};
  }
  // The Symbol and Dingbats faces have encodings of their own built in.
  const fonts::BaseEncoding built_in = fonts::standard_font_built_in_encoding(name);
  if (built_in == fonts::BaseEncoding::Symbol && std::holds_alternative<ArrayObj>(in.symbol_encoding.v)) {
    dict->entries["Encoding"] = in.symbol_encoding;
  } else if (built_in == fonts::BaseEncoding::ZapfDingbats &&
             std::holds_alternative<ArrayObj>(in.dingbats_encoding.v)) {
    dict->entries["Encoding"] = in.dingbats_encoding;
  } else if (auto found = in.systemdict->entries.find("StandardEncoding"); found != in.systemdict->entries.end()) {
    dict->entries["Encoding"] = found->second;
  }
  return Object{DictObj{dict}};
}

DictRef font_directory(const Interpreter& in) {
  const auto found = in.systemdict->entries.find("FontDirectory");
  if (found == in.systemdict->entries.end()) return nullptr;
  const auto* d = std::get_if<DictObj>(&found->second.v);
  return d ? d->dict : nullptr;
}

// findfont: a font the program defined under that name, else a new one of that name.
Object find_font(const Interpreter& in, const Object& key) {
  if (const DictRef dir = font_directory(in)) {
    const auto found = dir->entries.find(dict_key(key));
    if (found != dir->entries.end() && std::holds_alternative<DictObj>(found->second.v)) return found->second;
  }
  return new_font(in, name_text(key));
}

// Notes the units per em of a font defined for the first time: those its FontMatrix gives
// (a composite font's are its descendants' own).
void note_units_per_em(const DictRef& font) {
  if (font->entries.contains(kUnitsPerEmKey) || dict_number(font, "FontType", 1) == 0) return;
  const Object* matrix = dict_entry(font, "FontMatrix");
  const std::optional<Matrix> m = matrix ? matrix_of(*matrix) : std::nullopt;
  if (!m) return;
  const double scale = std::sqrt(std::fabs((*m)[0] * (*m)[3] - (*m)[1] * (*m)[2]));
  if (!std::isfinite(scale) || scale < 1e-7 || scale > 1e3) return;
  font->entries[std::string(kUnitsPerEmKey)] = Object{1 / scale};
}

// A copy of a font whose matrix is followed by `m` (scalefont, makefont).
Result<Object> transformed_font(Interpreter& in, const Object& font, const Matrix& m) {
  const auto* d = std::get_if<DictObj>(&font.v);
  if (!d) return type_error("scalefont");
  auto copy = std::make_shared<DictBody>(*d->dict);
  LQ_TRY(charge_memory(in, 64 * (copy->entries.size() + 1)));
  Matrix fm{0.001, 0, 0, 0.001, 0, 0};
  if (auto found = copy->entries.find("FontMatrix"); found != copy->entries.end()) {
    if (auto own = matrix_of(found->second)) fm = *own;
  }
  copy->entries["FontMatrix"] = matrix_object(matrix_multiply(fm, m));
  return Object{DictObj{copy}};
}

// The font in use: the graphics state's, else a 12-point Helvetica. Its character space
// has `units_per_em` units to the em (1000 for Type 1 and the others, 1 for TrueType
// fonts); a font with an embedded program draws from it, and a CIDFont reads two-byte codes.
struct FontView {
  Matrix matrix{0.012, 0, 0, 0.012, 0, 0};
  std::string name{kDefaultFont};
  const std::vector<Object>* encoding = nullptr;
  DictRef font;
  const FontProgram* program = nullptr;
  double units_per_em = 1000;
  std::size_t code_bytes = 1;
  bool descendant = false;  // a font a Type 0 font shows its codes in
};

// The font of one run: its name, encoding and program, with the run's matrix.
FontView run_font(Interpreter& in, const FontRun& run) {
  FontView view;
  view.matrix = run.matrix;
  if (!run.font) return view;
  view.font = run.font;
  view.descendant = in.gs.font && run.font != in.gs.font && dict_number(in.gs.font, "FontType", 1) == 0;
  view.program = font_program(in, run.font);
  const double type = dict_number(run.font, "FontType", 1);
  view.units_per_em = dict_number(run.font, kUnitsPerEmKey, type == 42 || type == 11 ? 1 : 1000);
  if (is_cid_font(run.font)) view.code_bytes = 2;
  const auto& entries = run.font->entries;
  for (const std::string_view key : {kStandardFaceKey, std::string_view("FontName")}) {
    const auto found = entries.find(key);
    if (found == entries.end()) continue;
    if (std::string name = name_text(found->second); !name.empty()) {
      view.name = std::move(name);
      break;
    }
  }
  if (auto found = entries.find("Encoding"); found != entries.end()) {
    if (const auto* a = std::get_if<ArrayObj>(&found->second.v)) view.encoding = a->items.get();
  }
  return view;
}

// A base font's own matrix (a 12-point Helvetica's before the first setfont).
Matrix font_matrix(const DictRef& font) {
  if (!font) return {0.012, 0, 0, 0.012, 0, 0};
  if (auto found = font->entries.find("FontMatrix"); found != font->entries.end()) {
    if (auto m = matrix_of(found->second)) return *m;
  }
  return {0.012, 0, 0, 0.012, 0, 0};
}

// How a font name is drawn and measured: the family list, weight and slant its name says,
// and the standard face whose widths stand for it (Times for serif faces, Helvetica for
// sans-serif ones, Courier for monospace, Symbol and ZapfDingbats for themselves).
struct FaceChoice {
  std::string family;
  bool bold = false;
  bool italic = false;
  std::string metric_face;
  double width_scale = 1;
};

FaceChoice choose_face_of(std::string_view font_name) {
  // Programs define re-encoded copies under decorated names ("Times-Roman@0", "/F1").
  const std::string_view base = font_name.substr(0, font_name.find('@'));
  const PostScriptFontName parsed = parse_postscript_font_name(base);
  FaceChoice face;
  face.bold = parsed.bold;
  face.italic = parsed.italic;
  face.family = css_font_family_list(parsed.family);
  const std::optional<FontKind> kind = font_kind_of(parsed.family);
  std::string key;
  for (char c : base) key += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  if (key.starts_with("symbol")) {
    face.metric_face = "Symbol";
  } else if (key.starts_with("zapfdingbats")) {
    face.metric_face = "ZapfDingbats";
  } else if (kind == FontKind::monospace) {
    face.metric_face = "Courier";
  } else if (kind == FontKind::serif) {
    face.metric_face = std::string("Times-") +
                       (face.bold ? (face.italic ? "BoldItalic" : "Bold") : (face.italic ? "Italic" : "Roman"));
  } else {
    face.metric_face = face.bold ? "Helvetica-Bold" : "Helvetica";
    if (key.find("narrow") != std::string::npos) face.width_scale = 0.82;
  }
  return face;
}

// choose_face_of, remembered for the last fonts asked about: every string shown asks for its
// font's face again.
FaceChoice choose_face(std::string_view font_name) {
  constexpr std::size_t kRemembered = 64;
  thread_local std::unordered_map<std::string, FaceChoice> remembered;
  if (const auto found = remembered.find(std::string(font_name)); found != remembered.end()) return found->second;
  FaceChoice face = choose_face_of(font_name);
  if (remembered.size() >= kRemembered) remembered.clear();
  remembered.emplace(std::string(font_name), face);
  return face;
}

// One character of a shown string: its text and its advance in character space; for a font
// with a program, the glyph it draws.
struct Glyph {
  std::string text;
  double width = 0;
  std::optional<std::uint32_t> index;
};

// A glyph of a font without a program: its text from its name (else the code's Latin-1
// character), its width from the standard face standing for the font.
Glyph glyph_of_name(const FontView& font, const FaceChoice& face, std::string_view glyph, std::uint8_t code) {
  Glyph out;
  if (auto text = fonts::glyph_name_text(glyph)) {
    out.text = std::move(*text);
  } else if (code >= 0x20 && code != 0x7F) {
    append_utf8(out.text, code);  // an unknown name reads as the code's Latin-1 character
  }
  if (auto width = fonts::standard_font_glyph_width(face.metric_face, glyph)) {
    out.width = *width * face.width_scale;
  } else {
    const char32_t c = out.text.empty() ? U' ' : decode_utf8_at(out.text, 0).scalar;
    out.width = estimate_char_advance(c) * 1000 * face.width_scale;
  }
  out.width *= font.units_per_em / 1000;
  return out;
}

// The text a glyph name gives in a font that draws its own glyphs: the glyph list's (with
// the forms of suffixed names and ligatures), but the Zapf Dingbats names ("a1" to "a191")
// only in a Dingbats font, as other fonts name glyphs of their own so ("a0", "a65").
std::optional<std::string> program_name_text(const FontView& font, std::string_view name) {
  if (name.size() >= 2 && name[0] == 'a' && name.find_first_not_of("0123456789", 1) == std::string_view::npos &&
      choose_face(font.name).metric_face != "ZapfDingbats") {
    return std::nullopt;
  }
  return fonts::glyph_name_to_unicode(name);
}

// Whether a glyph is named after its own code in the way converters from PDF name the glyphs
// of fonts that have no names of their own ("c41" for code 0x41, as pdftops writes them), for
// a code of a printable Latin-1 character: such a converter keeps the codes of the PDF,
// which read as that character, as a text extractor reads them.
bool code_named_glyph(std::string_view name, std::uint32_t code) {
  if (name.size() != 3 || name[0] != 'c' || code < 0x20 || code == 0x7F || (code >= 0x80 && code < 0xA0) ||
      code > 0xFF) {
    return false;
  }
  const int high = ascii_hex_value(name[1]), low = ascii_hex_value(name[2]);
  return high >= 0 && low >= 0 && std::uint32_t(high * 16 + low) == code;
}

// A glyph of a font with a program: drawn from the program, its width the program's, its
// text from its name through the glyph list, else from the font's and the program's tables.
Glyph glyph_of_program(const FontView& font, std::string_view name, std::uint32_t code) {
  Glyph out;
  std::optional<std::string> named = program_name_text(font, name);
  if (named) out.text = std::move(*named);
  const std::optional<ProgramGlyph> glyph = program_glyph(*font.program, font.font, name, code);
  if (!glyph) return out;
  out.index = glyph->index;
  out.width = glyph->advance;
  if (!named) out.text = program_glyph_text(*font.program, font.font, name, glyph->index);
  // Not in a Type 0 font's descendants: their codes are pieces of CIDs (glyph ids of a
  // subset, as TeX and office programs write them), which read so as other letters.
  if (out.text.empty() && !font.descendant && code_named_glyph(name, code)) append_utf8(out.text, code);
  return out;
}

Glyph glyph_of_code(const FontView& font, const FaceChoice& face, std::uint32_t code) {
  std::string_view glyph = code < 256 ? fonts::standard_encoding_glyph_name(static_cast<std::uint8_t>(code)) : "";
  if (font.encoding && code < font.encoding->size()) {
    if (const auto* n = std::get_if<Name>(&(*font.encoding)[code].v)) glyph = n->text;
  }
  if (font.program) return glyph_of_program(font, glyph, code);
  return glyph_of_name(font, face, glyph, static_cast<std::uint8_t>(code));
}

// The extra displacement of one character (ashow, widthshow, xshow...), in user space.
struct ShowSpacing {
  double ax = 0, ay = 0;  // after every character
  double cx = 0, cy = 0;  // after each occurrence of `c`
  int c = -1;
  const std::vector<double>* displacements = nullptr;  // xshow, yshow, xyshow: replace the widths
  int displacement_kind = 0;                           // 1 x, 2 y, 3 both
};

std::pair<double, double> apply_linear(const Matrix& m, double x, double y) {
  return {m[0] * x + m[2] * y, m[1] * x + m[3] * y};
}

struct Placed {
  std::vector<Glyph> glyphs;
  std::vector<std::pair<double, double>> origins;  // user space, relative to the start
  std::pair<double, double> advance{0, 0};         // user space
  // Where the last character's own width ends, without the spacing added after it (user
  // space): the next string continues the word from there.
  std::pair<double, double> end{0, 0};
  bool spaced = false;  // not the font's own advances
};

// The characters of one run placed from the run's start; `first` is the index of its first
// character in the whole shown string (for the displacements of xshow and its kin).
Placed place_string(const FontView& font, std::string_view bytes, const ShowSpacing& spacing, std::size_t first) {
  const FaceChoice face = choose_face(font.name);
  Placed out;
  out.spaced = spacing.ax != 0 || spacing.ay != 0 || spacing.c >= 0 || spacing.displacements;
  double x = 0, y = 0;
  const std::size_t step = font.code_bytes;
  for (std::size_t k = 0; k + step <= bytes.size(); k += step) {
    const std::size_t i = first + k / step;
    std::uint32_t code = static_cast<std::uint8_t>(bytes[k]);
    if (step == 2) code = code << 8 | static_cast<std::uint8_t>(bytes[k + 1]);
    Glyph glyph = glyph_of_code(font, face, code);
    out.origins.emplace_back(x, y);
    auto [dx, dy] = apply_linear(font.matrix, glyph.width, 0);
    if (spacing.displacements) {
      const std::vector<double>& d = *spacing.displacements;
      const std::size_t per = spacing.displacement_kind == 3 ? 2 : 1;
      const std::size_t at = i * per;
      dx = spacing.displacement_kind == 2 ? 0 : (at < d.size() ? d[at] : 0);
      dy = spacing.displacement_kind == 1 ? 0 : (at + per - 1 < d.size() ? d[at + per - 1] : 0);
    }
    out.end = {x + dx, y + dy};
    dx += spacing.ax;
    dy += spacing.ay;
    if (spacing.c >= 0 && std::uint32_t(spacing.c) == code) {
      dx += spacing.cx;
      dy += spacing.cy;
    }
    x += dx;
    y += dy;
    out.glyphs.push_back(std::move(glyph));
  }
  out.advance = {x, y};
  return out;
}

Status current_point_check(const Interpreter& in, std::string_view op) {
  if (!in.gs.current) return ConvertError::invalid("PostScript " + std::string(op) + " has no current point");
  return ok_status();
}

// A text node that the next string may join: the page and node it is, how it is set, and
// where its last character ends along its baseline (text space).
bool same_setting(const OpenText& open, const Transform& t, const TextRun& run) {
  const auto* fill = std::get_if<PaintSolid>(&run.fill);
  for (int i = 0; i < 4; ++i) {
    if (std::fabs(open.t[i] - t[i]) > 1e-9) return false;
  }
  return fill && open.fill == fill->color && open.fill_opacity == fill->opacity && open.family == run.font_family &&
         open.bold == run.bold && open.italic == run.italic && std::fabs(open.size - run.font_size) < 1e-9;
}

// Joins a string to the text node before it when it continues that node's baseline: a
// program that kerns or positions each word draws one string per fragment ("Ve", "rs",
// "ion"), and a reader copying the page wants the words whole. The gap is measured from
// the end of the last character's own width, so letter spacing a program adds after it
// (and takes back before the next fragment) does not count. A gap of at most a tenth of an
// em joins the fragments; a wider one, up to two em, is a word space. Every character
// keeps its exact place through its own offset.
bool join_open_text(Interpreter& in, const Transform& t, const TextRun& run, const std::vector<double>& offsets,
                    double end) {
  if (!in.open_text) return false;
  OpenText& open = *in.open_text;
  if (open.page != in.current_page.number || open.node + 1 != in.current_page.nodes.size()) return false;
  if (open.clip != in.gs.clip) return false;
  if (!same_setting(open, t, run)) return false;
  auto* node = std::get_if<TextNode>(&in.current_page.nodes.back().v);
  if (!node || node->runs.size() != 1) return false;
  const auto inverse = matrix_invert({t[0], t[1], t[2], t[3], 0, 0});
  if (!inverse) return false;
  const auto [x, y] = apply_linear(*inverse, t[4] - open.t[4], t[5] - open.t[5]);
  const double gap = x - open.end_x;
  if (std::fabs(y) > 0.01 || gap < -0.1 * run.font_size || gap > 2 * run.font_size) return false;
  TextRun& joined = node->runs.front();
  if (joined.glyph_x_offsets.empty()) {
    joined.glyph_x_offsets = open.first_offsets;
    joined.target_advance.reset();
    node->x = node->y = 0;
    node->transform = open.t;
  }
  if (gap > 0.1 * run.font_size) {
    joined.text += ' ';
    joined.glyph_x_offsets.push_back(open.end_x);
  }
  joined.text += run.text;
  for (double offset : offsets) joined.glyph_x_offsets.push_back(x + offset);
  open.end_x = x + end;
  return true;
}

// Draws the placed string at the current point and moves the point past it.
Status draw_placed(Interpreter& in, const FontView& font, const Placed& placed) {
  GraphicsState& gs = in.gs;
  const FaceChoice face = choose_face(font.name);
  const std::pair<double, double> origin = *gs.current;
  const auto [adx, ady] = apply_linear(gs.ctm, placed.advance.first, placed.advance.second);
  gs.current = std::pair{origin.first + adx, origin.second + ady};
  std::string text;
  for (const Glyph& g : placed.glyphs) text += g.text;
  if (placed.glyphs.empty() || text.find_first_not_of(' ') == std::string::npos) return ok_status();
  // Em space to device: the font matrix (scaled to one unit per em), then the CTM.
  Matrix em = font.matrix;
  for (int i = 0; i < 4; ++i) em[i] *= font.units_per_em;
  em[4] = em[5] = 0;
  const Matrix m = matrix_multiply(em, gs.ctm);
  const double size = std::sqrt(std::fabs(m[0] * m[3] - m[1] * m[2]));
  if (!std::isfinite(size) || size < 0.01 || size > kMaxFontSize) return ok_status();
  if (in.current_page.nodes.empty() && in.pages_finished >= in.max_pages) {
    return ConvertError::limit("PostScript exceeded max_pages");
  }
  LQ_TRY(charge_memory(in, text.size() + 16 * placed.glyphs.size() + 256));
  LQ_TRY(ensure_page_pattern(in, gs.fill));
  // Text space (x along the baseline, y down, one unit per point of the font size) to device.
  const Transform t = {m[0] / size, m[1] / size, -m[2] / size, -m[3] / size, origin.first, origin.second};
  const auto inverse = matrix_invert({t[0], t[1], t[2], t[3], 0, 0});
  if (!inverse) return ok_status();
  TextRun run;
  run.text = text;
  run.font_family = face.family;
  run.font_size = size;
  run.bold = face.bold;
  run.italic = face.italic;
  run.fill = gs.fill;
  const auto to_text_space = [&](std::pair<double, double> user) {
    const auto [dx, dy] = apply_linear(gs.ctm, user.first, user.second);
    return apply_linear(*inverse, dx, dy);
  };
  bool on_baseline = true;
  std::vector<double> offsets;  // one per character of the text; a glyph without text has none
  for (std::size_t i = 0; i < placed.glyphs.size(); ++i) {
    const auto [x, y] = to_text_space(placed.origins[i]);
    on_baseline = on_baseline && std::fabs(y) < 0.01;
    for (std::size_t k = count_scalar_values(placed.glyphs[i].text); k > 0; --k) offsets.push_back(x);
  }
  const double length = to_text_space(placed.advance).first;
  const double end = to_text_space(placed.end).first;
  if (on_baseline && join_open_text(in, t, run, offsets, end)) return ok_status();
  in.text_count += 1;
  if (in.text_count - in.page_first_text > kMaxTextRuns)
    return ConvertError::limit("PostScript exceeds " + std::to_string(kMaxTextRuns) + " text runs");
  if (placed.spaced && on_baseline) {
    run.glyph_x_offsets = offsets;
  } else if (length > 0) {
    run.target_advance = length;
  }
  TextNode node;
  node.id = "eps-text-" + std::to_string(in.text_count);
  const bool upright =
      std::fabs(t[0] - 1) < 1e-9 && std::fabs(t[3] - 1) < 1e-9 && std::fabs(t[1]) < 1e-9 && std::fabs(t[2]) < 1e-9;
  if (upright && run.glyph_x_offsets.empty()) {
    node.x = origin.first;
    node.y = origin.second;
  } else {
    node.transform = t;
  }
  in.open_text.reset();
  const auto* fill = std::get_if<PaintSolid>(&run.fill);
  if (on_baseline && fill) {
    in.open_text = OpenText{in.current_page.number,
                            in.current_page.nodes.size(),
                            t,
                            run.font_family,
                            run.bold,
                            run.italic,
                            size,
                            fill->color,
                            fill->opacity,
                            end,
                            std::move(offsets),
                            gs.clip};
  }
  node.runs.push_back(std::move(run));
  node.meta.kind = "eps:text";
  LQ_ASSIGN_OR_RETURN(node.clip_id, page_clip_id(in, gs.clip));
  in.current_page.nodes.emplace_back(std::move(node));
  return ok_status();
}

// The placed string as its program draws it: its glyphs with their origins, its known text.
OutlinedString outlined_string(const FontView& font, const Placed& placed) {
  OutlinedString out;
  out.program = font.program;
  out.matrix = font.matrix;
  out.advance = placed.advance;
  for (std::size_t i = 0; i < placed.glyphs.size(); ++i) {
    const Glyph& glyph = placed.glyphs[i];
    out.text += glyph.text;
    if (glyph.index)
      out.glyphs.push_back(OutlinedGlyph{*glyph.index, placed.origins[i].first, placed.origins[i].second});
  }
  return out;
}

// A Type 3 string as its glyph procedures draw it: the codes with their glyph names, the
// show's spacing, and each glyph's displacement where xshow and its kin gave one.
Type3Show type3_show(const FontView& font, std::string_view bytes, const ShowSpacing& spacing, const Placed& placed) {
  Type3Show show;
  show.font = font.font;
  show.matrix = font.matrix;
  show.ax = spacing.ax;
  show.ay = spacing.ay;
  show.cx = spacing.cx;
  show.cy = spacing.cy;
  show.c = spacing.c;
  for (const char byte : bytes) {
    const auto code = static_cast<std::uint8_t>(byte);
    show.codes.push_back(code);
    std::string name = ".notdef";
    if (font.encoding && code < font.encoding->size()) {
      if (const auto* n = std::get_if<Name>(&(*font.encoding)[code].v)) name = n->text;
    }
    // A dvips bitmap font's names are its codes in a form of its own: its TeX font's encoding
    // says what they are.
    if (auto text = type3_code_text(font.font, code)) {
      show.text += *text;
    } else if (auto named = program_name_text(font, name)) {
      show.text += *named;
    }
    show.names.push_back(std::move(name));
  }
  if (spacing.displacements) {
    for (std::size_t i = 0; i < placed.origins.size(); ++i) {
      const auto next = i + 1 < placed.origins.size() ? placed.origins[i + 1] : placed.advance;
      // The origins hold the spacing too, which the step adds again.
      const bool c = spacing.c >= 0 && i < show.codes.size() && show.codes[i] == std::uint32_t(spacing.c);
      show.displaced.emplace_back(next.first - placed.origins[i].first - spacing.ax - (c ? spacing.cx : 0),
                                  next.second - placed.origins[i].second - spacing.ay - (c ? spacing.cy : 0));
    }
  }
  return show;
}

// ---- the text layer over outlined strings ----

// A gap between glyphs of at least this share of the font size reads as a word gap.
constexpr double kLayerGapEm = 0.15;
// Pieces drawn back over the one before by at most this share of the font size still join:
// TeX kerns "AV" and "WA" by a ninth of an em.
constexpr double kLayerKernEm = 0.25;
// A piece set off the line or at another size (a logo's raised or lowered letter) may stand
// back by up to half an em: the LaTeX logo sets its small A 0.36 em back over the L.
constexpr double kLayerLogoKernEm = 0.5;
// How far off the line a piece may stand and still continue the string before it.
constexpr double kLayerMaxLiftEm = 0.5;
constexpr std::string_view kUnknownGlyphWarning =
    "PostScript glyphs whose fonts name no character are drawn as outlines without page text";

// The text space of a string set at `origin` (device space) in `font`: x along the baseline,
// y down, one unit per device unit, as draw_placed sets text; `size` is the font's size there.
struct LayerSpace {
  Transform t{};
  Matrix inverse{};
  double size = 0;
};

std::optional<LayerSpace> layer_space(const GraphicsState& gs, const FontView& font, std::pair<double, double> origin) {
  Matrix em = font.matrix;
  for (int i = 0; i < 4; ++i) em[i] *= font.units_per_em;
  em[4] = em[5] = 0;
  const Matrix m = matrix_multiply(em, gs.ctm);
  const double size = std::sqrt(std::fabs(m[0] * m[3] - m[1] * m[2]));
  if (!std::isfinite(size) || size < 0.01 || size > kMaxFontSize) return std::nullopt;
  LayerSpace space;
  space.t = {m[0] / size, m[1] / size, -m[2] / size, -m[3] / size, origin.first, origin.second};
  const auto inverse = matrix_invert({space.t[0], space.t[1], space.t[2], space.t[3], 0, 0});
  if (!inverse) return std::nullopt;
  space.inverse = *inverse;
  space.size = size;
  return space;
}

// The generic family of a font's kind: the layer paints nothing, its face only sizes the
// selection.
std::string layer_family(const FontView& font) {
  const std::string metric = choose_face(font.name).metric_face;
  if (metric == "Courier") return "monospace";
  if (metric.starts_with("Times")) return "serif";
  return "sans-serif";
}

bool same_direction(const Transform& a, const Transform& b) {
  for (int i = 0; i < 4; ++i) {
    if (std::fabs(a[i] - b[i]) > 1e-6) return false;
  }
  return true;
}

// Whether a piece `lift` em off the baseline of the string before it, `ratio` times its size
// and `gap` em after its end continues it. On the baseline at its size a piece may kern back
// a quarter of an em. A logo's letters stand off the line (TeX's lowered E) or smaller (the
// raised A of LaTeX) and further back: a piece at the same size only right against the one
// before, none larger than it (a word after a small raised footnote mark starts anew).
bool continues_layer_line(double lift, double ratio, double gap) {
  const bool same_size = std::fabs(ratio - 1) < 1e-6;
  if (lift <= 0.01 && same_size) return gap >= -kLayerKernEm;
  if (lift > kLayerMaxLiftEm || gap < -kLayerLogoKernEm) return false;
  if (lift <= 0.01) return true;
  if (same_size) return gap < kLayerGapEm;
  return ratio < 1;
}

// Records the layer run of the outline node `outline_id` (the page's last node), or joins
// it to the run of the outlined string just before it when it continues that string's
// baseline: programs show a word in kerned pieces ("pac" "k" "age") and a line word by word.
// Offsets are in the text space of `space`; a gap of more than a tenth of an em leaves a
// space, as between text nodes (join_open_text): a justified line's word spaces shrink to
// 0.15 em.
Status add_layer_run(Interpreter& in, const std::string& outline_id, const LayerSpace& space, TextLayerRun run,
                     double end) {
  const std::size_t node = in.current_page.nodes.size() - 1;
  const std::uint64_t page = in.current_page.number;
  if (in.open_layer) {
    OpenLayer& open = *in.open_layer;
    TextLayerRun* into = in.text_layer.find(open.outline_id);
    const auto [x, y] = apply_linear(space.inverse, space.t[4] - open.t[4], space.t[5] - open.t[5]);
    const double em = std::max(open.size, space.size);
    const double ratio = space.size / open.size;
    const double gap = x - open.end_x;
    const bool joins = into != nullptr && open.page == page && open.node + 1 == node && open.clip == in.gs.clip &&
                       same_direction(open.t, space.t) && ratio >= 0.5 && ratio <= 2 && gap <= 2 * em &&
                       continues_layer_line(std::fabs(y) / em, ratio, gap / em);
    if (joins) {
      const std::uint64_t before = run.text.size();
      join_text_layer_run(*into, run, x, gap > 0.1 * em ? std::optional<double>(open.end_x) : std::nullopt);
      open.node = node;
      // A piece of glyphs without characters (a typewriter font's space glyph, which listings
      // set one by one) leaves the gap it stands in for to the next piece: still a space.
      if (!run.text.empty()) open.end_x = x + end;
      return charge_memory(in, before + run.offsets.size() * sizeof(double) + 1);
    }
  }
  run.transform = space.t;
  run.font_size = space.size;
  LQ_TRY(charge_memory(in, run.text.size() + run.offsets.size() * sizeof(double) + outline_id.size() + 64));
  in.text_layer.add(outline_id, std::move(run));
  in.open_layer = OpenLayer{page, node, outline_id, space.t, space.size, end, in.gs.clip};
  return ok_status();
}

// What a string drawn from its program at `origin` reads as: its text space, its run and
// where its last glyph's own width ends.
struct BuiltLayer {
  LayerSpace space;
  TextLayerRun run;
  double end = 0;
};

std::optional<BuiltLayer> build_outline_layer(Interpreter& in, const FontView& font, const Placed& placed,
                                              std::pair<double, double> origin) {
  const std::optional<LayerSpace> space = layer_space(in.gs, font, origin);
  if (!space) return std::nullopt;
  const auto to_text_space = [&](std::pair<double, double> user) {
    const auto [dx, dy] = apply_linear(in.gs.ctm, user.first, user.second);
    return apply_linear(space->inverse, dx, dy);
  };
  // Where a glyph's own width ends: a show that places glyphs by displacements (xyshow,
  // as pdftops writes every string) leaves the space after a comma as a gap, no character.
  const auto own_end = [&](std::size_t i) {
    const auto [wx, wy] = apply_linear(font.matrix, placed.glyphs[i].width, 0);
    return to_text_space({placed.origins[i].first + wx, placed.origins[i].second + wy}).first;
  };
  TextLayerRun run;
  double end = 0;
  bool unknown = false;
  for (std::size_t i = 0; i < placed.glyphs.size(); ++i) {
    const std::string& text = placed.glyphs[i].text;
    unknown = unknown || (text.empty() && placed.glyphs[i].index && *placed.glyphs[i].index != 0);
    const double x = to_text_space(placed.origins[i]).first;
    if (i > 0 && !text.empty() && !run.text.empty() && run.text.back() != ' ' && text.front() != ' ' &&
        x - end > kLayerGapEm * space->size) {
      run.text += ' ';
      run.offsets.push_back(end);
    }
    run.text += text;
    for (std::size_t k = count_scalar_values(text); k > 0; --k) run.offsets.push_back(x);
    end = std::max(end, own_end(i));
  }
  // Nothing is made up for a glyph whose font tells no character: it stays an outline.
  if (unknown) warn(in, kUnknownGlyphWarning);
  run.advance = to_text_space(placed.advance).first;
  run.uneven = placed.spaced || run.text.size() > placed.glyphs.size();
  run.font_family = layer_family(font);
  run.transform = space->t;
  run.font_size = space->size;
  return BuiltLayer{*space, std::move(run), placed.spaced ? end : to_text_space(placed.end).first};
}

// The layer of a string its program drew as the outline node `outline_id`, set at `origin`.
Status add_outline_layer(Interpreter& in, const FontView& font, const Placed& placed, std::pair<double, double> origin,
                         const std::string& outline_id) {
  std::optional<BuiltLayer> built = build_outline_layer(in, font, placed, origin);
  if (!built) return ok_status();
  return add_layer_run(in, outline_id, built->space, std::move(built->run), built->end);
}

// Draws a placed string: as the outlines of its program's glyphs (an embedded program draws
// its own glyphs, whatever face its name suggests) with its text layer, or as text.
Status draw_string(Interpreter& in, const FontView& font, const Placed& placed) {
  if (font.program) {
    const std::optional<std::pair<double, double>> origin = in.gs.current;
    const std::size_t nodes_before = in.current_page.nodes.size();
    const std::uint64_t page = in.current_page.number;
    LQ_ASSIGN_OR_RETURN(const bool drawn, draw_glyph_outlines(in, outlined_string(font, placed)));
    if (drawn) {
      const std::vector<Node>& nodes = in.current_page.nodes;
      if (origin && page == in.current_page.number && nodes.size() == nodes_before + 1) {
        if (const auto* path = std::get_if<PathNode>(&nodes.back().v)) {
          LQ_TRY(add_outline_layer(in, font, placed, *origin, path->id));
        }
      }
      return ok_status();
    }
  }
  return draw_placed(in, font, placed);
}

Result<std::string> pop_string(Interpreter& in, std::string_view op) {
  LQ_ASSIGN_OR_RETURN(Object o, pop_any(in, op));
  const auto* s = std::get_if<StringObj>(&o.v);
  if (!s) return type_error(op);
  return std::string(s->view());
}

Result<std::vector<double>> pop_numbers(Interpreter& in, std::string_view op) {
  LQ_ASSIGN_OR_RETURN(Object o, pop_any(in, op));
  std::vector<double> out;
  if (const auto* a = std::get_if<ArrayObj>(&o.v)) {
    for (const Object& item : *a->items) {
      if (item.is_number()) out.push_back(std::get<double>(item.v));
    }
    return out;
  }
  if (std::holds_alternative<StringObj>(o.v)) return out;  // encoded number strings: the font's widths stand
  return type_error(op);
}

// charpath: the outlines of the string's glyphs appended to the current path, for strings
// whose fonts have programs; a string in fonts without any is left out with a warning.
Status char_path(Interpreter& in) {
  LQ_TRY(pop_any(in, "charpath"));
  LQ_ASSIGN_OR_RETURN(std::string bytes, pop_string(in, "charpath"));
  LQ_ASSIGN_OR_RETURN(const std::vector<FontRun> runs, split_font_runs(in, in.gs.font, bytes));
  std::vector<FontView> fonts;
  for (const FontRun& run : runs) fonts.push_back(run_font(in, run));
  if (!in.gs.current || std::none_of(fonts.begin(), fonts.end(), [](const FontView& f) { return f.program; })) {
    warn(in, kTextWarning);
    return ok_status();
  }
  // What the outlines read as, kept for the path they join: the node that paints it gets it
  // as its text layer (charpath_layer).
  std::optional<BuiltLayer> layer;
  for (std::size_t i = 0; i < runs.size(); ++i) {
    const Placed placed = place_string(fonts[i], runs[i].bytes, {}, 0);
    if (in.gs.current && fonts[i].program) {
      if (std::optional<BuiltLayer> built = build_outline_layer(in, fonts[i], placed, *in.gs.current)) {
        if (!layer) {
          layer = std::move(built);
        } else {
          const auto [dx, dy] = apply_linear(layer->space.inverse, built->space.t[4] - layer->space.t[4],
                                             built->space.t[5] - layer->space.t[5]);
          (void)dy;
          join_text_layer_run(layer->run, built->run, dx, std::nullopt);
        }
      }
    }
    LQ_TRY(append_glyph_charpath(in, outlined_string(fonts[i], placed)));
  }
  in.charpath_layer.reset();
  if (layer && !layer->run.text.empty()) {
    LQ_TRY(charge_memory(in, layer->run.text.size() + layer->run.offsets.size() * sizeof(double) + 64));
    in.charpath_layer = CharpathLayer{std::move(layer->run), in.gs.path.size(), std::hash<std::string>{}(in.gs.path),
                                      in.current_page.number};
  }
  return ok_status();
}

Status show(Interpreter& in, Op op) {
  ShowSpacing spacing;
  std::string bytes;
  std::vector<double> displacements;
  switch (op) {
    case Op::Show: {
      LQ_ASSIGN_OR_RETURN(bytes, pop_string(in, "show"));
      break;
    }
    case Op::Ashow: {
      LQ_ASSIGN_OR_RETURN(bytes, pop_string(in, "ashow"));
      LQ_ASSIGN_OR_RETURN(spacing.ay, pop_number(in, "ashow"));
      LQ_ASSIGN_OR_RETURN(spacing.ax, pop_number(in, "ashow"));
      break;
    }
    case Op::Widthshow:
    case Op::Awidthshow: {
      LQ_ASSIGN_OR_RETURN(bytes, pop_string(in, "widthshow"));
      if (op == Op::Awidthshow) {
        LQ_ASSIGN_OR_RETURN(spacing.ay, pop_number(in, "awidthshow"));
        LQ_ASSIGN_OR_RETURN(spacing.ax, pop_number(in, "awidthshow"));
      }
      LQ_ASSIGN_OR_RETURN(double c, pop_number(in, "widthshow"));
      LQ_ASSIGN_OR_RETURN(spacing.cy, pop_number(in, "widthshow"));
      LQ_ASSIGN_OR_RETURN(spacing.cx, pop_number(in, "widthshow"));
      spacing.c = static_cast<int>(std::clamp(c, -1.0, 255.0));
      break;
    }
    case Op::Kshow: {
      LQ_ASSIGN_OR_RETURN(bytes, pop_string(in, "kshow"));
      LQ_ASSIGN_OR_RETURN(Object proc, pop_any(in, "kshow"));
      warn(in, kKshowWarning);
      break;
    }
    case Op::Xshow:
    case Op::Yshow:
    case Op::Xyshow: {
      LQ_ASSIGN_OR_RETURN(displacements, pop_numbers(in, "xshow"));
      LQ_ASSIGN_OR_RETURN(bytes, pop_string(in, "xshow"));
      if (!displacements.empty()) {
        spacing.displacements = &displacements;
        spacing.displacement_kind = op == Op::Xshow ? 1 : op == Op::Yshow ? 2 : 3;
      }
      break;
    }
    default: return ok_status();
  }
  LQ_TRY(current_point_check(in, "show"));
  LQ_ASSIGN_OR_RETURN(const std::vector<FontRun> runs, split_font_runs(in, in.gs.font, bytes));
  std::size_t first = 0;
  for (const FontRun& run : runs) {
    const FontView font = run_font(in, run);
    const Placed placed = place_string(font, run.bytes, spacing, first);
    // A Type 3 string is drawn by its glyph procedures after this operator (so only when it
    // is the whole string).
    if (runs.size() == 1 && can_show_type3(in, font.font)) {
      Type3Show show = type3_show(font, run.bytes, spacing, placed);
      if (in.gs.current) {
        if (const std::optional<LayerSpace> space = layer_space(in.gs, font, *in.gs.current)) {
          show.layer_t = space->t;
          show.layer_size = space->size;
          show.layer_family = layer_family(font);
        }
      }
      return show_type3(in, std::move(show));
    }
    LQ_TRY(draw_string(in, font, placed));
    first += run.bytes.size() / font.code_bytes;
  }
  return ok_status();
}

// The advance of a whole string, over its runs.
Result<std::pair<double, double>> string_advance(Interpreter& in, std::string_view bytes) {
  LQ_ASSIGN_OR_RETURN(const std::vector<FontRun> runs, split_font_runs(in, in.gs.font, bytes));
  std::pair<double, double> total{0, 0};
  for (const FontRun& run : runs) {
    const Placed placed = place_string(run_font(in, run), run.bytes, {}, 0);
    total.first += placed.advance.first;
    total.second += placed.advance.second;
  }
  return total;
}

Status glyph_show(Interpreter& in) {
  LQ_ASSIGN_OR_RETURN(Object o, pop_any(in, "glyphshow"));
  LQ_TRY(current_point_check(in, "glyphshow"));
  const FontView font = run_font(in, FontRun{in.gs.font, font_matrix(in.gs.font), {}});
  const FaceChoice face = choose_face(font.name);
  Placed placed;
  // A CIDFont's glyph is named by its CID.
  const std::string name = name_text(o);
  const double cid = o.is_number() ? std::clamp(std::get<double>(o.v), 0.0, 65535.0) : 0;
  placed.glyphs.push_back(font.program ? glyph_of_program(font, name, static_cast<std::uint32_t>(cid))
                                       : glyph_of_name(font, face, name, 0));
  placed.origins.emplace_back(0, 0);
  placed.advance = apply_linear(font.matrix, placed.glyphs.back().width, 0);
  placed.end = placed.advance;
  return draw_string(in, font, placed);
}

// cshow: the procedure is called for each character with its code and its width pushed and
// the character's base font current (scaled as it is drawn); the font is restored after.
Status cshow(Interpreter& in) {
  LQ_ASSIGN_OR_RETURN(std::string bytes, pop_string(in, "cshow"));
  LQ_ASSIGN_OR_RETURN(Object proc, pop_any(in, "cshow"));
  const auto* a = std::get_if<ArrayObj>(&proc.v);
  if (!a) return type_error("cshow");
  LQ_ASSIGN_OR_RETURN(const std::vector<FontRun> runs, split_font_runs(in, in.gs.font, bytes));
  auto body = std::make_shared<ArrayBody>();
  for (const FontRun& run : runs) {
    LQ_TRY(charge_memory(in, (5 * run.bytes.size() + 2) * sizeof(Object)));
    if (run.font) {
      auto scaled = std::make_shared<DictBody>(*run.font);
      scaled->entries["FontMatrix"] = matrix_object(run.matrix);
      body->push_back(Object{DictObj{std::move(scaled)}});
      body->push_back(Object{OperatorObj{Op::Setfont}});
    }
    const FontView font = run_font(in, run);
    for (std::size_t k = 0; k + font.code_bytes <= run.bytes.size(); k += font.code_bytes) {
      const std::string_view code = std::string_view(run.bytes).substr(k, font.code_bytes);
      const Placed placed = place_string(font, code, {}, 0);
      double value = 0;
      for (const char c : code) value = value * 256 + static_cast<std::uint8_t>(c);
      body->push_back(Object{value});
      body->push_back(Object{placed.advance.first});
      body->push_back(Object{placed.advance.second});
      body->push_back(Object{ArrayObj{a->items, true}});
      body->push_back(Object{OperatorObj{Op::Exec}});
    }
  }
  if (in.gs.font) {
    body->push_back(Object{DictObj{in.gs.font}});
    body->push_back(Object{OperatorObj{Op::Setfont}});
  }
  in.scheduled = std::move(body);
  return ok_status();
}

Status select_font(Interpreter& in) {
  LQ_ASSIGN_OR_RETURN(Object scale, pop_any(in, "selectfont"));
  LQ_ASSIGN_OR_RETURN(Object key, pop_any(in, "selectfont"));
  Matrix m{};
  if (scale.is_number()) {
    const double s = std::get<double>(scale.v);
    m = {s, 0, 0, s, 0, 0};
  } else if (auto own = matrix_of(scale)) {
    m = *own;
  } else {
    return type_error("selectfont");
  }
  const Object font = std::holds_alternative<DictObj>(key.v) ? key : find_font(in, key);
  LQ_ASSIGN_OR_RETURN(Object scaled, transformed_font(in, font, m));
  in.gs.font = std::get<DictObj>(scaled.v).dict;
  return ok_status();
}

}  // namespace

namespace {

// composefont: a Type 0 font over CIDFonts (by resource name, or as dictionaries) read
// through a CMap, defined under its key; the CMap's codes are read as two-byte CIDs.
Status compose_font(Interpreter& in) {
  LQ_ASSIGN_OR_RETURN(Object fonts, pop_any(in, "composefont"));
  LQ_ASSIGN_OR_RETURN(Object cmap, pop_any(in, "composefont"));
  LQ_ASSIGN_OR_RETURN(Object key, pop_any(in, "composefont"));
  const auto* list = std::get_if<ArrayObj>(&fonts.v);
  if (!list) return type_error("composefont");
  auto descendants = std::make_shared<ArrayBody>();
  auto encoding = std::make_shared<ArrayBody>();
  LQ_TRY(charge_memory(in, 2 * sizeof(Object) * (list->items->size() + 8)));
  for (const Object& item : *list->items) {
    Object font = item;
    if (!std::holds_alternative<DictObj>(font.v)) {
      const auto found = in.resources.find("CIDFont/" + dict_key(item));
      font = found != in.resources.end() && std::holds_alternative<DictObj>(found->second.v) ? found->second
                                                                                             : find_font(in, item);
    }
    encoding->push_back(Object{double(descendants->size())});
    descendants->push_back(std::move(font));
  }
  LQ_TRY(set_depth_from_members(*descendants));
  auto dict = std::make_shared<DictBody>();
  dict->entries["FontType"] = Object{0.0};
  dict->entries["FMapType"] = Object{9.0};
  dict->entries["FontMatrix"] = matrix_object({1, 0, 0, 1, 0, 0});
  dict->entries["FontName"] = key;
  dict->entries["CMap"] = cmap;
  dict->entries["Encoding"] = Object{ArrayObj{encoding, false}};
  dict->entries["FDepVector"] = Object{ArrayObj{descendants, false}};
  LQ_TRY(nest_into(dict->depth, descendants->depth + 1));
  if (const DictRef dir = font_directory(in)) {
    dir->entries[dict_key(key)] = Object{DictObj{dict}};
    note_stored_into(in, dir);
  }
  return push(in, Object{DictObj{dict}});
}

}  // namespace

Result<bool> run_text_operator(Interpreter& in, Op op) {
  switch (op) {
    case Op::Show:
    case Op::Ashow:
    case Op::Widthshow:
    case Op::Awidthshow:
    case Op::Kshow:
    case Op::Xshow:
    case Op::Xyshow:
    case Op::Yshow: LQ_TRY(show(in, op)); return true;
    case Op::Glyphshow: LQ_TRY(glyph_show(in)); return true;
    case Op::Cshow: LQ_TRY(cshow(in)); return true;
    case Op::Charpath: LQ_TRY(char_path(in)); return true;
    case Op::Stringwidth: {
      LQ_ASSIGN_OR_RETURN(std::string bytes, pop_string(in, "stringwidth"));
      LQ_ASSIGN_OR_RETURN(const auto advance, string_advance(in, bytes));
      LQ_TRY(push(in, Object{advance.first}));
      LQ_TRY(push(in, Object{advance.second}));
      return true;
    }
    case Op::Findfont: {
      LQ_ASSIGN_OR_RETURN(Object key, pop_any(in, "findfont"));
      LQ_TRY(push(in, find_font(in, key)));
      return true;
    }
    case Op::Scalefont:
    case Op::Makefont: {
      Matrix m{};
      if (op == Op::Scalefont) {
        LQ_ASSIGN_OR_RETURN(double s, pop_number(in, "scalefont"));
        m = {s, 0, 0, s, 0, 0};
      } else {
        LQ_ASSIGN_OR_RETURN(Object o, pop_any(in, "makefont"));
        const auto own = matrix_of(o);
        if (!own) return type_error("makefont");
        m = *own;
      }
      LQ_ASSIGN_OR_RETURN(Object font, pop_any(in, "scalefont"));
      LQ_ASSIGN_OR_RETURN(Object scaled, transformed_font(in, font, m));
      LQ_TRY(push(in, std::move(scaled)));
      return true;
    }
    case Op::Setfont: {
      LQ_ASSIGN_OR_RETURN(Object font, pop_any(in, "setfont"));
      const auto* d = std::get_if<DictObj>(&font.v);
      if (!d) return type_error("setfont");
      in.gs.font = d->dict;
      return true;
    }
    case Op::Selectfont: LQ_TRY(select_font(in)); return true;
    case Op::Composefont: LQ_TRY(compose_font(in)); return true;
    case Op::Definefont: {
      LQ_ASSIGN_OR_RETURN(Object font, pop_any(in, "definefont"));
      LQ_ASSIGN_OR_RETURN(Object key, pop_any(in, "definefont"));
      if (!std::holds_alternative<DictObj>(font.v)) return type_error("definefont");
      note_units_per_em(std::get<DictObj>(font.v).dict);
      mark_dvips_bitmap_font(in, std::get<DictObj>(font.v).dict);
      if (const DictRef dir = font_directory(in)) {
        dir->entries[dict_key(key)] = font;
        note_stored_into(in, dir);
      }
      LQ_TRY(push(in, std::move(font)));
      return true;
    }
    case Op::CurrentFont:
      if (in.gs.font) {
        LQ_TRY(push(in, Object{DictObj{in.gs.font}}));
      } else {
        LQ_ASSIGN_OR_RETURN(Object scaled, transformed_font(in, new_font(in, kDefaultFont), {12, 0, 0, 12, 0, 0}));
        LQ_TRY(push(in, std::move(scaled)));
      }
      return true;
    default: return false;
  }
}

namespace {

// The em a Type 3 string's layer measures its gaps in. A font's matrix gives it, except where
// the glyphs are drawn at one unit a pixel (dvips' bitmap fonts, whose size is in their
// procedures' images only): there its glyphs average some half an em, so twice the mean
// advance of the glyphs shown in it so far stands for the em. Kerns of a pixel or two then
// join a word's pieces, as they do in fonts with a real size.
double type3_layer_em(Interpreter& in, const Type3Show& show, double advance, double size) {
  constexpr std::size_t kMaxFonts = 4096;
  if (show.codes.empty() || !(advance > 0) || !std::isfinite(advance)) return size;
  auto found = in.type3_ems.find(show.font.get());
  if (found == in.type3_ems.end()) {
    if (in.type3_ems.size() >= kMaxFonts) return size;
    found = in.type3_ems.emplace(show.font.get(), Interpreter::Type3Widths{}).first;
  }
  found->second.advance += advance;
  found->second.glyphs += double(show.codes.size());
  const double em = 2 * found->second.advance / found->second.glyphs;
  // Only an em far past the matrix's is the font's: otherwise the matrix stands.
  return em > 4 * size ? em : size;
}

}  // namespace

Status add_type3_text_layer(Interpreter& in, const Type3Show& show, const std::string& group_id) {
  if (!show.layer_t || !in.gs.current || in.current_page.nodes.empty()) return ok_status();
  LayerSpace space;
  space.t = *show.layer_t;
  space.size = show.layer_size;
  const auto inverse = matrix_invert({space.t[0], space.t[1], space.t[2], space.t[3], 0, 0});
  if (!inverse) return ok_status();
  space.inverse = *inverse;
  // The procedures set each glyph's width: the string spans from its start to where they
  // left the current point, its characters spread over it.
  const auto [x, y] =
      apply_linear(space.inverse, in.gs.current->first - space.t[4], in.gs.current->second - space.t[5]);
  (void)y;
  space.size = type3_layer_em(in, show, x, space.size);
  TextLayerRun run;
  run.text = show.text;
  run.advance = x;
  run.font_family = show.layer_family;
  return add_layer_run(in, group_id, space, std::move(run), x);
}

void place_page_text_layer(Interpreter& in) {
  in.text_layer.place(in.current_page.nodes);
  in.open_layer.reset();
}

void take_charpath_layer(Interpreter& in, const PathNode& node) {
  if (!in.charpath_layer) return;
  CharpathLayer layer = std::move(*in.charpath_layer);
  in.charpath_layer.reset();
  // The painted path holds the outlines when it begins with the path charpath left.
  if (layer.page != in.current_page.number || node.d.size() < layer.path_size ||
      std::hash<std::string_view>{}(std::string_view(node.d).substr(0, layer.path_size)) != layer.path_hash) {
    return;
  }
  in.text_layer.add(node.id, std::move(layer.run));
}

}  // namespace lq::postscript
