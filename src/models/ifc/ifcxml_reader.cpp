// The ifcXML reader: a whole document read into the same IfcModel as the STEP reader.
// Entities are linked inline (a child element where they are used) or by `id` and
// `ref`/`href`; attribute values are XML attributes or child elements holding the numbers.
// Elements are numbered in document order; the numbers are the model's ids.
#include <charconv>
#include <cmath>

#include "base/ascii.hpp"
#include "base/text_utf8.hpp"
#include "models/ifc/ifc_model.hpp"
#include "models/model_sniff.hpp"
#include "xml/xml_names.hpp"
#include "xml/xml_tree.hpp"

namespace lq {

namespace {

using xml::XmlElement;

// These limits are fixed for the whole reader. The first three go to the XML parser, the others
// are checked as entities are stored. Most error texts below spell the number out, so changing a
// value here means changing its message too.
constexpr std::uint64_t kIfcxmlNodes = 1000000;
constexpr std::uint64_t kIfcxmlDepth = 64;
constexpr std::uint64_t kIfcxmlTextBytes = 67108864;
constexpr std::uint64_t kIfcxmlEntities = 500000;
constexpr std::uint64_t kIfcxmlPoints = 500000;
constexpr std::uint64_t kIfcxmlPolylineRefs = 500000;
constexpr std::size_t kIfcxmlFaceSets = 100000;
constexpr std::uint64_t kIfcxmlTriangles = 200000;
constexpr std::uint64_t kIfcxmlFaceRefs = 200000;
constexpr std::uint64_t kIfcxmlPolygonIndices = 4000000;
constexpr std::size_t kIfcxmlProfiles = 100000;
constexpr std::size_t kIfcxmlSolids = 100000;
constexpr double kIfcxmlBound = 1e12;
// This is 2^64, one above UINT64_MAX. A double cannot hold UINT64_MAX itself, so index_list
// compares with this value and then clamps.
constexpr double kIfcxmlIndexCeiling = 18446744073709551616.0;
constexpr std::string_view kBuildingSmartBase = "http://www.buildingsmart-tech.org/ifcXML/";
constexpr std::string_view kIaiBase = "http://www.iai-tech.org/ifcXML/";

std::string xid(IfcId id) { return std::to_string(id); }

// Asks for the plain name first, then takes the first attribute whose local name matches, so a
// prefixed `xlink:href` answers for `href`. In the fallback the view points into the element's own
// string and lasts no longer than the tree.
std::optional<std::string_view> ifcxml_attr(const XmlElement& e, std::string_view name) {
  if (const auto v = xml::element_attr(e, name)) return v;
  for (const auto& [key, value] : e.attributes) {
    if (xml::local_name(key) == name) return std::string_view(value);
  }
  return std::nullopt;
}

// Used both when ids are stored and when references are looked up, so `#i12`, ` i12 ` and `i12`
// all meet as `i12`. Dropping it on one side would break links between the two spellings.
std::string_view normalize_ifcxml_id(std::string_view text) {
  text = trim_unicode_white_space(text);
  while (!text.empty() && text.front() == '#') text.remove_prefix(1);
  return text;
}

// The element name wins over a `type` attribute. `<Location type="ifc:IfcCartesianPoint">` is
// therefore typed by its attribute, while `<IfcWall type="...">` stays an IfcWall. The prefix test
// is case-sensitive.
std::optional<std::string_view> ifcxml_entity_type(const XmlElement& e) {
  if (e.name.size() > 2 && e.name.starts_with("Ifc")) return std::string_view(e.name);
  if (const auto type = ifcxml_attr(e, "type")) {
    const std::string_view local = xml::local_name(*type);
    if (local.size() > 2 && local.starts_with("Ifc")) return local;
  }
  return std::nullopt;
}

std::optional<std::string_view> reference_text(const XmlElement& e) {
  if (const auto href = ifcxml_attr(e, "href")) return href;
  return ifcxml_attr(e, "ref");
}

// Accepts `true` in any ASCII case but no other spelling: `1` or ` true` leaves the element in
// use.
bool is_nil(const XmlElement& e) {
  const auto nil = ifcxml_attr(e, "nil");
  return nil && nil->size() == 4 && equals_ascii_ci(*nil, "true");
}

bool has_coordinates_child(const std::vector<XmlElement>& children) {
  for (const XmlElement& c : children) {
    if (c.name == "Coordinates") return true;
  }
  return false;
}

// Finds carriers of numbers that have no Ifc type. number_elements and resolve share this test, so
// an inline element that resolve returns has a number; narrowing it in one place would lose links.
// A Coordinates child counts under `Location` alone, since face sets have a child of that name
// that holds a point list.
bool has_ifcxml_coordinates(const XmlElement& e) {
  return ifcxml_attr(e, "Coordinates") || ifcxml_attr(e, "DirectionRatios") || ifcxml_attr(e, "CoordList") ||
         (e.name == "Location" && has_coordinates_child(e.children));
}

// The name is compared in any ASCII case, but the namespace must begin with one of the two bases
// exactly. What follows the base is free, so different schema paths under it are accepted. A root
// without a namespace is refused.
bool ifcxml_root_ok(const XmlElement& root) {
  if (root.name.size() != 6 || !equals_ascii_ci(root.name, "ifcxml") || !root.namespace_uri) return false;
  const std::string& uri = *root.namespace_uri;
  return uri.starts_with(kBuildingSmartBase) || uri.starts_with(kIaiBase);
}

// Returns the first match, so a repeated field element has no effect after the first. The pointer
// belongs to the tree.
const XmlElement* first_child(const XmlElement& e, std::string_view name) {
  for (const XmlElement& c : e.children) {
    if (c.name == name) return &c;
  }
  return nullptr;
}

// Gathers text in document order, an element's own text before that of its children. The space
// before each part keeps numbers apart: `<a>1</a><b>2</b>` gives ` 1 2`, which reads as two values
// and not as 12.
void collect_text(const XmlElement& e, std::string& out) {
  std::vector<const XmlElement*> stack{&e};
  while (!stack.empty()) {
    const XmlElement* x = stack.back();
    stack.pop_back();
    if (!x->text.empty()) {
      out += ' ';
      out += x->text;
    }
    for (auto it = x->children.rbegin(); it != x->children.rend(); ++it) stack.push_back(&*it);
  }
}

// An attribute wins over a child and counts as present even when it is empty, so the caller sees a
// field with no numbers. A child holding nothing but white space counts as absent.
std::optional<std::string> ifcxml_field_text(const XmlElement& e, std::string_view name) {
  if (const auto v = ifcxml_attr(e, name)) return std::string(*v);
  if (const XmlElement* child = first_child(e, name)) {
    std::string text;
    collect_text(*child, text);
    if (!trim_unicode_white_space(text).empty()) return text;
  }
  return std::nullopt;
}

// A comma is a decimal mark here, not a separator: `1,5` gives 1.5, while `1,2,3` becomes `1.2.3`
// and is refused because parsing stops before the end.
std::optional<double> ifcxml_decimal(std::string piece) {
  for (char& c : piece) {
    if (c == ',') c = '.';
  }
  std::string_view body = piece;
  // from_chars does not take a leading plus, so one is removed. `+-1` keeps its plus and fails
  // instead of passing as -1.
  if (body.size() > 1 && body.front() == '+' && body[1] != '-' && body[1] != '+') body.remove_prefix(1);
  double value = 0;
  const auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), value);
  // The whole piece must be used up. from_chars also reads `inf` and `nan`, which the finite test
  // turns away.
  if (ec != std::errc() || end != body.data() + body.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

// Splits at white space and parses each word. Empty text gives an empty list and no error, so
// callers must check the count themselves.
Result<std::vector<double>> parse_ifcxml_numbers(std::string_view text, std::uint64_t maximum, std::string_view label) {
  std::vector<double> out;
  for (std::string_view piece : split_unicode_words(text)) {
    // Checked before the next word is parsed, so the list never grows past the maximum. With a
    // maximum of 3, `1 2 3 x` reports the limit and not the bad number.
    if (out.size() >= maximum) {
      return ConvertError::limit(std::string(label) + " exceeds " + std::to_string(maximum) + " numeric values");
    }
    const std::optional<double> v = ifcxml_decimal(std::string(piece));
    if (!v) return ConvertError::invalid(std::string(label) + " contains an invalid number");
    out.push_back(*v);
  }
  return out;
}

// Works in two passes over the same element list: number_elements gives every linkable element its
// number, then decode fills the model. The maps are keyed by element address, so the tree must
// outlive the reader and must not be moved or changed. The model is held by reference and must
// outlive it too.
class IfcxmlReader {
 public:
  explicit IfcxmlReader(IfcModel& model) : model_(model) {}

  // Must finish before decode, because a reference may name an element further down the document.
  // Given a root without an id, then a point with one, a plain wrapper and a direction, the point
  // gets 1 and the direction 2.
  Status number_elements(const std::vector<const XmlElement*>& all) {
    IfcId next = 1;
    for (const XmlElement* e : all) {
      const auto id = ifcxml_attr(*e, "id");
      // An id alone is enough for a number, whatever the element is, so a reference to it can be
      // resolved. Plain wrappers get none.
      if (!id && !ifcxml_entity_type(*e) && !has_ifcxml_coordinates(*e)) continue;
      if (next == UINT64_MAX) return ConvertError::limit("IFCXML internal ID overflowed");
      numbers_[e] = next;
      if (id) {
        const std::string key(normalize_ifcxml_id(*id));
        // Keys are compared after normalizing, so `#a` and `a` are the same id and the second one
        // is refused rather than hiding the first.
        if (!ids_.emplace(key, next).second)
          return ConvertError::invalid("IFCXML repeats internal XML ID '" + key + "'");
      }
      ++next;
    }
    return {};
  }

  Status decode(const std::vector<const XmlElement*>& all) {
    for (const XmlElement* e : all) {
      // A reference element repeats no data of its own; its target is decoded at its own place in
      // the list. It may hold a number, so the model's ids can have gaps.
      if (reference_text(*e)) continue;
      const std::optional<std::string_view> type = ifcxml_entity_type(*e);
      if (type && ++entities_ > kIfcxmlEntities) return ConvertError::limit("IFCXML entity count exceeds 500000");
      const auto number = numbers_.find(e);
      // Wrappers and plain field elements have no number and end here; their content is read
      // through the entity that owns them.
      if (number == numbers_.end()) continue;
      LQ_ASSIGN_OR_RETURN(const bool point_like, decode_one(*e, number->second, type));
      if (point_like) continue;
      // Any other numbered element with a Representation that resolves becomes a product, whatever
      // its type name. This is how building elements without an entry in the type table get drawn.
      // The placement may be empty.
      if (const std::optional<IfcId> rep = field_ref(*e, "Representation")) {
        model_.products.push_back({field_ref(*e, "ObjectPlacement"), *rep});
      }
    }
    return {};
  }

 private:
  // Takes null and returns empty, so the results of resolve and lookup can be passed straight in.
  std::optional<IfcId> number_of(const XmlElement* e) const {
    if (e == nullptr) return std::nullopt;
    const auto it = numbers_.find(e);
    return it == numbers_.end() ? std::nullopt : std::optional<IfcId>(it->second);
  }

  // Goes from id text to number to element. An unknown id gives null, which callers treat as a
  // link that leads nowhere.
  const XmlElement* lookup(std::string_view text) const {
    const auto it = ids_.find(std::string(normalize_ifcxml_id(text)));
    if (it == ids_.end()) return nullptr;
    return by_number(it->second);
  }

  const XmlElement* by_number(IfcId n) const {
    // The reverse map is built on first use, from a const method, which is why elements_ is
    // mutable. It is not refreshed later, so no lookup may happen until number_elements has
    // finished.
    if (elements_.empty()) {
      for (const auto& [e, id] : numbers_) elements_[id] = e;
    }
    const auto it = elements_.find(n);
    return it == elements_.end() ? nullptr : it->second;
  }

  // The element a field child stands for: a reference, an entity, a coordinate carrier, or
  // the first descendant (depth first) that resolves.
  const XmlElement* resolve(const XmlElement& start) const {
    std::vector<const XmlElement*> stack{&start};
    while (!stack.empty()) {
      const XmlElement* e = stack.back();
      stack.pop_back();
      // A reference is tested before nil and type, so `<IfcDirection ref="i5"/>` yields the target
      // and not itself. The target is returned as it is, without following a further reference in
      // it, so references that point at each other cannot loop.
      if (const auto ref = reference_text(*e)) {
        if (const XmlElement* target = lookup(*ref)) return target;
        // An unknown id does not end the search; the next element on the stack is tried, but not
        // the children of this one.
        continue;
      }
      if (is_nil(*e)) continue;
      // The start element is tested too, so `<Location Coordinates="0 0 0"/>` stands for itself.
      if (ifcxml_entity_type(*e) || has_ifcxml_coordinates(*e)) return e;
      // Children go on in reverse so that the first one is taken off first, which keeps the search
      // in document order.
      for (auto it = e->children.rbegin(); it != e->children.rend(); ++it) stack.push_back(&*it);
    }
    return nullptr;
  }

  // A missing field, a nil one and a reference to an unknown id all come back empty. Each entity
  // reader decides whether that is an error or an optional value left out.
  std::optional<IfcId> field_ref(const XmlElement& e, std::string_view name) const {
    const XmlElement* child = first_child(e, name);
    return child == nullptr ? std::nullopt : number_of(resolve(*child));
  }

  // Collects every link under the field in document order and keeps duplicates, so a closed
  // polyline that names its first point again keeps both ends. References to unknown ids are left
  // out without an error, so the result can be shorter than the source list.
  std::vector<IfcId> field_refs(const XmlElement& e, std::string_view name) const {
    std::vector<IfcId> out;
    const XmlElement* child = first_child(e, name);
    if (child == nullptr) return out;
    std::vector<const XmlElement*> stack{child};
    while (!stack.empty()) {
      const XmlElement* x = stack.back();
      stack.pop_back();
      if (const auto ref = reference_text(*x)) {
        if (const std::optional<IfcId> n = number_of(lookup(*ref))) out.push_back(*n);
        continue;
      }
      if (is_nil(*x)) continue;
      if (ifcxml_entity_type(*x)) {
        if (const std::optional<IfcId> n = number_of(x)) out.push_back(*n);
        // The search does not go below an entity it has found. Otherwise the points inside an
        // inline item would be listed as items beside it.
        continue;
      }
      for (auto it = x->children.rbegin(); it != x->children.rend(); ++it) stack.push_back(&*it);
    }
    return out;
  }

  static Result<std::optional<double>> optional_number(const XmlElement& e, std::string_view name) {
    const std::optional<std::string> text = ifcxml_field_text(e, name);
    if (!text) return std::optional<double>();
    LQ_ASSIGN_OR_RETURN(const std::vector<double> n, parse_ifcxml_numbers(*text, 1, "IFCXML numeric attribute"));
    // Two numbers already fail in the parser at the maximum of 1, so this catches the present but
    // empty field, such as `Scale=""`.
    if (n.size() != 1) {
      return ConvertError::invalid("IFCXML attribute '" + std::string(name) + "' must contain one number");
    }
    return std::optional<double>(n[0]);
  }

  // Adds one rule to optional_number: an absent field is an error, reported under the caller's
  // label.
  static Result<double> required_number(const XmlElement& e, std::string_view name, std::string_view label) {
    LQ_ASSIGN_OR_RETURN(const std::optional<double> v, optional_number(e, name));
    if (!v) return ConvertError::invalid(std::string(label) + " is missing or not numeric");
    return *v;
  }

  // Indices are kept one-based, as written. An absent field gives an empty optional, a present but
  // empty attribute gives an empty list. Values are not compared with the length of the point
  // list, which may come later in the document.
  static Result<std::optional<std::vector<std::uint64_t>>> index_list(const XmlElement& e, std::string_view name,
                                                                      std::uint64_t maximum, std::string_view label) {
    using Out = std::optional<std::vector<std::uint64_t>>;
    const std::optional<std::string> text = ifcxml_field_text(e, name);
    if (!text) return Out();
    LQ_ASSIGN_OR_RETURN(const std::vector<double> values, parse_ifcxml_numbers(*text, maximum, label));
    std::vector<std::uint64_t> out;
    out.reserve(values.size());
    for (double v : values) {
      // Numbers arrive as doubles, so whole values must be proved: 3 passes, 0 and 2.5 are
      // refused.
      if (!(v >= 1) || v > kIfcxmlIndexCeiling || std::floor(v) != v) {
        return ConvertError::invalid(std::string(label) + " contains a non-positive or non-integral index");
      }
      // 18446744073709551615 rounds up to 2^64 as a double. Casting that to a 64-bit integer is
      // undefined, so it is clamped to UINT64_MAX first.
      out.push_back(v >= kIfcxmlIndexCeiling ? UINT64_MAX : static_cast<std::uint64_t>(v));
    }
    return Out(std::move(out));
  }

  // Returns whether the element was a point or direction (no product link follows them).
  Result<bool> decode_one(const XmlElement& e, IfcId n, std::optional<std::string_view> type) {
    // Without a type the fields decide, and coordinates are tested before direction ratios. With a
    // type, the name alone decides.
    if (!type) {
      if (ifcxml_attr(e, "Coordinates") || (e.name == "Location" && has_coordinates_child(e.children))) {
        LQ_TRY(point(e, n));
        return true;
      }
      if (ifcxml_attr(e, "DirectionRatios")) {
        LQ_TRY(direction(e, n));
        return true;
      }
      // Untyped elements that merely carry an id also get here; their name is still checked for
      // shape words.
      flag_unsupported(e.name);
      return false;
    }
    const std::string_view t = *type;
    if (t == "IfcCartesianPoint") {
      LQ_TRY(point(e, n));
      return true;
    }
    if (t == "IfcDirection") {
      LQ_TRY(direction(e, n));
      return true;
    }
    LQ_TRY(entity(e, n, t));
    return false;
  }

  Status point(const XmlElement& e, IfcId n) {
    std::optional<std::string> text = ifcxml_field_text(e, "Coordinates");
    // A point without coordinates is not an error by itself: nothing is stored, and its number has
    // no entry in model_.points.
    if (!text) return {};
    LQ_ASSIGN_OR_RETURN(const std::vector<double> c, parse_ifcxml_numbers(*text, 3, "IFCXML coordinate value"));
    // Four numbers already fail at the maximum of 3, so this refuses none or one.
    if (c.size() != 2 && c.size() != 3) {
      return ConvertError::invalid("IFCXML Cartesian point must have two or three coordinates");
    }
    for (double v : c) {
      if (std::fabs(v) > kIfcxmlBound) return ConvertError::invalid("IFCXML Cartesian point is outside ±1e12");
    }
    // The counter is shared with point_list, so single points and listed points draw on one
    // budget.
    if (++points_ > kIfcxmlPoints) return ConvertError::limit("IFCXML Cartesian points exceed 500000");
    // `1 2` is stored as (1, 2, 0) with dimension 2, `1 2 0` as the same triple with dimension 3.
    // The separate dimension keeps the two apart.
    model_.points[n] = {c[0], c[1], c.size() == 3 ? c[2] : 0};
    model_.point_dims[n] = static_cast<std::uint8_t>(c.size());
    return {};
  }

  // Follows the same steps as point, but directions do not use up the point budget. The ratios are
  // kept as written and are not scaled to unit length.
  Status direction(const XmlElement& e, IfcId n) {
    std::optional<std::string> text = ifcxml_field_text(e, "DirectionRatios");
    if (!text) return {};
    LQ_ASSIGN_OR_RETURN(const std::vector<double> c, parse_ifcxml_numbers(*text, 3, "IFCXML coordinate value"));
    if (c.size() != 2 && c.size() != 3) {
      return ConvertError::invalid("IFCXML direction must have two or three coordinates");
    }
    for (double v : c) {
      if (std::fabs(v) > kIfcxmlBound) return ConvertError::invalid("IFCXML direction is outside ±1e12");
    }
    model_.directions[n] = {c[0], c[1], c.size() == 3 ? c[2] : 0};
    model_.direction_dims[n] = static_cast<std::uint8_t>(c.size());
    return {};
  }

  // Looks for the words anywhere in the upper-cased name, so `IfcFacetedBrep` matches through
  // BREP. It can set the flag but never clears it, so one hit marks the whole model.
  void flag_unsupported(std::string_view type) {
    const std::string upper = ascii_upper(type);
    for (std::string_view word : {"SOLID", "BREP", "BOOLEAN", "CSG", "SURFACE", "MAPPEDITEM", "EXTRUDED"}) {
      if (upper.find(word) != std::string::npos) model_.has_unsupported_geometry = true;
    }
  }

  // Both kinds of face set share one limit. Called before storing, so with 99999 sets present one
  // more fits, and with 100000 the next is refused.
  Status face_set_room() const {
    if (model_.triangulated_face_sets.size() + model_.polygonal_face_sets.size() >= kIfcxmlFaceSets) {
      return ConvertError::limit("IFCXML face set count exceeds 100000");
    }
    return {};
  }

  // Profiles with voids count here as well, although void_profiles keeps nothing but their
  // numbers.
  Status profile_room() const {
    if (model_.profiles.size() + model_.void_profiles.size() >= kIfcxmlProfiles) {
      return ConvertError::limit("IFCXML profile count exceeds 100000");
    }
    return {};
  }

  Status entity(const XmlElement& e, IfcId n, std::string_view t);
  // The entities read, one member each, found by type name.
  using EntityReader = Status (IfcxmlReader::*)(const XmlElement&, IfcId, std::string_view);
  static EntityReader entity_reader(std::string_view t);
  Status point_list(const XmlElement& e, IfcId n, std::string_view t);
  Status polyline(const XmlElement& e, IfcId n, std::string_view t);
  Status triangulated_face_set(const XmlElement& e, IfcId n, std::string_view t);
  Status polygonal_face_set(const XmlElement& e, IfcId n, std::string_view t);
  Status indexed_face(const XmlElement& e, IfcId n, std::string_view t);
  Status axis_placement_3d(const XmlElement& e, IfcId n, std::string_view t);
  Status axis_placement_2d(const XmlElement& e, IfcId n, std::string_view t);
  Status local_placement(const XmlElement& e, IfcId n, std::string_view t);
  Status representation(const XmlElement& e, IfcId n, std::string_view t);
  Status product_shape(const XmlElement& e, IfcId n, std::string_view t);
  Status representation_map(const XmlElement& e, IfcId n, std::string_view t);
  Status mapped_item(const XmlElement& e, IfcId n, std::string_view t);
  Status operator_3d(const XmlElement& e, IfcId n, std::string_view t);
  Status rectangle_profile(const XmlElement& e, IfcId n, std::string_view t);
  Status circle_profile(const XmlElement& e, IfcId n, std::string_view t);
  Status closed_profile(const XmlElement& e, IfcId n, std::string_view t);
  Status void_profile(const XmlElement& e, IfcId n, std::string_view t);
  Status extrusion(const XmlElement& e, IfcId n, std::string_view t);

  IfcModel& model_;
  // Keyed by address, not by id text, because most links are inline and many elements have no id.
  std::unordered_map<const XmlElement*, IfcId> numbers_;
  mutable std::unordered_map<IfcId, const XmlElement*> elements_;
  // Holds normalized ids; a value is the number that the same element has in numbers_.
  std::unordered_map<std::string, IfcId> ids_;
  // Totals over the whole document. Per-entity maximums bound one list; these stop many lists that
  // are each within their own maximum.
  std::uint64_t entities_ = 0, points_ = 0, polyline_refs_ = 0, triangles_ = 0, face_refs_ = 0, polygon_indices_ = 0;
};

// The entity readers: each checks its fields and budget and stores the entity in the model.
Status IfcxmlReader::point_list(const XmlElement& e, IfcId n, std::string_view) {
  const std::string at = "#" + xid(n);
  std::optional<std::string> text = ifcxml_field_text(e, "CoordList");
  if (!text) return ConvertError::invalid("IFCXML point list " + at + " has no CoordList");
  // The maximum is three times the point limit: 1500000 numbers make 500000 triples.
  LQ_ASSIGN_OR_RETURN(const std::vector<double> c, parse_ifcxml_numbers(*text, 1500000, "IFCXML point list"));
  // Seven numbers are refused instead of dropping the last one, since a shortened list would hide
  // a damaged source. An empty attribute passes and stores an empty list.
  if (c.size() % 3 != 0) {
    return ConvertError::invalid("IFCXML point list " + at + " CoordList is not a sequence of XYZ triples");
  }
  std::vector<IfcPoint> list;
  list.reserve(c.size() / 3);
  for (std::size_t i = 0; i < c.size(); i += 3) {
    for (std::size_t k = 0; k < 3; ++k) {
      if (std::fabs(c[i + k]) > kIfcxmlBound) return ConvertError::invalid("IFCXML 3D point list is outside ±1e12");
    }
    list.push_back({c[i], c[i + 1], c[i + 2]});
  }
  // The total is raised and checked before the list is moved into the model, so a list over the
  // budget is never stored.
  points_ += list.size();
  if (points_ > kIfcxmlPoints) return ConvertError::limit("IFCXML source points exceed 500000");
  model_.point_lists[n] = std::move(list);
  return {};
}

Status IfcxmlReader::polyline(const XmlElement& e, IfcId n, std::string_view) {
  const std::string at = "#" + xid(n);
  // References to unknown ids are already gone, so the count below is of links that were found.
  std::vector<IfcId> points = field_refs(e, "Points");
  // At least two points are needed for a segment, and 4097 points make at most 4096 segments.
  if (points.size() < 2 || points.size() > 4097) {
    return ConvertError::limit("IFCXML polyline " + at + " has an invalid point count");
  }
  polyline_refs_ += points.size();
  if (polyline_refs_ > kIfcxmlPolylineRefs) {
    return ConvertError::limit("IFCXML polyline point references exceed 500000");
  }
  model_.polylines[n] = std::move(points);
  return {};
}

Status IfcxmlReader::triangulated_face_set(const XmlElement& e, IfcId n, std::string_view) {
  const std::string at = "#" + xid(n);
  // Checked first, so a document over the limit stops before another index list is parsed.
  LQ_TRY(face_set_room());
  const std::optional<IfcId> coordinates = field_ref(e, "Coordinates");
  if (!coordinates) {
    return ConvertError::invalid("IFCXML triangulated face set " + at + " has no Coordinates reference");
  }
  // The maximum of 600000 indices is three for each of the 200000 triangles allowed in the
  // document.
  LQ_ASSIGN_OR_RETURN(const auto index, index_list(e, "CoordIndex", 600000, "IFCXML triangle index list"));
  if (!index) return ConvertError::invalid("IFCXML triangulated face set " + at + " has no CoordIndex");
  if (index->size() % 3 != 0) {
    return ConvertError::invalid("IFCXML triangulated face set " + at + " CoordIndex is not grouped in triples");
  }
  triangles_ += index->size() / 3;
  if (triangles_ > kIfcxmlTriangles) return ConvertError::limit("IFCXML triangles exceed 200000");
  IfcFaceSet set;
  set.coordinates = *coordinates;
  // Takes the flat list three at a time: `1 2 3 1 3 4` gives the triangles (1, 2, 3) and (1, 3,
  // 4). The divisibility check above keeps the last step within the list.
  for (std::size_t i = 0; i < index->size(); i += 3)
    set.triangles.push_back({(*index)[i], (*index)[i + 1], (*index)[i + 2]});
  // Stays empty when the field is absent, which is different from a list with no entries.
  LQ_ASSIGN_OR_RETURN(set.pn_index, index_list(e, "PnIndex", 500000, "IFCXML PnIndex"));
  model_.triangulated_face_sets[n] = std::move(set);
  return {};
}

Status IfcxmlReader::polygonal_face_set(const XmlElement& e, IfcId n, std::string_view) {
  const std::string at = "#" + xid(n);
  LQ_TRY(face_set_room());
  const std::optional<IfcId> coordinates = field_ref(e, "Coordinates");
  if (!coordinates) return ConvertError::invalid("IFCXML polygon face set " + at + " has no Coordinates reference");
  IfcPolygonFaceSet set;
  set.coordinates = *coordinates;
  // Stores the numbers of the faces, not their corners. indexed_face fills those in under the same
  // numbers, possibly later in the document, so whether a number has a face is not known yet.
  set.faces = field_refs(e, "Faces");
  face_refs_ += set.faces.size();
  if (face_refs_ > kIfcxmlFaceRefs) return ConvertError::limit("IFCXML polygon face references exceed 200000");
  LQ_ASSIGN_OR_RETURN(set.pn_index, index_list(e, "PnIndex", 500000, "IFCXML PnIndex"));
  model_.polygonal_face_sets[n] = std::move(set);
  return {};
}

// Serves both face types in the table. The corner list of the outer loop is stored either way.
Status IfcxmlReader::indexed_face(const XmlElement& e, IfcId n, std::string_view t) {
  const std::string at = "#" + xid(n);
  LQ_ASSIGN_OR_RETURN(auto index, index_list(e, "CoordIndex", 4096, "IFCXML indexed face"));
  if (!index) return ConvertError::invalid("IFCXML indexed face " + at + " has no CoordIndex");
  polygon_indices_ += index->size();
  if (polygon_indices_ > kIfcxmlPolygonIndices) return ConvertError::limit("IFCXML polygon indices exceed 4000000");
  model_.indexed_faces[n] = std::move(*index);
  // `IfcIndexedPolygonalFace` has exactly 23 characters, so a longer name means the variant with
  // voids. Its inner loops are not read, and the flag records that. A further type sent to this
  // reader would be judged by its name length as well.
  if (t.size() > 23) model_.has_unsupported_geometry = true;
  return {};
}

Status IfcxmlReader::axis_placement_3d(const XmlElement& e, IfcId n, std::string_view) {
  const std::string at = "#" + xid(n);
  const std::optional<IfcId> location = field_ref(e, "Location");
  if (!location) return ConvertError::invalid("IFCXML 3D axis placement " + at + " has no Location");
  // Location is required, but the two axes may be empty and are stored that way, with no default
  // direction filled in.
  model_.axis_placements[n] = {*location, field_ref(e, "Axis"), field_ref(e, "RefDirection")};
  return {};
}

Status IfcxmlReader::axis_placement_2d(const XmlElement& e, IfcId n, std::string_view) {
  const std::string at = "#" + xid(n);
  const std::optional<IfcId> location = field_ref(e, "Location");
  if (!location) return ConvertError::invalid("IFCXML 2D axis placement " + at + " has no Location");
  // Kept in a map of its own, so a number found here is known to be a 2D placement.
  model_.axis_placements_2d[n] = {*location, field_ref(e, "RefDirection")};
  return {};
}

Status IfcxmlReader::local_placement(const XmlElement& e, IfcId n, std::string_view) {
  const std::string at = "#" + xid(n);
  const std::optional<IfcId> relative = field_ref(e, "RelativePlacement");
  if (!relative) return ConvertError::invalid("IFCXML local placement " + at + " has no RelativePlacement");
  // An empty first member means that the placement has no parent. The parent may come later in the
  // document, so only its number is kept.
  model_.local_placements[n] = {field_ref(e, "PlacementRelTo"), *relative};
  return {};
}

Status IfcxmlReader::representation(const XmlElement& e, IfcId n, std::string_view) {
  // An empty list is stored too, which keeps a representation without items apart from a number
  // that is not a representation.
  model_.shape_representations[n] = field_refs(e, "Items");
  return {};
}

Status IfcxmlReader::product_shape(const XmlElement& e, IfcId n, std::string_view) {
  model_.product_shapes[n] = field_refs(e, "Representations");
  return {};
}

// Both links are required, because a map without an origin or without content could not be placed
// or drawn. The kinds of the targets are not checked here.
Status IfcxmlReader::representation_map(const XmlElement& e, IfcId n, std::string_view) {
  const std::string at = "#" + xid(n);
  const std::optional<IfcId> origin = field_ref(e, "MappingOrigin");
  if (!origin) return ConvertError::invalid("IFCXML representation map " + at + " has no MappingOrigin");
  const std::optional<IfcId> rep = field_ref(e, "MappedRepresentation");
  if (!rep) return ConvertError::invalid("IFCXML representation map " + at + " has no MappedRepresentation");
  model_.representation_maps[n] = {*origin, *rep};
  return {};
}

Status IfcxmlReader::mapped_item(const XmlElement& e, IfcId n, std::string_view) {
  const std::string at = "#" + xid(n);
  const std::optional<IfcId> source = field_ref(e, "MappingSource");
  if (!source) return ConvertError::invalid("IFCXML mapped item " + at + " has no MappingSource");
  const std::optional<IfcId> target = field_ref(e, "MappingTarget");
  if (!target) return ConvertError::invalid("IFCXML mapped item " + at + " has no MappingTarget");
  // The target may be an operator that is not read; entity keeps such numbers in
  // unsupported_operators.
  model_.mapped_items[n] = {*source, *target};
  return {};
}

Status IfcxmlReader::operator_3d(const XmlElement& e, IfcId n, std::string_view) {
  const std::string at = "#" + xid(n);
  IfcOperator3d op;
  const std::optional<IfcId> origin = field_ref(e, "LocalOrigin");
  if (!origin) return ConvertError::invalid("IFCXML transformation operator " + at + " has no LocalOrigin");
  op.local_origin = *origin;
  op.axis1 = field_ref(e, "Axis1");
  op.axis2 = field_ref(e, "Axis2");
  LQ_ASSIGN_OR_RETURN(const std::optional<double> scale, optional_number(e, "Scale"));
  // A missing Scale means 1.0, that is, no change of size. A written value is kept as it is.
  op.scale = scale.value_or(1.0);
  op.axis3 = field_ref(e, "Axis3");
  model_.transform_operators[n] = op;
  return {};
}

Status IfcxmlReader::rectangle_profile(const XmlElement& e, IfcId n, std::string_view) {
  LQ_TRY(profile_room());
  IfcRectangleProfile p;
  p.position = field_ref(e, "Position");
  LQ_ASSIGN_OR_RETURN(p.x_dim, required_number(e, "XDim", "IFCXML rectangle XDim"));
  LQ_ASSIGN_OR_RETURN(p.y_dim, required_number(e, "YDim", "IFCXML rectangle YDim"));
  // All profile kinds that are read share this one map, so a swept area needs a single number
  // whatever its shape.
  model_.profiles[n] = p;
  return {};
}

Status IfcxmlReader::circle_profile(const XmlElement& e, IfcId n, std::string_view) {
  LQ_TRY(profile_room());
  IfcCircleProfile p;
  p.position = field_ref(e, "Position");
  LQ_ASSIGN_OR_RETURN(p.radius, required_number(e, "Radius", "IFCXML circle Radius"));
  model_.profiles[n] = p;
  return {};
}

Status IfcxmlReader::closed_profile(const XmlElement& e, IfcId n, std::string_view) {
  const std::string at = "#" + xid(n);
  LQ_TRY(profile_room());
  const std::optional<IfcId> curve = field_ref(e, "OuterCurve");
  if (!curve) return ConvertError::invalid("IFCXML arbitrary closed profile " + at + " has no OuterCurve");
  model_.profiles[n] = IfcArbitraryProfile{*curve};
  return {};
}

// Reads no field. The number alone is kept, so an extrusion that uses this profile can be
// recognised, and the flag marks the model as incomplete.
Status IfcxmlReader::void_profile(const XmlElement&, IfcId n, std::string_view) {
  LQ_TRY(profile_room());
  model_.void_profiles.insert(n);
  model_.has_unsupported_geometry = true;
  return {};
}

Status IfcxmlReader::extrusion(const XmlElement& e, IfcId n, std::string_view) {
  const std::string at = "#" + xid(n);
  // Tested before anything is stored, so solid number 100000 still fits and the next one is
  // refused.
  if (model_.extruded_solids.size() >= kIfcxmlSolids) {
    return ConvertError::limit("IFCXML extruded solid count exceeds 100000");
  }
  IfcExtrusion x;
  const std::optional<IfcId> area = field_ref(e, "SweptArea");
  if (!area) return ConvertError::invalid("IFCXML extrusion " + at + " has no SweptArea");
  const std::optional<IfcId> direction = field_ref(e, "ExtrudedDirection");
  if (!direction) return ConvertError::invalid("IFCXML extrusion " + at + " has no ExtrudedDirection");
  // Area and direction are links by number, while the depth is a plain value that must be present.
  // The position is optional and stays empty when it is not given.
  x.swept_area = *area;
  x.direction = *direction;
  LQ_ASSIGN_OR_RETURN(x.depth, required_number(e, "Depth", "IFCXML extrusion Depth"));
  x.position = field_ref(e, "Position");
  model_.extruded_solids[n] = x;
  return {};
}

// Searches the table for an exact, case-sensitive match and returns null for other names, which
// entity then handles. Points and directions are missing from the table because decode_one takes
// them first. To read a new entity, add a member with this signature and one row.
IfcxmlReader::EntityReader IfcxmlReader::entity_reader(std::string_view t) {
  struct Entry {
    std::string_view type;
    EntityReader read;
  };
  static constexpr Entry kEntities[] = {
      {"IfcCartesianPointList3D", &IfcxmlReader::point_list},
      {"IfcPolyline", &IfcxmlReader::polyline},
      {"IfcTriangulatedFaceSet", &IfcxmlReader::triangulated_face_set},
      {"IfcPolygonalFaceSet", &IfcxmlReader::polygonal_face_set},
      {"IfcIndexedPolygonalFace", &IfcxmlReader::indexed_face},
      {"IfcIndexedPolygonalFaceWithVoids", &IfcxmlReader::indexed_face},
      {"IfcAxis2Placement3D", &IfcxmlReader::axis_placement_3d},
      {"IfcAxis2Placement2D", &IfcxmlReader::axis_placement_2d},
      {"IfcLocalPlacement", &IfcxmlReader::local_placement},
      {"IfcShapeRepresentation", &IfcxmlReader::representation},
      {"IfcRepresentation", &IfcxmlReader::representation},
      {"IfcProductDefinitionShape", &IfcxmlReader::product_shape},
      {"IfcRepresentationMap", &IfcxmlReader::representation_map},
      {"IfcMappedItem", &IfcxmlReader::mapped_item},
      {"IfcCartesianTransformationOperator3D", &IfcxmlReader::operator_3d},
      {"IfcRectangleProfileDef", &IfcxmlReader::rectangle_profile},
      {"IfcCircleProfileDef", &IfcxmlReader::circle_profile},
      {"IfcArbitraryClosedProfileDef", &IfcxmlReader::closed_profile},
      {"IfcArbitraryProfileDefWithVoids", &IfcxmlReader::void_profile},
      {"IfcExtrudedAreaSolid", &IfcxmlReader::extrusion},
  };
  for (const Entry& entry : kEntities) {
    if (entry.type == t) return entry.read;
  }
  return nullptr;
}

Status IfcxmlReader::entity(const XmlElement& e, IfcId n, std::string_view t) {
  if (const EntityReader read = entity_reader(t)) return (this->*read)(e, n, t);
  // None of the words in flag_unsupported occurs in these three names, so the set of numbers is
  // what records them. The names are compared in any ASCII case, unlike those in the table.
  if (equals_ascii_ci(t, "IfcCartesianTransformationOperator2D") ||
      equals_ascii_ci(t, "IfcCartesianTransformationOperator3DnonUniform") ||
      equals_ascii_ci(t, "IfcCartesianTransformationOperator2DnonUniform")) {
    model_.unsupported_operators.insert(n);
    flag_unsupported(t);
    return {};
  }
  // An unlisted type is not an error. It is passed over, and the model is flagged when its name
  // suggests a shape.
  flag_unsupported(t);
  return {};
}

}  // namespace

Result<IfcModel> parse_ifcxml(std::string_view bytes, const ConvertOptions& options) {
  const xml::XmlLimits limits{options.max_xml_events, kIfcxmlNodes, kIfcxmlDepth, kIfcxmlTextBytes};
  // The tree stays in this local until the end, because both the element list and the reader hold
  // pointers into it.
  LQ_ASSIGN_OR_RETURN(const XmlElement root, xml::parse_xml_tree(bytes, limits, "IFCXML"));
  if (!ifcxml_root_ok(root))
    return ConvertError::invalid("input does not contain a supported buildingSMART IFCXML root");
  std::vector<const XmlElement*> all;
  xml::collect_xml_elements(root, all);
  if (all.size() > kIfcxmlNodes) return ConvertError::limit("IFCXML node count exceeds 1000000");
  IfcModel model;
  IfcxmlReader reader(model);
  // Numbering has to cover the whole document before the first entity is decoded, or references
  // forward would find nothing. An error in either pass drops the model, so callers never get a
  // partly filled one.
  LQ_TRY(reader.number_elements(all));
  LQ_TRY(reader.decode(all));
  return model;
}

}  // namespace lq
