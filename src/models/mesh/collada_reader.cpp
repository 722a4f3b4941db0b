// COLLADA documents: the float arrays of their sources, the vertices elements naming a
// position source, and the triangles, polylist, polygons, trifans and tristrips primitives,
// read in two passes of XML events and built into one mesh (one face per polygon, one per
// triangle of a fan or strip; its OBJ text, the form once drawn, had a vertex line per
// polygon corner, and the limits still count so).
// With a scene (scene/instance_visual_scene), the geometry is placed by the scene's nodes;
// without one every geometry is drawn once in the coordinates of its sources. Materials,
// controllers (beyond the geometry a skin names) and animations are not evaluated.
#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <optional>
#include <unordered_map>
#include <utility>

#include "base/ascii.hpp"
#include "base/byte_cursor.hpp"
#include "base/text_numbers.hpp"
#include "base/text_utf8.hpp"
#include "core/read_input.hpp"
#include "input/text_utf16.hpp"
#include "models/ifc/ifc_model.hpp"
#include "models/mesh/mesh_decoders.hpp"
#include "models/mesh/mesh_readers.hpp"
#include "models/mesh/mesh_render.hpp"
#include "xml/xml_attr.hpp"
#include "xml/xml_reader.hpp"

namespace lq {

namespace {

constexpr std::uint64_t kDaeInputCap = 67108864;
constexpr std::uint64_t kDaeEventCap = 1000000;
constexpr std::size_t kDaeDepth = 256;
constexpr std::size_t kDaeSourceLimit = 100000;
constexpr std::size_t kDaeValueLimit = 10000000;
constexpr std::uint64_t kDaeVertexLimit = 2000000;
constexpr std::uint64_t kDaeFaceLimit = 500000;
constexpr std::size_t kDaeNodeLimit = 100000;
constexpr std::uint64_t kDaeSceneDepth = 128;
constexpr std::uint64_t kDaeSceneVisits = 400000;
constexpr std::string_view kDaeNodes =
    "COLLADA node transforms are ignored; geometry is rendered in source coordinates";
constexpr std::string_view kDaeBadTransform = "COLLADA node transform with the wrong number of values was ignored";
constexpr std::string_view kDaeControllers = "COLLADA controllers and animations are omitted";
constexpr std::string_view kDaeDtd = "COLLADA DTD declaration was ignored; external entities were not loaded";
constexpr std::string_view kDaeNoVertex = "COLLADA primitive without a VERTEX/POSITION input was omitted";
constexpr std::string_view kDaeMissingSource = "COLLADA primitive references a missing position source";
constexpr std::string_view kDaeIncomplete = "COLLADA primitive had an incomplete polygon and was omitted";
constexpr std::string_view kDaeHoles = "COLLADA polygon holes were left out; the outer polygons are drawn filled";
constexpr std::string_view kDaeNotRebuilt = "COLLADA materials, animations and controllers are not reconstructed";

struct ColladaSource {
  std::vector<double> values;
  std::uint64_t stride = 3;
};

struct ColladaInput {
  std::string semantic;
  std::string source;
  std::uint64_t offset = 0;
};

struct ColladaPrimitive {
  std::string geometry;  // id of the geometry that holds it
  std::string kind;
  std::vector<ColladaInput> inputs;
  std::vector<std::uint64_t> p;
  std::vector<std::uint64_t> vcount;
  // polygons, trifans and tristrips: the number of indices in each of their p elements (one
  // polygon, fan or strip each), whose indices follow one another in `p`.
  std::vector<std::uint64_t> runs;
};

bool is_collada_primitive(std::string_view name) {
  return name == "triangles" || name == "polylist" || name == "polygons" || name == "trifans" || name == "tristrips";
}

// The kinds whose every p element is a polygon, fan or strip of its own.
bool has_collada_runs(std::string_view kind) { return kind == "polygons" || kind == "trifans" || kind == "tristrips"; }

// A 4 x 4 matrix in rows; a point is the column (x, y, z, 1) it multiplies (as IFC's).
using DaeMatrix = IfcMatrix;
constexpr DaeMatrix kDaeIdentity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// One node of a visual scene or of library_nodes: its transform (the product of its
// matrix, translate, rotate and scale elements in document order) and what it places.
struct ColladaNode {
  DaeMatrix local = kDaeIdentity;
  std::vector<std::size_t> children;
  std::vector<std::string> geometries;   // instance_geometry
  std::vector<std::string> controllers;  // instance_controller
  std::vector<std::string> node_refs;    // instance_node
};

struct ColladaDocument {
  std::unordered_map<std::string, ColladaSource> sources;
  std::vector<ColladaNode> nodes;
  std::unordered_map<std::string, std::size_t> node_ids;
  std::unordered_map<std::string, std::vector<std::size_t>> visual_scenes;  // id -> root nodes
  std::optional<std::string> scene;                                         // instance_visual_scene
  std::unordered_map<std::string, std::string> controller_geometry;         // controller -> skin source
  std::vector<ColladaPrimitive> primitives;
  std::unordered_map<std::string, std::string> vertices;  // vertices id -> POSITION source
  std::optional<UpAxis> up;                               // the first asset/up_axis
  Warnings warnings;
};

// `asset/up_axis`: "X_UP", "Y_UP" or "Z_UP"; the schema's default is Y up.
UpAxis collada_up_axis(std::string_view text) {
  text = trim_ascii_white_space(text);
  if (text == "X_UP") return UpAxis::kX;
  if (text == "Z_UP") return UpAxis::kZ;
  return UpAxis::kY;
}

std::string without_hashes(std::string text) {
  const std::size_t keep = text.find_first_not_of('#');
  return keep == std::string::npos ? std::string() : text.substr(keep);
}

ColladaInput read_collada_input(const xml::XmlEvent& event) {
  ColladaInput input;
  input.semantic = xml::attr_local(event, "semantic").value_or("");
  input.source = without_hashes(xml::attr_local(event, "source").value_or(""));
  input.offset = parse_u64_text(xml::attr_local(event, "offset").value_or("")).value_or(0);
  return input;
}

// The matrix of one transform element, or nothing when it has the wrong number of values.
std::optional<DaeMatrix> transform_matrix(std::string_view kind, const std::vector<double>& v) {
  DaeMatrix m = kDaeIdentity;
  if (kind == "matrix") {
    if (v.size() != 16) return std::nullopt;
    std::copy(v.begin(), v.end(), m.begin());
  } else if (kind == "translate") {
    if (v.size() != 3) return std::nullopt;
    m[3] = v[0], m[7] = v[1], m[11] = v[2];
  } else if (kind == "scale") {
    if (v.size() != 3) return std::nullopt;
    m[0] = v[0], m[5] = v[1], m[10] = v[2];
  } else {
    // rotate: an axis and an angle in degrees.
    if (v.size() != 4) return std::nullopt;
    const double length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (!(length > 0) || !std::isfinite(length)) return kDaeIdentity;
    const double x = v[0] / length, y = v[1] / length, z = v[2] / length;
    const double a = v[3] * 3.14159265358979323846 / 180;
    const double c = std::cos(a), s = std::sin(a), t = 1 - c;
    m = {t * x * x + c,
         t * x * y - s * z,
         t * x * z + s * y,
         0,
         t * x * y + s * z,
         t * y * y + c,
         t * y * z - s * x,
         0,
         t * x * z - s * y,
         t * y * z + s * x,
         t * z * z + c,
         0,
         0,
         0,
         0,
         1};
  }
  return m;
}

// Runs one pass over the events under the budget; `handle` sees every event but the end.
template <class Handle>
Status walk_collada_events(std::string_view text, std::uint64_t budget, Handle&& handle) {
  if (budget == 0) return ConvertError::limit("COLLADA XML exceeds 0 parser events");
  xml::XmlReader reader(text);
  std::uint64_t events = 0;
  for (;;) {
    Result<xml::XmlEvent> event = reader.next();
    if (!event) return std::move(event).error();
    if (event->kind == xml::XmlEventKind::Eof) {
      // A document cut off inside an element is malformed, not a shorter document.
      if (reader.depth() > 0) {
        return ConvertError::xml("COLLADA document ends inside an open element" + reader.location_text(text.size()));
      }
      return {};
    }
    if (Status s = handle(*event); !s) return s;
    if (++events >= budget) {
      return ConvertError::limit("COLLADA XML exceeds " + std::to_string(budget) + " parser events");
    }
  }
}

class ColladaFirstPass {
 public:
  explicit ColladaFirstPass(ColladaDocument& doc) : doc_(doc) {}

