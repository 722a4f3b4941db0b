// X3D scenes in the XML encoding: the coordIndex lists of IndexedFaceSet and IndexedLineSet
// and the points of their Coordinate nodes, and the solids Sphere, Box, Cone, Cylinder and
// Extrusion tessellated from their fields, read as a stream of XML events and built into one
// mesh. Each shape's indices refer to the points of the Coordinate inside that shape,
// so scenes of several shapes are drawn with each shape on its own points. Points are placed
// by the Transform nodes around them, and a node reused by USE is read again where it is used
// (a reused Coordinate adds no points). Appearance, prototypes and inlines are not followed;
// Text is not drawn.
#include <algorithm>
#include <cmath>
#include <memory>
#include <unordered_map>

#include "base/ascii.hpp"
#include "core/read_input.hpp"
#include "models/mesh/mesh_decoders.hpp"
#include "models/mesh/mesh_readers.hpp"
#include "models/mesh/mesh_render.hpp"
#include "models/mesh/scene_transform.hpp"
#include "models/mesh/solid_shapes.hpp"
#include "xml/xml_attr.hpp"
#include "xml/xml_encoding.hpp"
#include "xml/xml_reader.hpp"

namespace lq {

namespace {

constexpr std::uint64_t kX3dInputCap = 67108864;
constexpr std::uint64_t kX3dEventCap = 1000000;
constexpr std::size_t kX3dDepth = 256;
constexpr std::uint64_t kX3dPointLimit = 2000000;
constexpr std::uint64_t kX3dPrimitiveLimit = 500000;
constexpr std::string_view kX3dDtd = "X3D DTD declaration was ignored; external entities were not loaded";
constexpr std::string_view kX3dScene = "X3D materials, textures, normals, colors, and animation are not reconstructed";
constexpr std::string_view kX3dBadFaces = "X3D faces with invalid indices were omitted";
constexpr std::string_view kX3dBadLines = "X3D lines with invalid indices were omitted";
constexpr std::string_view kX3dText = "X3D Text strings are not drawn";
constexpr std::string_view kX3dBadSolid = "X3D solids whose sizes are not positive were omitted";

// One IndexedFaceSet or IndexedLineSet: its points are those appended between its start and
// end tags.
struct X3dShape {
  std::uint64_t base = 0;
  std::uint64_t count = 0;
  std::size_t depth = 0;  // open elements when the shape's start tag came
};

struct X3dPrimitive {
  std::size_t start = 0, end = 0;  // in the index pool
  std::size_t shape = 0;
};

// The placement of the elements below depth `depth` (a Transform's children).
struct X3dFrame {
  std::size_t depth = 0;
  SceneTransform placement;
};

// A node named by DEF: its bytes in the document and the placement of its parent.
struct X3dDef {
  std::size_t start = 0, end = 0;
  SceneTransform placement;
};

struct X3dOpenDef {
  std::string name;
  std::size_t start = 0;
  std::size_t depth = 0;
  SceneTransform placement;
};

struct X3dMesh {
  std::vector<std::array<double, 3>> points;
  std::vector<std::int64_t> pool;
  std::vector<X3dPrimitive> faces, lines;
  std::vector<X3dShape> shapes;
  std::vector<std::size_t> open_shapes;
  std::vector<X3dFrame> frames;
  std::vector<X3dOpenDef> open_defs;
  std::unordered_map<std::string, X3dDef> defs;
  Warnings warnings;

