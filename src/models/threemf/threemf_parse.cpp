// The 3MF core model subset the preview needs: the model root (unit, extensions), mesh
// objects with their vertices and triangles, component objects and the build section.
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

#include "base/ascii.hpp"
#include "base/text_utf8.hpp"
#include "models/threemf/threemf_reader.hpp"
#include "xml/xml_attr.hpp"
#include "xml/xml_reader.hpp"

namespace lq {

namespace {

// These caps are tested before an entry is stored, so exactly the stated count is accepted and the
// next one fails with a limit error. Vertices, triangles and components are totals over the whole
// model, not per object.
constexpr std::uint64_t kThreeMfBuildItems = 100000;
constexpr std::uint64_t kThreeMfObjects = 100000;
constexpr std::uint64_t kThreeMfComponents = 100000;
constexpr std::uint64_t kThreeMfVertices = 1000000;
constexpr std::uint64_t kThreeMfTriangles = 200000;
constexpr double kThreeMfBound = 1e12;

// The bound is inclusive on both sides: 1e12 and -1e12 pass. threemf_float lets inf and nan
// through, so its callers rely on this test to turn them away.
bool threemf_usable(double v) { return std::isfinite(v) && std::fabs(v) <= kThreeMfBound; }

// The standard floating-point syntax: optional sign, digits, point, exponent, inf, nan.
std::optional<double> threemf_float(std::string_view text) {
  // std::from_chars takes a leading minus but no plus, so one plus is dropped here. The look at
  // the second character keeps "+-5" from being read as -5.
  if (text.size() > 1 && text.front() == '+' && text[1] != '-' && text[1] != '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  double value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be consumed: "1.5mm" stops after 1.5 and is refused. A number too large
  // for a double, such as 1e999, sets ec and is refused too.
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Decimal digits with an optional plus: "+7" gives 7, while a minus sign or leading white space
// fails the digit test. 4294967296 does not fit in 32 bits and gives no value instead of wrapping.
std::optional<std::uint32_t> threemf_u32(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty() || !is_ascii_digit(text.front())) return std::nullopt;
  std::uint32_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

ConvertError threemf_missing(std::string_view label) {
  return ConvertError::invalid("3MF " + std::string(label) + " is missing or invalid");
}

// An absent attribute and a malformed one end in the same error, with `label` saying which:
// "object id" yields "3MF object id is missing or invalid".
Result<std::uint32_t> threemf_id_attr(const xml::XmlEvent& event, std::string_view name, std::string_view label) {
  const std::optional<std::string> value = xml::attr_local(event, name);
  if (!value) return threemf_missing(label);
  const std::optional<std::uint32_t> id = threemf_u32(*value);
  if (!id) return threemf_missing(label);
  return *id;
}

// The value text of the first well-formed attribute of each local name in `names`, as
// attr_local finds each, in one pass over the tag: vertices and triangles, a model's many
// elements, look for several attributes each. A value without references and in ASCII is its
// own bytes (attr_value_text would copy them unchanged) and is borrowed from the document;
// another is resolved into its slot of `resolved`.
// `slot` gives the index in `names` of a local name (N when it is none of them).
template <std::size_t N, class Slot>
std::array<std::optional<std::string_view>, N> local_attr_views(const xml::XmlEvent& event, Slot&& slot,
                                                                std::array<std::string, N>& resolved) {
  std::array<std::optional<std::string_view>, N> out;
  xml::XmlAttrIter it = event.tag.attrs(false);
  while (const std::optional<xml::XmlAttrItem> item = it.next()) {
    if (!item->ok()) continue;
    const std::size_t k = slot(item->attr.local_name());
    // The first value keeps its slot and later duplicates are skipped. This also means resolved[k]
    // is written at most once, so the view taken from it is not invalidated by a second
    // assignment.
    if (k >= N || out[k]) continue;
    const std::string_view raw = item->attr.raw_value;
    const bool plain =
        std::all_of(raw.begin(), raw.end(), [](char c) { return c != '&' && static_cast<unsigned char>(c) < 0x80; });
    if (plain) {
      out[k] = raw;
    } else {
      resolved[k] = xml::attr_value_text(item->attr);
      // This view points into the caller's array, which must stay in place and unchanged for as
      // long as the returned views are read.
      out[k] = resolved[k];
    }
  }
  return out;
}

// The slot of a vertex's "x", "y", "z" (3 for another name).
std::size_t vertex_attr_slot(std::string_view local) {
  return local.size() == 1 && local[0] >= 'x' && local[0] <= 'z' ? static_cast<std::size_t>(local[0] - 'x') : 3;
}

// The slot of a triangle's "v1", "v2", "v3", "pid", "p1" ... "p5" in that order (9 for
// another name).
std::size_t triangle_attr_slot(std::string_view local) {
  if (local == "pid") return 3;
  if (local.size() != 2) return 9;
  if (local[0] == 'v' && local[1] >= '1' && local[1] <= '3') return static_cast<std::size_t>(local[1] - '1');
  // The p attributes follow the three indices and pid, hence the offset of 4: "p1" gives 4 and
  // "p5" gives 8, the last of the nine slots.
  if (local[0] == 'p' && local[1] >= '1' && local[1] <= '5') return static_cast<std::size_t>(local[1] - '1') + 4;
  return 9;
}

Result<double> threemf_float_value(const std::optional<std::string_view>& value, std::string_view label) {
  if (!value) return threemf_missing(label);
  const std::optional<double> v = threemf_float(*value);
  if (!v) return threemf_missing(label);
  return *v;
}

// An attribute holding nothing but Unicode white space counts as empty, so it names no extension.
bool has_non_white(std::string_view text) { return !trim_unicode_white_space(text).empty(); }

bool is_material_element(std::string_view name) {
  return name == "colorgroup" || name == "basematerials" || name == "texture2d" || name == "texture2dgroup" ||
         name == "multiproperties" || name == "composite";
}

// Builds a ThreeMfModel from tag events: start() for each opening tag, end() when an element
// closes, finish() once at the end. At most one object is under construction, in open_, and
// vertices, triangles and components go to it; end() moves it into the model's resources. Any
// error status ends the parse.
class ThreeMfParser {
 public:
  Status start(const xml::XmlEvent& event, std::string_view name) {
    // The elements a mesh holds by the thousand first.
    if (name == "vertex") return vertex(event);
    if (name == "triangle") return triangle(event);
    if (name == "model") return model_root(event);
    if (name == "build") {
      if (build_seen_) return ConvertError::invalid("3MF model contains multiple build sections");
      // build_seen_ stays set so that a second section is refused and finish() knows not to fall
      // back; in_build_ is cleared by end() and decides whether an item counts.
      build_seen_ = in_build_ = true;
      return {};
    }
    // An item outside the build section is ignored without an error.
    if (name == "item") return in_build_ ? build_item(event) : Status{};
    if (name == "object") return object(event);
    if (name == "vertices") {
      if (!open_) return ConvertError::invalid("3MF vertices are outside an object");
      // Triangle indices count from the start of the current vertex list. If an object already
      // holds 8 vertices when another list opens, the base becomes 8 and index 2 then means stored
      // vertex 10.
      vertex_base_ = open_->vertices.size();
      return {};
    }
    if (name == "component") return component(event);
    if (is_material_element(name)) material_ = true;
    return {};
  }

  Status end(std::string_view name) {
    if (name == "build") in_build_ = false;
    if (name != "object" || !open_) return {};
    ThreeMfObject done = std::move(*open_);
    open_.reset();
    const std::uint32_t id = done.id;
    if (!model_.resources.emplace(id, std::move(done)).second) return repeated(id);
    // The resources map has no stable order, so document order is kept here for the fallback in
    // finish().
    model_.definition_order.push_back(id);
    return {};
  }

  Result<ThreeMfModel> finish(bool names_open) {
    if (open_ || names_open) return ConvertError::invalid("incomplete 3MF model XML");
    if (!model_seen_) return ConvertError::invalid("3MF model part has no model root");
    if (recommended_) {
      model_.warnings.emplace_back("3MF model recommends extensions that are not interpreted by this previewer");
    }
    if (material_) model_.warnings.emplace_back("3MF material and property colors are not rendered in this preview");
    if (!build_seen_) {
      model_.warnings.emplace_back(
          "3MF model has no build section; previewing top-level object resources as a compatibility fallback");
      // Objects used as components are left out of the fallback, since they are drawn through
      // their parents. With objects 1 and 2, where 2 has 1 as a component, only 2 becomes a build
      // item.
      std::unordered_map<std::uint32_t, bool> referenced;
      for (const auto& [id, object] : model_.resources) {
        for (const ThreeMfComponent& c : object.components) referenced[c.object_id] = true;
      }
      for (std::uint32_t id : model_.definition_order) {
        if (!referenced.contains(id)) model_.build_items.push_back({kThreeMfIdentity, id});
      }
      // Reached when every object is referenced, as in a cycle of 1 and 2; listing them all lets
      // the expansion report that cycle. With no objects at all the list stays empty, and drawing
      // then fails for lack of vertices.
      if (model_.build_items.empty()) {
        for (std::uint32_t id : model_.definition_order) model_.build_items.push_back({kThreeMfIdentity, id});
      }
    } else if (model_.build_items.empty()) {
      // A build section that is present but empty is an error; the fallback applies only when the
      // section is absent.
      return ConvertError::invalid("3MF build section contains no items to preview");
    }
    return std::move(model_);
  }

 private:
  static ConvertError repeated(std::uint32_t id) {
    return ConvertError::invalid("3MF resource id " + std::to_string(id) + " is defined more than once");
  }

  Status model_root(const xml::XmlEvent& event) {
    if (model_seen_) return ConvertError::invalid("3MF model part contains multiple model roots");
    model_seen_ = true;
    const std::optional<std::string> unit = xml::attr_local(event, "unit");
    LQ_ASSIGN_OR_RETURN(model_.unit_scale,
                        threemf_unit_scale(unit ? std::optional<std::string_view>(*unit) : std::nullopt));
    // A required extension stops the parse as unsupported, whereas a recommended one only leads to
    // a warning in finish().
    if (const std::optional<std::string> required = xml::attr_local(event, "requiredextensions");
        required && has_non_white(*required)) {
      return ConvertError::unsupported("3MF model requires extensions that this previewer does not implement");
    }
    if (const std::optional<std::string> recommended = xml::attr_local(event, "recommendedextensions");
        recommended && has_non_white(*recommended)) {
      recommended_ = true;
    }
    return {};
  }

  static Result<ThreeMfTransform> transform_attr(const xml::XmlEvent& event) {
    const std::optional<std::string> value = xml::attr_local(event, "transform");
    return parse_threemf_transform(value ? std::optional<std::string_view>(*value) : std::nullopt);
  }

  Status build_item(const xml::XmlEvent& event) {
    if (model_.build_items.size() >= kThreeMfBuildItems) {
      return ConvertError::limit("3MF build item count exceeds " + std::to_string(kThreeMfBuildItems));
    }
    LQ_ASSIGN_OR_RETURN(const std::uint32_t id, threemf_id_attr(event, "objectid", "build item objectid"));
    LQ_ASSIGN_OR_RETURN(const ThreeMfTransform transform, transform_attr(event));
    model_.build_items.push_back({transform, id});
    return {};
  }

  Status object(const xml::XmlEvent& event) {
    if (xml::attr_local(event, "pid") || xml::attr_local(event, "pindex")) material_ = true;
    if (open_) return ConvertError::invalid("3MF object resources cannot be nested");
    if (model_.resources.size() >= kThreeMfObjects) {
      return ConvertError::limit("3MF object count exceeds " + std::to_string(kThreeMfObjects));
    }
    LQ_ASSIGN_OR_RETURN(const std::uint32_t id, threemf_id_attr(event, "id", "object id"));
    // Checked when the object opens, so a duplicate is refused before its mesh is read.
    if (model_.resources.contains(id)) return repeated(id);
    std::string type = xml::attr_local(event, "type").value_or("model");
    if (type != "model" && type != "solidsupport" && type != "support" && type != "surface" && type != "other") {
      return ConvertError::invalid("invalid 3MF object type '" + type + "'");
    }
    open_.emplace();
    open_->id = id;
    open_->type = std::move(type);
    // An object may have triangles but no vertex list of its own. A base left over from an earlier
    // object could then exceed the vertex count, and the unsigned subtraction in triangle() would
    // wrap to a huge limit.
    vertex_base_ = 0;
    return {};
  }

  Status vertex(const xml::XmlEvent& event) {
    if (!open_) return ConvertError::invalid("3MF vertex is outside an object");
    if (vertices_ >= kThreeMfVertices) {
      return ConvertError::limit("3MF vertex count exceeds " + std::to_string(kThreeMfVertices));
    }
    // Holds the resolved attribute values that `xyz` may point into, so it is declared first and
    // outlives those views.
    std::array<std::string, 3> resolved;
    const auto xyz = local_attr_views<3>(event, vertex_attr_slot, resolved);
    LQ_ASSIGN_OR_RETURN(const double x, threemf_float_value(xyz[0], "vertex x"));
    LQ_ASSIGN_OR_RETURN(const double y, threemf_float_value(xyz[1], "vertex y"));
    LQ_ASSIGN_OR_RETURN(const double z, threemf_float_value(xyz[2], "vertex z"));
    if (!threemf_usable(x) || !threemf_usable(y) || !threemf_usable(z)) {
      return ConvertError::invalid("3MF vertex has a non-finite or out-of-range coordinate");
    }
    ++vertices_;
    open_->vertices.push_back({x, y, z});
    return {};
  }

  Status triangle(const xml::XmlEvent& event) {
    std::array<std::string, 9> resolved;
    const auto attrs = local_attr_views<9>(event, triangle_attr_slot, resolved);
    // Slots 3 to 8 are pid and p1 to p5. Their values are not parsed; their presence alone raises
    // the material warning.
    for (std::size_t k = 3; k < attrs.size(); ++k) {
      if (attrs[k]) material_ = true;
    }
    if (!open_) return ConvertError::invalid("3MF triangle is outside an object");
    if (triangles_ >= kThreeMfTriangles) {
      return ConvertError::limit("3MF triangle count exceeds " + std::to_string(kThreeMfTriangles));
    }
    std::array<std::uint32_t, 3> t{};
    // Only vertices already read count, so a triangle placed before its vertices is refused. With
    // 8 vertices in the mesh, index 7 passes and 8 fails.
    const std::size_t mesh_vertices = open_->vertices.size() - vertex_base_;
    for (int k = 0; k < 3; ++k) {
      const std::optional<std::string_view>& text = attrs[static_cast<std::size_t>(k)];
      const std::optional<std::uint32_t> index = text ? threemf_u32(*text) : std::nullopt;
      if (!index) return ConvertError::invalid("3MF triangle has a missing or invalid index");
      if (*index >= mesh_vertices) {
        return ConvertError::invalid("3MF triangle refers to vertex " + std::to_string(*index) + ", but its mesh has " +
                                     std::to_string(mesh_vertices) + " vertices");
      }
      // The cast loses nothing: the sum is below the object's vertex count, which the model-wide
      // cap holds to 1000000.
      t[k] = static_cast<std::uint32_t>(vertex_base_ + *index);
    }
    ++triangles_;
    open_->triangles.push_back(t);
    return {};
  }

  Status component(const xml::XmlEvent& event) {
    if (!open_) return ConvertError::invalid("3MF component is outside an object");
    if (components_ >= kThreeMfComponents) {
      return ConvertError::limit("3MF component count exceeds " + std::to_string(kThreeMfComponents));
    }
    // The target is not looked up here, so a component may name an object defined later. Undefined
    // ids and cycles are found when the build items are expanded.
    LQ_ASSIGN_OR_RETURN(const std::uint32_t id, threemf_id_attr(event, "objectid", "component objectid"));
    LQ_ASSIGN_OR_RETURN(const ThreeMfTransform transform, transform_attr(event));
    ++components_;
    open_->components.push_back({transform, id});
    return {};
  }

  ThreeMfModel model_;
  std::optional<ThreeMfObject> open_;
  // Position in open_->vertices where the current vertex list begins.
  std::size_t vertex_base_ = 0;
  bool model_seen_ = false, build_seen_ = false, in_build_ = false, recommended_ = false, material_ = false;
  // Running totals for the caps, not reset when a new object opens.
  std::uint64_t vertices_ = 0, triangles_ = 0, components_ = 0;
};

}  // namespace

Result<double> threemf_unit_scale(std::optional<std::string_view> unit) {
  if (!unit) return 1.0;
  static constexpr std::pair<std::string_view, double> kUnits[] = {
      {"micron", 0.001}, {"millimeter", 1}, {"centimeter", 10}, {"inch", 25.4}, {"foot", 304.8}, {"meter", 1000}};
  for (const auto& [name, scale] : kUnits) {
    // The match is exact, so "Inch" is refused. With inch, a coordinate of 2 becomes 50.8 mm when
    // the object is expanded.
    if (*unit == name) return scale;
  }
  return ConvertError::invalid("unsupported 3MF model unit '" + std::string(*unit) + "'");
}

Result<ThreeMfTransform> parse_threemf_transform(std::optional<std::string_view> value) {
  if (!value) return kThreeMfIdentity;
  ThreeMfTransform m{};
  std::size_t n = 0;
  bool out_of_range = false;
  for (std::string_view token : split_unicode_words(*value)) {
    const std::optional<double> v = threemf_float(token);
    if (!v) return ConvertError::invalid("3MF transform contains an invalid number");
    // Numbers past the twelfth are counted but not stored, so a thirteenth is reported as a wrong
    // count without writing past the array.
    if (n < m.size()) m[n] = *v;
    // Remembered instead of returned at once, so that a wrong count is reported ahead of a bad
    // range.
    if (!threemf_usable(*v)) out_of_range = true;
    ++n;
  }
  if (n != m.size()) return ConvertError::invalid("3MF transform must contain exactly 12 numbers");
  if (out_of_range) return ConvertError::invalid("3MF transform contains a non-finite or out-of-range value");
  return m;
}

Result<ThreeMfModel> parse_threemf_model(std::string_view text, std::uint64_t max_xml_events) {
  const std::string events_message = "3MF model exceeds " + std::to_string(max_xml_events) + " XML events";
  if (max_xml_events == 0) return ConvertError::limit(events_message);
  xml::XmlReaderOptions reader_options;
  // End tags are matched below against `names`, by local name and with this parser's own error
  // message.
  reader_options.check_end_names = false;
  xml::XmlReader reader(text, reader_options);
  ThreeMfParser parser;
  std::vector<std::string_view> names;
  for (std::uint64_t read = 1;; ++read) {
    LQ_ASSIGN_OR_RETURN(const xml::XmlEvent event, reader.next());
    if (event.kind == xml::XmlEventKind::Eof) break;
    // The end of the text counts as an event too. With a budget of 3, two events followed by the
    // end pass, but a third real event fails.
    if (read + 1 > max_xml_events) return ConvertError::limit(events_message);
    const std::string_view name = xml::local_name(event.tag.name);
    switch (event.kind) {
      case xml::XmlEventKind::DocType:
        return ConvertError::invalid("3MF model document type declarations are not supported");
      case xml::XmlEventKind::Start:
        LQ_TRY(parser.start(event, name));
        names.push_back(name);
        break;
      case xml::XmlEventKind::Empty:
        LQ_TRY(parser.start(event, name));
        // An empty element has no end event, so it is closed here for the two names end() acts on.
        // Otherwise `open_` would stay set after an empty object and the next object would be
        // refused as nested.
        if (name == "build" || name == "object") LQ_TRY(parser.end(name));
        break;
      case xml::XmlEventKind::End:
        if (names.empty() || names.back() != name) {
          return ConvertError::invalid("mismatched 3MF model end tag '" + std::string(name) + "'");
        }
        names.pop_back();
        LQ_TRY(parser.end(name));
        break;
      default: break;
    }
  }
  return parser.finish(!names.empty());
}

}  // namespace lq