  Status operator()(const xml::XmlEvent& event) {
    switch (event.kind) {
      case xml::XmlEventKind::Start: return start(event);
      case xml::XmlEventKind::Empty: {
        const std::string_view name = xml::local_name(event.tag.name);
        if (name == "input" && primitive_) primitive_->inputs.push_back(read_collada_input(event));
        scene_tag(name, event);
        return {};
      }
      case xml::XmlEventKind::Text: {
        if (up_text_) {
          if (up_text_->size() < 64) up_text_->append(event.content);
          return {};
        }
        if (!collecting_) return {};
        if (const std::optional<std::string> fault = utf8_error_text(event.content)) {
          return ConvertError::invalid("invalid COLLADA text: " + *fault);
        }
        collected_.append(event.content);
        return {};
      }
      case xml::XmlEventKind::CData:
        if (!collecting_) return {};
        if (const std::optional<std::string> fault = utf8_error_text(event.content)) {
          return ConvertError::invalid("invalid COLLADA CDATA: " + *fault);
        }
        collected_.append(event.content);
        return {};
      case xml::XmlEventKind::DocType: add_warning_to_list(doc_.warnings, kDaeDtd); return {};
      case xml::XmlEventKind::End: return end(event);
      default: return {};
    }
  }

 private:
  Status start(const xml::XmlEvent& event) {
    if (stack_.size() >= kDaeDepth)
      return ConvertError::limit("COLLADA XML nesting exceeds " + std::to_string(kDaeDepth));
    const std::string_view name = xml::local_name(event.tag.name);
    scene_tag(name, event);
    if (name == "visual_scene") {
      visual_scene_ = xml::attr_local(event, "id").value_or("");
      doc_.visual_scenes.try_emplace(*visual_scene_);
    } else if (name == "geometry") {
      geometry_ = xml::attr_local(event, "id").value_or("");
    } else if (name == "controller") {
      controller_ = xml::attr_local(event, "id").value_or("");
    }
    if (name == "node") {
      if (Status s = start_node(event); !s) return s;
    } else if (is_transform(name) && !nodes_.empty() && !stack_.empty() && stack_.back() == "node") {
      collected_.clear();
      collecting_ = true;
    } else if (name == "up_axis" && !doc_.up) {
      up_text_.emplace();
    } else if (name == "animation" || name == "controller" || name == "instance_controller") {
      add_warning_to_list(doc_.warnings, kDaeControllers);
    } else if (name == "source") {
      source_ = xml::attr_local(event, "id");
      source_text_.clear();
      stride_ = 3;
    } else if (name == "accessor" && source_) {
      const std::optional<std::uint64_t> stride = parse_u64_text(xml::attr_local(event, "stride").value_or(""));
      stride_ = stride && *stride >= 1 && *stride <= 16 ? *stride : 3;
    } else if (is_collada_primitive(name)) {
      primitive_ = ColladaPrimitive{geometry_.value_or(""), std::string(name), {}, {}, {}, {}};
    } else if (name == "h" && primitive_) {
      // The holes of a `ph` polygon: its outer `p` is drawn as a whole polygon.
      add_warning_to_list(doc_.warnings, kDaeHoles);
    } else if (name == "input" && primitive_) {
      primitive_->inputs.push_back(read_collada_input(event));
    } else if ((name == "p" || name == "vcount") && primitive_) {
      collected_.clear();
      collecting_ = true;
    } else if (name == "float_array" && source_) {
      // Only the numbers of float_array, p and vcount are collected: the names of a
      // Name_array (joints of a skin) never reach a number list.
      collected_.clear();
      collecting_ = true;
    }
    stack_.emplace_back(name);
    return {};
  }

