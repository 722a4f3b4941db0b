// The graphics operators: the current path in device space through the current
// transformation matrix, painting into path nodes, colours, line settings, the graphics
// state stack and pages (the text operators are ps_text.cpp's, images ps_images.cpp's).
// A clip is a clip path of the page whose parent is the clip it was set within, so clips
// intersect by parent links; gsave, grestore, save and restore carry the clip in force with
// the rest of the graphics state, and every node drawn under a clip refers to its one path.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <numbers>

#include "base/text_numbers.hpp"
#include "postscript/internal.hpp"

namespace lq::postscript {

Matrix matrix_multiply(const Matrix& a, const Matrix& b) {  // a then b
  return {a[0] * b[0] + a[1] * b[2], a[0] * b[1] + a[1] * b[3],        a[2] * b[0] + a[3] * b[2],
          a[2] * b[1] + a[3] * b[3], a[4] * b[0] + a[5] * b[2] + b[4], a[4] * b[1] + a[5] * b[3] + b[5]};
}

std::optional<Matrix> matrix_invert(const Matrix& m) {
  const double det = m[0] * m[3] - m[1] * m[2];
  if (det == 0 || !std::isfinite(det)) return std::nullopt;
  return Matrix{m[3] / det,
                -m[1] / det,
                -m[2] / det,
                m[0] / det,
                (m[2] * m[5] - m[3] * m[4]) / det,
                (m[1] * m[4] - m[0] * m[5]) / det};
}

Object matrix_object(const Matrix& m) {
  auto items = std::make_shared<ArrayBody>();
  for (double v : m) items->push_back(Object{v});
  return Object{ArrayObj{items, false}};
}

namespace {

std::pair<double, double> apply(const Matrix& m, double x, double y) {
  return {m[0] * x + m[2] * y + m[4], m[1] * x + m[3] * y + m[5]};
}

Status append_point(Interpreter& in, std::pair<double, double> p) {
  if (!std::isfinite(p.first) || !std::isfinite(p.second) || std::fabs(p.first) > kMaxCoordinate ||
      std::fabs(p.second) > kMaxCoordinate) {
    return ConvertError::invalid("PostScript coordinate/value is out of range");
  }
  const FixedForm form{2, false, NegativeZero::kDrop, NonFiniteText::kZero};
  const std::size_t before = in.gs.path.size();
  append_fixed_number(in.gs.path, p.first, form);
  in.gs.path += ',';
  append_fixed_number(in.gs.path, p.second, form);
  in.gs.path += ' ';
  return charge_memory(in, in.gs.path.size() - before);
}

Status segment(Interpreter& in, char command, std::initializer_list<std::pair<double, double>> user_points) {
  in.gs.path += command;
  in.gs.path += ' ';
  std::pair<double, double> last{};
  for (const auto& [x, y] : user_points) {
    last = apply(in.gs.ctm, x, y);
    LQ_TRY(append_point(in, last));
  }
  in.gs.path_has_segments = true;
  in.gs.current = last;
  return ok_status();
}

Result<std::pair<double, double>> pop_point(Interpreter& in, std::string_view op) {
  if (in.operands.empty()) return ConvertError::invalid("PostScript path operator is missing y");
  LQ_ASSIGN_OR_RETURN(double y, pop_number(in, op));
  if (in.operands.empty()) return ConvertError::invalid("PostScript path operator is missing x");
  LQ_ASSIGN_OR_RETURN(double x, pop_number(in, op));
  return std::pair{x, y};
}

// The current point in user space.
Result<std::pair<double, double>> user_current(Interpreter& in, std::string_view op) {
  if (!in.gs.current) return ConvertError::invalid("PostScript " + std::string(op) + " has no current point");
  const auto inverse = matrix_invert(in.gs.ctm);
  if (!inverse) return ConvertError::invalid("PostScript transformation matrix is not invertible");
  return apply(*inverse, in.gs.current->first, in.gs.current->second);
}

std::string color_text(double r, double g, double b) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "#";
  for (double v : {r, g, b}) {
    const double scaled = std::clamp(std::clamp(std::isfinite(v) ? v : 0.0, 0.0, 1.0) * 255, 0.0, 255.0);
    const auto byte = static_cast<unsigned>(scaled);
    out += kHex[byte >> 4];
    out += kHex[byte & 15];
  }
  return out;
}

void set_color(Interpreter& in, double r, double g, double b) {
  const std::string color = color_text(r, g, b);
  in.gs.rgb = {std::clamp(r, 0.0, 1.0), std::clamp(g, 0.0, 1.0), std::clamp(b, 0.0, 1.0)};
  for (double& v : in.gs.rgb) v = std::isfinite(v) ? v : 0;
  in.gs.fill = PaintSolid{color, 1};
  in.gs.stroke = PaintSolid{color, 1};
}

// Hue, saturation and brightness, each 0 to 1, of a colour set as red, green and blue.
std::array<double, 3> rgb_to_hsb(const std::array<double, 3>& rgb) {
  const double high = std::max({rgb[0], rgb[1], rgb[2]});
  const double low = std::min({rgb[0], rgb[1], rgb[2]});
  const double range = high - low;
  if (range <= 0) return {0, 0, high};
  double hue = rgb[0] == high   ? (rgb[1] - rgb[2]) / range
               : rgb[1] == high ? 2 + (rgb[2] - rgb[0]) / range
                                : 4 + (rgb[0] - rgb[1]) / range;
  hue /= 6;
  if (hue < 0) hue += 1;
  return {hue, range / high, high};
}

// The hue, saturation and brightness of sethsbcolor as the colour it sets.
void set_hsb_color(Interpreter& in, const double (&c)[3]) {
  const double h = std::fmod(std::clamp(c[0], 0.0, 1.0) * 6, 6), s = std::clamp(c[1], 0.0, 1.0), v = c[2];
  const int i = static_cast<int>(h);
  const double f = h - i, p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
  const double table[6][3] = {{v, t, p}, {q, v, p}, {p, v, t}, {p, q, v}, {t, p, v}, {v, p, q}};
  set_color(in, table[i][0], table[i][1], table[i][2]);
}

ColorSpace device_family_space(SpaceFamily family) {
  ColorSpace space;
  space.family = family;
  space.components = family == SpaceFamily::Cmyk ? 4 : family == SpaceFamily::Rgb ? 3 : 1;
  return space;
}

// The device colour operators set their own space as well as the colour.
void set_device_space(Interpreter& in, SpaceFamily family) {
  if (in.gs.space.family != family || in.gs.space.array) in.gs.space = device_family_space(family);
}

std::optional<SpaceFamily> device_family_named(std::string_view name) {
  if (name == "DeviceGray" || name == "CalGray" || name == "CIEBasedA" || name == "G") return SpaceFamily::Gray;
  if (name == "DeviceRGB" || name == "CalRGB" || name == "CIEBasedABC" || name == "CIEBasedDEF" || name == "Lab" ||
      name == "RGB")
    return SpaceFamily::Rgb;
  if (name == "DeviceCMYK" || name == "CIEBasedDEFG" || name == "CMYK") return SpaceFamily::Cmyk;
  return std::nullopt;
}

std::string_view space_name(const Object& o) {
  if (const auto* n = std::get_if<Name>(&o.v)) return n->text;
  if (const auto* a = std::get_if<ArrayObj>(&o.v); a && !a->items->empty()) {
    if (const auto* n = std::get_if<Name>(&a->items->front().v)) return n->text;
  }
  return {};
}

// A colour space as setcolorspace takes it: a family name, or an array naming the family
// and its parameters. Spaces of the CIE and ICC families are drawn as the device space of
// their number of components; separations and DeviceN as a black ink of their tint.
Result<ColorSpace> parse_color_space(const Object& o, bool base) {
  const std::string_view name = space_name(o);
  const auto* a = std::get_if<ArrayObj>(&o.v);
  if (const auto family = device_family_named(name)) return device_family_space(*family);
  if (name == "ICCBased" && a && a->items->size() >= 2) {
    const auto* d = std::get_if<DictObj>(&(*a->items)[1].v);
    double n = 3;
    if (d) {
      const auto found = d->dict->entries.find("N");
      if (found != d->dict->entries.end() && found->second.is_number()) n = std::get<double>(found->second.v);
    }
    return device_family_space(n == 1 ? SpaceFamily::Gray : n == 4 ? SpaceFamily::Cmyk : SpaceFamily::Rgb);
  }
  if (base) return type_error("setcolorspace");
  if (name == "Pattern") {
    ColorSpace space;
    space.family = SpaceFamily::Pattern;
    return space;
  }
  if ((name == "Separation" || name == "DeviceN") && a && a->items->size() >= 2) {
    ColorSpace space;
    space.family = SpaceFamily::Separation;
    space.components = 1;
    if (name == "DeviceN") {
      const auto* names = std::get_if<ArrayObj>(&(*a->items)[1].v);
      space.components = names ? int(std::clamp<std::size_t>(names->items->size(), 1, 32)) : 1;
    }
    return space;
  }
  if ((name == "Indexed" || name == "I") && a && a->items->size() >= 4) {
    LQ_ASSIGN_OR_RETURN(const ColorSpace inner, parse_color_space((*a->items)[1], true));
    const Object& hival = (*a->items)[2];
    if (!hival.is_number()) return type_error("setcolorspace");
    ColorSpace space;
    space.family = SpaceFamily::Indexed;
    space.components = 1;
    space.base = inner.family;
    space.base_components = inner.components;
    space.hival = static_cast<int>(std::clamp(std::get<double>(hival.v), 0.0, 4095.0));
    // A table given as a procedure is not run: the colours read as black.
    if (const auto* table = std::get_if<StringObj>(&(*a->items)[3].v)) {
      space.lookup = std::make_shared<const std::string>(table->view());
    }
    return space;
  }
  return ConvertError::invalid("PostScript colour space '" + std::string(name.substr(0, 64)) + "' is not supported");
}

Status arc(Interpreter& in, bool clockwise) {
  LQ_ASSIGN_OR_RETURN(double a2, pop_number(in, "arc"));
  LQ_ASSIGN_OR_RETURN(double a1, pop_number(in, "arc"));
  LQ_ASSIGN_OR_RETURN(double r, pop_number(in, "arc"));
  LQ_ASSIGN_OR_RETURN(double cy, pop_number(in, "arc"));
  LQ_ASSIGN_OR_RETURN(double cx, pop_number(in, "arc"));
  if (!clockwise) {
    while (a2 < a1) a2 += 360;
  } else {
    while (a2 > a1) a2 -= 360;
  }
  const double sweep = std::clamp(a2 - a1, -3600.0, 3600.0);
  const int pieces = std::max(1, static_cast<int>(std::ceil(std::fabs(sweep) / 90)));
  const double step = sweep / pieces * std::numbers::pi / 180;
  double t = a1 * std::numbers::pi / 180;
  const auto at = [&](double angle) { return std::pair{cx + r * std::cos(angle), cy + r * std::sin(angle)}; };
  const auto start = at(t);
  LQ_TRY(segment(in, in.gs.current ? 'L' : 'M', {start}));
  const double k = 4.0 / 3.0 * std::tan(step / 4);
  for (int i = 0; i < pieces; ++i) {
    const double t2 = t + step;
    const auto p0 = at(t), p3 = at(t2);
    const std::pair c1{p0.first - k * r * std::sin(t), p0.second + k * r * std::cos(t)};
    const std::pair c2{p3.first + k * r * std::sin(t2), p3.second - k * r * std::cos(t2)};
    LQ_TRY(segment(in, 'C', {c1, c2, p3}));
    t = t2;
  }
  return ok_status();
}

}  // namespace

