/*
 * Reads Gerber text into a list of drawing primitives with their bounds and passes both to
 * render_gerber_layer. convert_gerber_text splits the text at '%' into plain and extended blocks
 * by turns: extended commands set up format, units, apertures, polarity and repeats, while plain
 * ones go through read_data_command to operate, which records draws, flashes and region vertices.
 * Everything meets in one GerberState, whose lengths are millimetres because numbers are scaled as
 * they are read. After the last command the open repeat is closed, the negative image applied and
 * memory charged, in that order, before the page is drawn.
 */
#include "cad/gerber/gerber_reader.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numbers>
#include <optional>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "base/ascii.hpp"
#include "base/text_numbers.hpp"
#include "base/text_utf8.hpp"
#include "cad/gerber/gerber_macro.hpp"
#include "cad/gerber/gerber_model.hpp"
#include "core/conversion_budget.hpp"
#include "core/page.hpp"

namespace lq {

namespace {

constexpr double kMillimetresPerInch = 25.4;

enum class Interpolation { Linear, Clockwise, CounterClockwise };

// Holds what earlier commands set for later ones. A change of units, polarity or interpolation
// affects what is read afterwards and leaves recorded primitives as they are; image_negative is
// the exception, applied to the whole list at the end.
struct GerberState {
  GerberFormat format;
  bool millimetres = true;
  bool clear_polarity = false;
  Interpolation interpolation = Interpolation::Linear;
  bool single_quadrant = false;
  bool in_region = false;
  std::vector<std::vector<GerberRegionVertex>> region_contours;
  // False means that the next region draw must first open a contour at the current point; see
  // region_vertex.
  bool contour_open = false;
  // Kept as a number and looked up at each use, so selecting an undefined aperture is accepted and
  // simply finds nothing when it is used.
  std::optional<std::uint32_t> selected_aperture;
  std::unordered_map<std::uint32_t, GerberAperture> apertures;
  // The current point in millimetres: the start of the next draw, and the value of a coordinate
  // that a command leaves out.
  double x = 0, y = 0;
  GerberBounds bounds;
  std::uint64_t command_count = 0;
  std::unordered_map<std::string, GerberMacro> macros;
  std::uint64_t macro_shape_budget = kGerberMaxMacroShapes;
  // What the page leaves out: macro primitives of codes not drawn, and apertures naming a
  // macro that is not defined.
  std::vector<int> skipped_primitives;
  std::vector<std::string> missing_macros;
  // Grows by the shape count of the aperture at each macro flash, since one definition can be
  // flashed many times and each flash draws all its shapes again.
  std::uint64_t flashed_macro_shapes = 0;
  std::vector<GerberPrimitive> primitives;
  // The layer page's memory: every primitive is charged, as a record and as the nodes it
  // will draw, up to `charged`, and a stepped block for all its copies before they are made.
  ConversionBudget page_budget;
  std::size_t charged = 0;
  // The open step-and-repeat block: where its primitives begin, its copies and steps, and
  // the bounds drawn before it (the block's own bounds grow in `bounds` meanwhile).
  struct Repeat {
    // An index rather than an iterator, because the primitives vector may reallocate while the
    // block is being read.
    std::size_t first = 0;
    std::uint64_t x_copies = 1, y_copies = 1;
    double x_step = 0, y_step = 0;
    GerberBounds outer;
  };
  std::optional<Repeat> repeat;
  bool image_negative = false;  // %IPNEG*%: the film is exposed where nothing is drawn
  // The last operation (D01, D02, D03): older files leave it out of the blocks that follow,
  // where it holds until the next one.
  std::optional<std::uint32_t> operation;
  bool ended = false;

