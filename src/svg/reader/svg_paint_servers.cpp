#include "svg/reader/svg_paint_servers.hpp"

#include <algorithm>
#include <cmath>

#include "base/text_utf8.hpp"
#include "svg/geometry/svg_transform.hpp"
#include "svg/reader/value_text.hpp"
#include "xml/xml_reader.hpp"

namespace lq {

namespace {

// href chains longer than this are not followed (they would be loops or drawn by nobody).
constexpr int kMaxGradientReferences = 16;
// Determinants below this flatten the gradient's plane: nothing a page can draw.
constexpr double kFlatDeterminant = 1e-18;
// A reflected or repeated gradient is written out period by period over the shape's box, up
// to this many periods and stops (beyond them its colour is painted).
constexpr double kMaxSpreadPeriods = 64;
constexpr std::size_t kMaxSpreadStops = 1024;

constexpr std::array<std::string_view, 6> kLinearLengths = {"x1", "y1", "x2", "y2", "", ""};
constexpr std::array<std::string_view, 6> kRadialLengths = {"cx", "cy", "r", "fx", "fy", "fr"};

std::string_view local_name(std::string_view name) {
  const std::size_t colon = name.find(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

// A number, or a number followed by '%' (a plain "px" suffix is taken as the number).
std::optional<SvgGradientLength> parse_gradient_length(std::string_view text) {
  std::string_view t = trim_unicode_white_space(text);
  SvgGradientLength length;
  if (t.ends_with('%')) {
    length.percent = true;
    t.remove_suffix(1);
  } else if (t.ends_with("px")) {
    t.remove_suffix(2);
  }
  const std::optional<double> value = xml::parse_decimal_f64(t);
  if (!value || !std::isfinite(*value)) return std::nullopt;
  length.value = *value;
  return length;
}

// The stop-color, stop-opacity and offset of one stop: its attributes, then its `style`
// declarations over them, whatever their order in the tag.
struct StopReader {
  SvgGradientStop stop;
  SvgColor current = 0;  // the stop's colour property, which currentColor takes

  void apply(std::string_view name, std::string_view value) {
    if (name == "stop-color") {
      if (equals_ascii_ci(trim_unicode_white_space(value), "currentcolor")) {
        stop.color = current;
      } else if (auto read = parse_svg_color(trim_unicode_white_space(value))) {
        stop.color = *read;
      }
    } else if (name == "stop-opacity") {
      if (auto read = xml::parse_decimal_f64(trim_unicode_white_space(value))) {
        stop.opacity = std::isfinite(*read) ? std::clamp(*read, 0.0, 1.0) : 1.0;
      }
    } else if (name == "offset") {
      if (auto read = parse_gradient_length(value)) {
        stop.offset = std::clamp(read->percent ? read->value / 100 : read->value, 0.0, 1.0);
      }
    }
  }

  void apply_style(std::string_view style) {
    for_each_svg_style_declaration(style, [&](const std::string& name, std::string_view value) {
      if (name != "offset") apply(name, value);
    });
  }
};

SvgColor mean_over_white(const std::vector<SvgGradientStop>& stops) {
  const auto channel = [&stops](int shift) {
    double sum = 0;
    for (const SvgGradientStop& stop : stops) {
      sum += 255.0 - stop.opacity * (255.0 - static_cast<double>((stop.color >> shift) & 0xFF));
    }
    return static_cast<SvgColor>(std::clamp(std::lround(sum / static_cast<double>(stops.size())), 0L, 255L));
  };
  return (channel(16) << 16) | (channel(8) << 8) | channel(0);
}

// A length in user or bounding-box units: a percentage of `extent` (1 for the box).
double resolve_length(const SvgGradientLength& length, double extent) {
  return length.percent ? length.value / 100 * extent : length.value;
}

bool all_finite(std::initializer_list<double> values) {
  return std::ranges::all_of(values, [](double v) { return std::isfinite(v); });
}

SvgGradientRef last_stop_paint(const SvgGradientDef& def) {
  auto paint = std::make_shared<SvgGradient>();
  paint->x2 = 1;
  paint->stops = {def.stops.back(), def.stops.back()};
  paint->stops.front().offset = 0;
  paint->stops.back().offset = 1;
  return paint;
}

// A linear gradient from p to p + v that reflects or repeats, as one that pads: written out
// over the periods that the box (mapped to the page by `to_page`) reaches. Nothing when it
// needs too many.
bool spread_over_box(SvgGradient& g, SvgSpread spread, const SvgBox& box, const Transform& to_page) {
  const double vx = g.x2 - g.x1, vy = g.y2 - g.y1;
  const double v2 = vx * vx + vy * vy;
  double t_min = INFINITY, t_max = -INFINITY;
  for (const auto& [cx, cy] :
       {std::pair{box.x, box.y}, std::pair{box.x + box.width, box.y}, std::pair{box.x, box.y + box.height},
        std::pair{box.x + box.width, box.y + box.height}}) {
    const auto [px, py] = svg_matrix_apply(to_page, cx, cy);
    const double t = ((px - g.x1) * vx + (py - g.y1) * vy) / v2;
    t_min = std::min(t_min, t);
    t_max = std::max(t_max, t);
  }
  if (!std::isfinite(t_min) || !std::isfinite(t_max)) return false;
  // One period more at either end, for a stroke's half beyond the box (a box that ends on
  // a period's end, but for rounding, needs no period after it).
  constexpr double kRounding = 1e-9;
  const double first = std::floor(std::min(t_min, 0.0) + kRounding) - 1;
  const double last = std::ceil(std::max(t_max, 1.0) - kRounding) + 1;
  const double periods = last - first;
  if (!(periods <= kMaxSpreadPeriods) || periods * static_cast<double>(g.stops.size() + 2) > kMaxSpreadStops) {
    return false;
  }
  const std::vector<SvgGradientStop> one = g.stops;
  std::vector<SvgGradientStop> all;
  for (double k = first; k < last; k += 1) {
    const bool mirrored = spread == SvgSpread::Reflect && std::fmod(std::fabs(k), 2.0) == 1.0;
    // Each period pads its own ends, so that it starts and ends at its end stops' colours.
    std::vector<SvgGradientStop> period;
    period.push_back(one.front());
    period.front().offset = 0;
    period.insert(period.end(), one.begin(), one.end());
    period.push_back(one.back());
    period.back().offset = 1;
    if (mirrored) {
      std::reverse(period.begin(), period.end());
      for (SvgGradientStop& stop : period) stop.offset = 1 - stop.offset;
    }
    for (SvgGradientStop stop : period) {
      stop.offset = (k - first + stop.offset) / periods;
      all.push_back(stop);
    }
  }
  const double x0 = g.x1, y0 = g.y1;
  g.x1 = x0 + first * vx;
  g.y1 = y0 + first * vy;
  g.x2 = x0 + last * vx;
  g.y2 = y0 + last * vy;
  g.stops = std::move(all);
  return true;
}

}  // namespace

SvgGradientRef bind_svg_gradient(const SvgGradientDef& def, const std::optional<SvgBox>& box,
                                 const std::array<double, 6>& to_page, double viewport_w, double viewport_h) {
  if (def.stops.size() < 2) return nullptr;
  // Only a linear gradient over a known box can be written out period by period.
  if (def.spread != SvgSpread::Pad && (def.radial || !box)) return nullptr;
  Transform units = kIdentity;
  double ew = 1, eh = 1, er = 1;
  if (def.user_space) {
    ew = viewport_w;
    eh = viewport_h;
    er = std::sqrt((viewport_w * viewport_w + viewport_h * viewport_h) / 2);
  } else {
    if (!box || !(box->width > 0) || !(box->height > 0)) return nullptr;
    units = {box->width, 0, 0, box->height, box->x, box->y};
  }
  const Transform m = svg_matrix_multiply(svg_matrix_multiply(to_page, units), def.transform);
  const double det = m[0] * m[3] - m[1] * m[2];
  if (!std::isfinite(det) || std::fabs(det) < kFlatDeterminant) return nullptr;
  auto paint = std::make_shared<SvgGradient>();
  paint->stops = def.stops;
  if (def.radial) {
    paint->radial = true;
    paint->cx = resolve_length(def.cx, ew);
    paint->cy = resolve_length(def.cy, eh);
    paint->r = resolve_length(def.r, er);
    paint->fx = def.fx ? resolve_length(*def.fx, ew) : paint->cx;
    paint->fy = def.fy ? resolve_length(*def.fy, eh) : paint->cy;
    paint->fr = resolve_length(def.fr, er);
    if (!(paint->r > 0)) return last_stop_paint(def);
    if (!(paint->fr >= 0) || paint->fr > paint->r) paint->fr = 0;
    paint->transform = m;
    if (!all_finite({paint->cx, paint->cy, paint->r, paint->fx, paint->fy, paint->fr})) return nullptr;
    return paint;
  }
  const double x1 = resolve_length(def.x1, ew), y1 = resolve_length(def.y1, eh);
  const double dx = resolve_length(def.x2, ew) - x1, dy = resolve_length(def.y2, eh) - y1;
  const double length2 = dx * dx + dy * dy;
  if (!all_finite({x1, y1, length2})) return nullptr;
  if (!(length2 > 0)) return last_stop_paint(def);
  // The colour at page point P is that of t = d.(M^-1 P - p1) / |d|^2, an affine function of
  // P whose gradient is g = M^-T d / |d|^2: the same gradient runs from M p1 over g / |g|^2.
  const double gx = (m[3] * dx - m[1] * dy) / det / length2;
  const double gy = (-m[2] * dx + m[0] * dy) / det / length2;
  const double g2 = gx * gx + gy * gy;
  if (!std::isfinite(g2) || !(g2 > 0)) return nullptr;
  const auto [px, py] = svg_matrix_apply(m, x1, y1);
  paint->x1 = px;
  paint->y1 = py;
  paint->x2 = px + gx / g2;
  paint->y2 = py + gy / g2;
  if (!all_finite({paint->x1, paint->y1, paint->x2, paint->y2})) return nullptr;
  if (def.spread != SvgSpread::Pad && !spread_over_box(*paint, def.spread, *box, to_page)) return nullptr;
  return paint;
}

namespace {

// The colour property of an element whose parent's is `inherited`: its `color` attribute,
// then what the style sheets give it, then its `style` declarations.
SvgColor own_color(const xml::XmlTag& tag, const SvgStyleSheet* sheet, SvgColor inherited) {
  SvgColor color = inherited;
  std::string_view id, classes;
  const auto take = [&color](std::string_view value) {
    if (auto read = parse_svg_color(value)) color = *read;
  };
  xml::XmlAttrIter it = tag.attrs(false);
  while (auto item = it.next()) {
    if (!item->ok()) continue;
    const std::string_view key = item->attr.key;
    if (key == "id") id = item->attr.raw_value;
    if (key == "class") classes = item->attr.raw_value;
  }
  it = tag.attrs(false);
  while (auto item = it.next()) {
    if (item->ok() && item->attr.key == "color") take(xml::attr_value_text(item->attr));
  }
  if (sheet != nullptr && !sheet->empty()) {
    if (auto given = sheet->style_for(tag.name, id, classes).color) color = *given;
  }
  it = tag.attrs(false);
  while (auto item = it.next()) {
    if (!item->ok()) continue;
    if (item->attr.key == "style") {
      for_each_svg_style_declaration(xml::attr_value_text(item->attr),
                                     [&](const std::string& name, std::string_view v) {
                                       if (name == "color") take(v);
                                     });
    }
  }
  return color;
}

}  // namespace

void SvgPaintServers::index() {
  indexed_ = true;
  xml::XmlReaderOptions options;
  options.trim_text = true;
  xml::XmlReader reader(document_, options);
  Element* open = nullptr;  // the gradient whose stops are being read
  std::size_t open_depth = 0;
  // The colour property of each open element, innermost last (black above the root).
  std::vector<SvgColor> colors;
  for (;;) {
    auto next = reader.next();
    if (!next.ok() || next->kind == xml::XmlEventKind::Eof) break;
    const xml::XmlEvent& ev = *next;
    if (ev.kind == xml::XmlEventKind::End) {
      if (open != nullptr && reader.depth() < open_depth) open = nullptr;
      if (!colors.empty()) colors.pop_back();
      continue;
    }
    if (ev.kind != xml::XmlEventKind::Start && ev.kind != xml::XmlEventKind::Empty) continue;
    const SvgColor inherited = colors.empty() ? SvgColor{0} : colors.back();
    // Only an element that names a colour (or that the style sheets may give one) has one of
    // its own.
    const bool own = ev.raw.find("color") != std::string_view::npos || (sheet_ != nullptr && !sheet_->empty());
    const SvgColor color = own ? own_color(ev.tag, sheet_, inherited) : inherited;
    if (ev.kind == xml::XmlEventKind::Start) colors.push_back(color);
    const std::string element = ascii_lower(local_name(ev.tag.name));
    if (element == "lineargradient" || element == "radialgradient") {
      Element read;
      read.radial = element == "radialgradient";
      const auto& names = read.radial ? kRadialLengths : kLinearLengths;
      std::string id;
      xml::XmlAttrIter it = ev.tag.attrs(false);
      while (auto item = it.next()) {
        if (!item->ok()) continue;
        const std::string value = xml::attr_value_text(item->attr);
        const std::string_view key = item->attr.key;
        if (key == "id") {
          id = value;
        } else if (ascii_lower(local_name(key)) == "href") {
          const std::string_view target = trim_unicode_white_space(value);
          if (target.starts_with('#')) read.href = std::string(target.substr(1));
        } else if (key == "gradientUnits") {
          const std::string_view units = trim_unicode_white_space(value);
          if (units == "userSpaceOnUse") read.user_space = true;
          if (units == "objectBoundingBox") read.user_space = false;
        } else if (key == "spreadMethod") {
          const std::string_view spread = trim_unicode_white_space(value);
          if (spread == "pad") read.spread = SvgSpread::Pad;
          if (spread == "reflect") read.spread = SvgSpread::Reflect;
          if (spread == "repeat") read.spread = SvgSpread::Repeat;
        } else if (key == "gradientTransform") {
          read.transform = parse_svg_transform(value);
        } else {
          for (std::size_t i = 0; i < names.size(); ++i) {
            if (!names[i].empty() && key == names[i]) read.lengths[i] = parse_gradient_length(value);
          }
        }
      }
      // The first element of an id is the one references reach.
      auto [found, added] = elements_.try_emplace(std::move(id), std::move(read));
      open = ev.kind == xml::XmlEventKind::Start && added ? &found->second : nullptr;
      open_depth = reader.depth();
    } else if (element == "stop" && open != nullptr) {
      StopReader stop;
      stop.current = color;
      std::optional<std::string> own_style;
      xml::XmlAttrIter it = ev.tag.attrs(false);
      while (auto item = it.next()) {
        if (!item->ok()) continue;
        const std::string key = ascii_lower(item->attr.key);
        const std::string value = xml::attr_value_text(item->attr);
        if (key == "style") {
          own_style = value;
        } else {
          stop.apply(key, value);
        }
      }
      if (own_style) stop.apply_style(*own_style);
      // Each offset is at least the one before it.
      if (!open->stops.empty()) stop.stop.offset = std::max(stop.stop.offset, open->stops.back().offset);
      open->stops.push_back(stop.stop);
      open->has_stops = true;
    }
  }
}

SvgGradientDefRef SvgPaintServers::resolve(const std::string& id) const {
  const auto first = elements_.find(id);
  if (id.empty() || first == elements_.end()) return nullptr;
  SvgGradientDef def;
  def.radial = first->second.radial;
  std::optional<bool> user_space;
  std::optional<SvgSpread> spread;
  std::optional<std::array<double, 6>> transform;
  std::array<std::optional<SvgGradientLength>, 6> lengths;
  const std::vector<SvgGradientStop>* stops = nullptr;
  std::string key = id;
  for (int hop = 0; hop <= kMaxGradientReferences; ++hop) {
    const auto found = elements_.find(key);
    if (key.empty() || found == elements_.end()) break;
    const Element& e = found->second;
    if (!user_space) user_space = e.user_space;
    if (!spread) spread = e.spread;
    if (!transform) transform = e.transform;
    // Geometry comes only from gradients of the same kind.
    if (e.radial == def.radial) {
      for (std::size_t i = 0; i < lengths.size(); ++i) {
        if (!lengths[i]) lengths[i] = e.lengths[i];
      }
    }
    if (stops == nullptr && e.has_stops) stops = &e.stops;
    key = e.href;
  }
  if (stops == nullptr || stops->empty()) return nullptr;
  def.user_space = user_space.value_or(false);
  def.spread = spread.value_or(SvgSpread::Pad);
  if (transform) def.transform = *transform;
  if (def.radial) {
    if (lengths[0]) def.cx = *lengths[0];
    if (lengths[1]) def.cy = *lengths[1];
    if (lengths[2]) def.r = *lengths[2];
    def.fx = lengths[3];
    def.fy = lengths[4];
    if (lengths[5]) def.fr = *lengths[5];
  } else {
    if (lengths[0]) def.x1 = *lengths[0];
    if (lengths[1]) def.y1 = *lengths[1];
    if (lengths[2]) def.x2 = *lengths[2];
    if (lengths[3]) def.y2 = *lengths[3];
  }
  def.stops = *stops;
  def.mean = mean_over_white(def.stops);
  return std::make_shared<const SvgGradientDef>(std::move(def));
}

SvgGradientDefRef SvgPaintServers::gradient(std::string_view id) {
  if (!indexed_) index();
  if (const auto found = resolved_.find(id); found != resolved_.end()) return found->second;
  std::string key(id);
  SvgGradientDefRef def = resolve(key);
  resolved_.emplace(std::move(key), def);
  return def;
}

}  // namespace lq