// The path is kept as device-space path data ("M x,y L x,y C x,y x,y x,y Z"); read back
// through the inverse of the current matrix, it gives the user-space elements.
Result<std::vector<UserPathElement>> user_path_elements(Interpreter& in) {
  std::vector<UserPathElement> elements;
  if (!in.gs.path_has_segments) return elements;
  const auto inverse = matrix_invert(in.gs.ctm);
  if (!inverse) return ConvertError::invalid("PostScript transformation matrix is not invertible");
  const std::string& d = in.gs.path;
  std::size_t at = 0;
  const auto number = [&]() {
    while (at < d.size() && (d[at] == ' ' || d[at] == ',')) ++at;
    const char* start = d.data() + at;
    double v = 0;
    const auto [end, ec] = std::from_chars(start, d.data() + d.size(), v);
    at += std::size_t(end - start);
    return ec == std::errc{} ? v : 0.0;
  };
  while (at < d.size()) {
    const char command = d[at++];
    if (command == ' ') continue;
    UserPathElement e;
    e.kind = command == 'M' ? 0 : command == 'L' ? 1 : command == 'C' ? 2 : 3;
    for (int i = 0; i < kUserPathOperands[e.kind]; i += 2) {
      const double x = number();
      const double y = number();
      const auto p = apply(*inverse, x, y);
      e.xy[std::size_t(i)] = p.first;
      e.xy[std::size_t(i) + 1] = p.second;
    }
    elements.push_back(e);
    LQ_TRY(charge_memory(in, sizeof(UserPathElement)));
  }
  return elements;
}

