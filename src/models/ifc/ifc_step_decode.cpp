// Decoding IFC STEP instances by type into the model's tables. Products are recognised by
// position (attribute 5 the placement, attribute 6 the representation); geometry families
// that cannot be drawn only set the unsupported-geometry flag.
#include <cmath>

#include "models/ifc/ifc_model.hpp"

namespace lq {

namespace {

// The table limits are tested with >= before an insertion, so a table may hold exactly this many
// entries. The running totals below them are tested with > after adding.
constexpr std::size_t kIfcTableLimit = 100000;
constexpr std::uint64_t kIfcListPoints = 500000;
constexpr std::uint64_t kIfcPolylineRefs = 500000;
constexpr std::uint64_t kIfcTriangleLimit = 200000;
constexpr double kIfcBound = 1e12;
// 2^64: the largest index the file may write, taken as the largest unsigned 64-bit number.
constexpr double kIfcIndexCeiling = 18446744073709551616.0;

std::string with_id(std::string_view head, IfcId id, std::string_view tail) {
  return std::string(head) + std::to_string(id) + std::string(tail);
}

// An instance with too few attributes gives null here, which the readers below handle together
// with a value of the wrong kind or an unset one.
const IfcValue* attr(const IfcList& a, std::size_t k) { return k < a.size() ? &a[k] : nullptr; }

// Absent, unset and wrongly typed values all become nullopt. The caller decides whether that is an
// error, as for a required location, or simply means that there is no link.
std::optional<IfcId> ref_of(const IfcValue* v) {
  if (v == nullptr || !v->is_ref()) return std::nullopt;
  return std::get<IfcId>(v->v);
}

// Stricter than ref_of: a missing or unset attribute gives an empty optional, but a number or a
// list in its place is an error.
Result<std::optional<IfcId>> read_ifc_optional_ref(const IfcList& a, std::size_t k, std::string_view name) {
  const IfcValue* v = attr(a, k);
  if (v == nullptr || v->is_unset()) return std::optional<IfcId>();
  if (v->is_ref()) return std::optional<IfcId>(std::get<IfcId>(v->v));
  return ConvertError::invalid(std::string(name) + " must be a reference or unset");
}

// Has no default value, so an unset number is an error. Range checks are left to the code that
// uses the value.
Result<double> read_ifc_number(const IfcList& a, std::size_t k, std::string_view name) {
  const IfcValue* v = attr(a, k);
  if (v == nullptr || !v->is_number()) return ConvertError::invalid(std::string(name) + " is missing or not numeric");
  return std::get<double>(v->v);
}

// A missing attribute or one that is not a list gives an empty result without an error, while a
// list with one member that is not a reference fails as a whole. Callers that need members must
// check the size, as the polyline decoder does.
Result<std::vector<IfcId>> read_ifc_ref_list(const IfcValue* v, std::string_view name) {
  std::vector<IfcId> out;
  if (v == nullptr || !v->is_list()) return out;
  const IfcList& list = std::get<IfcList>(v->v);
  out.reserve(list.size());
  for (const IfcValue& member : list) {
    if (!member.is_ref()) return ConvertError::invalid(std::string(name) + " contains a non-reference");
    out.push_back(std::get<IfcId>(member.v));
  }
  return out;
}

// Indices arrive as doubles and must be whole numbers from 1 up: 3.0 gives 3, while 0 and 2.5 give
// nothing.
std::optional<std::uint64_t> positive_index(const IfcValue& v) {
  if (!v.is_number()) return std::nullopt;
  const double d = std::get<double>(v.v);
  // The negated comparison rejects NaN along with values below 1.
  if (!(d >= 1) || d > kIfcIndexCeiling || std::floor(d) != d) return std::nullopt;
  // Converting 2^64 itself to a 64-bit integer would be undefined behaviour, so that value is
  // mapped to the largest integer before the cast can see it.
  return d >= kIfcIndexCeiling ? UINT64_MAX : static_cast<std::uint64_t>(d);
}

// Unlike the reference list, a missing list is an error here. An empty list passes, and whether
// the indices fit their points is left to the consumer.
Result<std::vector<std::uint64_t>> read_ifc_index_list(const IfcValue* v, std::string_view name) {
  if (v == nullptr || !v->is_list()) return ConvertError::invalid(std::string(name) + " has no index list");
  std::vector<std::uint64_t> out;
  for (const IfcValue& member : std::get<IfcList>(v->v)) {
    const std::optional<std::uint64_t> index = positive_index(member);
    if (!index) return ConvertError::invalid(std::string(name) + " has an invalid positive index");
    out.push_back(*index);
  }
  return out;
}

// The dimension is kept beside the values because a 2D point is padded with z = 0, after which
// (1,2) and (1,2,0) could not be told apart.
struct IfcCoordinates {
  IfcPoint xyz{0, 0, 0};
  std::uint8_t dims = 0;
};

// An empty result means that there was no list at all. A list of the wrong length, or with a bad
// member, is an error, so callers handle the two cases separately.
Result<std::optional<IfcCoordinates>> read_ifc_coordinates(const IfcValue* v) {
  if (v == nullptr || !v->is_list()) return std::optional<IfcCoordinates>();
  const IfcList& list = std::get<IfcList>(v->v);
  if (list.size() != 2 && list.size() != 3) {
    return ConvertError::invalid("IFC Cartesian coordinate must have two or three coordinates");
  }
  IfcCoordinates c;
  c.dims = static_cast<std::uint8_t>(list.size());
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (!list[i].is_number()) return ConvertError::invalid("IFC Cartesian coordinate contains a non-numeric value");
    const double d = std::get<double>(list[i].v);
    if (std::fabs(d) > kIfcBound) return ConvertError::invalid("IFC coordinate is outside ±1e12");
    c.xyz[i] = d;
  }
  return std::optional<IfcCoordinates>(c);
}

// Absent and unset both mean that the face set has no PnIndex and its indices address the points
// directly. An empty list is still a PnIndex and is kept as one.
Result<std::optional<std::vector<std::uint64_t>>> read_ifc_pn_index(const IfcValue* v, IfcId id) {
  if (v == nullptr || v->is_unset()) return std::optional<std::vector<std::uint64_t>>();
  if (!v->is_list()) return ConvertError::invalid(with_id("IFC face set #", id, " PnIndex has an invalid value"));
  LQ_ASSIGN_OR_RETURN(std::vector<std::uint64_t> list,
                      read_ifc_index_list(v, with_id("IFC face set #", id, " PnIndex")));
  return std::optional<std::vector<std::uint64_t>>(std::move(list));
}

// Stores a list only once all its points have passed, so a failure leaves no partial list in the
// model.
Status decode_point_list(IfcId id, const IfcList& a, IfcModel& model, IfcDecodeCounters& counters) {
  const IfcValue* list = attr(a, 0);
  if (list == nullptr || !list->is_list()) {
    return ConvertError::invalid(with_id("IFC Cartesian point list #", id, " is malformed"));
  }
  std::vector<IfcPoint> points;
  const IfcList& members = std::get<IfcList>(list->v);
  points.reserve(members.size());
  for (std::size_t i = 0; i < members.size(); ++i) {
    LQ_ASSIGN_OR_RETURN(const std::optional<IfcCoordinates> c, read_ifc_coordinates(&members[i]));
    // Points are numbered from 1 in messages, matching the 1-based indices that face sets use.
    const std::string where = "IFC point list #" + std::to_string(id) + " point " + std::to_string(i + 1);
    if (!c) return ConvertError::invalid(where + " is malformed");
    if (c->dims != 3) return ConvertError::invalid(where + " is not three-dimensional");
    points.push_back(c->xyz);
  }
  // The total runs over the whole file, so many small lists reach the limit just as one large list
  // does.
  counters.list_points += points.size();
  if (counters.list_points > kIfcListPoints || model.point_lists.size() >= kIfcTableLimit) {
    return ConvertError::limit("IFC point lists exceed 500000 points or 100000 lists");
  }
  // A repeated instance number replaces the earlier list, although the points of both stay in the
  // running total.
  model.point_lists[id] = std::move(points);
  return {};
}

// Reads the coordinates from attribute 0, the triangles from 3 and the optional PnIndex from 4.
// The coordinates id is not looked up here, since the point list may come later in the file.
Status decode_triangulated(IfcId id, const IfcList& a, IfcModel& model, IfcDecodeCounters& counters) {
  // Triangulated and polygonal sets share one limit, so both decoders test the sum of the two
  // tables.
  if (model.triangulated_face_sets.size() + model.polygonal_face_sets.size() >= kIfcTableLimit) {
    return ConvertError::limit("IFC face set count exceeds 100000");
  }
  const std::optional<IfcId> coordinates = ref_of(attr(a, 0));
  if (!coordinates) return ConvertError::invalid(with_id("IFC triangulated face set #", id, " has no coordinates"));
  const IfcValue* index = attr(a, 3);
  if (index == nullptr || !index->is_list()) {
    return ConvertError::invalid(with_id("IFC triangulated face set #", id, " has no CoordIndex"));
  }
  IfcFaceSet set;
  set.coordinates = *coordinates;
  for (const IfcValue& member : std::get<IfcList>(index->v)) {
    if (!member.is_list()) {
      return ConvertError::invalid(with_id("IFC triangulated face set #", id, " has a malformed triangle"));
    }
    const IfcList& t = std::get<IfcList>(member.v);
    if (t.size() != 3) {
      return ConvertError::invalid(
          with_id("IFC triangulated face set #", id, " triangle must have exactly three indices"));
    }
    // The indices stay 1-based as written in the file, and zero is rejected by positive_index.
    std::array<std::uint64_t, 3> tri{};
    for (int k = 0; k < 3; ++k) {
      const std::optional<std::uint64_t> i = positive_index(t[k]);
      if (!i) return ConvertError::invalid(with_id("IFC face set #", id, " has an invalid positive coordinate index"));
      tri[k] = *i;
    }
    set.triangles.push_back(tri);
  }
  // The triangles of earlier sets are already in the counter, so the limit holds for the file and
  // not for one set.
  counters.triangles += set.triangles.size();
  if (counters.triangles > kIfcTriangleLimit) return ConvertError::limit("IFC triangles exceed 200000");
  LQ_ASSIGN_OR_RETURN(set.pn_index, read_ifc_pn_index(attr(a, 4), id));
  model.triangulated_face_sets[id] = std::move(set);
  return {};
}

// Must be called before a profile is inserted. Drawable and void profiles live in different
// containers but share this limit.
Status profile_room(const IfcModel& model) {
  if (model.profiles.size() + model.void_profiles.size() >= kIfcTableLimit) {
    return ConvertError::limit("IFC profile count exceeds 100000");
  }
  return {};
}

// Matches by substring, so a type such as IFCFACETEDBREP is caught through BREP without being
// listed. It is consulted only for types that have no decoder and do not look like products.
bool names_unsupported_geometry(std::string_view type) {
  for (std::string_view word : {"SOLID", "BREP", "BOOLEAN", "CSG", "SURFACE", "MAPPEDITEM", "EXTRUDED"}) {
    if (type.find(word) != std::string_view::npos) return true;
  }
  return false;
}

// The decoders below are given the entity's number, its type in capitals, its attributes,
// the model and the counters of the budgets.
Status decode_coordinates(IfcId id, std::string_view type, const IfcList& a, IfcModel& model, IfcDecodeCounters&) {
  LQ_ASSIGN_OR_RETURN(const std::optional<IfcCoordinates> c, read_ifc_coordinates(attr(a, 0)));
  // An instance without a coordinate list is skipped and not stored, so a later use of its id
  // reports it as missing.
  if (!c) return {};
  if (type == "IFCCARTESIANPOINT") {
    // Values and dimension are written as a pair. The placement code looks a point up in one table
    // and then calls at() on the other, which throws if the entry is absent.
    model.points[id] = c->xyz;
    model.point_dims[id] = c->dims;
  } else {
    model.directions[id] = c->xyz;
    model.direction_dims[id] = c->dims;
  }
  return {};
}

// Adapts the list decoder to the common signature of the dispatch table by dropping the type.
Status decode_point_list_entity(IfcId id, std::string_view, const IfcList& a, IfcModel& model,
                                IfcDecodeCounters& counters) {
  return decode_point_list(id, a, model, counters);
}

Status decode_polyline(IfcId id, std::string_view, const IfcList& a, IfcModel& model, IfcDecodeCounters& counters) {
  if (model.polylines.size() >= kIfcTableLimit) return ConvertError::limit("IFC polyline count exceeds 100000");
  LQ_ASSIGN_OR_RETURN(std::vector<IfcId> points, read_ifc_ref_list(attr(a, 0), "IFC polyline point list"));
  // The upper bound of 4097 matches the one in polyline_outline. The lower bound of 2 is looser
  // than the 4 needed there, so an open line can be read and later found not drawable as a
  // profile.
  if (points.size() < 2 || points.size() > 4097) {
    return ConvertError::limit(with_id("IFC polyline #", id, " has an invalid point count"));
  }
  // References are counted, not distinct points, so a point used by ten polylines counts ten
  // times.
  counters.polyline_refs += points.size();
  if (counters.polyline_refs > kIfcPolylineRefs) {
    return ConvertError::limit("IFC polyline point references exceed 500000");
  }
  model.polylines[id] = std::move(points);
  return {};
}

Status decode_triangulated_entity(IfcId id, std::string_view, const IfcList& a, IfcModel& model,
                                  IfcDecodeCounters& counters) {
  return decode_triangulated(id, a, model, counters);
}

// Keeps the face ids unresolved, since the faces are separate instances that may follow later. No
// triangles are counted here, because the polygons have not been split yet.
Status decode_polygonal(IfcId id, std::string_view, const IfcList& a, IfcModel& model, IfcDecodeCounters&) {
  if (model.triangulated_face_sets.size() + model.polygonal_face_sets.size() >= kIfcTableLimit) {
    return ConvertError::limit("IFC face set count exceeds 100000");
  }
  const std::optional<IfcId> coordinates = ref_of(attr(a, 0));
  if (!coordinates) return ConvertError::invalid(with_id("IFC polygonal face set #", id, " has no coordinates"));
  IfcPolygonFaceSet set;
  set.coordinates = *coordinates;
  LQ_ASSIGN_OR_RETURN(set.faces, read_ifc_ref_list(attr(a, 2), "IFC polygon face list"));
  LQ_ASSIGN_OR_RETURN(set.pn_index, read_ifc_pn_index(attr(a, 3), id));
  model.polygonal_face_sets[id] = std::move(set);
  return {};
}

Status decode_indexed_face(IfcId id, std::string_view type, const IfcList& a, IfcModel& model, IfcDecodeCounters&) {
  // IFCINDEXEDPOLYGONALFACE has 23 characters, so a longer name must be the variant with voids.
  // This holds only while those two types share this decoder in the table.
  const bool voids = type.size() > 23;
  LQ_ASSIGN_OR_RETURN(
      std::vector<std::uint64_t> indices,
      read_ifc_index_list(attr(a, 0), voids ? "IFC indexed polygon face with voids" : "IFC indexed polygon face"));
  model.indexed_faces[id] = std::move(indices);
  // The index list in attribute 0 is stored for both variants, and the flag records that the inner
  // loops were not read.
  if (voids) model.has_unsupported_geometry = true;
  return {};
}

Status decode_axis_placement_3d(IfcId id, std::string_view, const IfcList& a, IfcModel& model, IfcDecodeCounters&) {
  const std::optional<IfcId> location = ref_of(attr(a, 0));
  if (!location) return ConvertError::invalid(with_id("IFC axis placement #", id, " has no location"));
  // Only the location is required. An axis that is not a reference is stored as absent, and the
  // placement code then falls back to its default direction.
  model.axis_placements[id] = {*location, ref_of(attr(a, 1)), ref_of(attr(a, 2))};
  return {};
}

Status decode_axis_placement_2d(IfcId id, std::string_view, const IfcList& a, IfcModel& model, IfcDecodeCounters&) {
  const std::optional<IfcId> location = ref_of(attr(a, 0));
  if (!location) return ConvertError::invalid(with_id("IFC 2D axis placement #", id, " has no location"));
  // In contrast to the 3D decoder, a RefDirection of the wrong kind is an error here and not
  // treated as absent.
  LQ_ASSIGN_OR_RETURN(const std::optional<IfcId> ref, read_ifc_optional_ref(a, 1, "IFC 2D RefDirection"));
  model.axis_placements_2d[id] = {*location, ref};
  return {};
}

Status decode_local_placement(IfcId id, std::string_view, const IfcList& a, IfcModel& model, IfcDecodeCounters&) {
  // Attribute 1 is the placement's own frame and is required. Attribute 0 is the parent, and
  // without one the placement is the top of its chain.
  const std::optional<IfcId> relative = ref_of(attr(a, 1));
  if (!relative) return ConvertError::invalid(with_id("IFC local placement #", id, " has no relative placement"));
  model.local_placements[id] = {ref_of(attr(a, 0)), *relative};
  return {};
}

Status decode_representation(IfcId id, std::string_view, const IfcList& a, IfcModel& model, IfcDecodeCounters&) {
  // A missing item list leaves an empty entry under this id, so the representation is known but
  // has nothing to draw.
  LQ_ASSIGN_OR_RETURN(model.shape_representations[id], read_ifc_ref_list(attr(a, 3), "IFC representation item list"));
  return {};
}

Status decode_product_shape(IfcId id, std::string_view, const IfcList& a, IfcModel& model, IfcDecodeCounters&) {
  // The representations are in attribute 2 here, not in 3 as in the decoder above.
  LQ_ASSIGN_OR_RETURN(model.product_shapes[id], read_ifc_ref_list(attr(a, 2), "IFC product representation list"));
  return {};
}

// Both links are required, because a map needs the frame it is defined in as well as the
// representation it repeats.
Status decode_representation_map(IfcId id, std::string_view, const IfcList& a, IfcModel& model, IfcDecodeCounters&) {
  const std::optional<IfcId> origin = ref_of(attr(a, 0));
  if (!origin) return ConvertError::invalid(with_id("IFC representation map #", id, " has no MappingOrigin"));
  const std::optional<IfcId> representation = ref_of(attr(a, 1));
  if (!representation) {
    return ConvertError::invalid(with_id("IFC representation map #", id, " has no MappedRepresentation"));
  }
  model.representation_maps[id] = {*origin, *representation};
  return {};
}

// Source and target are stored as bare ids. Their kinds are not checked here, so an unsupported
// target operator does not stop the reading.
Status decode_mapped_item(IfcId id, std::string_view, const IfcList& a, IfcModel& model, IfcDecodeCounters&) {
  const std::optional<IfcId> source = ref_of(attr(a, 0));
  if (!source) return ConvertError::invalid(with_id("IFC mapped item #", id, " has no MappingSource"));
  const std::optional<IfcId> target = ref_of(attr(a, 1));
  if (!target) return ConvertError::invalid(with_id("IFC mapped item #", id, " has no MappingTarget"));
  model.mapped_items[id] = {*source, *target};
  return {};
}

Status decode_operator_3d(IfcId id, std::string_view, const IfcList& a, IfcModel& model, IfcDecodeCounters&) {
  // The exact count is checked first, which makes the direct access to a[3] below valid.
  if (a.size() != 5) {
    return ConvertError::invalid(with_id("IFC 3D transformation operator #", id, " has ") + std::to_string(a.size()) +
                                 " attributes, expected 5");
  }
  IfcOperator3d op;
  const std::optional<IfcId> origin = ref_of(attr(a, 2));
  if (!origin) return ConvertError::invalid(with_id("IFC transformation operator #", id, " has no LocalOrigin"));
  op.local_origin = *origin;
  // An unset scale leaves the default of 1 from the struct. Any other kind of value is an error.
  if (a[3].is_number()) {
    op.scale = std::get<double>(a[3].v);
  } else if (!a[3].is_unset()) {
    return ConvertError::invalid("IFC transformation Scale must be numeric or unset");
  }
  // The axes are not consecutive: attributes 0 and 1 hold the first two, 4 holds the third, and
  // the origin and scale lie between them.
  LQ_ASSIGN_OR_RETURN(op.axis1, read_ifc_optional_ref(a, 0, "IFC transformation Axis1"));
  LQ_ASSIGN_OR_RETURN(op.axis2, read_ifc_optional_ref(a, 1, "IFC transformation Axis2"));
  LQ_ASSIGN_OR_RETURN(op.axis3, read_ifc_optional_ref(a, 4, "IFC transformation Axis3"));
  model.transform_operators[id] = op;
  return {};
}

// The id is recorded so that a mapped item pointing to it can be told apart from one pointing to
// nothing.
Status decode_unsupported_operator(IfcId id, std::string_view, const IfcList&, IfcModel& model, IfcDecodeCounters&) {
  model.unsupported_operators.insert(id);
  return {};
}

// Sizes are stored unchecked. ifc_profile_outline rejects zero, negative or excessive ones, so a
// bad profile that no solid uses does not fail the file.
Status decode_rectangle_profile(IfcId id, std::string_view, const IfcList& a, IfcModel& model, IfcDecodeCounters&) {
  LQ_TRY(profile_room(model));
  IfcRectangleProfile p;
  LQ_ASSIGN_OR_RETURN(p.x_dim, read_ifc_number(a, 3, "IFC rectangle XDim"));
  LQ_ASSIGN_OR_RETURN(p.y_dim, read_ifc_number(a, 4, "IFC rectangle YDim"));
  LQ_ASSIGN_OR_RETURN(p.position, read_ifc_optional_ref(a, 2, "IFC profile Position"));
  model.profiles[id] = p;
  return {};
}

Status decode_circle_profile(IfcId id, std::string_view, const IfcList& a, IfcModel& model, IfcDecodeCounters&) {
  LQ_TRY(profile_room(model));
  IfcCircleProfile p;
  LQ_ASSIGN_OR_RETURN(p.position, read_ifc_optional_ref(a, 2, "IFC profile Position"));
  LQ_ASSIGN_OR_RETURN(p.radius, read_ifc_number(a, 3, "IFC circle Radius"));
  model.profiles[id] = p;
  return {};
}

Status decode_closed_profile(IfcId id, std::string_view, const IfcList& a, IfcModel& model, IfcDecodeCounters&) {
  LQ_TRY(profile_room(model));
  const std::optional<IfcId> curve = ref_of(attr(a, 2));
  if (!curve) return ConvertError::invalid(with_id("IFC arbitrary closed profile #", id, " has no OuterCurve"));
  // The curve stays an id. Whether it names a closed 2D polyline is found out when the outline is
  // built.
  model.profiles[id] = IfcArbitraryProfile{*curve};
  return {};
}

// No shape is stored, only the id. ifc_profile_outline tests this set and returns no mesh for a
// solid that uses such a profile, so it is not drawn with its openings filled.
Status decode_void_profile(IfcId id, std::string_view, const IfcList&, IfcModel& model, IfcDecodeCounters&) {
  LQ_TRY(profile_room(model));
  model.void_profiles.insert(id);
  model.has_unsupported_geometry = true;
  return {};
}

// Area, direction and depth are required, while the position may be unset and then leaves the
// solid in its local coordinates. The profile and the direction are looked up later, when the mesh
// is built.
Status decode_extrusion(IfcId id, std::string_view, const IfcList& a, IfcModel& model, IfcDecodeCounters&) {
  if (model.extruded_solids.size() >= kIfcTableLimit) {
    return ConvertError::limit("IFC extruded solid count exceeds 100000");
  }
  IfcExtrusion e;
  const std::optional<IfcId> area = ref_of(attr(a, 0));
  if (!area) return ConvertError::invalid(with_id("IFC extruded solid #", id, " has no SweptArea"));
  const std::optional<IfcId> direction = ref_of(attr(a, 2));
  if (!direction) return ConvertError::invalid(with_id("IFC extruded solid #", id, " has no ExtrudedDirection"));
  e.swept_area = *area;
  e.direction = *direction;
  LQ_ASSIGN_OR_RETURN(e.depth, read_ifc_number(a, 3, "IFC extrusion Depth"));
  LQ_ASSIGN_OR_RETURN(e.position, read_ifc_optional_ref(a, 1, "IFC swept-solid Position"));
  model.extruded_solids[id] = e;
  return {};
}

using IfcEntityDecoder = Status (*)(IfcId, std::string_view, const IfcList&, IfcModel&, IfcDecodeCounters&);
// The names are views of string literals, which live as long as the program, so the table owns no
// memory.
struct IfcEntityEntry {
  std::string_view type;
  IfcEntityDecoder decode;
};
// Matching is by the whole name, so the order of entries does not matter and a name that begins
// like another cannot be mistaken for it. A new type needs a decoder with the common signature and
// one line here.
constexpr IfcEntityEntry kIfcEntityDecoders[] = {
    {"IFCCARTESIANPOINT", decode_coordinates},
    {"IFCDIRECTION", decode_coordinates},
    {"IFCCARTESIANPOINTLIST3D", decode_point_list_entity},
    {"IFCPOLYLINE", decode_polyline},
    {"IFCTRIANGULATEDFACESET", decode_triangulated_entity},
    {"IFCPOLYGONALFACESET", decode_polygonal},
    {"IFCINDEXEDPOLYGONALFACE", decode_indexed_face},
    {"IFCINDEXEDPOLYGONALFACEWITHVOIDS", decode_indexed_face},
    {"IFCAXIS2PLACEMENT3D", decode_axis_placement_3d},
    {"IFCAXIS2PLACEMENT2D", decode_axis_placement_2d},
    {"IFCLOCALPLACEMENT", decode_local_placement},
    {"IFCSHAPEREPRESENTATION", decode_representation},
    {"IFCREPRESENTATION", decode_representation},
    {"IFCPRODUCTDEFINITIONSHAPE", decode_product_shape},
    {"IFCREPRESENTATIONMAP", decode_representation_map},
    {"IFCMAPPEDITEM", decode_mapped_item},
    {"IFCCARTESIANTRANSFORMATIONOPERATOR3D", decode_operator_3d},
    {"IFCCARTESIANTRANSFORMATIONOPERATOR3DNONUNIFORM", decode_unsupported_operator},
    {"IFCCARTESIANTRANSFORMATIONOPERATOR2D", decode_unsupported_operator},
    {"IFCCARTESIANTRANSFORMATIONOPERATOR2DNONUNIFORM", decode_unsupported_operator},
    {"IFCRECTANGLEPROFILEDEF", decode_rectangle_profile},
    {"IFCCIRCLEPROFILEDEF", decode_circle_profile},
    {"IFCARBITRARYCLOSEDPROFILEDEF", decode_closed_profile},
    {"IFCARBITRARYPROFILEDEFWITHVOIDS", decode_void_profile},
    {"IFCEXTRUDEDAREASOLID", decode_extrusion},
};

}  // namespace

// Types in the table go to their decoder and nothing else, so they are not tested as products. The
// type must be in capitals, because the comparison is exact.
Status decode_ifc_entity(IfcId id, std::string_view type, IfcList& a, IfcModel& model, IfcDecodeCounters& counters) {
  for (const IfcEntityEntry& entry : kIfcEntityDecoders) {
    if (entry.type == type) return entry.decode(id, type, a, model, counters);
  }
  // Any other entity with a placement and a representation is a product to draw.
  if (!type.starts_with("IFC")) return {};
  // Seven attributes guarantee that index 5 exists. The representation must be a reference,
  // whereas the placement may be absent and is then stored as empty.
  if (a.size() >= 7 && a[6].is_ref()) {
    model.products.push_back({ref_of(&a[5]), std::get<IfcId>(a[6].v)});
    return {};
  }
  // Reached only when the instance is not a product, so a product whose type contains one of the
  // words is drawn and does not set the flag. Other types are ignored without an error.
  if (names_unsupported_geometry(type)) model.has_unsupported_geometry = true;
  return {};
}

}  // namespace lq
