// The interpreter loop and the language's own operators: stacks, arithmetic, comparison,
// control, dictionaries, arrays and strings. Execution runs on an explicit stack of frames
// (program text, procedure bodies, loops), so the program's nesting costs no native stack.
// The operators that reach outside the program (files, running other programs) are never
// run: they are reported and leave inert values.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "base/ascii.hpp"
#include "base/text_numbers.hpp"
#include "base/text_utf8.hpp"
#include "fonts/standard_fonts.hpp"
#include "postscript/internal.hpp"

namespace lq::postscript {

namespace {

// The language level the interpreter answers with.
constexpr int kLanguageLevel = 3;
// How many steps after skipping an undefined name an error is blamed on that name.
constexpr std::uint64_t kUndefinedBlameSteps = 8;
constexpr std::string_view kBlockedWarning = "PostScript execution/file operators were blocked";

struct OperatorTable {
  std::unordered_map<std::string_view, Op> by_name;
  std::vector<std::string_view> names;
};

const OperatorTable& operator_table() {
  static const OperatorTable table = [] {
    OperatorTable t;
#define X(id, name, group) t.by_name.emplace(name, Op::id), t.names.push_back(name);
#include "postscript/ps_operators.def"
#undef X
    return t;
  }();
  return table;
}

// One entry of the execution stack.
// Program text read from a file (the program itself, a string run as program, or a filter's
// data read whole); readers of the same file take their bytes from the same place.
struct ProgramFrame {
  FileRef file;
};
struct ProcFrame {
  ArrayRef body;
  std::size_t at = 0;
};
struct ForFrame {
  double current, step, limit;
  ArrayRef body;
};
struct RepeatFrame {
  std::int64_t left;
  ArrayRef body;
};
struct LoopFrame {
  ArrayRef body;
};
struct ForallFrame {
  std::vector<Object> items;  // elements, or key and value pairs of a dictionary
  std::size_t at = 0;
  std::size_t step = 1;
  ArrayRef body;
};
// Pathforall: the path's elements, each handed with its coordinates to the procedure of its kind.
struct PathforallFrame {
  std::vector<UserPathElement> elements;
  std::size_t at = 0;
  std::array<Object, 4> procs;
};
struct StoppedFrame {};
// An image reading its samples: from files and strings directly, from procedures by calling
// them in turn (`waiting` for the string the call leaves).
struct ImageFrame {
  std::shared_ptr<ImageJob> job;
  std::size_t source = 0;
  bool waiting = false;
};
using Frame = std::variant<ProgramFrame, ProcFrame, ForFrame, RepeatFrame, LoopFrame, ForallFrame, PathforallFrame,
                           StoppedFrame, ImageFrame>;

// The frames being run, and the machine this one runs inside (a data procedure's is run
// while an operator of its parent is reading data), whose program text it reads on.
struct Machine {
  Interpreter& in;
  std::vector<Frame> frames;
  Machine* parent = nullptr;
};

Status push_frame(Machine& m, Frame frame) {
  if (m.frames.size() >= kMaxExecDepth) {
    return ConvertError::limit("PostScript execution nests deeper than " + std::to_string(kMaxExecDepth) + " levels");
  }
  m.frames.push_back(std::move(frame));
  return ok_status();
}

bool is_loop(const Frame& f) {
  return std::holds_alternative<ForFrame>(f) || std::holds_alternative<RepeatFrame>(f) ||
         std::holds_alternative<LoopFrame>(f) || std::holds_alternative<ForallFrame>(f) ||
         std::holds_alternative<PathforallFrame>(f);
}

Result<ArrayRef> pop_proc(Interpreter& in, std::string_view op) {
  LQ_ASSIGN_OR_RETURN(Object o, pop_any(in, op));
  if (auto* a = std::get_if<ArrayObj>(&o.v)) return a->items;
  return type_error(op);
}

Result<bool> pop_bool(Interpreter& in, std::string_view op) {
  LQ_ASSIGN_OR_RETURN(Object o, pop_any(in, op));
  if (auto* b = std::get_if<bool>(&o.v)) return *b;
  return type_error(op);
}

Result<std::int64_t> pop_int(Interpreter& in, std::string_view op) {
  LQ_ASSIGN_OR_RETURN(double v, pop_number(in, op));
  if (!std::isfinite(v) || std::fabs(v) > 9.0e15) return type_error(op);
  return static_cast<std::int64_t>(v);
}

// A number as the 64-bit integer an integer operator takes; outside that range (and for NaN
// and the infinities) it is the operator's range check.
Result<std::int64_t> integer_operand(double v, std::string_view op) {
  if (!std::isfinite(v) || v < -9.2233720368547758e18 || v >= 9.2233720368547758e18) {
    return ConvertError::invalid("PostScript " + std::string(op) + " operand is outside the integer range");
  }
  return static_cast<std::int64_t>(v);
}

std::optional<Object> lookup(const Interpreter& in, const std::string& key) {
  for (auto it = in.dicts.rbegin(); it != in.dicts.rend(); ++it) {
    const auto found = (*it)->entries.find(key);
    if (found != (*it)->entries.end()) return found->second;
  }
  return std::nullopt;
}

DictRef new_dict(Interpreter& in) {
  (void)in;
  return std::make_shared<DictBody>();
}

// A new key grows the dictionary by an entry, charged at what the entry holds in memory as it
// is made; a key defined again replaces its value in place and adds nothing.
Status store(Interpreter& in, const DictRef& dict, std::string key, Object value) {
  const bool composite = is_composite(value);
  if (composite) LQ_TRY(nest_into(dict->depth, composite_depth(value)));
  const std::size_t key_size = key.size();
  const auto [entry, added] = dict->entries.try_emplace(std::move(key));
  if (added) {
    if (Status charged = charge_memory(in, dict_entry_bytes(key_size)); !charged.ok()) {
      dict->entries.erase(entry);
      return charged;
    }
  }
  if (composite) note_stored_into(in, dict);
  entry->second = std::move(value);
  return ok_status();
}

bool equal_objects(const Object& a, const Object& b) {
  if (a.is_number() && b.is_number()) return std::get<double>(a.v) == std::get<double>(b.v);
  const auto text = [](const Object& o) -> std::optional<std::string_view> {
    if (auto* n = std::get_if<Name>(&o.v)) return n->text;
    if (auto* s = std::get_if<StringObj>(&o.v)) return s->view();
    return std::nullopt;
  };
  if (auto ta = text(a), tb = text(b); ta && tb) return *ta == *tb;
  if (auto* x = std::get_if<bool>(&a.v)) return std::holds_alternative<bool>(b.v) && *x == std::get<bool>(b.v);
  if (std::holds_alternative<Null>(a.v)) return std::holds_alternative<Null>(b.v);
  if (auto* x = std::get_if<ArrayObj>(&a.v)) {
    auto* y = std::get_if<ArrayObj>(&b.v);
    return y && x->items == y->items;
  }
  if (auto* x = std::get_if<DictObj>(&a.v)) {
    auto* y = std::get_if<DictObj>(&b.v);
    return y && x->dict == y->dict;
  }
  if (auto* x = std::get_if<OperatorObj>(&a.v)) {
    auto* y = std::get_if<OperatorObj>(&b.v);
    return y && x->op == y->op;
  }
  if (auto* x = std::get_if<FileObj>(&a.v)) {
    auto* y = std::get_if<FileObj>(&b.v);
    return y && x->file == y->file;
  }
  return false;
}

Result<int> compare(Interpreter& in, std::string_view op) {
  LQ_ASSIGN_OR_RETURN(Object b, pop_any(in, op));
  LQ_ASSIGN_OR_RETURN(Object a, pop_any(in, op));
  if (a.is_number() && b.is_number()) {
    const double x = std::get<double>(a.v), y = std::get<double>(b.v);
    return x < y ? -1 : x > y ? 1 : 0;
  }
  auto* s = std::get_if<StringObj>(&a.v);
  auto* t = std::get_if<StringObj>(&b.v);
  if (s && t) return s->view().compare(t->view()) < 0 ? -1 : s->view() == t->view() ? 0 : 1;
  return type_error(op);
}

Status push_number(Interpreter& in, double v) {
  if (!std::isfinite(v)) return ConvertError::invalid("PostScript arithmetic produced a value out of range");
  return push(in, Object{v});
}

std::string type_name(const Object& o) {
  static constexpr const char* kNames[] = {"nulltype",   "booleantype", "realtype", "nametype",
                                           "stringtype", "arraytype",   "dicttype", "operatortype",
                                           "marktype",   "savetype",    "filetype"};
  if (o.is_number()) {
    const double v = std::get<double>(o.v);
    return v == std::floor(v) && std::fabs(v) < 2147483648.0 ? "integertype" : "realtype";
  }
  return kNames[o.v.index()];
}

std::string object_text(const Object& o) {
  if (o.is_number()) return format_shortest_decimal(std::get<double>(o.v));
  if (auto* n = std::get_if<Name>(&o.v)) return n->text;
  if (auto* s = std::get_if<StringObj>(&o.v)) return std::string(s->view());
  if (auto* b = std::get_if<bool>(&o.v)) return *b ? "true" : "false";
  if (auto* op = std::get_if<OperatorObj>(&o.v)) return std::string(operator_name(op->op));
  return "--nostringval--";
}

Status blocked(Interpreter& in, int pops, int pushes) {
  warn(in, kBlockedWarning);
  for (int i = 0; i < pops && !in.operands.empty(); ++i) in.operands.pop_back();
  for (int i = 0; i < pushes; ++i) LQ_TRY(push(in, Object{Null{}}));
  return ok_status();
}

Status execute(Machine& m, const Object& object, bool from_lookup);

// The innermost program text being read, or nothing inside a procedure-only context.
ProgramFrame* program_frame(Machine& m) {
  for (auto it = m.frames.rbegin(); it != m.frames.rend(); ++it) {
    if (auto* p = std::get_if<ProgramFrame>(&*it)) return p;
  }
  return m.parent != nullptr ? program_frame(*m.parent) : nullptr;
}

// An encrypted font section is never run: it is stepped over to the cleartomark after it,
// and its bytes (up to the cleartomark) are handed back for reading as a font program.
std::string_view skip_encrypted_section(Machine& m) {
  ProgramFrame* p = program_frame(m);
  if (p == nullptr || !p->file->text) return {};
  TextSource& t = *p->file->text;
  const std::size_t start = std::min(t.at, t.text->size());
  const std::size_t end = t.text->find("cleartomark", start);
  t.at = end == std::string::npos ? t.text->size() : end + std::string_view("cleartomark").size();
  return std::string_view(*t.text).substr(start, (end == std::string::npos ? t.text->size() : end) - start);
}

// The bytes of a CIDFont's glyph data after StartData: `length` bytes after one white space,
// or (Hex) hexadecimal digits to a closing '>' that give at least that many. None when the
// text ends first.
std::optional<std::string> start_data_bytes(TextSource& t, bool hex, std::size_t length) {
  const std::string_view text = *t.text;
  std::size_t at = std::min(t.at, text.size());
  if (at < text.size() && is_ascii_white_space(text[at])) ++at;
  if (!hex) {
    if (text.size() - at < length) return std::nullopt;
    t.at = at + length;
    return std::string(text.substr(at, length));
  }
  Result<std::string> data = hex_data(text, at);
  if (!data.ok() || data->size() < length) return std::nullopt;
  t.at = at;
  data->resize(length);
  return std::move(*data);
}

// StartData: the CIDFont dictionary being built (the current dictionary) ends, with the
// CIDInit procedure set begun before it; its glyph data is read from the program text and
// kept as its program, and the font is defined as a CIDFont resource under its CIDFontName.
Status op_start_data(Machine& m, Op, std::string_view name) {
  Interpreter& in = m.in;
  LQ_ASSIGN_OR_RETURN(const double length, pop_number(in, name));
  LQ_ASSIGN_OR_RETURN(Object kind, pop_any(in, name));
  const auto* k = std::get_if<StringObj>(&kind.v);
  if (!k || !(length >= 0 && length <= double(kMaxInputBytes)) || in.dicts.size() <= 2) return type_error(name);
  const DictRef font = in.dicts.back();
  in.dicts.pop_back();
  if (const auto set = in.resources.find("ProcSet/CIDInit"); set != in.resources.end() && in.dicts.size() > 2) {
    const auto* d = std::get_if<DictObj>(&set->second.v);
    if (d && d->dict == in.dicts.back()) in.dicts.pop_back();
  }
  ProgramFrame* p = program_frame(m);
  if (p == nullptr || !p->file->text) return ConvertError::invalid("PostScript StartData has no data to read");
  const std::optional<std::string> data =
      start_data_bytes(*p->file->text, k->view() == "Hex", static_cast<std::size_t>(length));
  if (!data) return ConvertError::invalid("PostScript StartData data ends before its length");
  LQ_TRY(charge_memory(in, data->size()));
  LQ_TRY(define_cid_type0_program(in, font, *data));
  const Object* cid_name = dict_entry(font, "CIDFontName");
  if (!cid_name) return ok_status();
  LQ_TRY(push(in, *cid_name));
  LQ_TRY(push(in, Object{DictObj{font}}));
  LQ_TRY(push(in, Object{Name{"CIDFont", false}}));
  LQ_TRY(run_resource_operator(in, Op::Defineresource));
  return pop_any(in, name).ok() ? ok_status() : type_error(name);
}

// eexec over the program text: the section is the private part of the Type 1 font whose
// dictionary lies under the file operand, read as the font's program; a section that holds
// none is stepped over as a blocked operator (its font left undefined).
Status eexec(Machine& m) {
  Interpreter& in = m.in;
  Object file;
  if (!in.operands.empty()) {
    file = std::move(in.operands.back());
    in.operands.pop_back();
  }
  ProgramFrame* p = program_frame(m);
  const auto* f = std::get_if<FileObj>(&file.v);
  const bool own_text = f && p != nullptr && f->file == p->file;
  const std::string_view section = own_text ? skip_encrypted_section(m) : std::string_view();
  DictRef font;
  if (!in.operands.empty()) {
    if (const auto* d = std::get_if<DictObj>(&in.operands.back().v)) font = d->dict;
  }
  if (font) in.operands.pop_back();
  // The section stays alive with the program text it lies in.
  if (own_text && font) {
    LQ_ASSIGN_OR_RETURN(const bool read, define_type1_program(in, font, section));
    if (read) return ok_status();
  }
  if (!own_text) skip_encrypted_section(m);
  warn(in, kBlockedWarning);
  return ok_status();
}

// The two-operand arithmetic.
Status op_arithmetic(Machine& m, Op op, std::string_view name) {
  Interpreter& in = m.in;
  LQ_ASSIGN_OR_RETURN(double b, pop_number(in, name));
  LQ_ASSIGN_OR_RETURN(double a, pop_number(in, name));
  double r = 0;
  if (op == Op::Add) r = a + b;
  if (op == Op::Sub) r = a - b;
  if (op == Op::Mul) r = a * b;
  if (op == Op::Exp) r = std::pow(a, b);
  if (op == Op::Atan) {
    r = std::atan2(a, b) * 180 / std::numbers::pi;
    if (r < 0) r += 360;
  }
  if (op == Op::Div || op == Op::Idiv || op == Op::Mod) {
    if (b == 0) return ConvertError::invalid("PostScript " + std::string(name) + " divides by zero");
    r = op == Op::Div ? a / b : op == Op::Idiv ? std::trunc(a / b) : std::fmod(std::trunc(a), std::trunc(b));
  }
  return push_number(in, r);
}

// The one-operand functions and conversions to numbers.
Status op_math_function(Machine& m, Op op, std::string_view name) {
  Interpreter& in = m.in;
  double a = 0;
  if (op == Op::Cvi || op == Op::Cvr) {
    LQ_ASSIGN_OR_RETURN(Object o, pop_any(in, name));
    if (auto* s = std::get_if<StringObj>(&o.v)) {
      a = std::strtod(std::string(s->view()).c_str(), nullptr);
    } else if (o.is_number()) {
      a = std::get<double>(o.v);
    } else {
      return type_error(name);
    }
  } else {
    LQ_ASSIGN_OR_RETURN(a, pop_number(in, name));
  }
  const double deg = std::numbers::pi / 180;
  double r = a;
  switch (op) {
    case Op::Neg: r = -a; break;
    case Op::Abs: r = std::fabs(a); break;
    case Op::Sqrt: r = std::sqrt(a); break;
    case Op::Sin: r = std::sin(a * deg); break;
    case Op::Cos: r = std::cos(a * deg); break;
    case Op::Ln: r = std::log(a); break;
    case Op::Log: r = std::log10(a); break;
    case Op::Round: r = std::floor(a + 0.5); break;
    case Op::Floor: r = std::floor(a); break;
    case Op::Ceiling: r = std::ceil(a); break;
    case Op::Truncate:
    case Op::Cvi: r = std::trunc(a); break;
    default: break;
  }
  return push_number(in, r);
}

// Copy: of the top operands, or of one array into another.
Status op_copy(Machine& m, Op, std::string_view name) {
  Interpreter& in = m.in;
  auto& st = in.operands;
  if (!st.empty() && !st.back().is_number()) {
    LQ_ASSIGN_OR_RETURN(Object dst, pop_any(in, name));
    LQ_ASSIGN_OR_RETURN(Object src, pop_any(in, name));
    auto* d = std::get_if<ArrayObj>(&dst.v);
    auto* s = std::get_if<ArrayObj>(&src.v);
    if (d && s && d->items->size() >= s->items->size()) {
      LQ_TRY(nest_into(d->items->depth, s->items->depth - 1));
      note_stored_into(in, d->items);
      std::copy(s->items->begin(), s->items->end(), d->items->begin());
      share_array_writes(in, d->items, 0, s->items->size());
      return push(in, dst);
    }
    // A dictionary's entries into another (a font copied to be renamed).
    auto* dd = std::get_if<DictObj>(&dst.v);
    auto* sd = std::get_if<DictObj>(&src.v);
    if (dd && sd) {
      if (dd->dict != sd->dict) {
        for (const auto& [key, value] : sd->dict->entries) LQ_TRY(store(in, dd->dict, key, value));
      }
      return push(in, dst);
    }
    auto* ds = std::get_if<StringObj>(&dst.v);
    auto* ss = std::get_if<StringObj>(&src.v);
    if (ds && ss && ds->size() >= ss->size()) {
      const std::string bytes(ss->view());
      std::copy(bytes.begin(), bytes.end(), ds->data());
      StringObj part = *ds;
      part.length = bytes.size();
      return push(in, Object{std::move(part)});
    }
    return type_error(name);
  }
  LQ_ASSIGN_OR_RETURN(std::int64_t n, pop_int(in, name));
  if (n < 0 || std::uint64_t(n) > st.size()) return type_error(name);
  for (std::int64_t i = 0; i < n; ++i) LQ_TRY(push(in, st[st.size() - std::size_t(n)]));
  return ok_status();
}

Status op_close_mark(Machine& m, Op op, std::string_view name);

// The operators of a character map program (what a CIDInit procset holds): a map is drawn
// by no glyph here, so each takes its operands and sets them aside. A "begin…" operator takes
// its count and the entries that follow stand above a mark its "end…" clears.
Status op_cmap(Machine& m, Op op, std::string_view name) {
  Interpreter& in = m.in;
  switch (op) {
    case Op::Begincmap:
    case Op::Endcmap: return ok_status();
    case Op::Usecmap:
    case Op::Usefont: return pop_n(in, 1, name);
    case Op::Begincodespacerange:
    case Op::Begincidrange:
    case Op::Begincidchar:
    case Op::Beginbfrange:
    case Op::Beginbfchar:
    case Op::Beginnotdefrange: LQ_TRY(pop_number(in, name)); return push(in, Object{Mark{}});
    default: return op_close_mark(m, Op::ClearToMark, name);
  }
}

// The operators that end at the topmost mark.
Status op_close_mark(Machine& m, Op op, std::string_view name) {
  Interpreter& in = m.in;
  auto& st = in.operands;
  std::size_t mark = st.size();
  while (mark > 0 && !std::holds_alternative<Mark>(st[mark - 1].v)) --mark;
  if (mark == 0) return ConvertError::invalid("PostScript " + std::string(name) + " has no matching mark");
  if (op == Op::CountToMark) return push(in, Object{double(st.size() - mark)});
  std::vector<Object> items(std::make_move_iterator(st.begin() + std::ptrdiff_t(mark)),
                            std::make_move_iterator(st.end()));
  st.resize(mark - 1);
  if (op == Op::ClearToMark) return ok_status();
  LQ_TRY(charge_memory(in, items.size() * sizeof(Object)));
  if (op == Op::ArrayClose) {
    auto array = std::make_shared<ArrayBody>(std::move(items));
    LQ_TRY(set_depth_from_members(*array));
    return push(in, Object{ArrayObj{std::move(array), false}});
  }
  if (items.size() % 2 != 0) return ConvertError::invalid("PostScript >> has an odd number of operands");
  DictRef dict = new_dict(in);
  for (std::size_t i = 0; i < items.size(); i += 2) {
    LQ_TRY(nest_into(dict->depth, composite_depth(items[i + 1])));
    dict->entries[dict_key(items[i])] = std::move(items[i + 1]);
  }
  return push(in, Object{DictObj{dict}});
}

// Forall over an array, a string or a dictionary.
// save snapshots userdict and the graphics state; restore of that save brings them back
// and forgets the saves made after it (so a page's definitions, such as an included
// picture's "/showpage {} def", end with the page). A save already restored is ignored.
Status op_save(Machine& m, Op, std::string_view) {
  Interpreter& in = m.in;
  if (in.saves.size() >= kMaxGraphicsDepth) return ConvertError::limit("PostScript save nests too deeply");
  LQ_TRY(charge_memory(in, 64 * (in.userdict->entries.size() + 1) + in.gs.path.size() + sizeof(GraphicsState)));
  const std::uint64_t id = in.next_save_id++;
  in.saves.push_back(Interpreter::SaveSnapshot{id, in.userdict->entries, in.gs, in.gstack.size()});
  return push(in, Object{SaveObj{id}});
}

Status op_restore(Machine& m, Op, std::string_view name) {
  Interpreter& in = m.in;
  LQ_ASSIGN_OR_RETURN(Object o, pop_any(in, name));
  const auto* save = std::get_if<SaveObj>(&o.v);
  if (!save) return type_error(name);
  const auto found = std::find_if(in.saves.begin(), in.saves.end(),
                                  [&](const Interpreter::SaveSnapshot& s) { return s.id == save->id; });
  if (found == in.saves.end()) return ok_status();
  in.userdict->entries = std::move(found->userdict);
  in.gs = std::move(found->gs);
  if (in.gstack.size() > found->gstack_depth) in.gstack.resize(found->gstack_depth);
  in.saves.erase(found, in.saves.end());
  return ok_status();
}

Status op_forall(Machine& m, Op, std::string_view name) {
  Interpreter& in = m.in;
  LQ_ASSIGN_OR_RETURN(ArrayRef body, pop_proc(in, name));
  LQ_ASSIGN_OR_RETURN(Object o, pop_any(in, name));
  ForallFrame frame{{}, 0, 1, body};
  if (auto* a = std::get_if<ArrayObj>(&o.v)) {
    frame.items = *a->items;
  } else if (auto* s = std::get_if<StringObj>(&o.v)) {
    for (unsigned char c : s->view()) frame.items.push_back(Object{double(c)});
  } else if (auto* d = std::get_if<DictObj>(&o.v)) {
    frame.step = 2;
    for (const auto& [k, v] : d->dict->entries) {
      frame.items.push_back(Object{Name{k, false}});
      frame.items.push_back(v);
    }
  } else {
    return type_error(name);
  }
  LQ_TRY(charge_memory(in, frame.items.size() * sizeof(Object)));
  return push_frame(m, std::move(frame));
}

// Pathforall: the moveto, lineto, curveto and closepath procedures, called for the elements
// of the current path as it stands now (the procedures may change the path; the walk goes on
// over the elements taken here).
Status op_pathforall(Machine& m, Op, std::string_view name) {
  Interpreter& in = m.in;
  if (in.operands.size() < 4) return type_error(name);
  PathforallFrame frame;
  for (int i = 3; i >= 0; --i) {
    LQ_ASSIGN_OR_RETURN(frame.procs[std::size_t(i)], pop_any(in, name));
  }
  LQ_ASSIGN_OR_RETURN(frame.elements, user_path_elements(in));
  return push_frame(m, std::move(frame));
}

// A key as an error names it: a name with its slash, a string in parentheses, other
// objects as = shows them; at most 64 bytes of it.
std::string key_text(const Object& key) {
  if (const auto* n = std::get_if<Name>(&key.v)) return "/" + utf8_lossy(std::string_view(n->text).substr(0, 64));
  if (const auto* s = std::get_if<StringObj>(&key.v)) return "(" + utf8_lossy(s->view().substr(0, 64)) + ")";
  return utf8_lossy(std::string_view(object_text(key)).substr(0, 64));
}

// Get from a dictionary, an array or a string.
Status op_get(Machine& m, Op, std::string_view name) {
  Interpreter& in = m.in;
  LQ_ASSIGN_OR_RETURN(Object key, pop_any(in, name));
  LQ_ASSIGN_OR_RETURN(Object o, pop_any(in, name));
  if (auto* d = std::get_if<DictObj>(&o.v)) {
    const auto found = d->dict->entries.find(dict_key(key));
    if (found == d->dict->entries.end()) {
      return ConvertError::invalid("PostScript get of an undefined key " + key_text(key));
    }
    return push(in, found->second);
  }
  if (!key.is_number()) return type_error(name);
  const double index = std::get<double>(key.v);
  if (auto* a = std::get_if<ArrayObj>(&o.v)) {
    if (index < 0 || index >= double(a->items->size()))
      return ConvertError::invalid("PostScript get index is out of range");
    return push(in, (*a->items)[std::size_t(index)]);
  }
  if (auto* s = std::get_if<StringObj>(&o.v)) {
    if (index < 0 || index >= double(s->size())) return ConvertError::invalid("PostScript get index is out of range");
    return push(in, Object{double(static_cast<unsigned char>(s->view()[std::size_t(index)]))});
  }
  return type_error(name);
}

// Put into a dictionary, an array or a string.
Status op_put(Machine& m, Op, std::string_view name) {
  Interpreter& in = m.in;
  LQ_ASSIGN_OR_RETURN(Object value, pop_any(in, name));
  LQ_ASSIGN_OR_RETURN(Object key, pop_any(in, name));
  LQ_ASSIGN_OR_RETURN(Object o, pop_any(in, name));
  if (auto* d = std::get_if<DictObj>(&o.v)) return store(in, d->dict, dict_key(key), std::move(value));
  if (!key.is_number()) return type_error(name);
  const double index = std::get<double>(key.v);
  if (auto* a = std::get_if<ArrayObj>(&o.v)) {
    if (index < 0 || index >= double(a->items->size()))
      return ConvertError::invalid("PostScript put index is out of range");
    if (is_composite(value)) {
      LQ_TRY(nest_into(a->items->depth, composite_depth(value)));
      note_stored_into(in, a->items);
    }
    (*a->items)[std::size_t(index)] = std::move(value);
    share_array_writes(in, a->items, std::size_t(index), 1);
    return ok_status();
  }
  if (auto* s = std::get_if<StringObj>(&o.v)) {
    if (index < 0 || index >= double(s->size()) || !value.is_number()) {
      return ConvertError::invalid("PostScript put index is out of range");
    }
    LQ_ASSIGN_OR_RETURN(const std::int64_t code, integer_operand(std::get<double>(value.v), name));
    s->data()[std::size_t(index)] = static_cast<char>(code & 0xFF);
    return ok_status();
  }
  return type_error(name);
}

// Getinterval of an array or a string: the part shares the elements or bytes it holds.
Status op_get_interval(Machine& m, Op, std::string_view name) {
  Interpreter& in = m.in;
  LQ_ASSIGN_OR_RETURN(std::int64_t count, pop_int(in, name));
  LQ_ASSIGN_OR_RETURN(std::int64_t start, pop_int(in, name));
  LQ_ASSIGN_OR_RETURN(Object o, pop_any(in, name));
  const auto fits = [&](std::size_t size) { return start >= 0 && count >= 0 && std::uint64_t(start + count) <= size; };
  if (auto* a = std::get_if<ArrayObj>(&o.v); a && fits(a->items->size())) {
    LQ_TRY(charge_memory(in, std::uint64_t(count) * sizeof(Object) + 2 * sizeof(ArrayShare)));
    auto items = std::make_shared<ArrayBody>(a->items->begin() + start, a->items->begin() + start + count);
    share_interval(a->items, items, std::size_t(start));
    return push(in, Object{ArrayObj{items, a->executable}});
  }
  // A part of a string shares its bytes.
  if (auto* s = std::get_if<StringObj>(&o.v); s && fits(s->size())) {
    StringObj part = *s;
    part.offset = std::min(s->offset, s->text->size()) + std::size_t(start);
    part.length = std::size_t(count);
    part.executable = false;
    return push(in, Object{std::move(part)});
  }
  return ConvertError::invalid("PostScript getinterval is out of range");
}

// Putinterval into a string or an array.
Status op_put_interval(Machine& m, Op, std::string_view name) {
  Interpreter& in = m.in;
  LQ_ASSIGN_OR_RETURN(Object src, pop_any(in, name));
  LQ_ASSIGN_OR_RETURN(std::int64_t start, pop_int(in, name));
  LQ_ASSIGN_OR_RETURN(Object dst, pop_any(in, name));
  auto* d = std::get_if<StringObj>(&dst.v);
  auto* s = std::get_if<StringObj>(&src.v);
  if (d && s && start >= 0 && std::uint64_t(start) + s->size() <= d->size()) {
    const std::string bytes(s->view());
    std::copy(bytes.begin(), bytes.end(), d->data() + start);
    return ok_status();
  }
  auto* da = std::get_if<ArrayObj>(&dst.v);
  auto* sa = std::get_if<ArrayObj>(&src.v);
  if (da && sa && start >= 0 && std::uint64_t(start) + sa->items->size() <= da->items->size()) {
    LQ_TRY(nest_into(da->items->depth, sa->items->depth - 1));
    note_stored_into(in, da->items);
    std::copy(sa->items->begin(), sa->items->end(), da->items->begin() + start);
    share_array_writes(in, da->items, std::size_t(start), sa->items->size());
    return ok_status();
  }
  return ConvertError::invalid("PostScript putinterval is out of range");
}

// The digits of a number in a radix from 2 to 36, upper-case beyond 9. Outside radix 10 the
// number is taken as a 32-bit integer, a negative one in two's complement.
Result<std::string> radix_text(double value, double radix) {
  if (!(radix >= 2 && radix <= 36) || radix != std::floor(radix)) {
    return ConvertError::invalid("PostScript cvrs radix must be a whole number from 2 to 36");
  }
  const auto base = static_cast<std::uint32_t>(radix);
  if (base == 10) return format_shortest_decimal(value);
  if (!std::isfinite(value) || std::fabs(value) >= 4294967296.0) {
    return ConvertError::invalid("PostScript cvrs number is out of range");
  }
  auto bits = static_cast<std::uint32_t>(static_cast<std::int64_t>(std::trunc(value)));
  std::string digits;
  do {
    digits.push_back("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"[bits % base]);
    bits /= base;
  } while (bits != 0);
  std::reverse(digits.begin(), digits.end());
  return digits;
}

// Cvs, and cvrs (number, radix, string).
Status op_convert_to_string(Machine& m, Op op, std::string_view name) {
  Interpreter& in = m.in;
  LQ_ASSIGN_OR_RETURN(Object dst, pop_any(in, name));
  std::optional<double> radix;
  if (op == Op::Cvrs) {
    LQ_ASSIGN_OR_RETURN(radix, pop_number(in, name));
  }
  LQ_ASSIGN_OR_RETURN(Object o, pop_any(in, name));
  auto* d = std::get_if<StringObj>(&dst.v);
  if (!d || (radix && !o.is_number())) return type_error(name);
  std::string text;
  if (radix) {
    LQ_ASSIGN_OR_RETURN(text, radix_text(std::get<double>(o.v), *radix));
  } else {
    text = object_text(o);
  }
  if (text.size() > d->size()) {
    return ConvertError::invalid("PostScript " + std::string(name) + " string is too short");
  }
  std::copy(text.begin(), text.end(), d->data());
  StringObj part = *d;
  part.length = text.size();
  return push(in, Object{std::move(part)});
}

// Search and anchorsearch in a string.
Status op_search(Machine& m, Op op, std::string_view name) {
  Interpreter& in = m.in;
  LQ_ASSIGN_OR_RETURN(Object seek, pop_any(in, name));
  LQ_ASSIGN_OR_RETURN(Object o, pop_any(in, name));
  auto* s = std::get_if<StringObj>(&o.v);
  auto* k = std::get_if<StringObj>(&seek.v);
  if (!s || !k) return type_error(name);
  const std::size_t at =
      op == Op::Search ? s->view().find(k->view()) : (s->view().starts_with(k->view()) ? 0 : std::string::npos);
  if (at == std::string::npos) {
    LQ_TRY(push(in, o));
    return push(in, Object{false});
  }
  // The parts share the string's bytes.
  const std::size_t whole = s->size();
  const auto piece = [&](std::size_t from, std::size_t n) {
    StringObj part = *s;
    part.offset = std::min(s->offset, s->text->size()) + from;
    part.length = std::min(n, whole - from);
    part.executable = false;
    return Object{std::move(part)};
  };
  const std::size_t found = k->size();
  LQ_TRY(push(in, piece(at + found, std::string::npos)));
  LQ_TRY(push(in, piece(at, found)));
  if (op == Op::Search) LQ_TRY(push(in, piece(0, at)));
  return push(in, Object{true});
}

// Token of a string, or of a file (read on from where the token ends).
Status op_token(Machine& m, Op, std::string_view name) {
  Interpreter& in = m.in;
  LQ_ASSIGN_OR_RETURN(Object o, pop_any(in, name));
  if (auto* f = std::get_if<FileObj>(&o.v)) {
    LQ_TRY(file_to_text(in, *f->file));
    TextSource& t = *f->file->text;
    if (f->file->closed) return push(in, Object{false});
    LQ_ASSIGN_OR_RETURN(TokenScan scan, next_token(*t.text, t.at, &in));
    if (!scan.object) return push(in, Object{false});
    LQ_TRY(charge_memory(in, scan.bytes));
    LQ_TRY(push(in, std::move(*scan.object)));
    return push(in, Object{true});
  }
  auto* s = std::get_if<StringObj>(&o.v);
  if (!s) return blocked(in, 0, 1);
  std::size_t at = 0;
  const std::string_view text = s->view();
  LQ_ASSIGN_OR_RETURN(TokenScan scan, next_token(text, at, &in));
  if (!scan.object) return push(in, Object{false});
  LQ_TRY(charge_memory(in, scan.bytes));
  StringObj rest = *s;
  rest.offset = std::min(s->offset, s->text->size()) + at;
  rest.length = text.size() - at;
  rest.executable = false;
  LQ_TRY(push(in, Object{std::move(rest)}));
  LQ_TRY(push(in, std::move(*scan.object)));
  return push(in, Object{true});
}

// What an operator the table has no handler for does: it is skipped, and reported.
Status unsupported_operator(Interpreter& in, std::string_view name) {
  warn(in, "PostScript operator '" + std::string(name) + "' is not supported and was skipped");
  return ok_status();
}

// Pop, exch, dup, index, roll, clear, count and the marks.
Status op_stack(Machine& m, Op op, std::string_view name) {
  Interpreter& in = m.in;
  auto& st = in.operands;
  switch (op) {
    case Op::Pop: return pop_any(in, name).ok() ? ok_status() : type_error(name);
    case Op::Exch: {
      if (st.size() < 2) return type_error(name);
      std::swap(st[st.size() - 1], st[st.size() - 2]);
      return ok_status();
    }
    case Op::Dup: {
      if (st.empty()) return type_error(name);
      return push(in, st.back());
    }
    case Op::Index: {
      LQ_ASSIGN_OR_RETURN(std::int64_t n, pop_int(in, name));
      if (n < 0 || std::uint64_t(n) >= st.size()) return type_error(name);
      return push(in, st[st.size() - 1 - std::size_t(n)]);
    }
    case Op::Roll: {
      LQ_ASSIGN_OR_RETURN(std::int64_t j, pop_int(in, name));
      LQ_ASSIGN_OR_RETURN(std::int64_t n, pop_int(in, name));
      if (n < 0 || std::uint64_t(n) > st.size()) return type_error(name);
      if (n == 0) return ok_status();
      const std::int64_t shift = ((j % n) + n) % n;
      std::rotate(st.end() - n, st.end() - shift, st.end());
      return ok_status();
    }
    case Op::Clear: st.clear(); return ok_status();
    case Op::Count: return push(in, Object{double(st.size())});
    case Op::MarkOp:
    case Op::ArrayOpen:
    case Op::DictOpen: return push(in, Object{Mark{}});
    default: return unsupported_operator(in, name);
  }
}

// And, or and xor of booleans, or bitwise of integers.
Status op_bitwise(Machine& m, Op op, std::string_view name) {
  Interpreter& in = m.in;
  LQ_ASSIGN_OR_RETURN(Object b, pop_any(in, name));
  LQ_ASSIGN_OR_RETURN(Object a, pop_any(in, name));
  if (auto* x = std::get_if<bool>(&a.v), *y = std::get_if<bool>(&b.v); x && y) {
    return push(in, Object{op == Op::And ? (*x && *y) : op == Op::Or ? (*x || *y) : (*x != *y)});
  }
  if (a.is_number() && b.is_number()) {
    LQ_ASSIGN_OR_RETURN(const std::int64_t x, integer_operand(std::get<double>(a.v), name));
    LQ_ASSIGN_OR_RETURN(const std::int64_t y, integer_operand(std::get<double>(b.v), name));
    return push(in, Object{double(op == Op::And ? (x & y) : op == Op::Or ? (x | y) : (x ^ y))});
  }
  return type_error(name);
}

// Comparison, the logical and bitwise operators, and the boolean and null constants.
Status op_logic(Machine& m, Op op, std::string_view name) {
  Interpreter& in = m.in;
  switch (op) {
    case Op::Eq:
    case Op::Ne: {
      LQ_ASSIGN_OR_RETURN(Object b, pop_any(in, name));
      LQ_ASSIGN_OR_RETURN(Object a, pop_any(in, name));
      return push(in, Object{equal_objects(a, b) == (op == Op::Eq)});
    }
    case Op::Gt:
    case Op::Ge:
    case Op::Lt:
    case Op::Le: {
      LQ_ASSIGN_OR_RETURN(int c, compare(in, name));
      const bool r = op == Op::Gt ? c > 0 : op == Op::Ge ? c >= 0 : op == Op::Lt ? c < 0 : c <= 0;
      return push(in, Object{r});
    }
    case Op::And:
    case Op::Or:
    case Op::Xor: return op_bitwise(m, op, name);
    case Op::Not: {
      LQ_ASSIGN_OR_RETURN(Object a, pop_any(in, name));
      if (auto* x = std::get_if<bool>(&a.v)) return push(in, Object{!*x});
      if (a.is_number()) {
        LQ_ASSIGN_OR_RETURN(const std::int64_t x, integer_operand(std::get<double>(a.v), name));
        return push(in, Object{double(~x)});
      }
      return type_error(name);
    }
    case Op::Bitshift: {
      LQ_ASSIGN_OR_RETURN(std::int64_t shift, pop_int(in, name));
      LQ_ASSIGN_OR_RETURN(double v, pop_number(in, name));
      LQ_ASSIGN_OR_RETURN(const std::int64_t x, integer_operand(v, name));
      // On 32-bit integers, as the language defines them: bits shifted out are lost.
      const auto bits = static_cast<std::uint32_t>(x);
      const std::uint32_t r = shift >= 32 || shift <= -32 ? 0 : shift >= 0 ? bits << shift : bits >> -shift;
      return push(in, Object{double(static_cast<std::int32_t>(r))});
    }
    case Op::True: return push(in, Object{true});
    case Op::False: return push(in, Object{false});
    case Op::NullOp: return push(in, Object{Null{}});
    default: return unsupported_operator(in, name);
  }
}

// Exit and stop: the frames up to the innermost loop, or the innermost stopped context, end.
Status op_unwind(Machine& m, Op op) {
  if (op == Op::Exit) {
    while (!m.frames.empty() && !is_loop(m.frames.back())) {
      if (std::holds_alternative<ProgramFrame>(m.frames.back()) ||
          std::holds_alternative<StoppedFrame>(m.frames.back())) {
        return ConvertError::invalid("PostScript exit outside a loop");
      }
      m.frames.pop_back();
    }
    if (!m.frames.empty()) m.frames.pop_back();
    return ok_status();
  }
  while (!m.frames.empty() && !std::holds_alternative<StoppedFrame>(m.frames.back())) {
    if (std::holds_alternative<ProgramFrame>(m.frames.back()) && m.frames.size() == 1) {
      return ConvertError::invalid("PostScript program stopped");
    }
    m.frames.pop_back();
  }
  if (!m.frames.empty()) m.frames.pop_back();
  return push(m.in, Object{true});
}

// Conditionals, loops, exit and stop, exec and quit: each pushes or pops execution frames.
Status op_control(Machine& m, Op op, std::string_view name) {
  Interpreter& in = m.in;
  switch (op) {
    case Op::If: {
      LQ_ASSIGN_OR_RETURN(ArrayRef body, pop_proc(in, name));
      LQ_ASSIGN_OR_RETURN(bool c, pop_bool(in, name));
      return c ? push_frame(m, ProcFrame{body}) : ok_status();
    }
    case Op::IfElse: {
      LQ_ASSIGN_OR_RETURN(ArrayRef no, pop_proc(in, name));
      LQ_ASSIGN_OR_RETURN(ArrayRef yes, pop_proc(in, name));
      LQ_ASSIGN_OR_RETURN(bool c, pop_bool(in, name));
      return push_frame(m, ProcFrame{c ? yes : no});
    }
    case Op::For: {
      LQ_ASSIGN_OR_RETURN(ArrayRef body, pop_proc(in, name));
      LQ_ASSIGN_OR_RETURN(double limit, pop_number(in, name));
      LQ_ASSIGN_OR_RETURN(double step, pop_number(in, name));
      LQ_ASSIGN_OR_RETURN(double start, pop_number(in, name));
      return push_frame(m, ForFrame{start, step, limit, body});
    }
    case Op::Repeat: {
      LQ_ASSIGN_OR_RETURN(ArrayRef body, pop_proc(in, name));
      LQ_ASSIGN_OR_RETURN(std::int64_t n, pop_int(in, name));
      return push_frame(m, RepeatFrame{n, body});
    }
    case Op::Loop: {
      LQ_ASSIGN_OR_RETURN(ArrayRef body, pop_proc(in, name));
      return push_frame(m, LoopFrame{body});
    }
    case Op::Exit:
    case Op::Stop: return op_unwind(m, op);
    case Op::Stopped: {
      LQ_ASSIGN_OR_RETURN(Object o, pop_any(in, name));
      LQ_TRY(push_frame(m, StoppedFrame{}));
      return execute(m, o, true);
    }
    case Op::Exec: {
      LQ_ASSIGN_OR_RETURN(Object o, pop_any(in, name));
      if (std::holds_alternative<Null>(o.v)) return blocked(in, 0, 0);
      return execute(m, o, true);
    }
    case Op::Quit: m.frames.clear(); return ok_status();
    default: return unsupported_operator(in, name);
  }
}

// Dictstack: the dictionary stack copied into the given array, and that part of it pushed.
Status op_dict_stack(Interpreter& in, std::string_view name) {
  LQ_ASSIGN_OR_RETURN(Object o, pop_any(in, name));
  auto* a = std::get_if<ArrayObj>(&o.v);
  if (!a || a->items->size() < in.dicts.size()) return type_error(name);
  note_stored_into(in, a->items);
  for (std::size_t i = 0; i < in.dicts.size(); ++i) (*a->items)[i] = Object{DictObj{in.dicts[i]}};
  LQ_TRY(set_depth_from_members(*a->items));
  share_array_writes(in, a->items, 0, in.dicts.size());
  auto items = std::make_shared<ArrayBody>(a->items->begin(), a->items->begin() + std::ptrdiff_t(in.dicts.size()));
  LQ_TRY(set_depth_from_members(*items));
  return push(in, Object{ArrayObj{items, false}});
}

// Looking names up on the dictionary stack: load, where and store.
Status op_dict_lookup(Interpreter& in, Op op, std::string_view name) {
  if (op == Op::Store) {
    LQ_ASSIGN_OR_RETURN(Object value, pop_any(in, name));
    LQ_ASSIGN_OR_RETURN(Object key, pop_any(in, name));
    const std::string k = dict_key(key);
    for (auto it = in.dicts.rbegin(); it != in.dicts.rend(); ++it) {
      if ((*it)->entries.contains(k)) return store(in, *it, k, std::move(value));
    }
    return store(in, in.dicts.back(), k, std::move(value));
  }
  LQ_ASSIGN_OR_RETURN(Object key, pop_any(in, name));
  if (op == Op::Load) {
    auto value = lookup(in, dict_key(key));
    if (!value) return ConvertError::invalid("PostScript load of an undefined name '" + dict_key(key) + "'");
    return push(in, std::move(*value));
  }
  const std::string k = dict_key(key);
  for (auto it = in.dicts.rbegin(); it != in.dicts.rend(); ++it) {
    if ((*it)->entries.contains(k)) {
      LQ_TRY(push(in, Object{DictObj{*it}}));
      return push(in, Object{true});
    }
  }
  return push(in, Object{false});
}

// Dictionaries: making, defining, the dictionary stack and the named dictionaries.
Status op_dictionary(Machine& m, Op op, std::string_view name) {
  Interpreter& in = m.in;
  switch (op) {
    case Op::Def: {
      LQ_ASSIGN_OR_RETURN(Object value, pop_any(in, name));
      LQ_ASSIGN_OR_RETURN(Object key, pop_any(in, name));
      return store(in, in.dicts.back(), dict_key(key), std::move(value));
    }
    case Op::Store:
    case Op::Load:
    case Op::Where: return op_dict_lookup(in, op, name);
    case Op::DictMake: {
      LQ_ASSIGN_OR_RETURN(std::int64_t n, pop_int(in, name));
      (void)n;
      LQ_TRY(charge_memory(in, sizeof(DictBody)));
      return push(in, Object{DictObj{new_dict(in)}});
    }
    case Op::Begin: {
      LQ_ASSIGN_OR_RETURN(Object o, pop_any(in, name));
      auto* d = std::get_if<DictObj>(&o.v);
      if (!d) return type_error(name);
      if (in.dicts.size() >= kMaxDictDepth) return ConvertError::limit("PostScript dictionary stack is too deep");
      in.dicts.push_back(d->dict);
      return ok_status();
    }
    case Op::End:
      if (in.dicts.size() <= 2) return ConvertError::invalid("PostScript end has no matching begin");
      in.dicts.pop_back();
      return ok_status();
    case Op::Known: {
      LQ_ASSIGN_OR_RETURN(Object key, pop_any(in, name));
      LQ_ASSIGN_OR_RETURN(Object o, pop_any(in, name));
      auto* d = std::get_if<DictObj>(&o.v);
      if (!d) return type_error(name);
      return push(in, Object{d->dict->entries.contains(dict_key(key))});
    }
    case Op::Undef: {
      LQ_ASSIGN_OR_RETURN(Object key, pop_any(in, name));
      LQ_ASSIGN_OR_RETURN(Object o, pop_any(in, name));
      if (auto* d = std::get_if<DictObj>(&o.v)) d->dict->entries.erase(dict_key(key));
      return ok_status();
    }
    case Op::CurrentDict: return push(in, Object{DictObj{in.dicts.back()}});
    case Op::CountDictStack: return push(in, Object{double(in.dicts.size())});
    case Op::DictStack: return op_dict_stack(in, name);
    case Op::UserDict: return push(in, Object{DictObj{in.userdict}});
    case Op::SystemDict: return push(in, Object{DictObj{in.systemdict}});
    case Op::GlobalDict: return push(in, Object{DictObj{in.userdict}});
    case Op::StatusDict: return push(in, Object{DictObj{in.statusdict}});
    // The interpreter's internal dictionary, for the number that opens it (a font prolog
    // looks in it for the run procedures of encrypted fonts).
    case Op::InternalDict: {
      LQ_TRY(pop_number(in, name).ok() ? ok_status() : type_error(name));
      return push(in, in.systemdict->entries["%internaldict"]);
    }
    case Op::Maxlength: {
      LQ_ASSIGN_OR_RETURN(Object o, pop_any(in, name));
      return push(in, Object{1000.0});
    }
    default: return unsupported_operator(in, name);
  }
}

// Making arrays and strings, their length, aload and astore; packedarray makes an array of
// the operands below its count (a packed array reads as any array here).
Status op_composite(Machine& m, Op op, std::string_view name) {
  Interpreter& in = m.in;
  auto& st = in.operands;
  if (op == Op::PackedArray) {
    LQ_ASSIGN_OR_RETURN(std::int64_t n, pop_int(in, name));
    if (n < 0 || std::uint64_t(n) > st.size()) return type_error(name);
    LQ_TRY(charge_memory(in, std::uint64_t(n) * sizeof(Object)));
    auto items = std::make_shared<ArrayBody>(std::make_move_iterator(st.end() - n), std::make_move_iterator(st.end()));
    st.resize(st.size() - std::size_t(n));
    LQ_TRY(set_depth_from_members(*items));
    return push(in, Object{ArrayObj{std::move(items), false}});
  }
  if (op == Op::ArrayMake || op == Op::StringMake) {
    LQ_ASSIGN_OR_RETURN(std::int64_t n, pop_int(in, name));
    if (n < 0 || n > 16777216) return ConvertError::limit("PostScript " + std::string(name) + " is too large");
    // Each body with its vector or string header and its shared count, as the memory count
    // measures what the program keeps.
    if (op == Op::ArrayMake) {
      LQ_TRY(charge_memory(in, std::uint64_t(n) * sizeof(Object) + sizeof(ArrayBody) + kSharedBodyBytes));
      return push(in, Object{ArrayObj{std::make_shared<ArrayBody>(std::size_t(n)), false}});
    }
    LQ_TRY(charge_memory(in, std::uint64_t(n) + sizeof(std::string) + kSharedBodyBytes));
    return push(in, Object{StringObj{std::make_shared<std::string>(std::size_t(n), '\0'), false}});
  }
  LQ_ASSIGN_OR_RETURN(Object o, pop_any(in, name));
  if (op == Op::Length) {
    if (auto* a = std::get_if<ArrayObj>(&o.v)) return push(in, Object{double(a->items->size())});
    if (auto* s = std::get_if<StringObj>(&o.v)) return push(in, Object{double(s->size())});
    if (auto* d = std::get_if<DictObj>(&o.v)) return push(in, Object{double(d->dict->entries.size())});
    if (auto* n = std::get_if<Name>(&o.v)) return push(in, Object{double(n->text.size())});
    return type_error(name);
  }
  auto* a = std::get_if<ArrayObj>(&o.v);
  if (op == Op::Aload) {
    if (!a) return type_error(name);
    for (const Object& item : *a->items) LQ_TRY(push(in, item));
    return push(in, o);
  }
  if (!a || a->items->size() > st.size()) return type_error(name);
  const std::size_t n = a->items->size();
  note_stored_into(in, a->items);
  for (std::size_t i = 0; i < n; ++i) (*a->items)[i] = st[st.size() - n + i];
  st.resize(st.size() - n);
  LQ_TRY(set_depth_from_members(*a->items));
  share_array_writes(in, a->items, 0, n);
  return push(in, o);
}

// An object's type and attributes: cvn, cvx, cvlit, xcheck, type, bind, and the access operators
// (which change nothing here).
Status op_attribute(Machine& m, Op op, std::string_view name) {
  Interpreter& in = m.in;
  if (op == Op::Bind || op == Op::Readonly || op == Op::Executeonly || op == Op::Noaccess) {
    if (in.operands.empty()) return type_error(name);
    const auto* procedure = std::get_if<ArrayObj>(&in.operands.back().v);
    if (op == Op::Bind && procedure && procedure->executable) return bind_procedure(in, procedure->items);
    return ok_status();
  }
  LQ_ASSIGN_OR_RETURN(Object o, pop_any(in, name));
  switch (op) {
    case Op::Cvn: {
      auto* s = std::get_if<StringObj>(&o.v);
      if (!s) return type_error(name);
      return push(in, Object{Name{std::string(s->view()), s->executable}});
    }
    case Op::Cvx:
    case Op::Cvlit: {
      const bool x = op == Op::Cvx;
      if (auto* n = std::get_if<Name>(&o.v)) n->executable = x;
      if (auto* a = std::get_if<ArrayObj>(&o.v)) a->executable = x;
      if (auto* s = std::get_if<StringObj>(&o.v)) s->executable = x;
      if (auto* f = std::get_if<FileObj>(&o.v)) f->executable = x;
      return push(in, std::move(o));
    }
    // Every object may be read and written here.
    case Op::Rcheck:
    case Op::Wcheck: return push(in, Object{true});
    case Op::Xcheck: {
      bool x = std::holds_alternative<OperatorObj>(o.v);
      if (auto* n = std::get_if<Name>(&o.v)) x = n->executable;
      if (auto* a = std::get_if<ArrayObj>(&o.v)) x = a->executable;
      if (auto* s = std::get_if<StringObj>(&o.v)) x = s->executable;
      if (auto* f = std::get_if<FileObj>(&o.v)) x = f->executable;
      return push(in, Object{x});
    }
    default: return push(in, Object{Name{type_name(o), true}});  // type
  }
}

Object empty_procedure() { return Object{ArrayObj{std::make_shared<ArrayBody>(), true}}; }

// What the program may ask of its surroundings: random numbers, printing (which shows
// nothing), packing, the version, the language level and memory.
Status op_environment(Machine& m, Op op, std::string_view name) {
  Interpreter& in = m.in;
  switch (op) {
    // The generator of the language: x' = 16807 x mod (2^31 - 1), the seed as rrand shows it.
    case Op::Rand:
      in.rand_seed = static_cast<std::uint32_t>((std::uint64_t{in.rand_seed} * 16807) % 2147483647);
      return push(in, Object{double(in.rand_seed)});
    case Op::Srand: {
      LQ_ASSIGN_OR_RETURN(std::int64_t seed, pop_int(in, name));
      seed %= 2147483647;
      if (seed <= 0) seed += 2147483646;
      in.rand_seed = static_cast<std::uint32_t>(seed);
      return ok_status();
    }
    case Op::Rrand: return push(in, Object{double(in.rand_seed)});
    case Op::Print:
    case Op::Equals:
    case Op::EqualsEquals: return pop_any(in, name).ok() ? ok_status() : type_error(name);
    case Op::Flush:
    case Op::Pstack: return ok_status();
    case Op::SetPacking: return pop_any(in, name).ok() ? ok_status() : type_error(name);
    case Op::CurrentPacking: return push(in, Object{false});
    case Op::Version: return push(in, Object{StringObj{std::make_shared<std::string>("3010"), false}});
    case Op::Languagelevel: return push(in, Object{double(kLanguageLevel)});
    case Op::Vmstatus:
      LQ_TRY(push(in, Object{0.0}));
      LQ_TRY(push(in, Object{double(in.memory)}));
      return push(in, Object{double(kMaxMemoryBytes)});
    // Programs that test for a particular interpreter by name find another one here.
    case Op::Product: return push(in, Object{StringObj{std::make_shared<std::string>("lanternquill"), false}});
    case Op::Revision: return push(in, Object{1.0});
    case Op::SerialNumber: return push(in, Object{0.0});
    case Op::CurrentUserParams:
    case Op::CurrentSystemParams: return push(in, Object{DictObj{make_parameters(op == Op::CurrentSystemParams)}});
    case Op::SetUserParams:
    case Op::SetSystemParams: return pop_n(in, 1, name);
    // The clocks stand still, so a page converts the same way every time.
    case Op::Realtime:
    case Op::Usertime: return push(in, Object{0.0});
    case Op::CurrentGlobal: return push(in, Object{false});
    case Op::SetGlobal: return pop_any(in, name).ok() ? ok_status() : type_error(name);
    // The device's halftone screens, transfer functions, black generation, undercolour
    // removal and smoothness: pages are drawn in vector form, so the settings are taken and
    // set aside, and the queries answer with a screen of 60 lines at 45 degrees and procedures
    // that change nothing (currenthalftone gives that screen as a halftone dictionary).
    case Op::CurrentScreen:
      LQ_TRY(push(in, Object{60.0}));
      LQ_TRY(push(in, Object{45.0}));
      return push(in, empty_procedure());
    case Op::SetScreen: return pop_n(in, 3, name);
    case Op::SetColorScreen: return pop_n(in, 12, name);
    case Op::SetHalftone:
    case Op::SetTransfer:
    case Op::SetBlackGeneration:
    case Op::SetUnderColorRemoval:
    case Op::SetSmoothness: return pop_n(in, 1, name);
    case Op::SetColorTransfer: return pop_n(in, 4, name);
    case Op::CurrentTransfer:
    case Op::CurrentBlackGeneration:
    case Op::CurrentUnderColorRemoval: return push(in, empty_procedure());
    case Op::CurrentColorTransfer:
      for (int k = 0; k < 4; ++k) LQ_TRY(push(in, empty_procedure()));
      return ok_status();
    case Op::CurrentSmoothness: return push(in, Object{0.02});
    case Op::CurrentHalftone: {
      auto halftone = std::make_shared<DictBody>();
      halftone->entries["HalftoneType"] = Object{1.0};
      halftone->entries["Frequency"] = Object{60.0};
      halftone->entries["Angle"] = Object{45.0};
      halftone->entries["SpotFunction"] = empty_procedure();
      halftone->depth = 2;
      return push(in, Object{DictObj{std::move(halftone)}});
    }
    default: return unsupported_operator(in, name);
  }
}

// Nothing of these is run: files are never opened, read, written, renamed, deleted or
// listed, and no other program is started. Each leaves inert values where one is due.
Status op_blocked_file(Machine& m, Op op, std::string_view name) {
  Interpreter& in = m.in;
  switch (op) {
    case Op::Run: return blocked(in, 1, 0);
    case Op::File: return blocked(in, 2, 1);
    case Op::DeleteFile: return blocked(in, 1, 0);
    case Op::RenameFile: return blocked(in, 2, 0);
    case Op::FilenameForall: return blocked(in, 3, 0);
    case Op::SetFilePosition: return blocked(in, 2, 0);
    case Op::FilePosition: return blocked(in, 1, 1);
    case Op::Write: return blocked(in, 2, 0);
    case Op::WriteString: return blocked(in, 2, 0);
    case Op::Eexec: return eexec(m);
    case Op::System: return blocked(in, 1, 0);
    default: return unsupported_operator(in, name);
  }
}

// A graphics, text or file operator, which needs only the interpreter.
template <auto Run>
Status op_drawing(Machine& m, Op op) {
  LQ_TRY(Run(m.in, op));
  return ok_status();
}

// The file the innermost program text is read from.
Status op_current_file(Machine& m, Op, std::string_view) {
  if (ProgramFrame* p = program_frame(m)) return push(m.in, Object{FileObj{p->file, false}});
  auto ended = std::make_shared<FileBody>();
  ended->ended = true;
  return push(m.in, Object{FileObj{ended, false}});
}

Status op_image(Machine& m, Op op, std::string_view) {
  LQ_ASSIGN_OR_RETURN(ImageJob job, begin_image(m.in, op));
  return push_frame(m, ImageFrame{std::make_shared<ImageJob>(std::move(job))});
}
Status op_path(Machine& m, Op op, std::string_view) { return op_drawing<run_path_operator>(m, op); }
Status op_paint(Machine& m, Op op, std::string_view) { return op_drawing<run_paint_operator>(m, op); }
Status op_colour(Machine& m, Op op, std::string_view) { return op_drawing<run_colour_operator>(m, op); }
Status op_line(Machine& m, Op op, std::string_view) { return op_drawing<run_line_operator>(m, op); }
Status op_matrix(Machine& m, Op op, std::string_view) { return op_drawing<run_matrix_operator>(m, op); }
Status op_graphics_state(Machine& m, Op op, std::string_view) { return op_drawing<run_graphics_state_operator>(m, op); }
Status op_text(Machine& m, Op op, std::string_view) { return op_drawing<run_text_operator>(m, op); }
Status op_file(Machine& m, Op op, std::string_view) { return op_drawing<run_file_operator>(m, op); }
Status op_path_edit(Machine& m, Op op, std::string_view) { return op_drawing<run_path_edit_operator>(m, op); }
Status op_shading(Machine& m, Op op, std::string_view) { return op_drawing<run_shading_operator>(m, op); }
Status op_user_path(Machine& m, Op op, std::string_view) { return op_drawing<run_user_path_operator>(m, op); }
Status op_pattern(Machine& m, Op op, std::string_view) { return op_drawing<run_pattern_operator>(m, op); }
Status op_type3(Machine& m, Op op, std::string_view) { return op_drawing<run_type3_operator>(m, op); }
Status op_resource(Machine& m, Op op, std::string_view) { return run_resource_operator(m.in, op); }

// Every operator's handler, indexed by Op and built by the compiler from the groups of
// ps_operators.def. One indirect call reaches an operator's group and one switch inside it the
// operator: no operator runs through the switches of other groups first.
using OperatorHandler = Status (*)(Machine&, Op, std::string_view);
constexpr OperatorHandler kOperatorHandlers[] = {
#define X(id, name, group) &op_##group,
#include "postscript/ps_operators.def"
#undef X
};

// A program's name as a message shows it: its first 64 bytes, as valid UTF-8 (a name may
// hold any bytes, and the cut may fall inside a character).
std::string message_name(std::string_view text) { return utf8_lossy(text.substr(0, 64)); }

Status run_operator(Machine& m, Op op) {
  return kOperatorHandlers[static_cast<std::size_t>(op)](m, op, operator_name(op));
}

// The object a name stands for on the dictionary stack, where it is stored.
const Object* find_name(const Interpreter& in, const std::string& key) {
  const HashedName name{key, NameHash{}(key)};
  for (auto it = in.dicts.rbegin(); it != in.dicts.rend(); ++it) {
    const auto found = (*it)->entries.find(name);
    if (found != (*it)->entries.end()) return &found->second;
  }
  return nullptr;
}

// `given` and the objects names lead to are read where they are stored, and only until
// something runs: what is kept (a procedure's body, a file) is taken out first.
Status execute(Machine& m, const Object& given, bool from_lookup) {
  Interpreter& in = m.in;
  const Object* object = &given;
  // A name may stand for another name; the chain is followed a bounded number of steps.
  for (int hops = 0; const auto* n = std::get_if<Name>(&object->v); ++hops) {
    if (!n->executable) break;
    if (hops >= 64) return ConvertError::invalid("PostScript name '" + message_name(n->text) + "' refers to itself");
    if (n->text.find("%pipe%") != std::string::npos) return blocked(in, 0, 0);
    const Object* value = find_name(in, n->text);
    if (!value) {
      in.last_undefined = message_name(n->text);
      warn(in, "PostScript name '" + in.last_undefined + "' is undefined and was skipped");
      in.last_undefined_at = in.operations;
      return ok_status();
    }
    object = value;
    from_lookup = true;
  }
  if (const auto* op = std::get_if<OperatorObj>(&object->v)) {
    Status status = run_operator(m, op->op);
    ArrayRef scheduled = std::move(in.scheduled);
    in.scheduled.reset();
    if (!status.ok() || !scheduled) return status;
    return push_frame(m, ProcFrame{std::move(scheduled)});
  }
  if (const auto* a = std::get_if<ArrayObj>(&object->v); a && a->executable && from_lookup) {
    ArrayRef body = a->items;
    return push_frame(m, ProcFrame{std::move(body)});
  }
  if (const auto* s = std::get_if<StringObj>(&object->v); s && s->executable && from_lookup) {
    return push_frame(m, ProgramFrame{text_file(std::make_shared<std::string>(s->view()))});
  }
  // A file run as program: a filter's data is read whole first.
  if (const auto* f = std::get_if<FileObj>(&object->v); f && f->executable && from_lookup) {
    FileRef file = f->file;
    LQ_TRY(file_to_text(in, *file));
    return push_frame(m, ProgramFrame{std::move(file)});
  }
  return push(in, *object);
}

// After an image has its samples, a filter it read from is read to its end of data when
// that comes within a few bytes (the end marker after the last sample), so that the marker
// is not read as program.
constexpr std::size_t kImageTailBytes = 4096;

Status finish_image_sources(Interpreter& in, ImageJob& job) {
  for (const Object& source : job.sources) {
    const auto* f = std::get_if<FileObj>(&source.v);
    if (!f || f->file->text) continue;
    std::string tail;
    LQ_TRY(file_read(in, *f->file, tail, kImageTailBytes));
  }
  return ok_status();
}

// One step of an image: the next source with the least data gives some more.
Status image_step(Machine& m, ImageFrame& f) {
  Interpreter& in = m.in;
  ImageJob& job = *f.job;
  if (f.waiting) {
    f.waiting = false;
    LQ_ASSIGN_OR_RETURN(Object got, pop_any(in, "image"));
    const auto* s = std::get_if<StringObj>(&got.v);
    if (!s) return type_error("image");
    if (s->size() == 0) job.ended = true;
    image_take(job, f.source, s->view());
  }
  if (image_complete(job)) {
    const std::shared_ptr<ImageJob> held = f.job;
    m.frames.pop_back();
    LQ_TRY(finish_image_sources(in, *held));
    return finish_image(in, *held);
  }
  std::size_t k = 0;
  if (!job.keep) {
    k = (f.source + 1) % job.sources.size();
  } else {
    for (std::size_t i = 1; i < job.data.size(); ++i) {
      if (job.data[i].size() < job.data[k].size()) k = i;
    }
  }
  f.source = k;
  const Object source = job.sources[k];
  if (const auto* file = std::get_if<FileObj>(&source.v)) {
    std::string bytes;
    const std::uint64_t left = job.want - std::min<std::uint64_t>(job.want, job.keep ? job.data[k].size() : 0);
    LQ_ASSIGN_OR_RETURN(const std::size_t got,
                        file_read(in, *file->file, bytes, std::size_t(std::min<std::uint64_t>(left, 65536))));
    if (got == 0) job.ended = true;
    image_take(job, k, bytes);
    return ok_status();
  }
  if (const auto* s = std::get_if<StringObj>(&source.v)) {
    if (s->size() == 0) job.ended = true;
    image_take(job, k, s->view());
    return ok_status();
  }
  f.waiting = true;
  return execute(m, source, true);
}

// One step of the top frame: the next object it yields, or the frame ends.
Status step(Machine& m) {
  Frame& frame = m.frames.back();
  if (auto* p = std::get_if<ProgramFrame>(&frame)) {
    std::optional<Object> object;
    if (p->file->text && !p->file->closed) {
      TextSource& t = *p->file->text;
      LQ_ASSIGN_OR_RETURN(TokenScan scan, next_token(*t.text, t.at, &m.in));
      LQ_TRY(charge_memory(m.in, scan.bytes));
      object = std::move(scan.object);
    }
    if (!object) {
      m.frames.pop_back();
      return ok_status();
    }
    return execute(m, *object, false);
  }
  if (auto* p = std::get_if<ProcFrame>(&frame)) {
    if (p->at >= p->body->size()) {
      m.frames.pop_back();
      return ok_status();
    }
    // The body is held while its element runs (which may end the frame).
    const ArrayRef body = p->body;
    return execute(m, (*body)[p->at++], false);
  }
  if (auto* f = std::get_if<ForFrame>(&frame)) {
    if (f->step > 0 ? f->current > f->limit : f->step < 0 ? f->current < f->limit : false) {
      m.frames.pop_back();
      return ok_status();
    }
    const double value = f->current;
    f->current += f->step;
    ArrayRef body = f->body;
    LQ_TRY(push(m.in, Object{value}));
    return push_frame(m, ProcFrame{body});
  }
  if (auto* r = std::get_if<RepeatFrame>(&frame)) {
    if (r->left <= 0) {
      m.frames.pop_back();
      return ok_status();
    }
    r->left -= 1;
    ArrayRef body = r->body;
    return push_frame(m, ProcFrame{body});
  }
  if (auto* l = std::get_if<LoopFrame>(&frame)) {
    ArrayRef body = l->body;
    return push_frame(m, ProcFrame{body});
  }
  if (auto* f = std::get_if<ForallFrame>(&frame)) {
    if (f->at >= f->items.size()) {
      m.frames.pop_back();
      return ok_status();
    }
    for (std::size_t i = 0; i < f->step; ++i) LQ_TRY(push(m.in, f->items[f->at + i]));
    f->at += f->step;
    ArrayRef body = f->body;
    return push_frame(m, ProcFrame{body});
  }
  if (auto* f = std::get_if<PathforallFrame>(&frame)) {
    if (f->at >= f->elements.size()) {
      m.frames.pop_back();
      return ok_status();
    }
    const UserPathElement element = f->elements[f->at++];
    const Object proc = f->procs[std::size_t(element.kind)];
    for (int i = 0; i < kUserPathOperands[element.kind]; ++i) {
      LQ_TRY(push_number(m.in, element.xy[std::size_t(i)]));
    }
    return execute(m, proc, true);
  }
  if (auto* f = std::get_if<ImageFrame>(&frame)) return image_step(m, *f);
  // A stopped context that ends normally.
  m.frames.pop_back();
  return push(m.in, Object{false});
}

}  // namespace

const Object* lookup_name(const Interpreter& in, const std::string& key) { return find_name(in, key); }

std::optional<Op> find_operator(std::string_view name) {
  const auto& table = operator_table();
  const auto found = table.by_name.find(name);
  if (found == table.by_name.end()) return std::nullopt;
  return found->second;
}

std::string_view operator_name(Op op) { return operator_table().names[static_cast<std::size_t>(op)]; }

std::string dict_key(const Object& key) {
  if (auto* n = std::get_if<Name>(&key.v)) return n->text;
  if (auto* s = std::get_if<StringObj>(&key.v)) return std::string(s->view());
  if (key.is_number()) return "\x01" + format_shortest_decimal(std::get<double>(key.v));
  if (auto* b = std::get_if<bool>(&key.v))
    return *b ? "\x01"
                "true"
              : "\x01"
                "false";
  return "\x01"
         "other";
}

ConvertError type_error(std::string_view op) {
  return ConvertError::invalid("PostScript " + std::string(op) +
                               " is missing operands or has operands of the wrong type");
}

Result<double> pop_number(Interpreter& in, std::string_view op) {
  if (in.operands.empty() || !in.operands.back().is_number()) return type_error(op);
  const double v = std::get<double>(in.operands.back().v);
  in.operands.pop_back();
  return v;
}

Result<Object> pop_any(Interpreter& in, std::string_view op) {
  if (in.operands.empty()) return type_error(op);
  Result<Object> top(std::move(in.operands.back()));
  in.operands.pop_back();
  return top;
}

Status push(Interpreter& in, Object object) {
  if (in.operands.size() >= kMaxOperandDepth) {
    return ConvertError::limit("PostScript operand stack exceeds " + std::to_string(kMaxOperandDepth) + " entries");
  }
  in.operands.push_back(std::move(object));
  return ok_status();
}

void warn(Interpreter& in, std::string_view text) { add_warning_to_list(in.warnings, text); }

bool is_composite(const Object& object) {
  return std::holds_alternative<ArrayObj>(object.v) || std::holds_alternative<DictObj>(object.v);
}

namespace {

// Drops the entries whose object is gone once the tables have doubled since the last sweep,
// so a long program that stores into many short-lived objects keeps them small.
void sweep_stored_into(Interpreter& in) {
  if (in.stored_into_arrays.size() + in.stored_into_dicts.size() < in.stored_into_sweep_at) return;
  std::erase_if(in.stored_into_arrays, [](const auto& entry) { return entry.second.expired(); });
  std::erase_if(in.stored_into_dicts, [](const auto& entry) { return entry.second.expired(); });
  in.stored_into_sweep_at =
      std::max<std::size_t>(1024, 2 * (in.stored_into_arrays.size() + in.stored_into_dicts.size()));
}

template <typename Table, typename Ref>
void note_in(Interpreter& in, Table& table, const Ref& ref) {
  auto [it, inserted] = table.try_emplace(ref.get(), ref);
  // A new object may sit where a freed one did.
  if (!inserted && it->second.expired()) it->second = ref;
  if (inserted) sweep_stored_into(in);
}

}  // namespace

void note_stored_into(Interpreter& in, const ArrayRef& array) { note_in(in, in.stored_into_arrays, array); }
void note_stored_into(Interpreter& in, const DictRef& dict) { note_in(in, in.stored_into_dicts, dict); }

Interpreter::~Interpreter() {
  // Hold every such object first, so that emptying one frees nothing while the others are
  // emptied; once all are empty, dropping them frees each on its own.
  std::vector<ArrayRef> arrays;
  std::vector<DictRef> held_dicts;
  for (auto& [key, weak] : stored_into_arrays)
    if (auto ref = weak.lock()) arrays.push_back(std::move(ref));
  for (auto& [key, weak] : stored_into_dicts)
    if (auto ref = weak.lock()) held_dicts.push_back(std::move(ref));
  stored_into_arrays.clear();
  stored_into_dicts.clear();
  std::vector<Object> contents;
  for (auto& array : arrays) {
    contents.clear();
    contents.swap(*array);
  }
  contents.clear();
  for (auto& dict : held_dicts) {
    DictEntries entries;
    entries.swap(dict->entries);
  }
}

void init_interpreter(Interpreter& in, const PageSetup& setup, std::uint64_t max_pages) {
  in.setup = setup;
  in.max_pages = max_pages;
  in.systemdict = std::make_shared<DictBody>();
  in.userdict = std::make_shared<DictBody>();
  const auto& table = operator_table();
  for (const auto& [name, op] : table.by_name) {
    if (!name.starts_with('%')) in.systemdict->entries[std::string(name)] = Object{OperatorObj{op}};
  }
  for (const char* name : {"FontDirectory", "errordict", "$error", "%internaldict", "serverdict"}) {
    in.systemdict->entries[name] = Object{DictObj{std::make_shared<DictBody>()}};
  }
  // errordict holds a procedure for each error (programs read them to wrap their own
  // handlers around them); each stops, as the default handlers do.
  auto& errors = std::get<DictObj>(in.systemdict->entries["errordict"].v).dict->entries;
  for (const char* name : {"configurationerror",
                           "dictfull",
                           "dictstackoverflow",
                           "dictstackunderflow",
                           "execstackoverflow",
                           "interrupt",
                           "invalidaccess",
                           "invalidcontext",
                           "invalidexit",
                           "invalidfileaccess",
                           "invalidfont",
                           "invalidid",
                           "invalidrestore",
                           "ioerror",
                           "limitcheck",
                           "nocurrentpoint",
                           "rangecheck",
                           "stackoverflow",
                           "stackunderflow",
                           "syntaxerror",
                           "timeout",
                           "typecheck",
                           "undefined",
                           "undefinedfilename",
                           "undefinedresource",
                           "undefinedresult",
                           "unmatchedmark",
                           "unregistered",
                           "VMerror"}) {
    auto stop = std::make_shared<ArrayBody>();
    stop->push_back(Object{OperatorObj{Op::Stop}});
    errors[name] = Object{ArrayObj{std::move(stop), true}};
  }
  errors["handleerror"] = Object{ArrayObj{std::make_shared<ArrayBody>(), true}};
  // The language level is a number in systemdict, as programs that read it with
  // "systemdict /languagelevel get" expect; executed by name it answers the same.
  in.systemdict->entries["languagelevel"] = Object{double(kLanguageLevel)};
  in.statusdict = make_statusdict();
  in.systemdict->entries["statusdict"] = Object{DictObj{in.statusdict}};
  // The named dictionaries are systemdict's entries as dictionaries, as a program that gets
  // them from there (systemdict /userdict get) expects; global VM is userdict here, and its
  // fonts (SharedFontDirectory) the font directory. systemdict
  // holds itself, a cycle the interpreter's end undoes.
  in.systemdict->entries["userdict"] = Object{DictObj{in.userdict}};
  in.systemdict->entries["globaldict"] = Object{DictObj{in.userdict}};
  in.systemdict->entries["systemdict"] = Object{DictObj{in.systemdict}};
  in.systemdict->entries["SharedFontDirectory"] = in.systemdict->entries["FontDirectory"];
  note_stored_into(in, in.systemdict);
  // An encoding as an array of its 256 glyph names.
  const auto encoding_array = [](auto glyph_name) {
    auto names = std::make_shared<ArrayBody>();
    names->reserve(256);
    for (unsigned code = 0; code < 256; ++code) {
      names->push_back(Object{Name{std::string(glyph_name(static_cast<std::uint8_t>(code))), false}});
    }
    return Object{ArrayObj{std::move(names), false}};
  };
  in.systemdict->entries["StandardEncoding"] = encoding_array(fonts::standard_encoding_glyph_name);
  in.systemdict->entries["ISOLatin1Encoding"] = encoding_array(fonts::latin1_encoding_glyph_name);
  in.symbol_encoding =
      encoding_array([](std::uint8_t code) { return fonts::base_encoding_glyph(fonts::BaseEncoding::Symbol, code); });
  in.dingbats_encoding = encoding_array(
      [](std::uint8_t code) { return fonts::base_encoding_glyph(fonts::BaseEncoding::ZapfDingbats, code); });
  in.dicts = {in.systemdict, in.userdict};
  in.gs.ctm = {1, 0, 0, -1, -setup.llx, setup.height + setup.lly};
  in.current_page = blank_page(in, 1);
}

namespace {

// Data procedures (the sources of filters) run inside the operator reading from them at most
// this deep.
constexpr int kMaxDataProcedureNesting = 4;

// Runs the machine's frames until none is left. An error inside a stopped context ends that
// context, which then answers true; any other error is handed back, the frames as it left
// them (the program's own machine keeps what it drew so far).
Status run_frames(Machine& m) {
  Interpreter& in = m.in;
  while (!m.frames.empty()) {
    in.operations += 1;
    if (in.operations > in.max_operations) {
      return operations_exceeded(in);
    }
    Status status = step(m);
    if (status.ok()) continue;
    if (in.operations > in.max_operations || status.error().kind != ErrorKind::InvalidInput) return status;
    while (!m.frames.empty() && !std::holds_alternative<StoppedFrame>(m.frames.back())) m.frames.pop_back();
    if (m.frames.empty()) return status;
    m.frames.pop_back();
    LQ_TRY(push(in, Object{true}));
  }
  return ok_status();
}

void set_data_procedure_runner(Machine& m);

// A filter's data procedure called for its next string, on a machine of its own inside the
// one whose operator is reading (its currentfile is that machine's program text).
Result<std::string> run_data_procedure(Machine& parent, const ArrayRef& proc) {
  Interpreter& in = parent.in;
  if (in.data_procedure_depth >= kMaxDataProcedureNesting) {
    return ConvertError::invalid("PostScript data procedures nest deeper than " +
                                 std::to_string(kMaxDataProcedureNesting) + " levels");
  }
  Machine nested{in, {}, &parent};
  nested.frames.push_back(ProcFrame{proc});
  in.data_procedure_depth += 1;
  set_data_procedure_runner(nested);
  Status status = run_frames(nested);
  set_data_procedure_runner(parent);
  in.data_procedure_depth -= 1;
  LQ_TRY(std::move(status));
  LQ_ASSIGN_OR_RETURN(Object result, pop_any(in, "filter"));
  const auto* s = std::get_if<StringObj>(&result.v);
  if (!s) return type_error("filter");
  return std::string(s->view());
}

// What the frames of a machine and of the machines it runs inside hold.
void walk_machine(const Machine& m, MemoryWalk& walk) {
  for (const Machine* at = &m; at != nullptr; at = at->parent) {
    walk.bytes(at->frames.capacity() * sizeof(Frame));
    for (const Frame& frame : at->frames) {
      std::visit(
          [&walk](const auto& f) {
            using F = std::decay_t<decltype(f)>;
            if constexpr (std::is_same_v<F, ProgramFrame>) {
              walk.file(f.file.get());
            } else if constexpr (std::is_same_v<F, ForallFrame>) {
              for (const Object& item : f.items) walk.object(item);
              walk.array(f.body.get());
            } else if constexpr (std::is_same_v<F, PathforallFrame>) {
              walk.bytes(f.elements.capacity() * sizeof(UserPathElement));
              for (const Object& proc : f.procs) walk.object(proc);
            } else if constexpr (std::is_same_v<F, ImageFrame>) {
              if (!f.job) return;
              walk.bytes(sizeof(ImageJob));
              for (const std::string& data : f.job->data) walk.bytes(data.capacity());
              for (const Object& source : f.job->sources) walk.object(source);
            } else if constexpr (!std::is_same_v<F, StoppedFrame>) {
              walk.array(f.body.get());
            }
          },
          frame);
    }
  }
}

void set_data_procedure_runner(Machine& m) {
  m.in.data_procedure = [&m](const ArrayRef& proc) { return run_data_procedure(m, proc); };
  m.in.walk_frames = [&m](MemoryWalk& walk) { walk_machine(m, walk); };
}

}  // namespace

Status run_program(Interpreter& in, std::string_view text) {
  in.max_operations = std::max<std::uint64_t>(kMaxOperations, kOperationsPerProgramByte * text.size());
  LQ_TRY(note_dvips_bitmap_fonts(in, text));
  Machine m{in, {}};
  m.frames.push_back(ProgramFrame{text_file(std::make_shared<std::string>(text))});
  set_data_procedure_runner(m);
  Status status = run_frames(m);
  in.data_procedure = nullptr;
  in.walk_frames = nullptr;
  if (!status.ok()) {
    // A program that runs out of operations ends there; the pages it drew stand (a long
    // document is not refused for its last pages), and with none drawn the budget's error is
    // the conversion's. Another error of the program's own ends it too; only an error of
    // the converter's limits (memory, pages) is the conversion's.
    if (in.operations > in.max_operations) {
      in.stop_error = operations_exceeded(in);
    } else if (status.error().kind != ErrorKind::InvalidInput) {
      return std::move(status).error();
    } else {
      in.stop_error = std::move(status).error();
      // An operator that fails for want of operands just after a name was skipped as
      // undefined fails because of that name, so the error names it.
      if (!in.last_undefined.empty() && in.operations - in.last_undefined_at <= kUndefinedBlameSteps) {
        in.stop_error->message = "PostScript name '" + in.last_undefined + "' is undefined";
      }
    }
  }
  if (!in.current_page.nodes.empty()) return finish_page(in);
  return ok_status();
}

}  // namespace lq::postscript