  Status end(const xml::XmlEvent& event) {
    const std::string_view name = xml::local_name(event.tag.name);
    if (is_transform(name) && collecting_ && !nodes_.empty() && stack_.size() >= 2 &&
        stack_[stack_.size() - 2] == "node") {
      collecting_ = false;
      Result<std::vector<double>> values = parse_collada_float_array(collected_);
      collected_.clear();
      if (!values) return std::move(values).error();
      const std::optional<DaeMatrix> m = transform_matrix(name, *values);
      ColladaNode& node = doc_.nodes[nodes_.back()];
      if (m) {
        node.local = multiply_ifc_matrix(node.local, *m);
      } else {
        add_warning_to_list(doc_.warnings, kDaeBadTransform);
      }
    }
    if (name == "p" || name == "vcount" || name == "float_array") collecting_ = false;
    if (name == "node" && !nodes_.empty()) {
      nodes_.pop_back();
    } else if (name == "visual_scene") {
      visual_scene_.reset();
    } else if (name == "geometry") {
      geometry_.reset();
    } else if (name == "controller") {
      controller_.reset();
    }
    if (name == "up_axis" && up_text_) {
      doc_.up = collada_up_axis(*up_text_);
      up_text_.reset();
    } else if (name == "p" && primitive_ && has_collada_runs(primitive_->kind)) {
      const std::vector<std::uint64_t> run = parse_collada_index_list(collected_);
      collected_.clear();
      primitive_->p.insert(primitive_->p.end(), run.begin(), run.end());
      primitive_->runs.push_back(run.size());
    } else if (name == "p" && primitive_) {
      primitive_->p = parse_collada_index_list(collected_);
      collected_.clear();
    } else if (name == "vcount" && primitive_) {
      primitive_->vcount = parse_collada_index_list(collected_);
      collected_.clear();
    } else if (name == "float_array" && source_) {
      source_text_ += collected_;
      collected_.clear();
    } else if (name == "source" && source_) {
      if (Status s = finish_source(); !s) return s;
    } else if (is_collada_primitive(name) && primitive_) {
      doc_.primitives.push_back(std::move(*primitive_));
      primitive_.reset();
    }
    if (!stack_.empty()) stack_.pop_back();
    return {};
  }