namespace {

double ctm_scale(const Matrix& m) { return std::sqrt(std::fabs(m[0] * m[3] - m[1] * m[2])); }

// Whether a path only moves the current point: a subpath of one moveto is neither filled nor
// stroked (it is no degenerate subpath, which round caps would paint as a dot), and a node for
// it would paint nothing yet stand between the pieces of a string shown around it (plotting
// programs stroke before each moveto, their labels' letters included).
bool path_only_moves(std::string_view path) {
  return std::none_of(path.begin(), path.end(), [](char c) { return c >= 'A' && c <= 'Z' && c != 'M'; });
}

Status paint(Interpreter& in, Paint fill, Paint stroke, const char* rule) {
  GraphicsState& gs = in.gs;
  if (!gs.path_has_segments || path_only_moves(gs.path)) {
    gs.path.clear();
    gs.path_has_segments = false;
    gs.current.reset();
    return ok_status();
  }
  // A page beyond max_pages would start here: the pages finished so far already fill it.
  if (in.current_page.nodes.empty() && in.pages_finished >= in.max_pages) {
    return ConvertError::limit("PostScript exceeded max_pages");
  }
  LQ_TRY(ensure_page_pattern(in, fill));
  LQ_TRY(ensure_page_pattern(in, stroke));
  in.path_count += 1;
  if (in.path_count - in.page_first_path > kMaxPaths)
    return ConvertError::limit("PostScript exceeds " + std::to_string(kMaxPaths) + " paths");
  PathNode node;
  node.id = "eps-path-" + std::to_string(in.path_count);
  node.d = std::move(gs.path);
  node.fill_rule = rule;
  node.fill = std::move(fill);
  node.stroke.paint = std::move(stroke);
  // Width 0 asks for the thinnest line the device can draw: one pixel at any scale.
  if (gs.line_width == 0) {
    node.stroke.width = 1;
    node.stroke.non_scaling = true;
  } else {
    node.stroke.width = std::clamp(gs.line_width * ctm_scale(gs.ctm), 0.1, 100.0);
  }
  node.stroke.line_cap = gs.cap;
  node.stroke.line_join = gs.join;
  node.stroke.miter_limit = gs.miter_limit;
  for (double d : gs.dash) node.stroke.dash_array.push_back(d * ctm_scale(gs.ctm));
  node.stroke.dash_offset = gs.dash_offset * ctm_scale(gs.ctm);
  node.meta.kind = "eps:path";
  LQ_ASSIGN_OR_RETURN(node.clip_id, page_clip_id(in, gs.clip));
  take_charpath_layer(in, node);
  in.current_page.nodes.emplace_back(std::move(node));
  gs.path.clear();
  gs.path_has_segments = false;
  gs.current.reset();
  return ok_status();
}

}  // namespace

Status pop_n(Interpreter& in, std::size_t n, std::string_view op) {
  for (std::size_t i = 0; i < n; ++i) LQ_TRY(pop_any(in, op).ok() ? ok_status() : type_error(op));
  return ok_status();
}

namespace {

Result<Matrix> pop_matrix(Interpreter& in, std::string_view op) {
  LQ_ASSIGN_OR_RETURN(Object o, pop_any(in, op));
  auto* a = std::get_if<ArrayObj>(&o.v);
  if (!a || a->items->size() != 6) return type_error(op);
  Matrix m{};
  for (int i = 0; i < 6; ++i) {
    if (!(*a->items)[i].is_number()) return type_error(op);
    m[i] = std::get<double>((*a->items)[i].v);
  }
  return m;
}

// translate, scale and rotate with an optional matrix operand: with one, the matrix is
// filled and pushed instead of the CTM changing.
Status transform_op(Interpreter& in, Op op) {
  std::optional<Object> target;
  if (!in.operands.empty() && std::holds_alternative<ArrayObj>(in.operands.back().v)) {
    target = in.operands.back();
    in.operands.pop_back();
  }
  Matrix t = {1, 0, 0, 1, 0, 0};
  if (op == Op::Rotate) {
    LQ_ASSIGN_OR_RETURN(double angle, pop_number(in, "rotate"));
    const double a = angle * std::numbers::pi / 180;
    t = {std::cos(a), std::sin(a), -std::sin(a), std::cos(a), 0, 0};
  } else {
    LQ_ASSIGN_OR_RETURN(double y, pop_number(in, "transform"));
    LQ_ASSIGN_OR_RETURN(double x, pop_number(in, "transform"));
    t = op == Op::Translate ? Matrix{1, 0, 0, 1, x, y} : Matrix{x, 0, 0, y, 0, 0};
  }
  if (target) {
    auto* a = std::get_if<ArrayObj>(&target->v);
    if (a->items->size() != 6) return type_error("transform");
    for (int i = 0; i < 6; ++i) (*a->items)[i] = Object{t[i]};
    share_array_writes(in, a->items, 0, 6);
    return push(in, *target);
  }
  in.gs.ctm = matrix_multiply(t, in.gs.ctm);
  return ok_status();
}

Status point_transform(Interpreter& in, Op op) {
  Matrix m = in.gs.ctm;
  if (!in.operands.empty() && std::holds_alternative<ArrayObj>(in.operands.back().v)) {
    LQ_ASSIGN_OR_RETURN(m, pop_matrix(in, "transform"));
  }
  LQ_ASSIGN_OR_RETURN(double y, pop_number(in, "transform"));
  LQ_ASSIGN_OR_RETURN(double x, pop_number(in, "transform"));
  if (op == Op::Itransform || op == Op::Idtransform) {
    const auto inverse = matrix_invert(m);
    if (!inverse) return ConvertError::invalid("PostScript transformation matrix is not invertible");
    m = *inverse;
  }
  if (op == Op::Dtransform || op == Op::Idtransform) m[4] = m[5] = 0;
  const auto p = apply(m, x, y);
  LQ_TRY(push(in, Object{p.first}));
  return push(in, Object{p.second});
}

// The page size a page device request names, for pages not yet begun.
Status page_device(Interpreter& in) {
  LQ_ASSIGN_OR_RETURN(Object o, pop_any(in, "setpagedevice"));
  auto* d = std::get_if<DictObj>(&o.v);
  if (!d) return type_error("setpagedevice");
  const auto size = d->dict->entries.find("PageSize");
  if (size == d->dict->entries.end()) return ok_status();
  auto* a = std::get_if<ArrayObj>(&size->second.v);
  if (!a || a->items->size() != 2 || !(*a->items)[0].is_number() || !(*a->items)[1].is_number()) return ok_status();
  const double w = std::get<double>((*a->items)[0].v), h = std::get<double>((*a->items)[1].v);
  if (!(w >= 1 && h >= 1) || in.setup.fixed || !in.current_page.nodes.empty()) return ok_status();
  // A document's box stays its page unless the medium asked for holds it.
  if (in.setup.box && !medium_holds(*in.setup.box, w, h)) return ok_status();
  in.setup.box.reset();
  in.setup.llx = in.setup.lly = 0;
  in.setup.width = std::min(kMaxPageSide, w);
  in.setup.height = std::min(kMaxPageSide, h);
  in.current_page.width = in.setup.width;
  in.current_page.height = in.setup.height;
  in.gs.ctm = {1, 0, 0, -1, 0, in.setup.height};
  return ok_status();
}

}  // namespace

