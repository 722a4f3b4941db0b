#include "reverse/opacity_folding.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "base/ascii.hpp"
#include "base/text_numbers.hpp"
#include "svg/color/svg_color.hpp"
#include "svg/reader/path_data.hpp"
#include "xml/xml_reader.hpp"

namespace lq {

namespace {

// What a fill or stroke paints, as far as folding needs to know.
enum class Paint : std::uint8_t {
  None,     // "none": nothing
  Color,    // a colour, currentColor or transparent
  Url,      // a reference; foldable only when it names a gradient
  Unknown,  // anything this pass does not read the way the renderer does
};

struct PaintValue {
  Paint kind = Paint::Unknown;
  std::string_view url_id;  // Url: the id referred to
};

// The inherited state of an open element.
struct Frame {
  PaintValue fill{Paint::Color, {}};
  PaintValue stroke{Paint::None, {}};
  double fill_opacity = 1;  // NaN: not known
  double stroke_opacity = 1;
  double stroke_width = 1;  // NaN: not a plain number
  double miter_limit = 4;
  bool markers = false;       // a marker property other than "none" is in force
  bool blocked = false;       // inside definitions, or drawn where other paints are inherited
  std::int32_t id_node = -1;  // the nearest element with an id, this one included
};

// One element's own declarations: presentation attributes first, then `style`, which wins.
struct OwnStyle {
  std::optional<std::string_view> fill, stroke, fill_opacity, stroke_opacity, opacity, stroke_width, miter_limit;
  bool markers = false;          // a marker property is given (any value but "none")
  bool styled_geometry = false;  // a geometry property (x, d, r ...) in `style`
  bool layered = false;          // filter, mask, clip-path, blend mode or isolation
  bool unreadable = false;
};

bool is_definition_element(std::string_view local) {
  return local == "defs" || local == "symbol" || local == "marker" || local == "pattern" || local == "mask" ||
         local == "clipPath" || local == "font" || local == "glyph" || local == "missing-glyph" ||
         local == "foreignObject" || local == "filter";
}

bool is_shape_element(std::string_view local) {
  return local == "path" || local == "rect" || local == "circle" || local == "ellipse" || local == "line" ||
         local == "polyline" || local == "polygon";
}

bool is_none(std::string_view value) { return equals_ascii_ci(trim_xml_white_space(value), "none"); }

void apply_declaration(OwnStyle& own, std::string_view name, std::string_view value) {
  if (name == "fill") {
    own.fill = value;
  } else if (name == "stroke") {
    own.stroke = value;
  } else if (name == "fill-opacity") {
    own.fill_opacity = value;
  } else if (name == "stroke-opacity") {
    own.stroke_opacity = value;
  } else if (name == "opacity") {
    own.opacity = value;
  } else if (name == "marker" || name == "marker-start" || name == "marker-mid" || name == "marker-end") {
    if (!is_none(value)) own.markers = true;
  } else if (name == "filter" || name == "mask" || name == "clip-path") {
    if (!is_none(value)) own.layered = true;
  } else if (name == "mix-blend-mode" || name == "isolation" || name == "vector-effect") {
    own.layered = !(name == "vector-effect" && is_none(value)) || own.layered;
  } else if (name == "stroke-width") {
    own.stroke_width = value;
  } else if (name == "stroke-miterlimit") {
    own.miter_limit = value;
  }
}

bool is_geometry_property(std::string_view name) {
  return name == "x" || name == "y" || name == "width" || name == "height" || name == "cx" || name == "cy" ||
         name == "r" || name == "rx" || name == "ry" || name == "d";
}

// The declarations of a `style` value. Text that a plain split at ';' and ':' might read
// otherwise than a CSS parser does (comments, quotes, escapes, blocks, priorities) makes the
// element unreadable.
void read_style_attribute(OwnStyle& own, std::string_view style) {
  if (style.find_first_of("\"'\\{}!&<") != std::string_view::npos || style.find("/*") != std::string_view::npos) {
    own.unreadable = true;
    return;
  }
  while (!style.empty()) {
    const std::size_t end = style.find(';');
    const std::string_view declaration = style.substr(0, end);
    style = end == std::string_view::npos ? std::string_view() : style.substr(end + 1);
    const std::size_t colon = declaration.find(':');
    if (colon == std::string_view::npos) continue;
    // Property names of CSS are matched without regard to case; attribute names are not.
    const std::string name = ascii_lower(trim_xml_white_space(declaration.substr(0, colon)));
    if (is_geometry_property(name)) own.styled_geometry = true;
    apply_declaration(own, name, trim_xml_white_space(declaration.substr(colon + 1)));
  }
}

PaintValue read_paint(std::string_view value, const PaintValue& inherited) {
  value = trim_xml_white_space(value);
  if (equals_ascii_ci(value, "inherit")) return inherited;
  if (equals_ascii_ci(value, "none")) return {Paint::None, {}};
  if (equals_ascii_ci(value, "currentColor") || equals_ascii_ci(value, "transparent")) return {Paint::Color, {}};
  if (value.starts_with("url(")) {
    const std::size_t close = value.find(')');
    if (close == std::string_view::npos) return {};
    const std::string_view target = trim_xml_white_space(value.substr(4, close - 4));
    if (target.size() < 2 || target[0] != '#') return {};
    return {Paint::Url, target.substr(1)};
  }
  if (value.find('&') == std::string_view::npos && parse_svg_color(value)) return {Paint::Color, {}};
  return {};
}

// A plain number clamped to [0, 1]; NaN for anything else (percentages included).
double read_opacity(std::string_view value, double inherited) {
  value = trim_xml_white_space(value);
  if (equals_ascii_ci(value, "inherit")) return inherited;
  const std::optional<double> number = parse_decimal_f64(value);
  if (!number || !std::isfinite(*number)) return NAN;
  return std::clamp(*number, 0.0, 1.0);
}

// A length that is a plain number (no unit, no percentage); NaN otherwise.
double plain_number(std::string_view value) {
  const std::optional<double> number = parse_decimal_f64(trim_xml_white_space(value));
  return number && std::isfinite(*number) ? *number : NAN;
}

// Points a path may hold before its box is not worth working out.
constexpr std::uint64_t kMaxBoxPathPoints = 100000;

struct Box {
  double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
  void add(double x, double y) {
    x0 = std::min(x0, x);
    y0 = std::min(y0, y);
    x1 = std::max(x1, x);
    y1 = std::max(y1, y);
  }
  bool valid() const { return std::isfinite(x0) && std::isfinite(y0) && std::isfinite(x1) && std::isfinite(y1); }
};

// The box of a shape's geometry in its own user space, from its attributes; none where a
// value is not a plain number or the shape draws nothing.
std::optional<Box> shape_box(const xml::XmlTag& tag, std::string_view local) {
  std::unordered_map<std::string_view, std::string_view> at;
  for (auto it = tag.attrs(false); auto item = it.next();) {
    if (!item->ok()) return std::nullopt;
    at.emplace(item->attr.key, item->attr.raw_value);
  }
  const auto number = [&](std::string_view key, double fallback) {
    const auto found = at.find(key);
    return found == at.end() ? fallback : plain_number(found->second);
  };
  Box box;
  if (local == "rect") {
    const double x = number("x", 0), y = number("y", 0), w = number("width", NAN), h = number("height", NAN);
    if (!(w > 0) || !(h > 0)) return std::nullopt;
    box.add(x, y);
    box.add(x + w, y + h);
  } else if (local == "circle" || local == "ellipse") {
    const double cx = number("cx", 0), cy = number("cy", 0);
    const double rx = local == "circle" ? number("r", NAN) : number("rx", NAN);
    const double ry = local == "circle" ? rx : number("ry", NAN);
    if (!(rx > 0) || !(ry > 0)) return std::nullopt;
    box.add(cx - rx, cy - ry);
    box.add(cx + rx, cy + ry);
  } else if (local == "line") {
    box.add(number("x1", 0), number("y1", 0));
    box.add(number("x2", 0), number("y2", 0));
  } else if (local == "polyline" || local == "polygon") {
    const auto found = at.find("points");
    if (found == at.end() || found->second.find('&') != std::string_view::npos) return std::nullopt;
    const std::vector<double> values = parse_svg_number_list(found->second, 2 * kMaxBoxPathPoints);
    for (std::size_t i = 0; i + 1 < values.size(); i += 2) box.add(values[i], values[i + 1]);
  } else {
    const auto found = at.find("d");
    if (found == at.end() || found->second.find('&') != std::string_view::npos) return std::nullopt;
    const auto subpaths = parse_svg_path_data_bounded(found->second, kMaxBoxPathPoints);
    if (!subpaths) return std::nullopt;
    for (const SvgSubpath& sub : *subpaths) {
      for (const auto& [x, y] : sub.points) box.add(x, y);
    }
  }
  if (!box.valid()) return std::nullopt;
  return box;
}

struct StyleSpan {
  bool present = false;
  std::size_t value_end = 0;  // offset of the closing quote
  char quote = '"';
};

// One shape to change: where its declarations go, and what they say.
struct Fold {
  std::size_t offset = 0;
  std::string text;
  std::int32_t id_node = -1;
  std::string_view gradient_id;  // non-empty: the paint is a reference that must name a gradient
  std::string clip;              // the clip path that bounds the shape's layer, when the text names one
};

class OpacityFolder {
 public:
  OpacityFolder(std::string_view svg, bool bound_layers) : svg_(svg), bound_layers_(bound_layers) {}
  std::optional<std::string> run();