  Status finish_source() {
    const std::string id = std::move(*source_);
    source_.reset();
    if (doc_.sources.size() >= kDaeSourceLimit) {
      return ConvertError::limit("COLLADA exceeds " + std::to_string(kDaeSourceLimit) + " sources");
    }
    Result<std::vector<double>> values = parse_collada_float_array(source_text_);
    source_text_.clear();
    if (!values) return std::move(values).error();
    if (values->size() > kDaeValueLimit) {
      return ConvertError::limit("COLLADA source exceeds " + std::to_string(kDaeValueLimit) + " values");
    }
    doc_.sources[id] = ColladaSource{std::move(*values), stride_};
    return {};
  }

  static bool is_transform(std::string_view name) {
    return name == "matrix" || name == "translate" || name == "rotate" || name == "scale";
  }

  static std::string url_of(const xml::XmlEvent& event, std::string_view attr) {
    return without_hashes(xml::attr_local(event, attr).value_or(""));
  }

  // The elements of the scene graph that may come as start or as empty tags.
  void scene_tag(std::string_view name, const xml::XmlEvent& event) {
    if (name == "instance_visual_scene") {
      if (!doc_.scene) doc_.scene = url_of(event, "url");
    } else if (name == "skin" && controller_) {
      doc_.controller_geometry.emplace(*controller_, url_of(event, "source"));
    } else if (nodes_.empty()) {
      return;
    } else if (name == "instance_geometry") {
      doc_.nodes[nodes_.back()].geometries.push_back(url_of(event, "url"));
    } else if (name == "instance_controller") {
      doc_.nodes[nodes_.back()].controllers.push_back(url_of(event, "url"));
    } else if (name == "instance_node") {
      doc_.nodes[nodes_.back()].node_refs.push_back(url_of(event, "url"));
    }
  }