bool is_blank_path(const std::string& path) {
  return std::all_of(path.begin(), path.end(), [](char c) { return c == ' '; });
}

Page blank_page(const Interpreter& in, std::uint64_t number) {
  Page page = new_page(number, "eps", in.setup.width, in.setup.height);
  page.title = "PostScript page " + std::to_string(number);
  return page;
}

Status finish_page(Interpreter& in) {
  // Each page has the clip budget whole; the clips no state holds any more are let go.
  in.page_clip_count = 0;
  compact_clips(in);
  if (in.current_page.nodes.empty()) return ok_status();
  // The page held since the last one finished is handed on; this one is held in its place.
  if (in.sink != nullptr) {
    for (Page& page : in.finished_pages) LQ_TRY(in.sink->emit_page(std::move(page)));
    in.finished_pages.clear();
  }
  const std::uint64_t next = in.current_page.number + 1;
  place_page_text_layer(in);
  in.pages_finished += 1;
  in.finished_pages.push_back(std::move(in.current_page));
  in.current_page = blank_page(in, next);
  in.page_first_path = in.path_count;
  in.page_first_text = in.text_count;
  in.page_first_image = in.image_count;
  in.page_clips.clear();
  in.page_patterns.clear();
  return ok_status();
}

std::string clip_key(const ClipDef& def) {
  std::string key = std::to_string(def.parent);
  key += def.evenodd ? 'e' : 'n';
  key += def.d;
  return key;
}

Result<std::optional<std::string>> page_clip_id(Interpreter& in, std::int64_t clip) {
  if (clip < 0 || std::size_t(clip) >= in.clips.size()) return std::optional<std::string>{};
  // The clips not yet on this page, innermost first; each clip's parent is older than it.
  std::vector<std::int64_t> missing;
  for (std::int64_t at = clip; at >= 0 && !in.page_clips.contains(at); at = in.clips[std::size_t(at)].parent) {
    missing.push_back(at);
  }
  for (auto k = missing.rbegin(); k != missing.rend(); ++k) {
    const ClipDef& def = in.clips[std::size_t(*k)];
    LQ_TRY(charge_memory(in, def.d.size() + sizeof(ClipPath) + 64));
    ClipPath path;
    path.id = "eps-clip-" + std::to_string(in.current_page.clips.size() + 1);
    path.d = def.d;
    path.fill_rule = def.evenodd ? "evenodd" : "nonzero";
    if (def.parent >= 0) path.parent_id = in.page_clips[def.parent];
    in.page_clips.emplace(*k, path.id);
    in.current_page.clips.push_back(std::move(path));
  }
  return std::optional<std::string>{in.page_clips[clip]};
}