  // The factor that turns a number from the file into millimetres, under the unit in force when it
  // is read.
  double unit() const { return millimetres ? 1.0 : kMillimetresPerInch; }
};

// Reads the digits at `at` and leaves `at` behind them, even if the number does not fit 32 bits.
// No digits and an overflow both give nullopt. For "D10" with `at` at 1 it returns 10 and leaves
// `at` at 3.
std::optional<std::uint32_t> leading_u32(std::string_view text, std::size_t& at) {
  const std::size_t start = at;
  while (at < text.size() && is_ascii_digit(text[at])) ++at;
  if (at == start) return std::nullopt;
  std::uint32_t value = 0;
  const auto [end, ec] = std::from_chars(text.data() + start, text.data() + at, value);
  if (ec != std::errc() || end != text.data() + at) return std::nullopt;
  return value;
}

// "FSLAX24Y24" sets leading zeros omitted and 2 integer and 4 decimal digits on both axes. What is
// missing or malformed keeps its former value: with neither L nor T the zero rule stands, and an
// axis not followed by exactly two digits is left alone.
void read_format_statement(std::string_view command, GerberFormat& format) {
  if (command.find('L') != std::string_view::npos) {
    format.leading_zeros_omitted = true;
  } else if (command.find('T') != std::string_view::npos) {
    format.leading_zeros_omitted = false;
  }
  const auto axis = [&](char letter, unsigned& integer, unsigned& decimal) {
    const std::size_t at = command.find(letter);
    if (at == std::string_view::npos) return;
    std::size_t end = at + 1;
    while (end < command.size() && is_ascii_digit(command[end])) ++end;
    if (end - at - 1 != 2) return;
    integer = static_cast<unsigned>(command[at + 1] - '0');
    decimal = static_cast<unsigned>(command[at + 2] - '0');
  };
  axis('X', format.x_integer_digits, format.x_decimal_digits);
  axis('Y', format.y_integer_digits, format.y_decimal_digits);
}

// Converting a double outside the range of the integer type is undefined in C++, so both ends are
// caught first: NaN, zero and negatives give 0, and values near 2^64 give the maximum. 5.9 becomes
// 5. add_flash later brings the count into 3 to 360.
std::uint64_t truncate_vertex_count(double v) {
  if (!(v > 0)) return 0;
  if (v >= 1.8e19) return UINT64_MAX;
  return static_cast<std::uint64_t>(v);
}

// Builds the warnings for what the page leaves out. The codes are sorted in place, so codes 7 and
// 1 read "1, 7".
Warnings macro_notices(GerberState& state) {
  Warnings notices;
  if (!state.skipped_primitives.empty()) {
    std::sort(state.skipped_primitives.begin(), state.skipped_primitives.end());
    std::string codes;
    for (const int code : state.skipped_primitives) codes += (codes.empty() ? "" : ", ") + std::to_string(code);
    notices.push_back("Gerber aperture macro primitive(s) " + codes + " are not drawn");
  }
  if (!state.missing_macros.empty()) {
    std::string names;
    for (const std::string& name : state.missing_macros) names += (names.empty() ? "'" : ", '") + name + "'";
    notices.push_back("Gerber apertures name undefined aperture macro(s) " + names + "; they are not drawn");
  }
  return notices;
}

// Evaluates the macro with this aperture's parameters and stores the result under the number. An
// undefined macro is no error: its name is noted, once and up to 16 names, and the number keeps
// any definition it already had.
Status read_macro_aperture(std::uint32_t number, std::string_view name, std::string_view rest, GerberState& state) {
  const auto macro = state.macros.find(std::string(name));
  if (macro == state.macros.end()) {
    if (state.missing_macros.size() < 16 &&
        std::find(state.missing_macros.begin(), state.missing_macros.end(), name) == state.missing_macros.end()) {
      state.missing_macros.emplace_back(name);
    }
    return ok_status();
  }
  std::vector<double> parameters;
  std::size_t begin = 0;
  // Running k up to and including the size closes the last item without a separate step. An item
  // that does not parse counts as 0, so the ones after it keep their positions as macro
  // parameters.
  for (std::size_t k = 0; k <= rest.size(); ++k) {
    if (k == rest.size() || rest[k] == 'X' || rest[k] == 'x') {
      parameters.push_back(parse_cad_number(rest.substr(begin, k - begin)).value_or(0));
      begin = k + 1;
    }
  }
  // The parameters go in unscaled with the unit beside them, because a macro parameter may be an
  // angle or a count rather than a length.
  LQ_ASSIGN_OR_RETURN(GerberMacroAperture aperture,
                      evaluate_gerber_macro(macro->second, parameters, state.unit(), state.macro_shape_budget,
                                            state.skipped_primitives));
  state.apertures[number] = std::move(aperture);
  return ok_status();
}

// "ADD10C,0.5X0.2" defines aperture 10 as a circle of diameter 0.5 with a hole of 0.2; under
// inches these become 12.7 and 5.08. A definition that lacks its number, its comma or a known
// template letter is passed over without an error.
Status read_aperture_definition(std::string_view command, GerberState& state) {
  std::size_t at = 3;
  const std::optional<std::uint32_t> number = leading_u32(command, at);
  if (!number || at >= command.size()) return ok_status();
  // A template name of more than one character names an aperture macro.
  {
    const std::size_t comma = command.find(',', at);
    const std::string_view name =
        command.substr(at, comma == std::string_view::npos ? std::string_view::npos : comma - at);
    // Macros are tried before the standard letters, so a defined macro with a one-letter name
    // takes precedence over the template of that letter.
    if (name.size() > 1 || state.macros.contains(std::string(name))) {
      return read_macro_aperture(
          *number, name, comma == std::string_view::npos ? std::string_view() : command.substr(comma + 1), state);
    }
  }
  const char letter = command[at++];
  if (at >= command.size() || command[at] != ',') return ok_status();
  ++at;
  std::vector<double> p;
  std::string_view rest = command.substr(at);
  std::size_t begin = 0;
  for (std::size_t k = 0; k <= rest.size(); ++k) {
    if (k == rest.size() || rest[k] == 'X' || rest[k] == 'x') {
      if (const std::optional<double> v = parse_cad_number(rest.substr(begin, k - begin))) p.push_back(*v);
      begin = k + 1;
    }
  }
  const double u = state.unit();
  // The fallback is not scaled: it is already in millimetres, either a fixed 0.1 or, for a missing
  // height, the width that was scaled just before. "R,2" is thus a 2 by 2 square.
  const auto dim = [&](std::size_t k, double fallback) { return k < p.size() ? p[k] * u : fallback; };
  const auto hole = [&](std::size_t k) -> std::optional<double> {
    if (k < p.size()) return p[k] * u;
    return std::nullopt;
  };
  GerberAperture aperture;
  switch (letter) {
    case 'C': aperture = GerberCircle{dim(0, 0.1), hole(1)}; break;
    case 'R':
    case 'O': {
      const double w = dim(0, 0.1);
      const double h = dim(1, w);
      if (letter == 'R') {
        aperture = GerberRectangle{w, h, hole(2)};
      } else {
        aperture = GerberObround{w, h, hole(2)};
      }
      break;
    }
    case 'P': {
      GerberPolygon polygon;
      polygon.diameter = dim(0, 0.1);
      // The vertex count and the rotation are not lengths, so they bypass the unit factor.
      // "P,2X6X30" is a hexagon of outer diameter 2 turned by 30 degrees.
      polygon.vertices = p.size() > 1 ? truncate_vertex_count(p[1]) : 3;
      if (p.size() > 2) polygon.rotation = p[2];
      polygon.hole = hole(3);
      aperture = polygon;
      break;
    }
    default: return ok_status();
  }
  state.apertures[*number] = std::move(aperture);
  return ok_status();
}

// Moves a primitive in place. Arc centres are absolute and must move with the end points, or the
// radius would change; macro shapes are relative to the flash point, so moving that point is
// enough.
void translate(GerberPrimitive& primitive, double dx, double dy) {
  std::visit(
      [&](auto& p) {
        using T = std::decay_t<decltype(p)>;
        if constexpr (std::is_same_v<T, GerberFlash>) {
          p.x += dx, p.y += dy;
        } else if constexpr (std::is_same_v<T, GerberRegion>) {
          for (auto& contour : p.contours) {
            for (GerberRegionVertex& v : contour) {
              v.x += dx, v.y += dy;
              if (v.arc) v.arc->cx += dx, v.arc->cy += dy;
            }
          }
        } else {
          p.x0 += dx, p.y0 += dy, p.x1 += dx, p.y1 += dy;
          if constexpr (std::is_same_v<T, GerberArc>) p.shape.cx += dx, p.shape.cy += dy;
        }
      },
      primitive);
}

// What a primitive holds as a record and as the nodes the layer page draws for it: one node
// and its path data, a second for a hole, one per shape of a macro aperture, and the
// vertices of a region.
std::uint64_t primitive_page_bytes(const GerberPrimitive& primitive) {
  constexpr std::uint64_t kNodeBytes = sizeof(Node) + 48;
  constexpr std::uint64_t kVertexBytes = sizeof(GerberRegionVertex) + 24;
  std::uint64_t bytes = sizeof(GerberPrimitive) + kNodeBytes;
  if (const auto* flash = std::get_if<GerberFlash>(&primitive)) {
    if (const auto* macro = std::get_if<GerberMacroAperture>(&flash->aperture)) {
      if (macro->shapes) {
        for (const GerberMacroShape& shape : *macro->shapes) bytes += kNodeBytes + shape.points.size() * 24;
      }
    } else {
      const bool hole = std::visit(
          [](const auto& a) {
            // The requires test lets the same lambda compile for an aperture type without a hole
            // member, for which it returns false.
            if constexpr (requires { a.hole; }) return a.hole.has_value();
            return false;
          },
          flash->aperture);
      if (hole) bytes += kNodeBytes;
    }
  } else if (const auto* region = std::get_if<GerberRegion>(&primitive)) {
    for (const auto& contour : region->contours) bytes += sizeof(contour) + contour.size() * kVertexBytes;
  }
  return bytes;
}

ConvertError gerber_page_memory_error() {
  return ConvertError::limit("Gerber layer holds more than " + std::to_string(kMaxPageModelBytes) +
                             " bytes of primitives and drawn nodes");
}

// Charges the primitives recorded since the last charge.
Status charge_recorded_primitives(GerberState& state) {
  std::uint64_t bytes = 0;
  // `charged` moves on with the loop, so calling this again charges just what was added since and
  // no primitive twice.
  for (; state.charged < state.primitives.size(); ++state.charged) {
    bytes += primitive_page_bytes(state.primitives[state.charged]);
  }
  if (!charge_page_model(state.page_budget, bytes)) return gerber_page_memory_error();
  return ok_status();
}

// Closes the open step-and-repeat block: its primitives are drawn again at every step of
// the grid, and the layer's bounds take in the whole grid.
Status close_repeat(GerberState& state) {
  if (!state.repeat) return ok_status();
  const GerberState::Repeat r = *state.repeat;
  // The block is closed before anything can return, so a later call finds no open repeat and does
  // not copy it again.
  state.repeat.reset();
  const std::size_t block = state.primitives.size() - r.first;
  const std::uint64_t copies = r.x_copies * r.y_copies;  // each at most 2^32, so no overflow
  // Until now `bounds` held just the block's own extent. The outer bounds come back here, and the
  // block's extent is merged in below, once its copies are known.
  const GerberBounds inner = state.bounds;
  state.bounds = r.outer;
  if (block == 0 || copies <= 1) {
    for (const double x : {inner.min_x, inner.max_x}) state.bounds.add_x(x);
    for (const double y : {inner.min_y, inner.max_y}) state.bounds.add_y(y);
    return ok_status();
  }
  // The two simple tests must come first: they keep both factors of the product within the limit
  // and stop the unsigned subtraction from wrapping below zero.
  if (copies > kGerberMaxCommands || state.primitives.size() > kGerberMaxCommands ||
      (copies - 1) * block > kGerberMaxCommands - state.primitives.size()) {
    return ConvertError::limit("Gerber step and repeat exceeds " + std::to_string(kGerberMaxCommands) + " primitives");
  }
  // The block's own primitives are charged first; the copies are then charged before any memory is
  // reserved for them, so an oversized grid fails without being built.
  LQ_TRY(charge_recorded_primitives(state));
  std::uint64_t block_bytes = 0;
  for (std::size_t k = 0; k < block; ++k) block_bytes += primitive_page_bytes(state.primitives[r.first + k]);
  // Dividing the limit, rather than multiplying the bytes first, avoids overflow. copies is at
  // least 2 here, so the divisor is not zero.
  if (block_bytes > kMaxPageModelBytes / (copies - 1) ||
      !charge_page_model(state.page_budget, (copies - 1) * block_bytes)) {
    return gerber_page_memory_error();
  }
  state.primitives.reserve(state.primitives.size() + (copies - 1) * block);
  for (std::uint64_t row = 0; row < r.y_copies; ++row) {
    for (std::uint64_t column = 0; column < r.x_copies; ++column) {
      // The first cell of the grid is the block as originally recorded.
      if (row == 0 && column == 0) continue;
      const double dx = static_cast<double>(column) * r.x_step, dy = static_cast<double>(row) * r.y_step;
      for (std::size_t k = 0; k < block; ++k) {
        // Copies are made from the originals and appended cell by cell, so the drawing order
        // within the block, on which clear polarity depends, holds in each cell.
        GerberPrimitive copy = state.primitives[r.first + k];
        translate(copy, dx, dy);
        state.primitives.push_back(std::move(copy));
      }
    }
  }
  // The copies were paid for above, so they are marked as charged; otherwise
  // charge_recorded_primitives would count them again.
  state.charged = state.primitives.size();
  const double last_dx = static_cast<double>(r.x_copies - 1) * r.x_step;
  const double last_dy = static_cast<double>(r.y_copies - 1) * r.y_step;
  // The first and last cells bound the whole grid, also for negative steps. A block from 0 to 10
  // with 3 copies at step 20 has last_dx = 40 and reaches from 0 to 50.
  for (const double x : {inner.min_x, inner.max_x, inner.min_x + last_dx, inner.max_x + last_dx}) {
    state.bounds.add_x(x);
  }
  for (const double y : {inner.min_y, inner.max_y, inner.min_y + last_dy, inner.max_y + last_dy}) {
    state.bounds.add_y(y);
  }
  return ok_status();
}

// %SRX2Y3I4.0J3.0*% opens a block repeated 2 by 3 times, 4.0 and 3.0 units apart; %SR*%
// (or one copy each way) closes it. Missing counts are 1 and missing steps 0.
Status read_step_and_repeat(std::string_view command, GerberState& state) {
  // Any SR command ends the block before it, so repeats do not nest. This must come first, as the
  // new block's start and outer bounds are taken from the result.
  LQ_TRY(close_repeat(state));
  GerberState::Repeat r;
  for (std::size_t at = 2; at < command.size();) {
    const char letter = command[at++];
    std::size_t end = at;
    while (end < command.size() &&
           (is_ascii_digit(command[end]) || command[end] == '.' || command[end] == '-' || command[end] == '+')) {
      ++end;
    }
    const std::string_view number = command.substr(at, end - at);
    at = end;
    if (letter == 'X' || letter == 'Y') {
      std::size_t k = 0;
      const std::optional<std::uint32_t> count = leading_u32(number, k);
      // A count must consist of digits alone: "2.5" or "-2" is ignored and the count stays as it
      // was. A count of 0 becomes 1.
      if (!count || k != number.size()) continue;
      (letter == 'X' ? r.x_copies : r.y_copies) = std::max<std::uint64_t>(*count, 1);
    } else if (letter == 'I' || letter == 'J') {
      const double step = parse_cad_number(number).value_or(0) * state.unit();
      (letter == 'I' ? r.x_step : r.y_step) = std::isfinite(step) ? step : 0;
    }
  }
  if (r.x_copies * r.y_copies <= 1) return ok_status();
  r.first = state.primitives.size();
  r.outer = state.bounds;
  // Emptied so that close_repeat can tell the block's extent from that of the drawing before it.
  state.bounds = GerberBounds{};
  state.repeat = r;
  return ok_status();
}

// A negative image (%IPNEG*%) is exposed everywhere within its extent except where the
// file draws: the extent becomes one dark region beneath everything, and every primitive
// swaps its polarity (dark clears, clear exposes again).
void apply_negative_image(GerberState& state) {
  const GerberBounds& b = state.bounds;
  // An extent without width or height cannot form the exposed area, so the layer is then left as
  // it is.
  if (!state.image_negative || !(b.max_x > b.min_x) || !(b.max_y > b.min_y)) return;
  for (GerberPrimitive& primitive : state.primitives) {
    std::visit([](auto& p) { p.clear = !p.clear; }, primitive);
  }
  GerberRegion exposed;
  exposed.contours.push_back({{b.min_x, b.min_y, std::nullopt},
                              {b.max_x, b.min_y, std::nullopt},
                              {b.max_x, b.max_y, std::nullopt},
                              {b.min_x, b.max_y, std::nullopt}});
  // It goes to the front so that the swapped primitives paint over it: a dark line of the file
  // becomes a clear line across a filled rectangle. Inserting shifts the indices of all
  // primitives, so a repeat must be closed before this runs.
  state.primitives.insert(state.primitives.begin(), GerberPrimitive(std::move(exposed)));
}

// Applies one extended command to the state. Commands it does not recognise are ignored without an
// error. Aperture macros do not arrive here, as convert_gerber_text takes their whole block
// itself.
Status read_extended_command(std::string_view command, GerberState& state) {
  if (command.size() >= 4 && command.starts_with("MOMM")) {
    state.millimetres = true;
  } else if (command.size() >= 4 && command.starts_with("MOIN")) {
    state.millimetres = false;
  } else if (command.size() < 2) {
    return ok_status();
  } else if (command.starts_with("FS")) {
    read_format_statement(command, state.format);
  } else if (command.size() >= 3 && command.starts_with("ADD")) {
    return read_aperture_definition(command, state);
  } else if (command.starts_with("IPNEG")) {
    state.image_negative = true;
  } else if (command.starts_with("IPPOS")) {
    state.image_negative = false;
  } else if (command.starts_with("SR")) {
    return read_step_and_repeat(command, state);
  } else if (command.starts_with("LPD")) {
    state.clear_polarity = false;
  } else if (command.starts_with("LPC")) {
    state.clear_polarity = true;
  }
  return ok_status();
}

// The width in millimetres of a draw with the selected aperture: a circle's diameter or a
// rectangle's shorter side. Other shapes, and a missing or undefined aperture, give 0.2.
double stroke_width(const GerberState& state) {
  if (!state.selected_aperture) return 0.2;
  const auto found = state.apertures.find(*state.selected_aperture);
  if (found == state.apertures.end()) return 0.2;
  if (const auto* c = std::get_if<GerberCircle>(&found->second)) return c->diameter;
  if (const auto* r = std::get_if<GerberRectangle>(&found->second)) return std::fmin(r->width, r->height);
  return 0.2;
}

// The angle turned from start to end in the given sense. Counter-clockwise from 170 to -170
// degrees gives -340, which becomes 20. Coinciding ends give 0, so callers must recognise a whole
// turn by full_circle.
double arc_sweep(double cx, double cy, double x0, double y0, double x1, double y1, bool clockwise) {
  const double a0 = std::atan2(y0 - cy, x0 - cx), a1 = std::atan2(y1 - cy, x1 - cx);
  double sweep = clockwise ? a0 - a1 : a1 - a0;
  while (sweep < 0) sweep += 2 * std::numbers::pi;
  return sweep;
}

// The circle of an arc from the current point to (x1, y1) with centre offsets (i, j).
// Multi-quadrant offsets are signed, and an arc that ends where it starts is a whole turn;
// single-quadrant offsets are magnitudes whose signs are those that give an arc of at most
// a quarter turn whose two ends lie closest to one radius.
GerberArcShape resolve_arc(const GerberState& state, double x1, double y1, double i, double j) {
  GerberArcShape shape;
  shape.clockwise = state.interpolation == Interpolation::Clockwise;
  if (!state.single_quadrant) {
    shape.cx = state.x + i, shape.cy = state.y + j;
    shape.full_circle = std::fabs(x1 - state.x) < 1e-9 && std::fabs(y1 - state.y) < 1e-9;
    return shape;
  }
  double best = INFINITY;
  // The offsets as written are the fallback if none of the four sign choices passes the
  // quarter-turn test.
  shape.cx = state.x + i, shape.cy = state.y + j;
  for (const double si : {1.0, -1.0}) {
    for (const double sj : {1.0, -1.0}) {
      const double cx = state.x + si * std::fabs(i), cy = state.y + sj * std::fabs(j);
      // From (1, 0) counter-clockwise to (0, 1) with i = 1 and j = 0, the centre (2, 0) would need
      // about 333 degrees and is skipped, while (0, 0) gives 90 and equal radii. The small
      // tolerance keeps an exact quarter turn from failing by rounding.
      if (arc_sweep(cx, cy, state.x, state.y, x1, y1, shape.clockwise) > std::numbers::pi / 2 + 1e-6) continue;
      const double mismatch = std::fabs(std::hypot(state.x - cx, state.y - cy) - std::hypot(x1 - cx, y1 - cy));
      if (mismatch < best) best = mismatch, shape.cx = cx, shape.cy = cy;
    }
  }
  return shape;
}

// Adds the end of one contour edge. If no contour is open, it starts one at the current point, so
// it has to run before operate moves that point to the new position.
void region_vertex(GerberState& state, double nx, double ny, std::optional<GerberArcShape> arc) {
  if (!state.contour_open) {
    state.region_contours.push_back({GerberRegionVertex{state.x, state.y, std::nullopt}});
    state.contour_open = true;
  }
  state.region_contours.back().push_back({nx, ny, arc});
}

void end_region(GerberState& state) {
  GerberRegion region;
  // A region takes the polarity in force when it is closed, not when it was begun.
  region.clear = state.clear_polarity;
  for (auto& contour : state.region_contours) {
    const bool curved = std::any_of(contour.begin(), contour.end(), [](const auto& v) { return v.arc.has_value(); });
    // Two vertices joined by an arc still enclose an area, such as a half circle closed by its
    // chord or a whole circle. Shorter straight contours enclose none; they are dropped before
    // they can widen the bounds.
    if (contour.size() < 3 && !(curved && contour.size() >= 2)) continue;
    for (const GerberRegionVertex& v : contour) {
      state.bounds.add_x(v.x), state.bounds.add_y(v.y);
      if (v.arc) {
        // Takes in the arc's whole circle, which may be more than the arc covers but cannot cut it
        // off. add_arc_bounds does the finer work for stroked arcs.
        const double r = std::hypot(v.x - v.arc->cx, v.y - v.arc->cy);
        state.bounds.add_x(v.arc->cx - r), state.bounds.add_x(v.arc->cx + r);
        state.bounds.add_y(v.arc->cy - r), state.bounds.add_y(v.arc->cy + r);
      }
    }
    region.contours.push_back(std::move(contour));
  }
  if (!region.contours.empty()) state.primitives.emplace_back(std::move(region));
  state.region_contours.clear();
  state.contour_open = false;
  state.in_region = false;
}

// Widens the bounds by the aperture placed at (x, y). A polygon uses the circle through its
// vertices, so its rotation does not matter, and a macro brings its own extents relative to the
// flash point.
void flash_bounds(GerberBounds& b, const GerberAperture& aperture, double x, double y) {
  double hx = 0, hy = 0;
  if (const auto* c = std::get_if<GerberCircle>(&aperture)) {
    hx = hy = c->diameter / 2;
  } else if (const auto* p = std::get_if<GerberPolygon>(&aperture)) {
    hx = hy = p->diameter / 2;
  } else if (const auto* r = std::get_if<GerberRectangle>(&aperture)) {
    hx = r->width / 2, hy = r->height / 2;
  } else if (const auto* o = std::get_if<GerberObround>(&aperture)) {
    hx = o->width / 2, hy = o->height / 2;
  } else if (const auto* m = std::get_if<GerberMacroAperture>(&aperture)) {
    b.add_x(x + m->min_x), b.add_x(x + m->max_x), b.add_y(y + m->min_y), b.add_y(y + m->max_y);
    return;
  }
  b.add_x(x - hx), b.add_x(x + hx), b.add_y(y - hy), b.add_y(y + hy);
}

// An arc reaches beyond its ends where it passes the points of its circle at 0, 90, 180
// and 270 degrees: those points, widened by the stroke width, join the bounds (all four for
// a whole turn), so that a nearly closed circle is not cut off at the page edge.
void add_arc_bounds(GerberBounds& b, const GerberArc& arc, double w) {
  const GerberArcShape& shape = arc.shape;
  const double r = std::hypot(arc.x0 - shape.cx, arc.y0 - shape.cy) + w;
  const double turn = 2 * std::numbers::pi;
  const double sweep =
      shape.full_circle ? turn : arc_sweep(shape.cx, shape.cy, arc.x0, arc.y0, arc.x1, arc.y1, shape.clockwise);
  const double a0 = std::atan2(arc.y0 - shape.cy, arc.x0 - shape.cx);
  for (int k = 0; k < 4; ++k) {
    const double a = k * std::numbers::pi / 2;
    // How far along the arc the axis point lies. fmod keeps the sign of its operand, hence the
    // added turn. For an arc counter-clockwise from 45 to 135 degrees, the point at 90 lies 45
    // along and is added, while the one at 0 lies 315 along and is not.
    double from_start = std::fmod(shape.clockwise ? a0 - a : a - a0, turn);
    if (from_start < 0) from_start += turn;
    if (!(from_start <= sweep)) continue;
    if (k % 2 == 0) {
      b.add_x(shape.cx + (k == 0 ? r : -r));
    } else {
      b.add_y(shape.cy + (k == 1 ? r : -r));
    }
  }
}

// In single-quadrant mode an arc is at most a quarter turn, so one whose ends coincide has
// zero length: it is drawn as a straight draw of zero length (a dot of the aperture), not
// as an arc, which renderers drop. In multi-quadrant mode it is a whole circle.
bool is_zero_length_arc(const GerberState& state, double nx, double ny) {
  return state.single_quadrant && std::fabs(nx - state.x) < 1e-9 && std::fabs(ny - state.y) < 1e-9;
}

// Carries out a draw (1), a move (2) or a flash (3) towards (nx, ny), given in millimetres like i
// and j. The current point is updated last on each successful path, because arcs, bounds and
// contours need the old one as their start.
Status operate(GerberState& state, std::uint32_t d, double nx, double ny, double i, double j) {
  const bool circular = state.interpolation != Interpolation::Linear && !is_zero_length_arc(state, nx, ny);
  if (d == 3) {
    if (state.selected_aperture) {
      const auto found = state.apertures.find(*state.selected_aperture);
      if (found != state.apertures.end()) {
        if (const auto* m = std::get_if<GerberMacroAperture>(&found->second)) {
          // The running total is checked before the flash is recorded. Copies made by step and
          // repeat are not counted here; close_repeat limits those itself.
          state.flashed_macro_shapes += m->shapes->size();
          if (state.flashed_macro_shapes > 4 * kGerberMaxMacroShapes) {
            return ConvertError::limit("Gerber aperture macro flashes exceed " +
                                       std::to_string(4 * kGerberMaxMacroShapes) + " primitives");
          }
        }
        flash_bounds(state.bounds, found->second, nx, ny);
        state.primitives.emplace_back(GerberFlash{found->second, nx, ny, state.clear_polarity});
      }
    }
    // The point moves even if the aperture is missing and nothing was drawn, so later coordinates
    // that leave out an axis still continue from here.
    state.x = nx, state.y = ny;
    return ok_status();
  }
  if (state.in_region) {
    if (d == 2) {
      // Each move inside a region starts a new contour at its target.
      state.region_contours.push_back({GerberRegionVertex{nx, ny, std::nullopt}});
      state.contour_open = true;
    } else {
      std::optional<GerberArcShape> arc;
      // With both offsets practically zero the centre would fall on the start point and leave no
      // radius, so the edge becomes a straight one. Draws outside a region follow the same rule
      // below.
      if (circular && (std::fabs(i) >= 1e-6 || std::fabs(j) >= 1e-6)) arc = resolve_arc(state, nx, ny, i, j);
      region_vertex(state, nx, ny, arc);
    }
    state.x = nx, state.y = ny;
    return ok_status();
  }
  if (d == 2) {
    state.x = nx, state.y = ny;
    return ok_status();
  }
  const double w = stroke_width(state);
  GerberBounds& b = state.bounds;
  // Each end is widened by the full stroke width, twice what the round cap needs, so the bounds
  // err on the large side.
  for (const double px : {state.x, nx}) b.add_x(px - w), b.add_x(px + w);
  for (const double py : {state.y, ny}) b.add_y(py - w), b.add_y(py + w);
  if (circular && (std::fabs(i) >= 1e-6 || std::fabs(j) >= 1e-6)) {
    GerberArc arc{state.x, state.y, nx, ny, w, resolve_arc(state, nx, ny, i, j), state.clear_polarity};
    add_arc_bounds(b, arc, w);
    state.primitives.emplace_back(arc);
  } else {
    state.primitives.emplace_back(GerberLine{state.x, state.y, nx, ny, w, state.clear_polarity});
  }
  state.x = nx, state.y = ny;
  return ok_status();
}

Status read_data_command(std::string_view command, GerberState& state) {
  // An axis that is not given stays at the current point, so "X1000D01" draws horizontally. The
  // offsets start from 0 in every command and are not carried over.
  double nx = state.x, ny = state.y, i = 0, j = 0;
  bool coordinates_seen = false, d_seen = false;
  std::size_t at = 0;
  const std::size_t n = command.size();
  while (at < n) {
    const char c = command[at];
    if (c == 'X' || c == 'Y' || c == 'I' || c == 'J') {
      std::size_t end = ++at;
      while (end < n &&
             (is_ascii_digit(command[end]) || command[end] == '+' || command[end] == '-' || command[end] == '.')) {
        ++end;
      }
      const GerberAxis axis = c == 'X' || c == 'I' ? GerberAxis::X : GerberAxis::Y;
      const double v = decode_gerber_coordinate(state.format, command.substr(at, end - at), axis) * state.unit();
      at = end;
      if (c == 'X') nx = v, coordinates_seen = true;
      if (c == 'Y') ny = v, coordinates_seen = true;
      if (c == 'I') i = v;
      if (c == 'J') j = v;
    } else if (c == 'G') {
      std::size_t end = ++at;
      while (end < n && is_ascii_digit(command[end])) ++end;
      const std::string_view digits = command.substr(at, end - at);
      at = end;
      if (digits == "1" || digits == "01") {
        state.interpolation = Interpolation::Linear;
      } else if (digits == "2" || digits == "02") {
        state.interpolation = Interpolation::Clockwise;
      } else if (digits == "3" || digits == "03") {
        state.interpolation = Interpolation::CounterClockwise;
      } else if (digits == "4" || digits == "04") {
        // The rest of the command is comment text, whose letters must not be read as codes.
        break;
      } else if (digits == "36") {
        // Contours left from a region that was not closed are discarded, so the new region starts
        // empty.
        state.in_region = true;
        state.region_contours.clear();
        state.contour_open = false;
      } else if (digits == "37") {
        end_region(state);
      } else if (digits == "70" || digits == "71") {
        // The older unit codes: G70 inches, G71 millimetres, as %MOIN*% and %MOMM*%.
        state.millimetres = digits == "71";
      } else if (digits == "74") {
        state.single_quadrant = true;
      } else if (digits == "75") {
        state.single_quadrant = false;
      }
    } else if (c == 'D') {
      ++at;
      const std::optional<std::uint32_t> code = leading_u32(command, at);
      // No number, or one too large, is skipped. `at` has already passed the D, so the loop still
      // moves forward.
      if (!code) continue;
      if (*code == 1 || *code == 2 || *code == 3) {
        d_seen = true;
        state.operation = *code;
        // The operation runs as soon as its D code is met, so it sees the coordinates and G codes
        // written before it in the command.
        LQ_TRY(operate(state, *code, nx, ny, i, j));
      } else if (*code >= 10) {
        // Codes from 10 up select an aperture; 0 and 4 to 9 have no effect. In "G54D10" the G54
        // matches no branch above and the D10 does the selecting.
        state.selected_aperture = *code;
      }
    } else {
      ++at;
    }
  }
  // Coordinates without a D code repeat the last operation (the older modal form); a
  // region vertex written so is a D01.
  if (coordinates_seen && !d_seen) {
    if (state.in_region) return operate(state, 1, nx, ny, i, j);
    // Without an earlier operation there is nothing to repeat, and the coordinates are dropped
    // without moving the current point.
    if (state.operation) return operate(state, *state.operation, nx, ny, i, j);
  }
  return ok_status();
}

}  // namespace

// Returns the number in file units; the caller applies the unit factor. With 2 integer and 4
// decimal digits, "1500" becomes "001500" and 0.15 if leading zeros are omitted, but "150000" and
// 15 if trailing ones are.
double decode_gerber_coordinate(const GerberFormat& format, std::string_view text, GerberAxis axis) {
  if (text.empty()) return 0;
  // A decimal point overrides the digit format, so the number is read as written.
  if (text.find('.') != std::string_view::npos) return parse_cad_number(text).value_or(0);
  const bool negative = text.front() == '-';
  std::size_t k = 0;
  while (k < text.size() && (text[k] == '+' || text[k] == '-')) ++k;
  std::string digits(text.substr(k));
  const unsigned integer = axis == GerberAxis::X ? format.x_integer_digits : format.y_integer_digits;
  const unsigned decimals = axis == GerberAxis::X ? format.x_decimal_digits : format.y_decimal_digits;
  const std::size_t total = integer + decimals;
  if (digits.size() < total) {
    if (format.leading_zeros_omitted) {
      digits.insert(0, total - digits.size(), '0');
    } else {
      digits.append(total - digits.size(), '0');
    }
  }
  double value = 0;
  // Parsing the digits as a double lets strings longer than the format through without integer
  // overflow. Anything that cannot be read in full counts as 0.
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (ec != std::errc() || end != digits.data() + digits.size()) value = 0;
  value /= std::pow(10.0, decimals);
  return negative ? -value : value;
}

ConvertResult convert_gerber_text(std::string_view text, PageSink& sink) {
  if (const std::optional<std::string> fault = utf8_error_text(text)) {
    return ConvertError::invalid("Gerber input must be UTF-8: " + *fault);
  }
  GerberState state;
  std::size_t block_start = 0;
  bool extended = false;
  // "G01*%FSLAX24Y24*%X0Y0D02*" gives three blocks, with `extended` false, true and false. Text
  // that begins with '%' yields an empty plain block first, which keeps the alternation right.
  while (!state.ended && block_start <= text.size()) {
    std::size_t block_end = text.find('%', block_start);
    if (block_end == std::string_view::npos) block_end = text.size();
    const std::string_view block = text.substr(block_start, block_end - block_start);
    std::size_t at = 0;
    if (extended && trim_unicode_white_space(block).starts_with("AM")) {
      // An aperture macro: its name, then one statement per '*'.
      const std::string_view body = trim_unicode_white_space(block);
      const std::size_t star = body.find('*');
      const std::string name(
          trim_unicode_white_space(body.substr(2, star == std::string_view::npos ? std::string_view::npos : star - 2)));
      GerberMacro macro;
      for (std::size_t k = star == std::string_view::npos ? body.size() : star + 1; k < body.size();) {
        std::size_t next = body.find('*', k);
        if (next == std::string_view::npos) next = body.size();
        const std::string_view statement = trim_unicode_white_space(body.substr(k, next - k));
        if (!statement.empty()) {
          if (macro.blocks.size() >= kGerberMaxMacroBlocks) {
            return ConvertError::limit("Gerber aperture macro exceeds " + std::to_string(kGerberMaxMacroBlocks) +
                                       " primitives");
          }
          macro.blocks.emplace_back(statement);
        }
        k = next + 1;
      }
      // A later macro of the same name replaces the earlier one for the aperture definitions that
      // follow; a macro without a name is dropped.
      if (!name.empty()) state.macros[name] = std::move(macro);
      // Moves past the end of the block, so the command loop below does not read the macro's
      // statements as extended commands.
      at = block.size() + 1;
    }
    while (at <= block.size()) {
      std::size_t star = block.find('*', at);
      if (star == std::string_view::npos) star = block.size();
      const std::string_view command = trim_unicode_white_space(block.substr(at, star - at));
      // Advanced before any `continue`, so each pass makes progress. A last command without its
      // '*' runs to the end of the block and is still read.
      at = star + 1;
      if (command.empty()) continue;
      if (extended) {
        LQ_TRY(read_extended_command(command, state));
        continue;
      }
      // Counts plain commands, comments included, before they are acted on, which bounds the work
      // whatever they contain.
      if (++state.command_count > kGerberMaxCommands) {
        return ConvertError::limit("Gerber commands exceed safety limit of " + std::to_string(kGerberMaxCommands));
      }
      if (command.starts_with("G04") || command.starts_with("G4")) continue;
      if (command == "M02" || command == "M00" || command == "M2" || command == "M0") {
        state.ended = true;
        break;
      }
      LQ_TRY(read_data_command(command, state));
    }
    extended = !extended;
    block_start = block_end + 1;
  }
  // Order matters here: closing the repeat completes the primitives and bounds that the negative
  // image needs, and the remaining memory charge must pass before any page nodes are built.
  LQ_TRY(close_repeat(state));
  apply_negative_image(state);
  LQ_TRY(charge_recorded_primitives(state));
  return render_gerber_layer(state.primitives, state.bounds, macro_notices(state), sink);
}

ConvertResult convert_gerber(InputFile file, std::uint64_t max_input_bytes, PageSink& sink) {
  Result<std::vector<std::uint8_t>> bytes = file.read_bounded(max_input_bytes, "Gerber input");
  if (!bytes) return std::move(bytes).error();
  { InputFile closed = std::move(file); }
  // The text is a view into `bytes`, which stays alive until the conversion returns.
  return convert_gerber_text({reinterpret_cast<const char*>(bytes->data()), bytes->size()}, sink);
}

}  // namespace lq
