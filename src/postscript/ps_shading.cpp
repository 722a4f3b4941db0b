// Smooth shadings: shfill paints a shading dictionary over the area the clip leaves, and a
// shading pattern fills with one. Axial and radial shadings become gradients of the page,
// their colours sampled from the shading's functions along their domain; the other types
// are painted in the colour at the middle of their functions' domain.
#include <cmath>

#include "postscript/internal.hpp"

namespace lq::postscript {
namespace {

// Number of evenly spaced samples taken for functions that are not known to be linear: 17 stops
// leave 16 equal intervals, one sixteenth of the gradient each.
constexpr int kStops = 17;
// Stops the recursion of evaluate when a stitching function contains itself. The count starts at 0
// and is refused above 8, so nine levels can run.
constexpr int kMaxFunctionNesting = 8;
constexpr std::size_t kMaxSamples = 1 << 20;

// Entries that are not numbers are skipped, so later ones move down an index. A missing entry or a
// non-array gives an empty list, which is why callers test the length before indexing.
std::vector<double> number_list(const Object* o) {
  std::vector<double> out;
  const auto* a = o ? std::get_if<ArrayObj>(&o->v) : nullptr;
  if (!a) return out;
  for (const Object& item : *a->items) {
    if (item.is_number()) out.push_back(std::get<double>(item.v));
  }
  return out;
}

// A function of one input (types 0, 2 and 3); its outputs, none for a function it cannot
// evaluate (a calculator procedure among them).
std::optional<std::vector<double>> evaluate(const Object& function, double t, int nesting) {
  const auto* d = std::get_if<DictObj>(&function.v);
  if (!d || nesting > kMaxFunctionNesting) return std::nullopt;
  const DictRef& f = d->dict;
  const std::vector<double> domain = number_list(dict_entry(f, "Domain"));
  // The two ends are ordered first because std::clamp needs its low bound not above its high one;
  // a Domain of [1 0] still clamps to 0..1.
  if (domain.size() >= 2) t = std::clamp(t, std::min(domain[0], domain[1]), std::max(domain[0], domain[1]));
  const int type = static_cast<int>(dict_number(f, "FunctionType", -1));
  std::vector<double> out;
  if (type == 2) {
    std::vector<double> c0 = number_list(dict_entry(f, "C0")), c1 = number_list(dict_entry(f, "C1"));
    if (c0.empty()) c0 = {0};
    if (c1.empty()) c1 = {1};
    // A negative input is raised to 0 before pow, which would give NaN for a negative base with a
    // fractional N. With C0 0, C1 1 and N 2, an input of 0.5 gives 0.25.
    const double x = std::pow(std::max(t, 0.0), dict_number(f, "N", 1));
    for (std::size_t i = 0; i < std::min(c0.size(), c1.size()); ++i) out.push_back(c0[i] + x * (c1[i] - c0[i]));
  } else if (type == 3) {
    const Object* list = dict_entry(f, "Functions");
    const auto* fs = list ? std::get_if<ArrayObj>(&list->v) : nullptr;
    if (!fs || fs->items->empty() || domain.size() < 2) return std::nullopt;
    const std::vector<double> bounds = number_list(dict_entry(f, "Bounds"));
    const std::vector<double> encode = number_list(dict_entry(f, "Encode"));
    // k picks the subfunction: an input equal to a bound belongs to the function above it, and the
    // test on k + 1 keeps k inside Functions even when Bounds is too long.
    std::size_t k = 0;
    while (k < bounds.size() && k + 1 < fs->items->size() && t >= bounds[k]) ++k;
    const double lo = k == 0 ? domain[0] : bounds[k - 1];
    const double hi = k < bounds.size() ? bounds[k] : domain[1];
    double e0 = 0, e1 = 1;
    if (encode.size() >= 2 * k + 2) e0 = encode[2 * k], e1 = encode[2 * k + 1];
    // Maps the input from its interval to the subfunction's Encode pair. With Domain [0 1], Bounds
    // [0.5], Encode [0 1 1 0] and t 0.75, k is 1, the interval is 0.5..1 and u is 1 + 0.25 * -1 /
    // 0.5 = 0.5. An interval of zero width takes e0 instead of dividing by zero.
    const double u = hi == lo ? e0 : e0 + (t - lo) * (e1 - e0) / (hi - lo);
    return evaluate((*fs->items)[k], u, nesting + 1);
  } else if (type == 0) {
    const auto* data = dict_entry(f, "DataSource") ? std::get_if<StringObj>(&dict_entry(f, "DataSource")->v) : nullptr;
    const std::vector<double> size = number_list(dict_entry(f, "Size"));
    const std::vector<double> range = number_list(dict_entry(f, "Range"));
    const int bits = static_cast<int>(dict_number(f, "BitsPerSample", 8));
    // Size is checked before it is cast to an index; writing the test as !(size >= 1) turns NaN
    // away too.
    if (!data || size.empty() || !(size[0] >= 1) || size[0] > double(kMaxSamples) || range.size() < 2 || bits != 8) {
      return std::nullopt;
    }
    const std::size_t n = range.size() / 2, count = std::size_t(size[0]);
    // Samples lie as n bytes per input position, so this check keeps the read at at * n + i inside
    // the string.
    if (data->size() < n * count) return std::nullopt;
    const double lo = domain.size() >= 2 ? domain[0] : 0, hi = domain.size() >= 2 ? domain[1] : 1;
    const double x = hi == lo ? 0 : (t - lo) / (hi - lo) * double(count - 1);
    // The nearest sample is taken, without blending neighbours: with 5 samples over 0..1, t 0.3
    // gives x 1.2 and so sample 1.
    const auto at = std::size_t(std::clamp(std::round(x), 0.0, double(count - 1)));
    for (std::size_t i = 0; i < n; ++i) {
      const double s = static_cast<std::uint8_t>(data->view()[at * n + i]) / 255.0;
      // The byte is scaled onto the output's Range pair: 51 is 0.2 of the way, so a Range of [-1
      // 1] gives -0.6.
      out.push_back(range[2 * i] + s * (range[2 * i + 1] - range[2 * i]));
    }
  } else {
    return std::nullopt;
  }
  if (const std::vector<double> range = number_list(dict_entry(f, "Range")); range.size() >= 2 * out.size()) {
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = std::clamp(out[i], range[2 * i], range[2 * i + 1]);
  }
  return out;
}

struct Shading {
  int type = 0;
  ColorSpace space;
  std::vector<Object> functions;  // one of n outputs, or n of one output each
  double t0 = 0, t1 = 1;
  bool extend0 = false, extend1 = false;
  std::vector<double> coords;
};

// Outputs are joined in function order, so one function of n outputs and n functions of one output
// give the same components. One function that fails makes the whole colour fail.
std::optional<std::string> color_at(const Shading& s, double t) {
  std::vector<double> c;
  for (const Object& f : s.functions) {
    auto out = evaluate(f, t, 0);
    if (!out) return std::nullopt;
    c.insert(c.end(), out->begin(), out->end());
  }
  if (c.empty()) return std::nullopt;
  // space_rgb gets a bare pointer with no length, so the list is padded with zeros to 32 values in
  // case the functions gave too few.
  c.resize(32, 0);
  const auto rgb = space_rgb(s.space, c.data());
  return rgb_color_text(rgb[0], rgb[1], rgb[2]);
}

Result<Shading> read_shading(const Object& o) {
  const auto* d = std::get_if<DictObj>(&o.v);
  if (!d) return type_error("shfill");
  const DictRef& dict = d->dict;
  Shading s;
  s.type = static_cast<int>(dict_number(dict, "ShadingType", 0));
  const Object* space = dict_entry(dict, "ColorSpace");
  if (!space) return ConvertError::invalid("PostScript shading has no ColorSpace");
  LQ_ASSIGN_OR_RETURN(s.space, color_space_of(*space));
  if (const Object* f = dict_entry(dict, "Function")) {
    // A literal array is a list of functions. An executable array is a single calculator
    // procedure, kept as one function, which evaluate then refuses.
    if (const auto* a = std::get_if<ArrayObj>(&f->v); a && !a->executable) {
      s.functions = *a->items;
    } else {
      s.functions = {*f};
    }
  }
  const std::vector<double> domain = number_list(dict_entry(dict, "Domain"));
  if (domain.size() >= 2) s.t0 = domain[0], s.t1 = domain[1];
  if (const Object* e = dict_entry(dict, "Extend")) {
    if (const auto* a = std::get_if<ArrayObj>(&e->v); a && a->items->size() >= 2) {
      s.extend0 = std::holds_alternative<bool>((*a->items)[0].v) && std::get<bool>((*a->items)[0].v);
      s.extend1 = std::holds_alternative<bool>((*a->items)[1].v) && std::get<bool>((*a->items)[1].v);
    }
  }
  s.coords = number_list(dict_entry(dict, "Coords"));
  return s;
}

// Whether every function is linear in its input (exponential with N 1): its two ends are
// all the stops it needs.
bool linear_functions(const Shading& s) {
  for (const Object& f : s.functions) {
    const auto* d = std::get_if<DictObj>(&f.v);
    if (!d || dict_number(d->dict, "FunctionType", -1) != 2 || dict_number(d->dict, "N", 1) != 1) return false;
  }
  return !s.functions.empty();
}

std::vector<GradientStop> stops(const Shading& s) {
  std::vector<GradientStop> out;
  const int count = linear_functions(s) ? 2 : kStops;
  for (int i = 0; i < count; ++i) {
    const double u = double(i) / (count - 1);
    // Offsets run 0..1 while the input runs t0..t1: with a domain of 2..4, u 0.25 samples at 2.5.
    // A sample that cannot be evaluated is left out, so the list may come back empty.
    if (auto color = color_at(s, s.t0 + u * (s.t1 - s.t0))) out.push_back(GradientStop{u, *color, 1});
  }
  return out;
}

}  // namespace

Result<ShadingPaint> shading_paint(Interpreter& in, const Object& shading) {
  LQ_ASSIGN_OR_RETURN(const Shading s, read_shading(shading));
  ShadingPaint out;
  std::vector<GradientStop> list = stops(s);
  const Matrix& m = in.gs.ctm;
  // An axial or radial shading with too few coordinates falls through to the single colour below.
  if ((s.type == 2 && s.coords.size() >= 4) || (s.type == 3 && s.coords.size() >= 6)) {
    if (list.empty()) return ConvertError::invalid("PostScript shading function cannot be evaluated");
    LQ_TRY(charge_memory(in, list.size() * 32));
    if (s.type == 2) {
      // The axis ends go through the matrix here, but a radial shading keeps user space
      // coordinates and carries the matrix as its transform, since uneven scaling turns its
      // circles into ellipses.
      const auto [x1, y1] = apply_matrix(m, s.coords[0], s.coords[1]);
      const auto [x2, y2] = apply_matrix(m, s.coords[2], s.coords[3]);
      out.paint = PaintLinearGradient{x1, y1, x2, y2, std::move(list)};
    } else {
      PaintRadialGradient g;
      g.fx = s.coords[0], g.fy = s.coords[1], g.fr = std::fabs(s.coords[2]);
      g.cx = s.coords[3], g.cy = s.coords[4], g.radius = std::fabs(s.coords[5]);
      g.transform = {m[0], m[1], m[2], m[3], m[4], m[5]};
      g.stops = std::move(list);
      out.paint = std::move(g);
    }
    // Copied after the length check above, so run_shading_operator can index four coordinates for
    // type 2 and six for type 3.
    out.coords = s.coords;
    out.type = s.type;
    out.extend0 = s.extend0;
    out.extend1 = s.extend1;
    return out;
  }
  // Other shadings: the colour at the middle of the domain (black when it cannot be had).
  warn(in, "PostScript function-based and mesh shadings are painted in one colour");
  const std::optional<std::string> mid = color_at(s, (s.t0 + s.t1) / 2);
  out.paint = PaintSolid{mid.value_or("#000000"), 1};
  return out;
}

Status run_shading_operator(Interpreter& in, Op op) {
  if (op != Op::Shfill) return ok_status();
  LQ_ASSIGN_OR_RETURN(Object shading, pop_any(in, "shfill"));
  LQ_ASSIGN_OR_RETURN(ShadingPaint paint, shading_paint(in, shading));
  // The area painted, in user space: an axial shading not extended stops at the lines through
  // its ends, a radial one not extended at its larger circle; otherwise the whole page.
  const auto inverse = matrix_invert(in.gs.ctm);
  if (!inverse) return ConvertError::invalid("PostScript transformation matrix is not invertible");
  // The largest user space coordinate of the four page corners, used to size shapes that must run
  // off the page. For a 612 by 792 page under a plain scale of 2 it is 396.
  double reach = 0;
  for (const auto& [x, y] :
       {std::pair{0.0, 0.0}, {in.setup.width, 0.0}, {0.0, in.setup.height}, {in.setup.width, in.setup.height}}) {
    const auto [ux, uy] = apply_matrix(*inverse, x, y);
    reach = std::max({reach, std::fabs(ux), std::fabs(uy)});
  }
  // Path and matrix are changed from here on and put back at the end. Errors are therefore carried
  // in status: an early return in between would skip the restore.
  const GraphicsState saved = in.gs;
  clear_current_path(in.gs);
  const std::vector<double>& c = paint.coords;
  Status status = ok_status();
  if (paint.type == 2 && !(paint.extend0 && paint.extend1)) {
    const double dx = c[2] - c[0], dy = c[3] - c[1], l = std::hypot(dx, dy);
    // An axis of zero length has no direction, so no segment is added and nothing is painted.
    if (l > 0) {
      const double ux = dx / l, uy = dy / l, far = 4 * reach;
      const std::pair<double, double> a{paint.extend0 ? c[0] - ux * far : c[0], paint.extend0 ? c[1] - uy * far : c[1]};
      const std::pair<double, double> b{paint.extend1 ? c[2] + ux * far : c[2], paint.extend1 ? c[3] + uy * far : c[3]};
      // The normal to the axis, far long, gives the band its width. For an axis from (0,0) to
      // (100,0) with far 1584 and no extension, the corners are (0,1584), (100,1584), (100,-1584)
      // and (0,-1584); extending the start moves its x to -1584.
      const double nx = -uy * far, ny = ux * far;
      status = path_segment(in, 'M', {{a.first + nx, a.second + ny}});
      if (status.ok()) status = path_segment(in, 'L', {{b.first + nx, b.second + ny}});
      if (status.ok()) status = path_segment(in, 'L', {{b.first - nx, b.second - ny}});
      if (status.ok()) status = path_segment(in, 'L', {{a.first - nx, a.second - ny}});
    }
  } else if (paint.type == 3 && !paint.extend0 && !paint.extend1) {
    // When the radii are equal the second circle is used.
    const bool second = std::fabs(c[5]) >= std::fabs(c[2]);
    // Pushed in the order arc takes its operands: centre x, centre y, radius, start angle, end
    // angle.
    for (double v : {second ? c[3] : c[0], second ? c[4] : c[1], std::fabs(second ? c[5] : c[2]), 0.0, 360.0}) {
      if (status.ok()) status = push(in, Object{v});
    }
    if (status.ok()) status = run_path_operator(in, Op::Arc);
  } else {
    // With the identity matrix the corners can be given in page units. The paint was built earlier
    // under the program's own matrix, so the gradient does not move.
    in.gs.ctm = {1, 0, 0, 1, 0, 0};
    status = path_segment(in, 'M', {{0, 0}});
    if (status.ok()) status = path_segment(in, 'L', {{in.setup.width, 0}});
    if (status.ok()) status = path_segment(in, 'L', {{in.setup.width, in.setup.height}});
    if (status.ok()) status = path_segment(in, 'L', {{0, in.setup.height}});
  }
  if (status.ok() && in.gs.path_has_segments) {
    in.gs.path += "Z ";
    status = paint_path(in, std::move(paint.paint), PaintNone{}, "nonzero");
  }
  in.gs = saved;
  return status;
}

}  // namespace lq::postscript