namespace {

// The corners of an outline that is one upright rectangle ("M a,b L c,b L c,d L a,d Z", or
// the same turned the other way), as x0, y0, x1, y1; none for any other outline.
std::optional<std::array<double, 4>> upright_rect(const std::string& d) {
  std::vector<std::pair<double, double>> points;
  std::size_t at = 0;
  bool closed = false;
  while (at < d.size()) {
    const char command = d[at++];
    if (command == ' ') continue;
    if (closed) return std::nullopt;
    if (command == 'Z') {
      closed = true;
      continue;
    }
    if ((command == 'M') != points.empty() || (command != 'M' && command != 'L') || points.size() >= 5) {
      return std::nullopt;
    }
    double xy[2];
    for (double& v : xy) {
      while (at < d.size() && (d[at] == ' ' || d[at] == ',')) ++at;
      const auto [end, ec] = std::from_chars(d.data() + at, d.data() + d.size(), v);
      if (ec != std::errc{}) return std::nullopt;
      at = std::size_t(end - d.data());
    }
    points.emplace_back(xy[0], xy[1]);
  }
  if (points.size() == 5 && points[4] == points[0]) points.pop_back();
  if (points.size() != 4) return std::nullopt;
  const bool across = points[0].second == points[1].second && points[1].first == points[2].first &&
                      points[2].second == points[3].second && points[3].first == points[0].first;
  const bool down = points[0].first == points[1].first && points[1].second == points[2].second &&
                    points[2].first == points[3].first && points[3].second == points[0].second;
  if (!across && !down) return std::nullopt;
  return std::array<double, 4>{std::min(points[0].first, points[2].first), std::min(points[0].second, points[2].second),
                               std::max(points[0].first, points[2].first),
                               std::max(points[0].second, points[2].second)};
}

std::string rect_outline(const std::array<double, 4>& r) {
  const FixedForm form{2, false, NegativeZero::kDrop, NonFiniteText::kZero};
  std::string d;
  const std::pair<double, double> corners[4] = {{r[0], r[1]}, {r[2], r[1]}, {r[2], r[3]}, {r[0], r[3]}};
  for (int i = 0; i < 4; ++i) {
    d += i == 0 ? "M " : "L ";
    append_fixed_number(d, corners[i].first, form);
    d += ',';
    append_fixed_number(d, corners[i].second, form);
    d += ' ';
  }
  d += "Z ";
  return d;
}

// clip and eoclip: the current path (kept) becomes the clip, within the clip in force. An
// empty path clips everything away.
Status set_clip(Interpreter& in, bool evenodd) {
  GraphicsState& gs = in.gs;
  ClipDef def;
  def.parent = gs.clip;
  def.evenodd = evenodd;
  def.last = gs.current;
  def.d = gs.path_has_segments && !is_blank_path(gs.path) ? gs.path : std::string("M 0,0 Z ");
  def.rect = upright_rect(def.d);
  // A rectangle within a rectangle is their intersection, set within the outer one's parent;
  // one holding the whole of the clip in force (or of the page) changes nothing.
  if (def.rect && def.parent >= 0) {
    const ClipDef& outer = in.clips[std::size_t(def.parent)];
    if (outer.rect) {
      auto& r = *def.rect;
      const auto& o = *outer.rect;
      if (r[0] <= o[0] && r[1] <= o[1] && r[2] >= o[2] && r[3] >= o[3]) return ok_status();
      r = {std::max(r[0], o[0]), std::max(r[1], o[1]), std::min(r[2], o[2]), std::min(r[3], o[3])};
      if (r[2] < r[0]) r[2] = r[0];
      if (r[3] < r[1]) r[3] = r[1];
      def.parent = outer.parent;
      def.evenodd = false;
      def.d = rect_outline(r);
    }
  }
  if (def.rect && def.parent < 0) {
    const auto& r = *def.rect;
    if (r[0] <= 0 && r[1] <= 0 && r[2] >= in.setup.width && r[3] >= in.setup.height) {
      gs.clip = -1;
      return ok_status();
    }
  }
  if (def.parent >= 0) {
    const ClipDef& outer = in.clips[std::size_t(def.parent)];
    if (outer.d == def.d && outer.evenodd == def.evenodd) return ok_status();  // the same clip again
    def.nesting = outer.nesting + 1;
    if (def.nesting > kMaxClipNesting) {
      warn(in, "PostScript clips nested more than " + std::to_string(kMaxClipNesting) + " deep are not applied");
      return ok_status();
    }
  }
  std::string key = clip_key(def);
  if (const auto found = in.clip_lookup.find(key); found != in.clip_lookup.end()) {
    gs.clip = found->second;
    return ok_status();
  }
  if (in.page_clip_count >= kMaxClips)
    return ConvertError::limit("PostScript exceeds " + std::to_string(kMaxClips) + " clipping paths on a page");
  LQ_TRY(charge_memory(in, 2 * key.size() + sizeof(ClipDef) + 64));
  in.page_clip_count += 1;
  in.clips.push_back(std::move(def));
  gs.clip = std::int64_t(in.clips.size()) - 1;
  in.clip_lookup.emplace(std::move(key), gs.clip);
  return ok_status();
}

// clippath: the current path becomes the outline of the clip in force (the page when none;
// of nested clips, the innermost one's).
Status clip_to_path(Interpreter& in) {
  GraphicsState& gs = in.gs;
  if (gs.clip >= 0) {
    const ClipDef& def = in.clips[std::size_t(gs.clip)];
    LQ_TRY(charge_memory(in, def.d.size()));
    gs.path = def.d;
    gs.current = def.last;
    if (!gs.current && def.rect) gs.current = std::pair{(*def.rect)[0], (*def.rect)[1]};
  } else {
    gs.path = rect_outline({0, 0, in.setup.width, in.setup.height});
    gs.current = std::pair{0.0, 0.0};
  }
  gs.path_has_segments = true;
  return ok_status();
}

// rectfill, rectstroke and rectclip: the rectangle is painted as a path of its own, and the
// path under construction is left as it was.
Status rect_op(Interpreter& in, Op op) {
  GraphicsState& gs = in.gs;
  if (!in.operands.empty() && !in.operands.back().is_number()) {
    LQ_TRY(pop_n(in, 1, "rectfill"));
    warn(in, "PostScript rectangle lists are omitted");
    return ok_status();
  }
  LQ_ASSIGN_OR_RETURN(double h, pop_number(in, "rectfill"));
  LQ_ASSIGN_OR_RETURN(double w, pop_number(in, "rectfill"));
  LQ_ASSIGN_OR_RETURN(double y, pop_number(in, "rectfill"));
  LQ_ASSIGN_OR_RETURN(double x, pop_number(in, "rectfill"));
  const GraphicsState saved = gs;
  gs.path.clear();
  gs.path_has_segments = false;
  LQ_TRY(segment(in, 'M', {{x, y}}));
  LQ_TRY(segment(in, 'L',
                 {
                     {x + w, y},
                 }));
  LQ_TRY(segment(in, 'L', {{x + w, y + h}}));
  LQ_TRY(segment(in, 'L', {{x, y + h}}));
  gs.path += "Z ";
  // rectclip clips to the rectangle and leaves no current path.
  if (op == Op::Rectclip) {
    LQ_TRY(set_clip(in, false));
    gs.path.clear();
    gs.path_has_segments = false;
    gs.current.reset();
    return ok_status();
  }
  LQ_TRY(op == Op::Rectfill ? paint(in, gs.fill, PaintNone{}, "nonzero")
                            : paint(in, PaintNone{}, gs.stroke, "nonzero"));
  gs.path = saved.path;
  gs.path_has_segments = saved.path_has_segments;
  gs.current = saved.current;
  return ok_status();
}

}  // namespace

// The graphics operators run by group: the operator table of ps_interpreter.cpp sends each
// operator straight to its group (as ps_operators.def gives it), so no operator passes
// through another group's switch on its way.