  Status start_node(const xml::XmlEvent& event) {
    if (doc_.nodes.size() >= kDaeNodeLimit) {
      return ConvertError::limit("COLLADA exceeds " + std::to_string(kDaeNodeLimit) + " nodes");
    }
    const std::size_t index = doc_.nodes.size();
    doc_.nodes.emplace_back();
    if (!nodes_.empty()) {
      doc_.nodes[nodes_.back()].children.push_back(index);
    } else if (visual_scene_) {
      doc_.visual_scenes[*visual_scene_].push_back(index);
    }
    if (const std::optional<std::string> id = xml::attr_local(event, "id")) doc_.node_ids.emplace(*id, index);
    nodes_.push_back(index);
    return {};
  }

  ColladaDocument& doc_;
  std::vector<std::size_t> nodes_;  // the open nodes, innermost last
  std::optional<std::string> visual_scene_, geometry_, controller_;
  std::vector<std::string> stack_;
  std::optional<std::string> source_;
  std::string source_text_;
  std::string collected_;
  std::optional<std::string> up_text_;
  bool collecting_ = false;
  std::uint64_t stride_ = 3;
  std::optional<ColladaPrimitive> primitive_;
};

Status collada_second_pass(std::string_view text, std::uint64_t budget, ColladaDocument& doc) {
  std::optional<std::string> open;
  return walk_collada_events(text, budget, [&](const xml::XmlEvent& event) -> Status {
    const std::string_view name = xml::local_name(event.tag.name);
    if (event.kind == xml::XmlEventKind::Start && name == "vertices") {
      open = xml::attr_local(event, "id");
    } else if (event.kind == xml::XmlEventKind::End && name == "vertices") {
      open.reset();
    } else if (event.is_tag() && name == "input" && open) {
      const std::optional<std::string> source = xml::attr_local(event, "source");
      if (source && xml::attr_local(event, "semantic") == "POSITION") doc.vertices[*open] = without_hashes(*source);
    }
    return {};
  });
}

struct ColladaObj {
  ModelMesh mesh;
  std::uint64_t vertices = 0, faces = 0;  // as the OBJ text counted them: a vertex per corner
};

// The p elements of polygons, trifans and tristrips, each `run` indices long: a polygon of
// run / s corners, or a fan or strip of its triangles. A fan's triangles share its first
// corner; a strip's triangle k takes corners k, k + 1 and k + 2, every second one turned so
// that all face the same way. Triangles of a fan or strip that repeat a point (the joins of
// strips) cover nothing and are left out. A p whose indices are not whole corners, or that
// has fewer than three, is left out with the incomplete-polygon notice; the others stand.
template <class IndexAt, class WriteFace>
Status write_collada_runs(const ColladaPrimitive& prim, std::uint64_t s, const IndexAt& index_at,
                          const WriteFace& write_face, Warnings& warnings) {
  std::vector<std::uint64_t> starts;
  std::uint64_t b = 0;
  for (const std::uint64_t run : prim.runs) {
    const std::uint64_t n = run / s;
    const std::uint64_t base = b;
    b += run;  // the runs sum to |p|
    if (n < 3 || run % s != 0) {
      add_warning_to_list(warnings, kDaeIncomplete);
      continue;
    }
    if (prim.kind == "polygons") {
      starts.clear();
      for (std::uint64_t k = 0; k < n; ++k) starts.push_back(base + k * s);
      LQ_TRY(write_face(starts));
      continue;
    }
    for (std::uint64_t k = 2; k < n; ++k) {
      std::array<std::uint64_t, 3> tri{};
      if (prim.kind == "trifans") {
        tri = {base, base + (k - 1) * s, base + k * s};
      } else if (k % 2 == 0) {
        tri = {base + (k - 2) * s, base + (k - 1) * s, base + k * s};
      } else {
        tri = {base + (k - 1) * s, base + (k - 2) * s, base + k * s};
      }
      const std::uint64_t i0 = index_at(tri[0]), i1 = index_at(tri[1]), i2 = index_at(tri[2]);
      if (i0 == i1 || i1 == i2 || i0 == i2) continue;
      LQ_TRY(write_face(tri));
    }
  }
  return {};
}

Status write_collada_primitive(const ColladaDocument& doc, const ColladaPrimitive& prim, const DaeMatrix& m,
                               ColladaObj& obj, Warnings& warnings) {
  const auto vertex_input = std::find_if(prim.inputs.begin(), prim.inputs.end(), [](const ColladaInput& in) {
    return in.semantic.size() == 6 && ascii_lower(in.semantic) == "vertex";
  });
  const auto position =
      vertex_input == prim.inputs.end() ? doc.vertices.end() : doc.vertices.find(vertex_input->source);
  if (position == doc.vertices.end()) {
    add_warning_to_list(warnings, kDaeNoVertex);
    return {};
  }
  const auto source = doc.sources.find(position->second);
  if (source == doc.sources.end()) {
    add_warning_to_list(warnings, kDaeMissingSource);
    return {};
  }
  std::uint64_t s = 0;
  for (const ColladaInput& in : prim.inputs) s = std::max(s, saturated_add(in.offset, 1));
  const std::uint64_t o = vertex_input->offset;
  const std::uint64_t t = std::max<std::uint64_t>(source->second.stride, 3);
  const std::vector<double>& values = source->second.values;
  std::vector<std::uint64_t> written;
  // Each corner is a vertex line of the OBJ text; the corners that share a point share its
  // vertex in the mesh (the first corner's; a later one repeats its line), which draws the same.
  // The table is kept only when the corners are not far fewer than the points.
  const std::uint64_t points = values.size() / t;
  std::vector<std::uint64_t> vertex_of;  // 1 + the mesh vertex of a point, 0 before its first corner
  if (points <= saturated_mul(prim.p.size() / s, 4)) vertex_of.assign(points, 0);
  // The position index of the corner whose index group starts at p[at] (at + o < |p|).
  const auto index_at = [&](std::uint64_t at) { return prim.p[at + o]; };
  // One face through the corners whose index groups start at `starts`.
  std::vector<std::uint64_t> corners;
  const auto write_face = [&](std::span<const std::uint64_t> starts) -> Status {
    corners.clear();
    written.clear();
    for (const std::uint64_t at : starts) {
      const std::uint64_t i = index_at(at);
      const std::optional<std::uint64_t> first = checked_mul(t, i);
      if (!first) return ConvertError::limit("COLLADA position index overflowed");
      const std::uint64_t q = *first;
      if (q >= values.size() || values.size() - q <= 2) {
        return ConvertError::invalid("COLLADA position index is out of range");
      }
      const bool kept = i < vertex_of.size();
      std::uint64_t vertex = 0;
      if (kept && vertex_of[i] != 0) {
        vertex = vertex_of[i] - 1;
        obj.mesh.repeat_vertex(vertex);
      } else {
        vertex = obj.mesh.vertex_count();
        const double x = values[q], y = values[q + 1], z = values[q + 2];
        obj.mesh.add_vertex(m[0] * x + m[1] * y + m[2] * z + m[3], m[4] * x + m[5] * y + m[6] * z + m[7],
                            m[8] * x + m[9] * y + m[10] * z + m[11]);
        if (kept) vertex_of[i] = vertex + 1;
      }
      if (++obj.vertices > kDaeVertexLimit) {
        return ConvertError::limit("COLLADA exceeds " + std::to_string(kDaeVertexLimit) + " generated vertices");
      }
      corners.push_back(vertex);
      written.push_back(obj.vertices - 1);
    }
    // The polygon goes to the renderer whole, which fills it as it stands: a fan from its
    // first corner would cover the notches of a concave one.
    obj.mesh.add_face(corners, written);
    if (++obj.faces > kDaeFaceLimit) {
      return ConvertError::limit("COLLADA exceeds " + std::to_string(kDaeFaceLimit) + " generated faces");
    }
    return {};
  };
  std::vector<std::uint64_t> starts;
  if (has_collada_runs(prim.kind)) return write_collada_runs(prim, s, index_at, write_face, warnings);
  std::vector<std::uint64_t> sizes = prim.vcount;
  if (prim.kind == "triangles") sizes.assign(prim.p.size() / s / 3, 3);
  std::uint64_t b = 0;
  for (std::uint64_t n : sizes) {
    if (n < 3 || saturated_add(b, saturated_mul(n, s)) > prim.p.size()) {
      add_warning_to_list(warnings, kDaeIncomplete);
      return {};
    }
    // b + o + k*s < b + n*s <= |p| since o < s.
    starts.clear();
    for (std::uint64_t k = 0; k < n; ++k) starts.push_back(b + k * s);
    LQ_TRY(write_face(starts));
    b += n * s;
  }
  return {};
}

struct ColladaGeometry {
  ModelMesh mesh;
  Warnings warnings;
};

// The scene walk: from the roots of the visual scene that `scene/instance_visual_scene`
// names, each node's transform composed onto its parent's, every geometry that a node
// instances (directly or through a skin's controller) written under it, and every
// `instance_node` followed, under a depth and a visit budget.
class ColladaSceneWalk {
 public:
  ColladaSceneWalk(const ColladaDocument& doc, ColladaObj& obj, Warnings& warnings)
      : doc_(doc), obj_(obj), warnings_(warnings) {
    for (std::size_t i = 0; i < doc.primitives.size(); ++i) by_geometry_[doc.primitives[i].geometry].push_back(i);
  }