 private:
  bool open_element(const xml::XmlEvent& ev, bool empty);
  OwnStyle read_own(const xml::XmlTag& tag, StyleSpan& span, std::string_view& id);
  void consider(const xml::XmlTag& tag, const Frame& frame, const OwnStyle& own, const StyleSpan& span);
  void bound_layer(const xml::XmlTag& tag, const Frame& frame);
  bool fold_allowed(const Fold& fold) const;

  std::string_view svg_;
  bool bound_layers_ = false;
  std::size_t root_end_ = std::string_view::npos;  // just past the root element's start tag
  std::size_t clip_count_ = 0;
  std::vector<Frame> open_;
  std::vector<Fold> folds_;
  // Elements with an id, each with the index of the nearest such ancestor.
  struct IdNode {
    std::string_view id;
    std::int32_t parent = -1;
  };
  std::vector<IdNode> id_nodes_;
  std::unordered_map<std::string_view, std::string_view> id_elements_;  // id -> element name, "" when repeated
  std::vector<std::string_view> referenced_;                            // ids named by an href
  bool style_sheet_ = false;
  bool unsure_references_ = false;  // an href spelt with a reference: any element may be drawn again
};

OwnStyle OpacityFolder::read_own(const xml::XmlTag& tag, StyleSpan& span, std::string_view& id) {
  OwnStyle own;
  std::optional<std::string_view> style;
  for (auto it = tag.attrs(false); auto item = it.next();) {
    if (!item->ok()) {
      own.unreadable = true;
      continue;
    }
    const xml::XmlAttribute& a = item->attr;
    if (a.key == "style") {
      style = a.raw_value;
      span.present = true;
      span.value_end = a.offset + static_cast<std::size_t>(a.raw_value.data() - a.raw.data()) + a.raw_value.size();
      span.quote = a.quote;
    } else if (a.key == "id") {
      id = a.raw_value;
      // An id spelt with a reference is not compared as the renderer resolves it: it counts
      // as referenced.
      if (id.find('&') != std::string_view::npos) referenced_.push_back(id);
    } else if (a.local_name() == "href") {
      const std::string_view target = trim_xml_white_space(a.raw_value);
      if (target.find('&') != std::string_view::npos) unsure_references_ = true;
      if (target.starts_with("#")) referenced_.push_back(target.substr(1));
    } else {
      if (a.raw_value.find('&') != std::string_view::npos && a.key.find(':') == std::string_view::npos) {
        // A reference could spell any value: only properties need a plain reading.
        OwnStyle probe;
        apply_declaration(probe, a.key, "x");
        if (probe.fill || probe.stroke || probe.fill_opacity || probe.stroke_opacity || probe.opacity ||
            probe.markers || probe.layered) {
          own.unreadable = true;
        }
        continue;
      }
      apply_declaration(own, a.key, a.raw_value);
    }
  }
  if (style) read_style_attribute(own, *style);
  return own;
}

bool OpacityFolder::open_element(const xml::XmlEvent& ev, bool empty) {
  const std::string_view local = ev.tag.local_name();
  if (local == "style") style_sheet_ = true;
  Frame frame = open_.empty() ? Frame{} : open_.back();
  StyleSpan span;
  std::string_view id;
  const OwnStyle own = read_own(ev.tag, span, id);
  if (!id.empty()) {
    auto [at, inserted] = id_elements_.emplace(id, local);
    if (!inserted) at->second = {};
    id_nodes_.push_back({id, frame.id_node});
    frame.id_node = static_cast<std::int32_t>(id_nodes_.size() - 1);
  }
  if (own.unreadable) {
    frame.fill = frame.stroke = {};
    frame.fill_opacity = frame.stroke_opacity = NAN;
  }
  if (own.fill) frame.fill = read_paint(*own.fill, frame.fill);
  if (own.stroke) frame.stroke = read_paint(*own.stroke, frame.stroke);
  if (own.fill_opacity) frame.fill_opacity = read_opacity(*own.fill_opacity, frame.fill_opacity);
  if (own.stroke_opacity) frame.stroke_opacity = read_opacity(*own.stroke_opacity, frame.stroke_opacity);
  if (own.stroke_width) frame.stroke_width = plain_number(*own.stroke_width);
  if (own.miter_limit) frame.miter_limit = plain_number(*own.miter_limit);
  if (open_.empty() && root_end_ == std::string_view::npos) {
    const std::size_t close = svg_.find('>', ev.tag.attributes_offset + ev.tag.attributes.size());
    if (close != std::string_view::npos && !empty) root_end_ = close + 1;
  }
  frame.markers = frame.markers || own.markers;
  if (!frame.blocked && !own.unreadable && !own.styled_geometry && is_shape_element(local)) {
    consider(ev.tag, frame, own, span);
  }
  if (is_definition_element(local)) frame.blocked = true;
  if (empty) return true;
  if (open_.size() >= kMaxOpacityFoldDepth) return false;
  open_.push_back(frame);
  return true;
}

void OpacityFolder::consider(const xml::XmlTag& tag, const Frame& frame, const OwnStyle& own, const StyleSpan& span) {
  if (!own.opacity || own.layered || frame.markers) return;
  const double alpha = read_opacity(*own.opacity, NAN);
  if (std::isnan(alpha) || alpha >= 1) return;
  const bool fills = frame.fill.kind != Paint::None;
  const bool strokes = frame.stroke.kind != Paint::None;
  if (fills && strokes) {
    // Both paints overlap in the layer: it stays, bounded by the shape's box.
    if (bound_layers_) bound_layer(tag, frame);
    return;
  }
  if (!fills && !strokes) return;  // with neither paint there is nothing to gain
  const PaintValue& paint = fills ? frame.fill : frame.stroke;
  const double paint_opacity = fills ? frame.fill_opacity : frame.stroke_opacity;
  if (paint.kind == Paint::Unknown || std::isnan(paint_opacity)) return;
  Fold fold;
  fold.id_node = frame.id_node;
  if (paint.kind == Paint::Url) fold.gradient_id = paint.url_id;
  std::string declarations = fills ? "opacity:1;fill-opacity:" : "opacity:1;stroke-opacity:";
  append_fixed_number(declarations, paint_opacity * alpha, {6, true, NegativeZero::kDrop, NonFiniteText::kZero});
  if (span.present) {
    fold.offset = span.value_end;
    fold.text = ";" + declarations;
  } else {
    fold.offset = tag.attributes_offset + tag.attributes.size();
    fold.text = " style=\"" + declarations + "\"";
  }
  folds_.push_back(std::move(fold));
}

// A translucent shape with both paints keeps its layer, which the renderer makes as large
// as its clip: a clip to the shape's box, grown by the stroke's reach (half its width times
// the miter limit) and a little for smoothing, bounds the layer without changing a pixel.
void OpacityFolder::bound_layer(const xml::XmlTag& tag, const Frame& frame) {
  if (root_end_ == std::string_view::npos || std::isnan(frame.stroke_width) || std::isnan(frame.miter_limit)) return;
  const std::optional<Box> box = shape_box(tag, tag.local_name());
  if (!box) return;
  const double size = std::max(box->x1 - box->x0, box->y1 - box->y0);
  const double reach = std::max(frame.stroke_width, 0.0) / 2 * std::max(frame.miter_limit, 1.5) + 2 + 0.02 * size;
  Fold fold;
  fold.id_node = frame.id_node;
  fold.offset = tag.attributes_offset + tag.attributes.size();
  const std::string id = "lq-layer-" + std::to_string(++clip_count_);
  fold.text = " clip-path=\"url(#" + id + ")\"";
  const FixedForm format{4, true, NegativeZero::kDrop, NonFiniteText::kZero};
  std::string& clip = fold.clip;
  clip += "<clipPath id=\"" + id + "\" clipPathUnits=\"userSpaceOnUse\"><rect x=\"";
  append_fixed_number(clip, box->x0 - reach, format);
  clip += "\" y=\"";
  append_fixed_number(clip, box->y0 - reach, format);
  clip += "\" width=\"";
  append_fixed_number(clip, box->x1 - box->x0 + 2 * reach, format);
  clip += "\" height=\"";
  append_fixed_number(clip, box->y1 - box->y0 + 2 * reach, format);
  clip += "\"/></clipPath>";
  folds_.push_back(std::move(fold));
}

bool OpacityFolder::fold_allowed(const Fold& fold) const {
  if (!fold.gradient_id.empty()) {
    const auto at = id_elements_.find(fold.gradient_id);
    if (at == id_elements_.end() || (at->second != "linearGradient" && at->second != "radialGradient")) return false;
  }
  return true;
}

std::optional<std::string> OpacityFolder::run() {
  xml::XmlReader reader(svg_, xml::XmlReaderOptions{});
  for (;;) {
    auto next = reader.next();
    if (!next.ok()) return std::nullopt;
    const xml::XmlEvent& ev = *next;
    if (ev.kind == xml::XmlEventKind::Eof) break;
    if (ev.kind == xml::XmlEventKind::ProcessingInstruction && ev.tag.name == "xml-stylesheet") style_sheet_ = true;
    if (ev.is_tag() && !open_element(ev, ev.kind == xml::XmlEventKind::Empty)) return std::nullopt;
    if (ev.kind == xml::XmlEventKind::End && !open_.empty()) open_.pop_back();
  }
  if (style_sheet_ || unsure_references_ || folds_.empty()) return std::nullopt;
  // An element that a `use` (or any other href) draws again inherits that element's paints
  // there: neither it nor anything inside it is changed. Ids come before their descendants,
  // so one pass in order marks every node that lies inside a referenced one.
  const std::unordered_set<std::string_view> named(referenced_.begin(), referenced_.end());
  std::vector<bool> drawn_again(id_nodes_.size());
  for (std::size_t i = 0; i < id_nodes_.size(); ++i) {
    const IdNode& node = id_nodes_[i];
    drawn_again[i] =
        named.contains(node.id) || (node.parent >= 0 && drawn_again[static_cast<std::size_t>(node.parent)]);
  }
  // The clips' ids must be new to the page.
  bool clips_allowed = true;
  for (const auto& [id, local] : id_elements_) clips_allowed = clips_allowed && !id.starts_with("lq-layer-");
  const auto applies = [&](const Fold& fold) {
    if (fold.id_node >= 0 && drawn_again[static_cast<std::size_t>(fold.id_node)]) return false;
    return fold_allowed(fold) && (fold.clip.empty() || clips_allowed);
  };
  std::string clips;
  for (const Fold& fold : folds_) {
    if (!fold.clip.empty() && applies(fold)) clips += fold.clip;
  }
  std::string out;
  std::size_t copied = 0;
  if (!clips.empty()) {
    out.append(svg_.substr(0, root_end_));
    out += "<defs>" + clips + "</defs>";
    copied = root_end_;
  }
  for (const Fold& fold : folds_) {
    if (!applies(fold)) continue;
    out.append(svg_.substr(copied, fold.offset - copied));
    out += fold.text;
    copied = fold.offset;
  }
  if (copied == 0) return std::nullopt;
  out.append(svg_.substr(copied));
  return out;
}

}  // namespace

std::optional<std::string> fold_shape_opacity(std::string_view svg, bool bound_layers) {
  return OpacityFolder(svg, bound_layers).run();
}

}  // namespace lq