// Path construction, and what the path answers.
Status run_path_operator(Interpreter& in, Op op) {
  GraphicsState& gs = in.gs;
  switch (op) {
    case Op::Moveto:
    case Op::Lineto: {
      LQ_ASSIGN_OR_RETURN(auto p, pop_point(in, "moveto"));
      if (op == Op::Lineto && !gs.current) return ConvertError::invalid("PostScript lineto has no current point");
      return segment(in, op == Op::Moveto ? 'M' : 'L', {p});
    }
    case Op::Rmoveto:
    case Op::Rlineto: {
      LQ_ASSIGN_OR_RETURN(auto d, pop_point(in, "rmoveto"));
      LQ_ASSIGN_OR_RETURN(auto c, user_current(in, "rmoveto"));
      return segment(in, op == Op::Rmoveto ? 'M' : 'L', {{c.first + d.first, c.second + d.second}});
    }
    case Op::Curveto:
    case Op::Rcurveto: {
      LQ_ASSIGN_OR_RETURN(auto p3, pop_point(in, "curveto"));
      LQ_ASSIGN_OR_RETURN(auto p2, pop_point(in, "curveto"));
      LQ_ASSIGN_OR_RETURN(auto p1, pop_point(in, "curveto"));
      if (op == Op::Rcurveto) {
        LQ_ASSIGN_OR_RETURN(auto c, user_current(in, "rcurveto"));
        for (auto* p : {&p1, &p2, &p3}) p->first += c.first, p->second += c.second;
      } else if (!gs.current) {
        return ConvertError::invalid("PostScript curveto has no current point");
      }
      return segment(in, 'C', {p1, p2, p3});
    }
    case Op::Arc:
    case Op::Arcn: return arc(in, op == Op::Arcn);
    case Op::Closepath:
      if (gs.path_has_segments) gs.path += "Z ";
      return ok_status();
    case Op::Newpath:
      gs.path.clear();
      gs.path_has_segments = false;
      gs.current.reset();
      return ok_status();
    case Op::CurrentPoint: {
      LQ_ASSIGN_OR_RETURN(auto c, user_current(in, "currentpoint"));
      LQ_TRY(push(in, Object{c.first}));
      return push(in, Object{c.second});
    }
    // The box of the path's points (control points included) in user space; the page's
    // box when there is no path.
    case Op::Pathbbox: {
      // (A matrix that cannot be inverted gives the page's box too.)
      Result<std::vector<UserPathElement>> walked = user_path_elements(in);
      const std::vector<UserPathElement> elements = walked.ok() ? std::move(*walked) : std::vector<UserPathElement>{};
      const std::array<double, 4> box =
          user_path_bounds(elements).value_or(std::array<double, 4>{0, 0, in.setup.width, in.setup.height});
      for (double v : box) LQ_TRY(push(in, Object{v}));
      return ok_status();
    }
    case Op::Flattenpath:
    default: return ok_status();
  }
}

// Painting the path or a rectangle; clipping.
Status run_paint_operator(Interpreter& in, Op op) {
  GraphicsState& gs = in.gs;
  switch (op) {
    case Op::Fill: return paint(in, gs.fill, PaintNone{}, "nonzero");
    case Op::Eofill: return paint(in, gs.fill, PaintNone{}, "evenodd");
    case Op::StrokeOp: return paint(in, PaintNone{}, gs.stroke, "nonzero");
    case Op::Rectfill:
    case Op::Rectstroke:
    case Op::Rectclip: return rect_op(in, op);
    case Op::Clip:
    case Op::Eoclip: return set_clip(in, op == Op::Eoclip);
    case Op::Clippath: return clip_to_path(in);
    case Op::Initclip: gs.clip = -1; return ok_status();
    case Op::Clipsave:
      if (gs.clip_saves.size() >= kMaxGraphicsDepth) return ConvertError::limit("PostScript clipsave nests too deeply");
      LQ_TRY(charge_memory(in, sizeof(std::int64_t)));
      gs.clip_saves.push_back(gs.clip);
      return ok_status();
    case Op::Cliprestore:
      if (!gs.clip_saves.empty()) {
        gs.clip = gs.clip_saves.back();
        gs.clip_saves.pop_back();
      }
      return ok_status();
    default: return ok_status();
  }
}