  Status node(std::size_t index, const DaeMatrix& parent, std::uint64_t depth) {
    if (depth > kDaeSceneDepth) {
      return ConvertError::limit("COLLADA scene nesting exceeds " + std::to_string(kDaeSceneDepth));
    }
    if (++visits_ > kDaeSceneVisits) {
      return ConvertError::limit("COLLADA scene walk exceeds " + std::to_string(kDaeSceneVisits) + " visits");
    }
    const ColladaNode& n = doc_.nodes[index];
    const DaeMatrix world = multiply_ifc_matrix(parent, n.local);
    for (const std::string& geometry : n.geometries) LQ_TRY(place(geometry, world));
    for (const std::string& controller : n.controllers) {
      const auto skin = doc_.controller_geometry.find(controller);
      if (skin != doc_.controller_geometry.end()) LQ_TRY(place(skin->second, world));
    }
    for (const std::size_t child : n.children) LQ_TRY(node(child, world, depth + 1));
    for (const std::string& ref : n.node_refs) {
      const auto target = doc_.node_ids.find(ref);
      if (target != doc_.node_ids.end()) LQ_TRY(node(target->second, world, depth + 1));
    }
    return {};
  }

 private:
  Status place(const std::string& geometry, const DaeMatrix& m) {
    const auto found = by_geometry_.find(geometry);
    if (found == by_geometry_.end()) return {};
    for (const std::size_t i : found->second) {
      if (++visits_ > kDaeSceneVisits) {
        return ConvertError::limit("COLLADA scene walk exceeds " + std::to_string(kDaeSceneVisits) + " visits");
      }
      LQ_TRY(write_collada_primitive(doc_, doc_.primitives[i], m, obj_, warnings_));
    }
    return {};
  }

