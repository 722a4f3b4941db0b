// Forms and patterns: execform runs a form's PaintProc in the form's space, clipped to its
// box; makepattern runs a tiling pattern's PaintProc once, into a cell of its own (the nodes
// it draws become the page's pattern tile), or takes a shading pattern's gradient; setpattern
// and setcolor in a Pattern space make the pattern the fill and stroke paint. The PaintProcs
// run through the interpreter like any procedure, followed by the step that ends them.
#include <cmath>

#include "postscript/internal.hpp"

namespace lq::postscript {
namespace {

constexpr std::size_t kMaxPatterns = 10000;
constexpr std::size_t kMaxOpenCells = 64;

std::optional<std::array<double, 4>> box_of(const DictRef& d) {
  const Object* o = dict_entry(d, "BBox");
  const auto* a = o ? std::get_if<ArrayObj>(&o->v) : nullptr;
  if (!a || a->items->size() != 4) return std::nullopt;
  std::array<double, 4> box{};
  for (int i = 0; i < 4; ++i) {
    if (!(*a->items)[std::size_t(i)].is_number()) return std::nullopt;
    box[std::size_t(i)] = std::get<double>((*a->items)[std::size_t(i)].v);
  }
  return box;
}

Result<DictRef> pop_dict(Interpreter& in, std::string_view op) {
  LQ_ASSIGN_OR_RETURN(Object o, pop_any(in, op));
  const auto* d = std::get_if<DictObj>(&o.v);
  if (!d) return type_error(op);
  return d->dict;
}

// The procedure the interpreter runs next: the dictionary, its PaintProc, exec, then `last`.
Status schedule_paint_proc(Interpreter& in, const DictRef& dict, Op last) {
  const Object* proc = dict_entry(dict, "PaintProc");
  const auto* a = proc ? std::get_if<ArrayObj>(&proc->v) : nullptr;
  if (!a) return ConvertError::invalid("PostScript form or pattern has no PaintProc");
  auto body = std::make_shared<ArrayBody>();
  body->push_back(Object{DictObj{dict}});
  body->push_back(Object{ArrayObj{a->items, true}});
  body->push_back(Object{OperatorObj{Op::Exec}});
  body->push_back(Object{OperatorObj{last}});
  LQ_TRY(charge_memory(in, 4 * sizeof(Object)));
  in.scheduled = std::move(body);
  return ok_status();
}

// execform: the form's matrix and box clip in force while its PaintProc runs, inside a gsave
// that the grestore after it ends.
Status exec_form(Interpreter& in) {
  LQ_ASSIGN_OR_RETURN(DictRef form, pop_dict(in, "execform"));
  LQ_TRY(run_graphics_state_operator(in, Op::Gsave));
  if (const Object* m = dict_entry(form, "Matrix")) {
    if (auto matrix = font_matrix_of(*m)) in.gs.ctm = matrix_multiply(*matrix, in.gs.ctm);
  }
  if (const auto box = box_of(form)) {
    clear_current_path(in.gs);
    LQ_TRY(path_segment(in, 'M', {{(*box)[0], (*box)[1]}}));
    LQ_TRY(path_segment(in, 'L', {{(*box)[2], (*box)[1]}}));
    LQ_TRY(path_segment(in, 'L', {{(*box)[2], (*box)[3]}}));
    LQ_TRY(path_segment(in, 'L', {{(*box)[0], (*box)[3]}}));
    in.gs.path += "Z ";
    LQ_TRY(clip_to_current_path(in, false));
  }
  clear_current_path(in.gs);
  return schedule_paint_proc(in, form, Op::Grestore);
}

// makepattern: a copy of the pattern dictionary that names its stored pattern.
Status make_pattern(Interpreter& in) {
  LQ_ASSIGN_OR_RETURN(Object m, pop_any(in, "makepattern"));
  const auto matrix = font_matrix_of(m);
  if (!matrix) return type_error("makepattern");
  LQ_ASSIGN_OR_RETURN(DictRef source, pop_dict(in, "makepattern"));
  if (in.patterns.size() >= kMaxPatterns) {
    return ConvertError::limit("PostScript defines more than " + std::to_string(kMaxPatterns) + " patterns");
  }
  auto dict = std::make_shared<DictBody>(*source);
  LQ_TRY(charge_memory(in, 64 * (dict->entries.size() + 1) + sizeof(StoredPattern)));
  const std::size_t id = in.patterns.size();
  dict->entries["Implementation"] = Object{double(id)};
  StoredPattern stored;
  stored.matrix = matrix_multiply(*matrix, in.gs.ctm);
  const int type = static_cast<int>(dict_number(dict, "PatternType", 1));
  if (type == 2) {
    const Object* shading = dict_entry(dict, "Shading");
    if (!shading) return ConvertError::invalid("PostScript shading pattern has no Shading");
    const Matrix ctm = in.gs.ctm;
    in.gs.ctm = stored.matrix;
    Result<ShadingPaint> paint = shading_paint(in, *shading);
    in.gs.ctm = ctm;
    if (!paint.ok()) return std::move(paint).error();
    stored.shading = std::move(paint->paint);
    in.patterns.push_back(std::move(stored));
    return push(in, Object{DictObj{dict}});
  }
  const auto box = box_of(dict);
  if (!box) return ConvertError::invalid("PostScript pattern has no BBox");
  if (in.open_cells.size() >= kMaxOpenCells) return ConvertError::limit("PostScript patterns nest too deeply");
  stored.uncolored = dict_number(dict, "PaintType", 1) == 2;
  stored.x = (*box)[0];
  stored.y = (*box)[1];
  stored.width = std::fabs(dict_number(dict, "XStep", (*box)[2] - (*box)[0]));
  stored.height = std::fabs(dict_number(dict, "YStep", (*box)[3] - (*box)[1]));
  in.patterns.push_back(std::move(stored));
  // The cell is drawn in pattern space, into the nodes after those the page has now.
  LQ_TRY(run_graphics_state_operator(in, Op::Gsave));
  in.open_cells.push_back(OpenCell{id, in.current_page.nodes.size(), dict});
  in.open_text.reset();
  in.gs.ctm = {1, 0, 0, 1, 0, 0};
  in.gs.clip = -1;
  clear_current_path(in.gs);
  return schedule_paint_proc(in, dict, Op::PatternDone);
}

// The end of a pattern's PaintProc: what it drew is the pattern's cell.
Status pattern_done(Interpreter& in) {
  if (in.open_cells.empty()) return ok_status();
  OpenCell cell = std::move(in.open_cells.back());
  in.open_cells.pop_back();
  auto& nodes = in.current_page.nodes;
  const std::size_t first = std::min(cell.first_node, nodes.size());
  StoredPattern& stored = in.patterns[cell.id];
  stored.nodes.assign(std::make_move_iterator(nodes.begin() + std::ptrdiff_t(first)),
                      std::make_move_iterator(nodes.end()));
  nodes.resize(first);
  in.open_text.reset();
  LQ_TRY(run_graphics_state_operator(in, Op::Grestore));
  return push(in, Object{DictObj{cell.dict}});
}

// An uncoloured pattern's cell painted in one colour.
void recolor(std::vector<Node>& nodes, const std::string& color) {
  for (Node& node : nodes) {
    if (auto* p = std::get_if<PathNode>(&node.v)) {
      if (!std::holds_alternative<PaintNone>(p->fill)) p->fill = PaintSolid{color, 1};
      if (!std::holds_alternative<PaintNone>(p->stroke.paint)) p->stroke.paint = PaintSolid{color, 1};
    } else if (auto* t = std::get_if<TextNode>(&node.v)) {
      for (TextRun& run : t->runs) run.fill = PaintSolid{color, 1};
    }
  }
}

}  // namespace

Status set_pattern_color(Interpreter& in) {
  LQ_ASSIGN_OR_RETURN(DictRef dict, pop_dict(in, "setcolor"));
  const double id = dict_number(dict, "Implementation", -1);
  GraphicsState& gs = in.gs;
  gs.pattern = dict;
  gs.components.clear();
  if (!(id >= 0) || id >= double(in.patterns.size())) {
    warn(in, "PostScript patterns not made by makepattern are not drawn");
    return ok_status();
  }
  const StoredPattern& stored = in.patterns[std::size_t(id)];
  if (stored.shading) {
    gs.fill = gs.stroke = *stored.shading;
    return ok_status();
  }
  std::string key = "eps-pattern-" + std::to_string(std::size_t(id) + 1);
  if (stored.uncolored) {
    // The colour's components stand below the pattern, in the space under the pattern.
    std::vector<double> c;
    while (!in.operands.empty() && in.operands.back().is_number() && c.size() < 4) {
      c.insert(c.begin(), std::get<double>(in.operands.back().v));
      in.operands.pop_back();
    }
    gs.components = c;
    const SpaceFamily family = c.size() == 4 ? SpaceFamily::Cmyk : c.size() == 3 ? SpaceFamily::Rgb : SpaceFamily::Gray;
    c.resize(4, 0);
    const auto rgb = device_rgb(family, c.data());
    key += "-" + rgb_color_text(rgb[0], rgb[1], rgb[2]).substr(1);
  }
  gs.fill = gs.stroke = PaintPatternRef{key, 1};
  return ok_status();
}

Status ensure_page_pattern(Interpreter& in, const Paint& paint) {
  const auto* ref = std::get_if<PaintPatternRef>(&paint);
  if (!ref || !ref->id.starts_with("eps-pattern-") || in.page_patterns.contains(ref->id)) return ok_status();
  const std::string_view rest = std::string_view(ref->id).substr(12);
  std::size_t number = 0;
  std::size_t at = 0;
  while (at < rest.size() && rest[at] >= '0' && rest[at] <= '9') number = number * 10 + std::size_t(rest[at++] - '0');
  if (number == 0 || number > in.patterns.size()) return ok_status();
  const StoredPattern& stored = in.patterns[number - 1];
  Pattern tile;
  tile.id = ref->id;
  tile.x = stored.x;
  tile.y = stored.y;
  tile.width = stored.width;
  tile.height = stored.height;
  const Matrix& m = stored.matrix;
  tile.transform = {m[0], m[1], m[2], m[3], m[4], m[5]};
  tile.nodes = stored.nodes;
  if (stored.uncolored && at < rest.size()) recolor(tile.nodes, "#" + std::string(rest.substr(at + 1)));
  LQ_TRY(charge_memory(in, 256 * (tile.nodes.size() + 1)));
  in.page_patterns.insert(ref->id);
  in.current_page.patterns.push_back(std::move(tile));
  return ok_status();
}

Status run_pattern_operator(Interpreter& in, Op op) {
  switch (op) {
    case Op::Execform: return exec_form(in);
    case Op::Makepattern: return make_pattern(in);
    case Op::PatternDone: return pattern_done(in);
    // setpattern: a Pattern space over the current one (unless one is in force), then setcolor.
    case Op::Setpattern:
      if (in.gs.space.family != SpaceFamily::Pattern) {
        ColorSpace space;
        space.family = SpaceFamily::Pattern;
        in.gs.space = space;
      }
      return set_pattern_color(in);
    default: return ok_status();
  }
}

}  // namespace lq::postscript