// Colours: setting them in any of the colour spaces, and reading the current one.
Status run_colour_operator(Interpreter& in, Op op) {
  GraphicsState& gs = in.gs;
  switch (op) {
    case Op::Setgray: {
      if (in.operands.empty()) return ConvertError::invalid("PostScript setgray is missing value");
      LQ_ASSIGN_OR_RETURN(double v, pop_number(in, "setgray"));
      set_color(in, v, v, v);
      set_device_space(in, SpaceFamily::Gray);
      gs.components = {v};
      return ok_status();
    }
    case Op::Setrgbcolor:
    case Op::Sethsbcolor: {
      static constexpr const char* kMissing[] = {"blue", "green", "red"};
      double c[3];
      for (int i = 2; i >= 0; --i) {
        if (in.operands.empty())
          return ConvertError::invalid(std::string("PostScript setrgbcolor is missing ") + kMissing[2 - i]);
        LQ_ASSIGN_OR_RETURN(c[i], pop_number(in, "setrgbcolor"));
      }
      if (op == Op::Sethsbcolor) {
        set_hsb_color(in, c);
      } else {
        set_color(in, c[0], c[1], c[2]);
      }
      set_device_space(in, SpaceFamily::Rgb);
      gs.components.assign(gs.rgb.begin(), gs.rgb.end());
      if (op == Op::Setrgbcolor) gs.components.assign(std::begin(c), std::end(c));
      return ok_status();
    }
    case Op::Setcmykcolor: {
      LQ_ASSIGN_OR_RETURN(double k, pop_number(in, "setcmykcolor"));
      LQ_ASSIGN_OR_RETURN(double y, pop_number(in, "setcmykcolor"));
      LQ_ASSIGN_OR_RETURN(double m, pop_number(in, "setcmykcolor"));
      LQ_ASSIGN_OR_RETURN(double c, pop_number(in, "setcmykcolor"));
      set_color(in, 1 - std::min(1.0, c + k), 1 - std::min(1.0, m + k), 1 - std::min(1.0, y + k));
      set_device_space(in, SpaceFamily::Cmyk);
      gs.components = {c, m, y, k};
      return ok_status();
    }
    // A new space starts at its initial colour, black in every family drawn here.
    case Op::Setcolorspace: {
      LQ_ASSIGN_OR_RETURN(Object o, pop_any(in, "setcolorspace"));
      LQ_ASSIGN_OR_RETURN(ColorSpace space, parse_color_space(o, false));
      LQ_TRY(charge_memory(in, sizeof(ColorSpace)));
      space.array = std::make_shared<const Object>(std::move(o));
      gs.space = std::move(space);
      double initial[32] = {};
      if (gs.space.family == SpaceFamily::Cmyk) initial[3] = 1;
      if (gs.space.family == SpaceFamily::Separation) initial[0] = 1;
      const auto rgb = space_rgb(gs.space, initial);
      set_color(in, rgb[0], rgb[1], rgb[2]);
      gs.components.assign(initial, initial + (gs.space.family == SpaceFamily::Pattern ? 0 : gs.space.components));
      gs.pattern.reset();
      return ok_status();
    }
    // The colour's components in the current space; a pattern is not drawn (its colour stays).
    case Op::Setcolor: {
      if (gs.space.family == SpaceFamily::Pattern) return set_pattern_color(in);
      double c[32] = {};
      const int n = gs.space.components;
      for (int i = n - 1; i >= 0; --i) {
        LQ_ASSIGN_OR_RETURN(c[i], pop_number(in, "setcolor"));
      }
      const auto rgb = space_rgb(gs.space, c);
      set_color(in, rgb[0], rgb[1], rgb[2]);
      gs.components.assign(c, c + n);
      return ok_status();
    }
    case Op::CurrentColor:
      for (double v : gs.components) LQ_TRY(push(in, Object{v}));
      if (gs.space.family == SpaceFamily::Pattern) {
        return push(in, gs.pattern ? Object{DictObj{gs.pattern}} : Object{Null{}});
      }
      return ok_status();
    case Op::CurrentGray: return push(in, Object{0.3 * gs.rgb[0] + 0.59 * gs.rgb[1] + 0.11 * gs.rgb[2]});
    case Op::CurrentRgbcolor:
      for (double v : gs.rgb) LQ_TRY(push(in, Object{v}));
      return ok_status();
    case Op::CurrentCmykcolor:
      for (double v : gs.rgb) LQ_TRY(push(in, Object{1 - v}));
      return push(in, Object{0.0});
    case Op::CurrentHsbcolor: {
      const auto [hue, saturation, brightness] = rgb_to_hsb(gs.rgb);
      LQ_TRY(push(in, Object{hue}));
      LQ_TRY(push(in, Object{saturation}));
      return push(in, Object{brightness});
    }
    case Op::CurrentColorspace: {
      if (gs.space.array && std::holds_alternative<ArrayObj>(gs.space.array->v)) return push(in, *gs.space.array);
      static constexpr const char* kNames[] = {"DeviceGray", "DeviceRGB", "DeviceCMYK"};
      const int which = gs.space.family == SpaceFamily::Rgb ? 1 : gs.space.family == SpaceFamily::Cmyk ? 2 : 0;
      auto items = std::make_shared<ArrayBody>();
      items->push_back(Object{Name{gs.space.array ? std::string(space_name(*gs.space.array)) : kNames[which], false}});
      return push(in, Object{ArrayObj{items, false}});
    }
    // Overprinting has no meaning on one page of colour; the setting is taken and reads back false.
    case Op::SetOverprint: return pop_n(in, 1, "setoverprint");
    case Op::CurrentOverprint: return push(in, Object{false});
    default: return ok_status();
  }
}

// Line width, caps, joins, the miter limit, dashes and flatness.
Status run_line_operator(Interpreter& in, Op op) {
  GraphicsState& gs = in.gs;
  switch (op) {
    case Op::Setlinewidth: {
      double v = 1.0;
      if (!in.operands.empty()) {
        LQ_ASSIGN_OR_RETURN(v, pop_number(in, "setlinewidth"));
      }
      gs.line_width = std::min(100.0, std::max(0.0, v));
      return ok_status();
    }
    case Op::CurrentLinewidth: return push(in, Object{gs.line_width});
    case Op::Setlinecap:
    case Op::Setlinejoin: {
      LQ_ASSIGN_OR_RETURN(double v, pop_number(in, "setlinecap"));
      const int k = static_cast<int>(std::clamp(v, 0.0, 2.0));
      if (op == Op::Setlinecap) gs.cap = k == 1 ? LineCap::Round : k == 2 ? LineCap::Square : LineCap::Butt;
      if (op == Op::Setlinejoin) gs.join = k == 1 ? LineJoin::Round : k == 2 ? LineJoin::Bevel : LineJoin::Miter;
      return ok_status();
    }
    case Op::Setmiterlimit: {
      LQ_ASSIGN_OR_RETURN(double v, pop_number(in, "setmiterlimit"));
      gs.miter_limit = std::clamp(v, 1.0, 100.0);
      return ok_status();
    }
    case Op::Setdash: {
      LQ_ASSIGN_OR_RETURN(double offset, pop_number(in, "setdash"));
      LQ_ASSIGN_OR_RETURN(Object o, pop_any(in, "setdash"));
      auto* a = std::get_if<ArrayObj>(&o.v);
      if (!a) return type_error("setdash");
      gs.dash.clear();
      for (const Object& item : *a->items) {
        if (item.is_number()) gs.dash.push_back(std::clamp(std::get<double>(item.v), 0.0, kMaxCoordinate));
      }
      if (gs.dash.size() > 256) gs.dash.resize(256);
      if (std::all_of(gs.dash.begin(), gs.dash.end(), [](double d) { return d == 0; })) gs.dash.clear();
      if (gs.dash.size() % 2 == 1) gs.dash.insert(gs.dash.end(), gs.dash.begin(), gs.dash.end());
      gs.dash_offset = std::isfinite(offset) ? offset : 0;
      return ok_status();
    }
    case Op::Setflat: {
      LQ_ASSIGN_OR_RETURN(double v, pop_number(in, "setflat"));
      gs.flat = std::clamp(v, 0.2, 100.0);
      return ok_status();
    }
    case Op::CurrentFlat: return push(in, Object{gs.flat});
    case Op::CurrentLinecap: return push(in, Object{double(static_cast<int>(gs.cap))});
    case Op::CurrentLinejoin: return push(in, Object{double(static_cast<int>(gs.join))});
    case Op::CurrentMiterlimit: return push(in, Object{gs.miter_limit});
    case Op::CurrentDash: {
      auto items = std::make_shared<ArrayBody>();
      for (double d : gs.dash) items->push_back(Object{d});
      LQ_TRY(push(in, Object{ArrayObj{items, false}}));
      return push(in, Object{gs.dash_offset});
    }
    // Strokes are not adjusted to device pixels; the setting is taken and reads back false.
    case Op::SetStrokeAdjust: return pop_n(in, 1, "setstrokeadjust");
    case Op::CurrentStrokeAdjust: return push(in, Object{false});
    default: return ok_status();
  }
}

