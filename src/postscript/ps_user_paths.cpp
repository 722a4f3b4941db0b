// User paths: a procedure of numbers and path operators, or an encoded pair of operand data
// and operator codes, interpreted as a path on its own (ufill, ueofill, ustroke), appended to
// the current path (uappend, ustrokepath), or made from the current path (upath). Only the
// path operators a user path may hold are run; nothing else of the program is reached.
#include <cmath>
#include <cstring>

#include "postscript/internal.hpp"

namespace lq::postscript {
namespace {

constexpr std::size_t kMaxUserPathItems = 1000000;

// The operators a user path may hold, by their encoded number, and their operand counts.
constexpr Op kEncodedOps[] = {Op::Setbbox,  Op::Moveto, Op::Rmoveto, Op::Lineto, Op::Rlineto,   Op::Curveto,
                              Op::Rcurveto, Op::Arc,    Op::Arcn,    Op::Arct,   Op::Closepath, Op::Ucache};
constexpr int kEncodedOperands[] = {4, 2, 2, 2, 2, 6, 6, 5, 5, 5, 0, 0};

bool allowed(Op op) { return std::find(std::begin(kEncodedOps), std::end(kEncodedOps), op) != std::end(kEncodedOps); }

Status run_user_op(Interpreter& in, Op op) {
  switch (op) {
    case Op::Arct:
    case Op::Setbbox: return run_path_edit_operator(in, op);
    case Op::Ucache: return ok_status();
    default: return run_path_operator(in, op);
  }
}

// The numbers of an encoded number string: a homogeneous number array (token 149, its
// representation, a 16-bit count and the numbers in that representation).
Result<std::vector<double>> encoded_numbers(std::string_view s) {
  const auto bad = [] { return ConvertError::invalid("PostScript user path has a malformed encoded number string"); };
  if (s.size() < 4 || static_cast<std::uint8_t>(s[0]) != 149) return bad();
  const auto r = static_cast<std::uint8_t>(s[1]);
  const bool little = r >= 128;
  const int form = r & 127;
  const auto u = [&](std::size_t at, int bytes) {
    std::uint32_t v = 0;
    for (int i = 0; i < bytes; ++i) {
      const auto b = static_cast<std::uint8_t>(s[at + std::size_t(little ? bytes - 1 - i : i)]);
      v = v << 8 | b;
    }
    return v;
  };
  const std::size_t count = u(2, 2);
  const int width = form < 32 ? 4 : form < 48 ? 2 : form <= 49 ? 4 : 0;
  if (width == 0 || s.size() < 4 + count * std::size_t(width)) return bad();
  std::vector<double> out;
  out.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t at = 4 + i * std::size_t(width);
    if (form < 32) {
      out.push_back(double(static_cast<std::int32_t>(u(at, 4))) / std::ldexp(1.0, form));
    } else if (form < 48) {
      out.push_back(double(static_cast<std::int16_t>(u(at, 2))) / std::ldexp(1.0, form - 32));
    } else {
      const std::uint32_t bits = u(at, 4);
      float f = 0;
      std::memcpy(&f, &bits, sizeof f);
      out.push_back(double(f));
    }
  }
  return out;
}

// An encoded user path: operands (an array of numbers or an encoded number string) and the
// operator codes, where a code of 32 or more repeats the next operator (code - 32) times.
Status append_encoded(Interpreter& in, const Object& data, std::string_view codes) {
  std::vector<double> numbers;
  if (const auto* s = std::get_if<StringObj>(&data.v)) {
    LQ_ASSIGN_OR_RETURN(numbers, encoded_numbers(s->view()));
  } else if (const auto* a = std::get_if<ArrayObj>(&data.v)) {
    for (const Object& o : *a->items) {
      if (!o.is_number()) return type_error("uappend");
      numbers.push_back(std::get<double>(o.v));
    }
  }
  LQ_TRY(charge_memory(in, numbers.size() * sizeof(double)));
  std::size_t next = 0;
  std::uint64_t repeat = 1;
  for (const char c : codes) {
    const auto code = static_cast<std::uint8_t>(c);
    if (code >= 32) {
      repeat = code - 32;
      continue;
    }
    if (code >= std::size(kEncodedOps))
      return ConvertError::invalid("PostScript user path has an unknown operator code");
    for (std::uint64_t k = 0; k < repeat; ++k) {
      const auto n = std::size_t(kEncodedOperands[code]);
      if (next + n > numbers.size()) return type_error("uappend");
      for (std::size_t i = 0; i < n; ++i) LQ_TRY(push(in, Object{numbers[next + i]}));
      next += n;
      LQ_TRY(run_user_op(in, kEncodedOps[code]));
    }
    repeat = 1;
  }
  return ok_status();
}

// A user path appended to the current path.
Status append_user_path(Interpreter& in, const Object& path) {
  const auto* a = std::get_if<ArrayObj>(&path.v);
  if (!a) return type_error("uappend");
  const ArrayBody& items = *a->items;
  if (items.size() > kMaxUserPathItems) return ConvertError::limit("PostScript user path is too long");
  if (items.size() == 2 && std::holds_alternative<StringObj>(items[1].v) && !a->executable) {
    return append_encoded(in, items[0], std::get<StringObj>(items[1].v).view());
  }
  for (const Object& item : items) {
    if (item.is_number()) {
      LQ_TRY(push(in, item));
      continue;
    }
    std::optional<Op> op;
    if (const auto* n = std::get_if<Name>(&item.v)) op = find_operator(n->text);
    if (const auto* o = std::get_if<OperatorObj>(&item.v)) op = o->op;
    if (!op || !allowed(*op))
      return ConvertError::invalid("PostScript user path holds an object that is no path operator");
    LQ_TRY(run_user_op(in, *op));
  }
  return ok_status();
}

// The user path (and, for ustroke and ustrokepath, the matrix after it) off the stack.
struct UserPathOperands {
  Object path;
  std::optional<Matrix> matrix;
};

Result<UserPathOperands> pop_user_path(Interpreter& in, std::string_view op, bool takes_matrix) {
  UserPathOperands out;
  LQ_ASSIGN_OR_RETURN(out.path, pop_any(in, op));
  const auto* top = std::get_if<ArrayObj>(&out.path.v);
  if (takes_matrix && top && !top->executable && top->items->size() == 6 && !in.operands.empty() &&
      std::holds_alternative<ArrayObj>(in.operands.back().v)) {
    out.matrix = font_matrix_of(out.path);
    if (out.matrix) {
      LQ_ASSIGN_OR_RETURN(out.path, pop_any(in, op));
    }
  }
  return out;
}

// ufill, ueofill and ustroke: the user path painted on its own; the current path stands.
Status paint_user_path(Interpreter& in, Op op) {
  LQ_ASSIGN_OR_RETURN(UserPathOperands operands, pop_user_path(in, operator_name(op), op == Op::Ustroke));
  const GraphicsState saved = in.gs;
  clear_current_path(in.gs);
  Status status = append_user_path(in, operands.path);
  if (status.ok()) {
    if (operands.matrix) in.gs.ctm = matrix_multiply(*operands.matrix, in.gs.ctm);
    status = op == Op::Ustroke ? paint_path(in, PaintNone{}, in.gs.stroke, "nonzero")
                               : paint_path(in, in.gs.fill, PaintNone{}, op == Op::Ueofill ? "evenodd" : "nonzero");
  }
  in.gs = saved;
  return status;
}

// upath: the current path as a user path, its bounds first (and ucache when asked).
Status make_user_path(Interpreter& in) {
  LQ_ASSIGN_OR_RETURN(Object cache, pop_any(in, "upath"));
  if (!std::holds_alternative<bool>(cache.v)) return type_error("upath");
  LQ_ASSIGN_OR_RETURN(const std::vector<UserPathElement> elements, user_path_elements(in));
  LQ_TRY(charge_memory(in, (elements.size() * 7 + 6) * sizeof(Object)));
  auto body = std::make_shared<ArrayBody>();
  if (std::get<bool>(cache.v)) body->push_back(Object{OperatorObj{Op::Ucache}});
  for (double v : user_path_bounds(elements).value_or(std::array<double, 4>{0, 0, 0, 0})) {
    body->push_back(Object{v});
  }
  body->push_back(Object{OperatorObj{Op::Setbbox}});
  static constexpr Op kKinds[] = {Op::Moveto, Op::Lineto, Op::Curveto, Op::Closepath};
  for (const UserPathElement& e : elements) {
    for (int i = 0; i < kUserPathOperands[e.kind]; ++i) body->push_back(Object{e.xy[std::size_t(i)]});
    body->push_back(Object{OperatorObj{kKinds[e.kind]}});
  }
  return push(in, Object{ArrayObj{std::move(body), true}});
}

}  // namespace

Status run_user_path_operator(Interpreter& in, Op op) {
  switch (op) {
    case Op::Ufill:
    case Op::Ueofill:
    case Op::Ustroke: return paint_user_path(in, op);
    case Op::Uappend: {
      LQ_ASSIGN_OR_RETURN(Object path, pop_any(in, "uappend"));
      return append_user_path(in, path);
    }
    // ustrokepath: the current path becomes the outline of the user path's stroke.
    case Op::Ustrokepath: {
      LQ_ASSIGN_OR_RETURN(UserPathOperands operands, pop_user_path(in, "ustrokepath", true));
      const Matrix ctm = in.gs.ctm;
      clear_current_path(in.gs);
      LQ_TRY(append_user_path(in, operands.path));
      if (operands.matrix) in.gs.ctm = matrix_multiply(*operands.matrix, in.gs.ctm);
      Status status = run_path_edit_operator(in, Op::Strokepath);
      in.gs.ctm = ctm;
      return status;
    }
    case Op::Upath: return make_user_path(in);
    case Op::Ucache:
    default: return ok_status();
  }
}

}  // namespace lq::postscript