  const ColladaDocument& doc_;
  ColladaObj& obj_;
  Warnings& warnings_;
  std::unordered_map<std::string, std::vector<std::size_t>> by_geometry_;
  std::uint64_t visits_ = 0;
};

Result<ColladaGeometry> parse_collada_geometry(std::string_view text, std::uint64_t max_events) {
  const std::uint64_t budget = std::min(max_events, kDaeEventCap);
  ColladaDocument doc;
  ColladaFirstPass first(doc);
  if (Status s = walk_collada_events(text, budget, first); !s) return std::move(s).error();
  if (Status s = collada_second_pass(text, budget, doc); !s) return std::move(s).error();
  const UpAxis up = doc.up.value_or(UpAxis::kY);
  ColladaObj obj{ModelMesh(up)};
  const auto scene = doc.scene ? doc.visual_scenes.find(*doc.scene) : doc.visual_scenes.end();
  if (scene != doc.visual_scenes.end()) {
    ColladaSceneWalk walk(doc, obj, doc.warnings);
    for (const std::size_t root : scene->second) LQ_TRY(walk.node(root, kDaeIdentity, 0));
  }
  // Without a scene, or when it places nothing, every geometry is drawn once as it stands.
  if (obj.faces == 0) {
    obj = ColladaObj{ModelMesh(up)};
    if (!doc.nodes.empty()) add_warning_to_list(doc.warnings, kDaeNodes);
    for (const ColladaPrimitive& prim : doc.primitives) {
      if (Status s = write_collada_primitive(doc, prim, kDaeIdentity, obj, doc.warnings); !s) {
        return std::move(s).error();
      }
    }
  }
  if (obj.faces == 0) return ConvertError::invalid("COLLADA contains no supported triangle or polygon faces");
  add_warning_to_list(doc.warnings, kDaeNotRebuilt);
  return ColladaGeometry{std::move(obj.mesh), std::move(doc.warnings)};
}

}  // namespace

ConvertResult read_collada_bytes(std::span<const std::uint8_t> bytes, const ConvertOptions& options, PageSink& sink) {
  std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  // A document saved as UTF-16 (behind its byte-order mark, or without one, its '<' beside
  // a zero byte) is read as the same document in UTF-8.
  std::string transcoded;
  if (text.size() >= 2) {
    const auto b0 = static_cast<unsigned char>(text[0]), b1 = static_cast<unsigned char>(text[1]);
    const bool little = (b0 == 0xFF && b1 == 0xFE) || (b0 == '<' && b1 == 0);
    const bool big = (b0 == 0xFE && b1 == 0xFF) || (b0 == 0 && b1 == '<');
    if (little || big) {
      const std::size_t mark = b0 == '<' || b1 == '<' ? 0 : 2;
      LQ_ASSIGN_OR_RETURN(transcoded, decode_utf16_text(text, little, mark, "COLLADA"));
      text = transcoded;
    }
  }
  Result<ColladaGeometry> geometry = parse_collada_geometry(text, options.max_xml_events);
  if (!geometry) return std::move(geometry).error();
  // The renderer read the OBJ text COLLADA was once drawn through under the input's byte
  // limit; that bound holds on the length the text would have.
  if (geometry->mesh.text_exceeds(options.max_input_bytes)) {
    return ConvertError::limit("OBJ file size exceeds maximum limit of " + std::to_string(options.max_input_bytes));
  }
  FormatNotice stamp(sink, "collada", "COLLADA 3D Model", LabelRule::Always, std::nullopt, geometry->warnings);
  ConvertResult drawn = render_model_mesh(std::move(geometry->mesh), stamp, "COLLADA");
  if (!drawn) return drawn;
  Warnings warnings = geometry->warnings;
  warnings.insert(warnings.end(), drawn->begin(), drawn->end());
  std::stable_sort(warnings.begin(), warnings.end());
  warnings.erase(std::unique(warnings.begin(), warnings.end()), warnings.end());
  return warnings;
}

ConvertResult read_collada_mesh(const Path& path, const ConvertOptions& options, PageSink& sink) {
  Result<std::vector<std::uint8_t>> bytes =
      read_input_bounded(path, std::min(options.max_input_bytes, kDaeInputCap), "COLLADA input");
  if (!bytes) return std::move(bytes).error();
  return read_collada_bytes(*bytes, options, sink);
}

}  // namespace lq
