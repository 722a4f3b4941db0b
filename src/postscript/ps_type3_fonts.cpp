// Type 3 fonts: a string is drawn by running the font's own glyph procedure for each of its
// glyphs, as a PostScript device does. The show operator hands the interpreter a procedure
// that, glyph by glyph, opens a graphics state with character space at the current point,
// calls BuildGlyph with the font and the glyph's name (BuildChar with its code), closes the
// state again and moves the current point by the width the procedure gave. What the
// procedures draw (paths, image masks) goes onto the page like any other drawing; the
// interpreter's budgets bound them.
#include "postscript/internal.hpp"

namespace lq::postscript {

namespace {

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