  const SceneTransform& placement() const {
    static const SceneTransform identity;
    return frames.empty() ? identity : frames.back().placement;
  }
};

// Appends points in the current placement; a placement that carries a point beyond the
// range of numbers fails.
Status add_x3d_points(X3dMesh& mesh, const std::vector<std::array<double, 3>>& points) {
  const SceneTransform& t = mesh.placement();
  if (t.is_identity()) {
    mesh.points.insert(mesh.points.end(), points.begin(), points.end());
    return {};
  }
  for (const auto& p : points) {
    const std::array<double, 3> q = place_point(t, p);
    if (!std::isfinite(q[0]) || !std::isfinite(q[1]) || !std::isfinite(q[2])) {
      return ConvertError::invalid("X3D Transform places a point beyond the range of numbers");
    }
    mesh.points.push_back(q);
  }
  return {};
}

Status parse_x3d_index_list(std::string_view text, X3dMesh& mesh, std::vector<X3dPrimitive>& target) {
  const std::size_t shape = mesh.shapes.size() - 1;
  std::size_t start = mesh.pool.size();
  const auto close = [&]() -> Status {
    if (mesh.pool.size() - start >= 2) {
      target.push_back({start, mesh.pool.size(), shape});
      if (target.size() > kX3dPrimitiveLimit) {
        return ConvertError::limit("X3D exceeds " + std::to_string(kX3dPrimitiveLimit) + " indexed primitives");
      }
    } else {
      mesh.pool.resize(start);
    }
    start = mesh.pool.size();
    return {};
  };
  std::size_t at = 0;
  while (at < text.size()) {
    const auto separator = [](char c) {
      return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ' || c == ',';
    };
    while (at < text.size() && separator(text[at])) ++at;
    const std::size_t from = at;
    while (at < text.size() && !separator(text[at])) ++at;
    if (at == from) break;
    const std::optional<std::int64_t> v = xml::parse_decimal_i64(text.substr(from, at - from));
    if (!v) return ConvertError::invalid("X3D index list contains an invalid integer");
    if (*v >= 0) {
      mesh.pool.push_back(*v);
    } else if (Status s = close(); !s) {
      return s;
    }
  }
  return close();
}

// The numbers of one field of a solid; none when the field is absent.
Result<std::vector<double>> x3d_solid_field(const xml::XmlEvent& event, std::string_view node, std::string_view field,
                                            std::size_t group) {
  const std::optional<std::string> text = xml::attr_local(event, field);
  if (!text) return std::vector<double>{};
  Result<std::vector<double>> values = parse_x3d_point_numbers(*text);
  const std::string name = "X3D " + std::string(node) + " " + std::string(field);
  if (!values) return ConvertError::invalid(name + " contains an invalid number");
  if (values->size() % group != 0) {
    return ConvertError::invalid(name + " does not hold groups of " + std::to_string(group) + " numbers");
  }
  return values;
}

// A size of a solid: the field's one number, or `fallback` when the field is absent.
Result<double> x3d_solid_size(const xml::XmlEvent& event, std::string_view node, std::string_view field,
                              double fallback) {
  Result<std::vector<double>> values = x3d_solid_field(event, node, field, 1);
  if (!values) return std::move(values).error();
  if (values->empty()) return fallback;
  if (values->size() != 1) {
    return ConvertError::invalid("X3D " + std::string(node) + " " + std::string(field) + " must be one number");
  }
  return values->front();
}

bool x3d_solid_flag(const xml::XmlEvent& event, std::string_view field) {
  const std::optional<std::string> text = xml::attr_local(event, field);
  return !text || !equals_ascii_ci(*text, "false");
}

template <std::size_t N>
std::vector<std::array<double, N>> x3d_groups(const std::vector<double>& values) {
  std::vector<std::array<double, N>> out(values.size() / N);
  for (std::size_t i = 0; i < out.size(); ++i)
    std::copy_n(values.begin() + static_cast<std::ptrdiff_t>(N * i), N, out[i].begin());
  return out;
}

// Adds a tessellated solid as a shape of its own, within the reader's point and face limits.
Status add_x3d_solid(const SolidMesh& solid, X3dMesh& mesh, std::size_t depth) {
  if (solid.face_count() == 0) return {};
  if (mesh.points.size() + solid.points.size() > kX3dPointLimit) {
    return ConvertError::limit("X3D exceeds " + std::to_string(kX3dPointLimit) + " vertices");
  }
  if (mesh.faces.size() + solid.face_count() > kX3dPrimitiveLimit) {
    return ConvertError::limit("X3D exceeds " + std::to_string(kX3dPrimitiveLimit) + " indexed primitives");
  }
  mesh.shapes.push_back({mesh.points.size(), solid.points.size(), depth});
  LQ_TRY(add_x3d_points(mesh, solid.points));
  for (std::size_t k = 0; k < solid.face_count(); ++k) {
    const std::size_t start = mesh.pool.size();
    for (std::size_t i = solid.starts[k]; i < solid.starts[k + 1]; ++i) mesh.pool.push_back(solid.corners[i]);
    mesh.faces.push_back({start, mesh.pool.size(), mesh.shapes.size() - 1});
  }
  return {};
}

Status read_x3d_extrusion(const xml::XmlEvent& event, X3dMesh& mesh, std::size_t depth) {
  ExtrusionSpec spec;
  Result<std::vector<double>> cross = x3d_solid_field(event, "Extrusion", "crossSection", 2);
  if (!cross) return std::move(cross).error();
  spec.cross_section = x3d_groups<2>(*cross);
  if (!xml::attr_local(event, "crossSection")) spec.cross_section = {{1, 1}, {1, -1}, {-1, -1}, {-1, 1}, {1, 1}};
  Result<std::vector<double>> spine = x3d_solid_field(event, "Extrusion", "spine", 3);
  if (!spine) return std::move(spine).error();
  spec.spine = x3d_groups<3>(*spine);
  if (!xml::attr_local(event, "spine")) spec.spine = {{0, 0, 0}, {0, 1, 0}};
  Result<std::vector<double>> scale = x3d_solid_field(event, "Extrusion", "scale", 2);
  if (!scale) return std::move(scale).error();
  spec.scale = x3d_groups<2>(*scale);
  Result<std::vector<double>> orientation = x3d_solid_field(event, "Extrusion", "orientation", 4);
  if (!orientation) return std::move(orientation).error();
  spec.orientation = x3d_groups<4>(*orientation);
  spec.begin_cap = x3d_solid_flag(event, "beginCap");
  spec.end_cap = x3d_solid_flag(event, "endCap");
  // Held to the limits before anything is built: the facets grow with spine × cross-section.
  const SolidSize size = extrusion_size(spec);
  if (mesh.points.size() + size.points > kX3dPointLimit) {
    return ConvertError::limit("X3D exceeds " + std::to_string(kX3dPointLimit) + " vertices");
  }
  if (mesh.faces.size() + size.faces > kX3dPrimitiveLimit) {
    return ConvertError::limit("X3D exceeds " + std::to_string(kX3dPrimitiveLimit) + " indexed primitives");
  }
  return add_x3d_solid(extrusion_mesh(spec), mesh, depth);
}

// Sphere, Box, Cone and Cylinder; false for other names.
Result<bool> read_x3d_round_solid(const xml::XmlEvent& event, std::string_view name, X3dMesh& mesh, std::size_t depth) {
  std::optional<SolidMesh> solid;
  bool positive = true;
  if (name == "Sphere") {
    LQ_ASSIGN_OR_RETURN(const double r, x3d_solid_size(event, name, "radius", 1));
    positive = r > 0;
    if (positive) solid = sphere_mesh(r);
  } else if (name == "Box") {
    LQ_ASSIGN_OR_RETURN(const std::vector<double> size, x3d_solid_field(event, name, "size", 3));
    if (size.size() > 3) return ConvertError::invalid("X3D Box size must be three numbers");
    const std::array<double, 3> edges =
        size.empty() ? std::array<double, 3>{2, 2, 2} : std::array<double, 3>{size[0], size[1], size[2]};
    positive = edges[0] > 0 && edges[1] > 0 && edges[2] > 0;
    if (positive) solid = box_mesh(edges[0], edges[1], edges[2]);
  } else if (name == "Cone" || name == "Cylinder") {
    const bool cone = name == "Cone";
    LQ_ASSIGN_OR_RETURN(const double r, x3d_solid_size(event, name, cone ? "bottomRadius" : "radius", 1));
    LQ_ASSIGN_OR_RETURN(const double h, x3d_solid_size(event, name, "height", 2));
    positive = r > 0 && h > 0;
    if (positive) {
      const bool side = x3d_solid_flag(event, "side"), bottom = x3d_solid_flag(event, "bottom");
      solid = cone ? cone_mesh(r, h, side, bottom) : cylinder_mesh(r, h, side, x3d_solid_flag(event, "top"), bottom);
    }
  } else {
    return false;
  }
  if (!positive) add_warning_to_list(mesh.warnings, kX3dBadSolid);
  if (solid) LQ_TRY(add_x3d_solid(*solid, mesh, depth));
  return true;
}

// The solids; a node that only reuses another (USE) and is not read again adds nothing.
// False for other names.
Result<bool> read_x3d_solid(const xml::XmlEvent& event, std::string_view name, X3dMesh& mesh, std::size_t depth) {
  const bool extrusion = name == "Extrusion";
  if (!extrusion && name != "Sphere" && name != "Box" && name != "Cone" && name != "Cylinder") return false;
  if (xml::attr_local(event, "USE")) return true;
  if (extrusion) {
    LQ_TRY(read_x3d_extrusion(event, mesh, depth));
    return true;
  }
  return read_x3d_round_solid(event, name, mesh, depth);
}

// One vector field of a Transform: exactly N numbers, or `fallback` when absent.
template <std::size_t N>
Result<std::array<double, N>> x3d_transform_field(const xml::XmlEvent& event, std::string_view field,
                                                  std::array<double, N> fallback) {
  LQ_ASSIGN_OR_RETURN(const std::vector<double> values, x3d_solid_field(event, "Transform", field, 1));
  if (values.empty()) return fallback;
  if (values.size() != N) {
    return ConvertError::invalid("X3D Transform " + std::string(field) + " must be " + (N == 3 ? "three" : "four") +
                                 " numbers");
  }
  std::array<double, N> out{};
  std::copy_n(values.begin(), N, out.begin());
  return out;
}

// A Transform's start tag: its children are placed by its fields within its own placement.
Status open_x3d_transform(const xml::XmlEvent& event, X3dMesh& mesh, std::size_t depth) {
  SceneTransformFields f;
  LQ_ASSIGN_OR_RETURN(f.translation, x3d_transform_field<3>(event, "translation", f.translation));
  LQ_ASSIGN_OR_RETURN(f.rotation, x3d_transform_field<4>(event, "rotation", f.rotation));
  LQ_ASSIGN_OR_RETURN(f.scale, x3d_transform_field<3>(event, "scale", f.scale));
  LQ_ASSIGN_OR_RETURN(f.scale_orientation, x3d_transform_field<4>(event, "scaleOrientation", f.scale_orientation));
  LQ_ASSIGN_OR_RETURN(f.center, x3d_transform_field<3>(event, "center", f.center));
  mesh.frames.push_back({depth + 1, compose(mesh.placement(), scene_transform(f))});
  return {};
}

Status read_x3d_element(const xml::XmlEvent& event, X3dMesh& mesh, std::size_t depth) {
  const std::string_view name = xml::local_name(event.tag.name);
  if (name == "Coordinate") {
    if (std::optional<std::string> point = xml::attr_local(event, "point")) {
      Result<std::vector<double>> values = parse_x3d_point_numbers(*point);
      if (!values) return std::move(values).error();
      if (values->size() % 3 != 0) return ConvertError::invalid("X3D Coordinate point list is not divisible by three");
      if (mesh.points.size() + values->size() / 3 > kX3dPointLimit) {
        return ConvertError::limit("X3D exceeds " + std::to_string(kX3dPointLimit) + " vertices");
      }
      LQ_TRY(add_x3d_points(mesh, x3d_groups<3>(*values)));
      if (mesh.points.size() > kX3dPointLimit) {
        return ConvertError::limit("X3D exceeds " + std::to_string(kX3dPointLimit) + " vertices");
      }
    }
    return {};
  }
  if (name == "IndexedFaceSet" || name == "IndexedLineSet") {
    mesh.shapes.push_back({mesh.points.size(), 0, depth});
    mesh.open_shapes.push_back(mesh.shapes.size() - 1);
    if (std::optional<std::string> index = xml::attr_local(event, "coordIndex")) {
      return parse_x3d_index_list(*index, mesh, name == "IndexedFaceSet" ? mesh.faces : mesh.lines);
    }
    return {};
  }
  Result<bool> solid = read_x3d_solid(event, name, mesh, depth);
  if (!solid) return std::move(solid).error();
  if (*solid) return {};
  if (name == "Text") add_warning_to_list(mesh.warnings, kX3dText);
  if (name == "Transform" && event.kind == xml::XmlEventKind::Start && !xml::attr_local(event, "USE")) {
    return open_x3d_transform(event, mesh, depth);
  }
  static constexpr std::string_view kSceneNodes[] = {
      "Color", "Normal", "Material", "Appearance", "ImageTexture", "PositionInterpolator", "OrientationInterpolator"};
  if (std::find(std::begin(kSceneNodes), std::end(kSceneNodes), name) != std::end(kSceneNodes)) {
    add_warning_to_list(mesh.warnings, kX3dScene);
  }
  return {};
}

// Closes the shapes and placements whose element ended: a shape's points are those appended
// since it began.
void close_x3d_elements(X3dMesh& mesh, std::size_t depth) {
  while (!mesh.open_shapes.empty() && mesh.shapes[mesh.open_shapes.back()].depth >= depth) {
    X3dShape& shape = mesh.shapes[mesh.open_shapes.back()];
    shape.count = mesh.points.size() - shape.base;
    mesh.open_shapes.pop_back();
  }
  while (!mesh.frames.empty() && mesh.frames.back().depth > depth) mesh.frames.pop_back();
}

// A reader over the document, or over the bytes of a node reused by USE; `base` is the
// offset of its bytes in the document.
struct X3dSource {
  std::unique_ptr<xml::XmlReader> reader;
  std::size_t base = 0;
};

// The node a USE at document offset `at` reads again: one named before that place whose
// parent's placement differs from the current one (reused where it stands, it would only
// draw over itself). A reused Coordinate adds no points.
const X3dDef* x3d_reuse(const xml::XmlEvent& event, const X3dMesh& mesh, std::size_t at) {
  const std::optional<std::string> use = xml::attr_local(event, "USE");
  // A node that is named itself is read as it is written: so every node read again is one
  // named before, and reuse within it goes one element deeper, under the nesting limit.
  if (!use || xml::local_name(event.tag.name) == "Coordinate" || xml::attr_local(event, "DEF")) return nullptr;
  const auto def = mesh.defs.find(*use);
  if (def == mesh.defs.end() || def->second.end > at || def->second.placement == mesh.placement()) return nullptr;
  return &def->second;
}

// Names a node by its DEF (only while the document itself is read; the bytes of a reused node
// name nothing again). An element with children is named when its end tag comes.
void open_x3d_def(const xml::XmlEvent& event, X3dMesh& mesh, std::size_t depth) {
  std::optional<std::string> def = xml::attr_local(event, "DEF");
  if (!def) return;
  if (event.kind == xml::XmlEventKind::Empty) {
    mesh.defs[*def] = {event.offset, event.offset + event.raw.size(), mesh.placement()};
  } else {
    mesh.open_defs.push_back({std::move(*def), event.offset, depth, mesh.placement()});
  }
}

void close_x3d_defs(const xml::XmlEvent& event, X3dMesh& mesh, std::size_t depth) {
  while (!mesh.open_defs.empty() && mesh.open_defs.back().depth >= depth) {
    X3dOpenDef& open = mesh.open_defs.back();
    mesh.defs[open.name] = {open.start, event.offset + event.raw.size(), open.placement};
    mesh.open_defs.pop_back();
  }
}

// The events of the document, and of every reused node where it is used, each counted against
// the event budget; the document with its reused nodes written out stays within the input cap.
// A node can reuse only nodes named before it, so reuse ends.
Status read_x3d_events(std::string_view text, std::uint64_t budget, std::uint64_t byte_cap, X3dMesh& mesh) {
  if (budget == 0) return ConvertError::limit("X3D XML exceeds 0 parser events");
  std::vector<X3dSource> sources;
  sources.push_back({std::make_unique<xml::XmlReader>(text), 0});
  std::size_t open = 0;
  std::uint64_t events = 0, bytes = text.size();
  for (;;) {
    X3dSource& source = sources.back();
    const bool in_document = sources.size() == 1;
    Result<xml::XmlEvent> event = source.reader->next();
    if (!event) return std::move(event).error();
    if (event->kind == xml::XmlEventKind::Eof) {
      if (in_document) break;
      sources.pop_back();
      continue;
    }
    const std::size_t at = source.base + event->offset;
    const X3dDef* reuse = event->is_tag() ? x3d_reuse(*event, mesh, at) : nullptr;
    switch (event->kind) {
      case xml::XmlEventKind::Start:
        if (open >= kX3dDepth) return ConvertError::limit("X3D XML nesting exceeds " + std::to_string(kX3dDepth));
        if (in_document) open_x3d_def(*event, mesh, open);
        if (Status s = read_x3d_element(*event, mesh, open); !s) return s;
        ++open;
        break;
      case xml::XmlEventKind::Empty:
        if (in_document) open_x3d_def(*event, mesh, open);
        if (Status s = read_x3d_element(*event, mesh, open); !s) return s;
        close_x3d_elements(mesh, open);
        break;
      case xml::XmlEventKind::End:
        if (open > 0) --open;
        close_x3d_elements(mesh, open);
        if (in_document) close_x3d_defs(*event, mesh, open);
        break;
      case xml::XmlEventKind::DocType: add_warning_to_list(mesh.warnings, kX3dDtd); break;
      default: break;
    }
    if (++events >= budget) return ConvertError::limit("X3D XML exceeds " + std::to_string(budget) + " parser events");
    if (reuse != nullptr) {
      bytes += reuse->end - reuse->start;
      if (bytes > byte_cap) {
        return ConvertError::limit("X3D input with its reused nodes written out exceeds maximum bytes (" +
                                   std::to_string(byte_cap) + ")");
      }
      sources.push_back(
          {std::make_unique<xml::XmlReader>(text.substr(reuse->start, reuse->end - reuse->start)), reuse->start});
    }
  }
  close_x3d_elements(mesh, 0);
  return {};
}

// A primitive is drawn when it is long enough and every index lies among its shape's points;
// its vertex is the shape's first point plus the local index.
bool add_x3d_primitive(const X3dMesh& mesh, const X3dPrimitive& p, bool face, ModelMesh& out,
                       std::vector<std::uint64_t>& corners) {
  const X3dShape& shape = mesh.shapes[p.shape];
  if (p.end - p.start < (face ? 3U : 2U)) return false;
  corners.clear();
  for (std::size_t i = p.start; i < p.end; ++i) {
    if (static_cast<std::uint64_t>(mesh.pool[i]) >= shape.count) return false;
    corners.push_back(shape.base + static_cast<std::uint64_t>(mesh.pool[i]));
  }
  if (face) {
    out.add_face(corners);
  } else {
    out.add_polyline(corners);
  }
  return true;
}

}  // namespace

ConvertResult read_x3d_bytes(std::span<const std::uint8_t> bytes, const ConvertOptions& options, PageSink& sink) {
  std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  // A model in UTF-16 or a declared single-byte encoding is read as its UTF-8 text.
  LQ_ASSIGN_OR_RETURN(const std::optional<std::string> decoded, xml::xml_document_as_utf8(text));
  if (decoded) text = *decoded;
  X3dMesh mesh;
  const std::uint64_t byte_cap = std::min(options.max_input_bytes, kX3dInputCap);
  if (Status s = read_x3d_events(text, std::min(options.max_xml_events, kX3dEventCap), byte_cap, mesh); !s) {
    return std::move(s).error();
  }
  if (mesh.faces.empty() && mesh.lines.empty()) {
    return ConvertError::invalid("X3D contains no supported IndexedFaceSet or IndexedLineSet geometry");
  }
  if (mesh.points.empty()) return ConvertError::invalid("X3D contains no Coordinate points");
  ModelMesh model(UpAxis::kY);
  for (const auto& p : mesh.points) model.add_vertex(p[0], p[1], p[2]);
  std::vector<std::uint64_t> corners;
  for (const X3dPrimitive& p : mesh.faces) {
    if (!add_x3d_primitive(mesh, p, true, model, corners)) add_warning_to_list(mesh.warnings, kX3dBadFaces);
  }
  for (const X3dPrimitive& p : mesh.lines) {
    if (!add_x3d_primitive(mesh, p, false, model, corners)) add_warning_to_list(mesh.warnings, kX3dBadLines);
  }
  // The renderer read the OBJ text X3D was once drawn through under the input's byte limit;
  // that bound holds on the length the text would have.
  if (model.text_exceeds(options.max_input_bytes)) {
    return ConvertError::limit("OBJ file size exceeds maximum limit of " + std::to_string(options.max_input_bytes));
  }
  FormatNotice stamp(sink, "x3d", "X3D 3D Model", LabelRule::Always, std::nullopt, mesh.warnings);
  ConvertResult drawn = render_model_mesh(std::move(model), stamp, "X3D");
  if (!drawn) return drawn;
  Warnings warnings = mesh.warnings;
  warnings.insert(warnings.end(), drawn->begin(), drawn->end());
  std::sort(warnings.begin(), warnings.end());
  warnings.erase(std::unique(warnings.begin(), warnings.end()), warnings.end());
  return warnings;
}

ConvertResult read_x3d_mesh(const Path& path, const ConvertOptions& options, PageSink& sink) {
  Result<std::vector<std::uint8_t>> bytes =
      read_input_bounded(path, std::min(options.max_input_bytes, kX3dInputCap), "X3D input");
  if (!bytes) return std::move(bytes).error();
  return read_x3d_bytes(*bytes, options, sink);
}

}  // namespace lq