// The current transformation matrix, matrices as operands, and points through them.
Status run_matrix_operator(Interpreter& in, Op op) {
  GraphicsState& gs = in.gs;
  switch (op) {
    case Op::Translate:
    case Op::Scale:
    case Op::Rotate: return transform_op(in, op);
    case Op::Concat: {
      LQ_ASSIGN_OR_RETURN(Matrix m, pop_matrix(in, "concat"));
      gs.ctm = matrix_multiply(m, gs.ctm);
      return ok_status();
    }
    case Op::MatrixOp: return push(in, matrix_object({1, 0, 0, 1, 0, 0}));
    // The matrix operators that fill their last operand give the result in its place.
    case Op::ConcatMatrix: {
      LQ_TRY(pop_n(in, 1, "concatmatrix"));
      LQ_ASSIGN_OR_RETURN(Matrix b, pop_matrix(in, "concatmatrix"));
      LQ_ASSIGN_OR_RETURN(Matrix a, pop_matrix(in, "concatmatrix"));
      return push(in, matrix_object(matrix_multiply(a, b)));
    }
    case Op::InvertMatrix: {
      LQ_TRY(pop_n(in, 1, "invertmatrix"));
      LQ_ASSIGN_OR_RETURN(Matrix a, pop_matrix(in, "invertmatrix"));
      const std::optional<Matrix> inverse = matrix_invert(a);
      if (!inverse) return ConvertError::invalid("PostScript invertmatrix has a matrix that cannot be inverted");
      return push(in, matrix_object(*inverse));
    }
    case Op::IdentMatrix: LQ_TRY(pop_n(in, 1, "identmatrix")); return push(in, matrix_object({1, 0, 0, 1, 0, 0}));
    case Op::CurrentMatrix:
    case Op::DefaultMatrix: {
      LQ_TRY(pop_n(in, 1, "currentmatrix"));
      const Matrix m =
          op == Op::CurrentMatrix ? gs.ctm : Matrix{1, 0, 0, -1, -in.setup.llx, in.setup.height + in.setup.lly};
      return push(in, matrix_object(m));
    }
    case Op::SetMatrix: {
      LQ_ASSIGN_OR_RETURN(gs.ctm, pop_matrix(in, "setmatrix"));
      return ok_status();
    }
    case Op::InitMatrix: gs.ctm = {1, 0, 0, -1, -in.setup.llx, in.setup.height + in.setup.lly}; return ok_status();
    case Op::Transform:
    case Op::Itransform:
    case Op::Dtransform:
    case Op::Idtransform: return point_transform(in, op);
    default: return ok_status();
  }
}

// The graphics state stack, pages and the page device.
Status run_graphics_state_operator(Interpreter& in, Op op) {
  GraphicsState& gs = in.gs;
  switch (op) {
    case Op::Gsave:
      if (in.gstack.size() >= kMaxGraphicsDepth) return ConvertError::limit("PostScript gsave nests too deeply");
      LQ_TRY(charge_memory(in, gs.path.size() + sizeof(GraphicsState)));
      in.gstack.push_back(gs);
      return ok_status();
    case Op::Grestore:
      if (!in.gstack.empty()) {
        gs = std::move(in.gstack.back());
        in.gstack.pop_back();
      }
      return ok_status();
    case Op::Grestoreall:
      if (!in.gstack.empty()) {
        gs = std::move(in.gstack.front());
        in.gstack.clear();
      }
      return ok_status();
    // showpage starts the next page unclipped.
    case Op::Showpage:
      gs.clip = -1;
      gs.clip_saves.clear();
      return finish_page(in);
    case Op::Setpagedevice: return page_device(in);
    // The graphics state a page starts with: matrix, path, clip, colour and line settings (the
    // font stays).
    case Op::Initgraphics: {
      GraphicsState fresh;
      fresh.ctm = {1, 0, 0, -1, -in.setup.llx, in.setup.height + in.setup.lly};
      fresh.font = gs.font;
      gs = std::move(fresh);
      return ok_status();
    }
    case Op::CurrentPagedevice: {
      auto size = std::make_shared<ArrayBody>();
      size->push_back(Object{in.setup.width});
      size->push_back(Object{in.setup.height});
      auto device = std::make_shared<DictBody>();
      device->entries["PageSize"] = Object{ArrayObj{size, false}};
      device->depth = 2;
      return push(in, Object{DictObj{device}});
    }
    case Op::Copypage:
    case Op::Erasepage:
    default: return ok_status();
  }
}

std::optional<std::array<double, 4>> user_path_bounds(const std::vector<UserPathElement>& elements) {
  std::optional<std::array<double, 4>> box;
  for (const UserPathElement& e : elements) {
    for (int i = 0; i < kUserPathOperands[e.kind]; i += 2) {
      const double x = e.xy[std::size_t(i)], y = e.xy[std::size_t(i) + 1];
      box = !box ? std::array<double, 4>{x, y, x, y}
                 : std::array<double, 4>{std::min((*box)[0], x), std::min((*box)[1], y), std::max((*box)[2], x),
                                         std::max((*box)[3], y)};
    }
  }
  return box;
}

// The pieces of path building and painting the other operator files draw with.
std::pair<double, double> apply_matrix(const Matrix& m, double x, double y) { return apply(m, x, y); }
Status path_segment(Interpreter& in, char command, std::initializer_list<std::pair<double, double>> user_points) {
  return segment(in, command, user_points);
}
Result<std::pair<double, double>> current_user_point(Interpreter& in, std::string_view op) {
  return user_current(in, op);
}
Status paint_path(Interpreter& in, Paint fill, Paint stroke, const char* rule) {
  return paint(in, std::move(fill), std::move(stroke), rule);
}
Status clip_to_current_path(Interpreter& in, bool evenodd) { return set_clip(in, evenodd); }
void set_rgb_color(Interpreter& in, double r, double g, double b) { set_color(in, r, g, b); }
std::string rgb_color_text(double r, double g, double b) { return color_text(r, g, b); }
Result<ColorSpace> color_space_of(const Object& o) { return parse_color_space(o, false); }
void clear_current_path(GraphicsState& gs) {
  gs.path.clear();
  gs.path_has_segments = false;
  gs.current.reset();
}

}  // namespace lq::postscript
