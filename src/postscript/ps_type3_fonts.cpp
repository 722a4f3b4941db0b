// Type 3 fonts: a string is drawn by running the font's own glyph procedure for each of its
// glyphs, as a PostScript device does. The show operator hands the interpreter a procedure
// that, glyph by glyph, opens a graphics state with character space at the current point,
// calls BuildGlyph with the font and the glyph's name (BuildChar with its code), closes the
// state again and moves the current point by the width the procedure gave. What the
// procedures draw (paths, image masks) goes onto the page like any other drawing; the
// interpreter's budgets bound them.
#include "base/ascii.hpp"
#include "fonts/tex_font_encodings.hpp"
#include "postscript/internal.hpp"

namespace lq::postscript {

namespace {

// The TeX font a dvips bitmap font is made of, noted in its dictionary when it is defined.
constexpr std::string_view kTexFontKey = "\x01tex-font";
constexpr std::string_view kDvipsBitmapFontComment = "%DVIPSBitmapFont: ";
constexpr std::size_t kMaxDvipsBitmapFonts = 4096;
constexpr std::size_t kMaxTexFontName = 32;

// One comment's fields after its key: "cmr10 10 16" (the TeX font, its size, its glyphs).
std::optional<Interpreter::DvipsBitmapFont> dvips_bitmap_font(std::string_view line) {
  std::vector<std::string_view> fields;
  for (std::size_t at = 0; at < line.size() && fields.size() < 5;) {
    const std::size_t from = line.find_first_not_of(" \t", at);
    if (from == std::string_view::npos) break;
    const std::size_t to = std::min(line.find_first_of(" \t", from), line.size());
    fields.push_back(line.substr(from, to - from));
    at = to;
  }
  if (fields.size() != 4 || fields[1].empty() || fields[1].size() > kMaxTexFontName || fields[3].size() > 6 ||
      fields[3].find_first_not_of("0123456789") != std::string_view::npos || fields[3].empty()) {
    return std::nullopt;
  }
  Interpreter::DvipsBitmapFont font;
  font.tex_name = ascii_lower(fields[1]);
  for (const char c : fields[3]) font.glyphs = font.glyphs * 10 + std::uint32_t(c - '0');
  return font;
}

// Type 3 strings shown from within Type 3 glyph procedures nest at most this deep; a deeper
// one is set as text.
constexpr std::size_t kMaxType3Nesting = 8;

const Object* glyph_procedure(const DictRef& font, bool& by_name) {
  if (const Object* proc = dict_entry(font, "BuildGlyph"); proc && std::holds_alternative<ArrayObj>(proc->v)) {
    by_name = true;
    return proc;
  }
  const Object* proc = dict_entry(font, "BuildChar");
  by_name = false;
  return proc && std::holds_alternative<ArrayObj>(proc->v) ? proc : nullptr;
}

// %type3glyph: a graphics state of the glyph's own, character space at the current point,
// no path, no width set yet.
Status begin_glyph(Interpreter& in) {
  if (in.type3_shows.empty()) return ok_status();
  Type3Show& show = in.type3_shows.back();
  show.gstack_depth = 0;
  if (!in.gs.current) return ok_status();
  LQ_TRY(run_graphics_state_operator(in, Op::Gsave));
  show.gstack_depth = in.gstack.size();
  show.width = {0, 0};
  GraphicsState& gs = in.gs;
  const Matrix at = {gs.ctm[0], gs.ctm[1], gs.ctm[2], gs.ctm[3], gs.current->first, gs.current->second};
  gs.ctm = matrix_multiply(show.matrix, at);
  clear_current_path(gs);
  return ok_status();
}

// %type3advance: the glyph's graphics state closed (with any the procedure left open), and
// the current point moved past the glyph.
Status advance_glyph(Interpreter& in) {
  if (in.type3_shows.empty()) return ok_status();
  Type3Show& show = in.type3_shows.back();
  while (show.gstack_depth > 0 && in.gstack.size() >= show.gstack_depth) {
    LQ_TRY(run_graphics_state_operator(in, Op::Grestore));
  }
  if (show.at >= show.codes.size() || !in.gs.current) return ok_status();
  const std::size_t i = show.at++;
  std::pair<double, double> d = apply_matrix({show.matrix[0], show.matrix[1], show.matrix[2], show.matrix[3], 0, 0},
                                             show.width.first, show.width.second);
  if (i < show.displaced.size()) d = show.displaced[i];
  d.first += show.ax;
  d.second += show.ay;
  if (show.c >= 0 && show.codes[i] == std::uint32_t(show.c)) {
    d.first += show.cx;
    d.second += show.cy;
  }
  const GraphicsState& gs = in.gs;
  const auto [dx, dy] = apply_matrix({gs.ctm[0], gs.ctm[1], gs.ctm[2], gs.ctm[3], 0, 0}, d.first, d.second);
  in.gs.current = std::pair{in.gs.current->first + dx, in.gs.current->second + dy};
  return ok_status();
}

// setcachedevice (wx wy llx lly urx ury), setcachedevice2 (w0x w0y llx lly urx ury w1x w1y
// vx vy) and setcharwidth (wx wy): the glyph's width, for the current point's move.
Status set_glyph_width(Interpreter& in, Op op) {
  const std::size_t operands = op == Op::Setcachedevice2 ? 10 : op == Op::Setcachedevice ? 6 : 2;
  if (in.operands.size() < operands) return type_error(operator_name(op));
  const std::size_t base = in.operands.size() - operands;
  for (std::size_t i = base; i < in.operands.size(); ++i) {
    if (!in.operands[i].is_number()) return type_error(operator_name(op));
  }
  if (!in.type3_shows.empty()) {
    in.type3_shows.back().width = {std::get<double>(in.operands[base].v), std::get<double>(in.operands[base + 1].v)};
  }
  in.operands.resize(base);
  return ok_status();
}

// %type3end: what the string's procedures drew becomes one group labelled with its text.
Status end_show(Interpreter& in) {
  if (in.type3_shows.empty()) return ok_status();
  Type3Show show = std::move(in.type3_shows.back());
  in.type3_shows.pop_back();
  std::vector<Node>& nodes = in.current_page.nodes;
  if (show.page != in.current_page.number || show.first_node >= nodes.size()) return ok_status();
  in.text_count += 1;
  if (in.text_count - in.page_first_text > kMaxTextRuns) {
    return ConvertError::limit("PostScript exceeds " + std::to_string(kMaxTextRuns) + " text runs");
  }
  GroupNode group;
  group.id = "eps-type3-text-" + std::to_string(in.text_count);
  group.nodes.assign(std::make_move_iterator(nodes.begin() + std::ptrdiff_t(show.first_node)),
                     std::make_move_iterator(nodes.end()));
  nodes.resize(show.first_node);
  group.meta.kind = "eps:type3-text";
  group.meta.semantic_role = "text";
  group.meta.alt_text = show.text;
  const std::string id = group.id;
  nodes.emplace_back(std::move(group));
  in.open_text.reset();
  return add_type3_text_layer(in, show, id);
}

}  // namespace

Status note_dvips_bitmap_fonts(Interpreter& in, std::string_view text) {
  in.dvips_bitmap_fonts.clear();
  in.dvips_bitmap_fonts_taken = 0;
  for (std::size_t at = text.find(kDvipsBitmapFontComment);
       at != std::string_view::npos && in.dvips_bitmap_fonts.size() < kMaxDvipsBitmapFonts;
       at = text.find(kDvipsBitmapFontComment, at + 1)) {
    if (at > 0 && text[at - 1] != '\n' && text[at - 1] != '\r') continue;
    const std::size_t from = at + kDvipsBitmapFontComment.size();
    const std::string_view line =
        text.substr(from, std::min<std::size_t>(text.find_first_of("\r\n", from), from + 128) - from);
    if (std::optional<Interpreter::DvipsBitmapFont> font = dvips_bitmap_font(line)) {
      LQ_TRY(charge_memory(in, sizeof(*font) + font->tex_name.size()));
      in.dvips_bitmap_fonts.push_back(std::move(*font));
    }
  }
  return ok_status();
}

void mark_dvips_bitmap_font(Interpreter& in, const DictRef& font) {
  if (!font || in.dvips_bitmap_fonts_taken >= in.dvips_bitmap_fonts.size() || font->entries.contains(kTexFontKey) ||
      dict_number(font, "FontType", 1) != 3) {
    return;
  }
  const Object* bitmaps = dict_entry(font, "BitMaps");
  const auto* glyphs = bitmaps ? std::get_if<ArrayObj>(&bitmaps->v) : nullptr;
  if (!glyphs) return;
  const Interpreter::DvipsBitmapFont& next = in.dvips_bitmap_fonts[in.dvips_bitmap_fonts_taken++];
  if (glyphs->items->size() == next.glyphs)
    font->entries[std::string(kTexFontKey)] = Object{Name{next.tex_name, false}};
}

std::optional<std::string> type3_code_text(const DictRef& font, std::uint32_t code) {
  const Object* tex = font ? dict_entry(font, kTexFontKey) : nullptr;
  const auto* name = tex ? std::get_if<Name>(&tex->v) : nullptr;
  if (!name) return std::nullopt;
  return fonts::tex_font_code_text(name->text, code);
}

bool can_show_type3(const Interpreter& in, const DictRef& font) {
  bool by_name = false;
  return font && dict_number(font, "FontType", 1) == 3 && glyph_procedure(font, by_name) &&
         in.type3_shows.size() < kMaxType3Nesting;
}

Status show_type3(Interpreter& in, Type3Show show) {
  bool by_name = false;
  const Object* proc = glyph_procedure(show.font, by_name);
  if (!proc) return ok_status();
  LQ_TRY(charge_memory(in, (6 * show.codes.size() + 1) * sizeof(Object) + sizeof(Type3Show)));
  auto body = std::make_shared<ArrayBody>();
  body->reserve(6 * show.codes.size() + 1);
  for (std::size_t i = 0; i < show.codes.size(); ++i) {
    body->push_back(Object{OperatorObj{Op::Type3Glyph}});
    body->push_back(Object{DictObj{show.font}});
    if (by_name) {
      body->push_back(Object{Name{i < show.names.size() ? show.names[i] : ".notdef", false}});
    } else {
      body->push_back(Object{double(show.codes[i])});
    }
    body->push_back(*proc);
    body->push_back(Object{OperatorObj{Op::Exec}});
    body->push_back(Object{OperatorObj{Op::Type3Advance}});
  }
  body->push_back(Object{OperatorObj{Op::Type3End}});
  show.page = in.current_page.number;
  show.first_node = in.current_page.nodes.size();
  in.type3_shows.push_back(std::move(show));
  in.open_text.reset();
  in.scheduled = std::move(body);
  return ok_status();
}

Status run_type3_operator(Interpreter& in, Op op) {
  switch (op) {
    case Op::Type3Glyph: return begin_glyph(in);
    case Op::Type3Advance: return advance_glyph(in);
    case Op::Type3End: return end_show(in);
    default: return set_glyph_width(in, op);
  }
}

}  // namespace lq::postscript
