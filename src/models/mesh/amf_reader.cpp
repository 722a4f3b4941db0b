// AMF documents, plain XML or zipped: the vertices and volume triangles of every object,
// written as OBJ text for the shaded-mesh renderer. Constellations place moved and turned
// copies of objects (and of other constellations); an object that no constellation uses is
// drawn once where it stands. Materials, colours, textures, metadata, lattices and slices
// are not drawn; fixed notices name them.
#include <algorithm>
#include <array>
#include <cmath>
#include <unordered_map>
#include <unordered_set>

#include "base/ascii.hpp"
#include "base/text_numbers.hpp"
#include "base/text_utf8.hpp"
#include "models/mesh/mesh_readers.hpp"
#include "models/mesh/mesh_render.hpp"
#include "xml/xml_attr.hpp"
#include "xml/xml_tree.hpp"
#include "zip/zip_archive.hpp"

namespace lq {

namespace {

// The input and event caps are combined with the caller's options by taking the smaller value, so
// options can tighten them but not raise them. The vertex and triangle limits are tested for each
// object while reading and again on the total while writing.
constexpr std::uint64_t kAmfInputCap = 134217728;
constexpr std::uint64_t kAmfEventCap = 500000;
constexpr std::uint64_t kAmfElementCap = 300000;
constexpr std::uint64_t kAmfDepth = 96;
constexpr std::uint64_t kAmfTextBytes = 25165824;
constexpr std::size_t kAmfObjectLimit = 100000;
constexpr std::uint64_t kAmfVertexLimit = 2000000;
constexpr std::uint64_t kAmfTriangleLimit = 200000;
constexpr std::size_t kAmfNameLength = 128;
constexpr std::uint64_t kAmfArchiveEntries = 1000;
constexpr std::uint64_t kAmfConstellationDepth = 64;
constexpr std::uint64_t kAmfInstanceVisits = 100000;
constexpr std::string_view kAmfOmitted =
    "AMF materials, textures, metadata, lattices, slices, color, and external references are omitted; no "
    "manufacturing operation runs";
constexpr std::string_view kAmfMaterials =
    "AMF material/texture definitions were present but not applied to the shaded preview";
constexpr std::string_view kAmfNotice =
    "AMF mesh geometry is rendered as a bounded shaded preview; materials, textures and manufacturing metadata are "
    "inert";

// Every descendant (not the element itself) of that local name in any ASCII case, depth
// first, a match before its own descendants. An explicit stack walks the tree.
std::vector<const xml::XmlElement*> amf_descendants(const xml::XmlElement& element, std::string_view name) {
  // Children are pushed in reverse so that the first is taken off first. This order matters:
  // read_amf_object numbers vertices by their position in the result. The pointers are good as
  // long as the tree is neither moved nor changed.
  std::vector<const xml::XmlElement*> found;
  std::vector<const xml::XmlElement*> stack;
  for (auto it = element.children.rbegin(); it != element.children.rend(); ++it) stack.push_back(&*it);
  while (!stack.empty()) {
    const xml::XmlElement* e = stack.back();
    stack.pop_back();
    if (equals_ascii_ci(e->name, name)) found.push_back(e);
    for (auto it = e->children.rbegin(); it != e->children.rend(); ++it) stack.push_back(&*it);
  }
  return found;
}

// Returns a copy of the first attribute whose local name matches in any ASCII case. An attribute
// that is present but empty gives an empty string, not an absent value.
std::optional<std::string> amf_attr(const xml::XmlElement& element, std::string_view name) {
  for (const auto& [key, value] : element.attributes) {
    if (equals_ascii_ci(xml::local_name(key), name)) return value;
  }
  return std::nullopt;
}

// Takes the first descendant of that name and ignores later ones. A missing axis is an error
// rather than zero, because a default would move the vertex without notice.
Result<double> read_amf_coordinate(const xml::XmlElement& coordinates, std::string_view name) {
  const std::vector<const xml::XmlElement*> found = amf_descendants(coordinates, name);
  if (found.empty()) return ConvertError::invalid("AMF coordinates missing " + std::string(name));
  const std::string_view text = trim_unicode_white_space(found[0]->text);
  const std::optional<double> v = xml::parse_decimal_f64(text);
  if (!v) {
    return ConvertError::invalid("invalid AMF coordinate " + std::string(name) + ": " +
                                 (text.empty() ? "cannot parse float from empty string" : "invalid float literal"));
  }
  // Infinite and NaN coordinates would reach the page; they are refused like every other
  // reader of this family refuses them.
  if (!std::isfinite(*v) || std::fabs(*v) > 1e12) {
    return ConvertError::invalid("AMF vertex coordinate " + std::string(name) + " is non-finite or outside ±1e12");
  }
  return *v;
}

Result<std::uint64_t> read_amf_index(const xml::XmlElement& triangle, std::string_view name) {
  const std::vector<const xml::XmlElement*> found = amf_descendants(triangle, name);
  if (found.empty()) return ConvertError::invalid("AMF triangle missing " + std::string(name));
  std::string_view text = trim_unicode_white_space(found[0]->text);
  const std::string prefix = "invalid AMF triangle index " + std::string(name) + ": ";
  if (text.empty()) return ConvertError::invalid(prefix + "cannot parse integer from empty string");
  // One plus sign is accepted, so `+5` reads as 5, while `++5`, `-1` and a lone `+` fail the digit
  // test below.
  if (text[0] == '+') text.remove_prefix(1);
  if (text.empty() || !std::all_of(text.begin(), text.end(), is_ascii_digit)) {
    return ConvertError::invalid(prefix + "invalid digit found in string");
  }
  // The text is all digits by now, so a failure here means that the value does not fit in 64 bits.
  const std::optional<std::uint64_t> v = parse_u64_text(std::string(text));
  if (!v) return ConvertError::invalid(prefix + "number too large to fit in target type");
  return *v;
}

// Builds a name of ASCII letters, digits, `-` and `_`, so no space or line break from an id can
// reach the `o` line of the OBJ text. A missing or empty id gives `object`.
std::string amf_object_name(const xml::XmlElement& object) {
  const std::string id = amf_attr(object, "id").value_or("object");
  std::string name;
  std::size_t at = 0;
  while (at < id.size() && name.size() < kAmfNameLength) {
    // Steps by whole characters, so one character of several bytes becomes one underscore: `é 1`
    // gives `__1`.
    const Utf8Step step = decode_utf8_at(id, at);
    const char c = id[at];
    name += step.length == 1 && (is_ascii_alnum(c) || c == '-' || c == '_') ? c : '_';
    at += step.length;
  }
  return name.empty() ? "object" : name;
}

struct AmfCounts {
  std::uint64_t vertices = 0, triangles = 0, visits = 0;
};

// One object's mesh: its usable vertices and its triangles over them.
struct AmfMesh {
  std::string name;
  std::vector<std::array<double, 3>> vertices;
  std::vector<std::array<std::size_t, 3>> triangles;
};

Result<AmfMesh> read_amf_object(const xml::XmlElement& object, std::size_t k) {
  AmfMesh mesh;
  // The object's position is added because ids may repeat or become equal after cleaning: `a b`
  // and `a_b` both turn into `a_b`.
  mesh.name = "amf_" + amf_object_name(object) + "_" + std::to_string(k);
  // The position of each vertex element among the usable ones; a vertex without coordinates
  // has none, and a triangle through it is refused rather than shifted onto another vertex.
  std::vector<std::optional<std::size_t>> numbers;
  for (const xml::XmlElement* vertex : amf_descendants(object, "vertex")) {
    const std::vector<const xml::XmlElement*> coordinates = amf_descendants(*vertex, "coordinates");
    if (coordinates.empty()) {
      // The empty entry holds the place of this vertex. With three vertices of which the middle
      // one has no coordinates, the list is 0, none, 1, so index 2 in a triangle leads to usable
      // vertex 1.
      numbers.emplace_back();
      continue;
    }
    std::array<double, 3> xyz{};
    static constexpr std::string_view kAxes[] = {"x", "y", "z"};
    for (int a = 0; a < 3; ++a) {
      Result<double> v = read_amf_coordinate(*coordinates[0], kAxes[a]);
      if (!v) return std::move(v).error();
      xyz[static_cast<std::size_t>(a)] = *v;
    }
    // Must come before the push: the current size is the index that the new vertex is about to
    // get.
    numbers.emplace_back(mesh.vertices.size());
    mesh.vertices.push_back(xyz);
    if (mesh.vertices.size() > kAmfVertexLimit) return ConvertError::limit("AMF vertices exceed 2000000");
  }
  for (const xml::XmlElement* volume : amf_descendants(object, "volume")) {
    // Triangles are looked for inside volumes, so one that stands elsewhere in the object is not
    // read.
    for (const xml::XmlElement* triangle : amf_descendants(*volume, "triangle")) {
      std::array<std::size_t, 3> corners{};
      for (int c = 0; c < 3; ++c) {
        // Spells `v1`, `v2` and `v3` in turn, with the closing zero that the conversion to a
        // string view needs.
        const char name[3] = {'v', static_cast<char>('1' + c), 0};
        Result<std::uint64_t> index = read_amf_index(*triangle, name);
        if (!index) return std::move(index).error();
        // AMF indices are zero-based and count vertex elements, so they are checked against
        // numbers and not against the shorter list of usable vertices.
        if (*index >= numbers.size())
          return ConvertError::invalid("AMF triangle references a vertex outside its object");
        if (!numbers[*index]) return ConvertError::invalid("AMF triangle references a vertex without coordinates");
        corners[static_cast<std::size_t>(c)] = *numbers[*index];
      }
      mesh.triangles.push_back(corners);
      if (mesh.triangles.size() > kAmfTriangleLimit) return ConvertError::limit("AMF triangles exceed 200000");
    }
  }
  return mesh;
}

// A placement: p' = R p + t, R a 3 x 3 matrix in rows.
struct AmfPlacement {
  // Row i, column j sits at i * 3 + j. The defaults are the identity and no shift, so a fresh
  // placement leaves points where they are.
  std::array<double, 9> r{1, 0, 0, 0, 1, 0, 0, 0, 1};
  std::array<double, 3> t{0, 0, 0};
};

// `inner` applied first, then `outer`.
AmfPlacement compose(const AmfPlacement& outer, const AmfPlacement& inner) {
  AmfPlacement out;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      // The product is taken as outer times inner, from R(r p + t) + T = (R r) p + (R t + T).
      // Swapping the arguments gives a different placement as soon as a turn is involved.
      double v = 0;
      for (int k = 0; k < 3; ++k) v += outer.r[i * 3 + k] * inner.r[k * 3 + j];
      out.r[i * 3 + j] = v;
    }
    out.t[i] =
        outer.r[i * 3] * inner.t[0] + outer.r[i * 3 + 1] * inner.t[1] + outer.r[i * 3 + 2] * inner.t[2] + outer.t[i];
  }
  return out;
}

// An instance's deltax/deltay/deltaz and rx/ry/rz (degrees, turned about x, then y, then z).
Result<AmfPlacement> read_amf_instance(const xml::XmlElement& instance) {
  double values[6] = {0, 0, 0, 0, 0, 0};
  static constexpr std::string_view kNames[] = {"deltax", "deltay", "deltaz", "rx", "ry", "rz"};
  // Looks at direct children and stops at the first match for each name. A missing value stays 0,
  // but one that is present and empty or unreadable is an error.
  for (std::size_t k = 0; k < 6; ++k) {
    for (const xml::XmlElement& child : instance.children) {
      if (!equals_ascii_ci(child.name, kNames[k])) continue;
      const std::string_view text = trim_unicode_white_space(child.text);
      const std::optional<double> v = xml::parse_decimal_f64(text);
      if (!v || !std::isfinite(*v) || std::fabs(*v) > 1e12) {
        return ConvertError::invalid("invalid AMF instance " + std::string(kNames[k]));
      }
      values[k] = *v;
      break;
    }
  }
  AmfPlacement turn;
  for (int axis = 0; axis < 3; ++axis) {
    const double a = values[3 + axis] * 3.14159265358979323846 / 180;
    const double c = std::cos(a), s = std::sin(a);
    AmfPlacement step;
    // Picks the two axes that turn. For z, i is x and j is y, so 90 degrees gives the rows (0, -1,
    // 0) and (1, 0, 0), and the point (1, 0, 0) goes to (0, 1, 0).
    const int i = (axis + 1) % 3, j = (axis + 2) % 3;
    step.r[i * 3 + i] = c, step.r[i * 3 + j] = -s, step.r[j * 3 + i] = s, step.r[j * 3 + j] = c;
    // The new step is the outer one, so it acts after the turns so far: x first, then y, then z.
    turn = compose(step, turn);
  }
  // The shift is set after the turns, so the instance's own rotation does not turn it.
  turn.t = {values[0], values[1], values[2]};
  return turn;
}

// Appends placed objects to one OBJ text and keeps running totals over all calls, which the vertex
// numbering depends on. One writer must therefore produce the whole text. Meshes and text are held
// by reference and must outlive it.
class AmfWriter {
 public:
  AmfWriter(const std::vector<AmfMesh>& meshes, std::string& obj) : meshes_(meshes), obj_(obj) {}

  Status object(std::size_t index, const AmfPlacement& at) {
    const AmfMesh& mesh = meshes_[index];
    // Taken before the loop raises the count: the number of vertices already written by earlier
    // objects and copies.
    const std::uint64_t base = counts_.vertices;
    for (const std::array<double, 3>& p : mesh.vertices) {
      double q[3];
      for (int i = 0; i < 3; ++i) q[i] = at.r[i * 3] * p[0] + at.r[i * 3 + 1] * p[1] + at.r[i * 3 + 2] * p[2] + at.t[i];
      append_obj_vertex(obj_, q[0], q[1], q[2]);
      if (++counts_.vertices > kAmfVertexLimit) return ConvertError::limit("AMF vertices exceed 2000000");
    }
    obj_ += "o " + mesh.name + "\n";
    for (const std::array<std::size_t, 3>& t : mesh.triangles) {
      obj_ += 'f';
      // OBJ counts vertices from 1 across the whole text. If 8 vertices were written before this
      // object, its corner 0 becomes 9.
      for (std::size_t n : t) append_obj_index(obj_, base + n + 1);
      obj_ += '\n';
      // Every placed copy is written out and counted in full: 200 copies of a 1000-triangle object
      // just fit, and one more is refused.
      if (++counts_.triangles > kAmfTriangleLimit) return ConvertError::limit("AMF triangles exceed 200000");
    }
    return {};
  }

  // Every instance of a constellation, and of the constellations it names, placed.
  Status constellation(const xml::XmlElement& c, const AmfPlacement& at, std::uint64_t depth,
                       const std::unordered_map<std::string, std::size_t>& objects,
                       const std::unordered_map<std::string, const xml::XmlElement*>& constellations) {
    // Roots start at 0, so 65 nested levels pass and the next is refused. This also ends
    // constellations that name each other in a circle.
    if (depth > kAmfConstellationDepth) {
      return ConvertError::limit("AMF constellation nesting exceeds " + std::to_string(kAmfConstellationDepth));
    }
    for (const xml::XmlElement& instance : c.children) {
      if (!equals_ascii_ci(instance.name, "instance")) continue;
      // Depth alone does not bound the work. With two instances in each of 16 nested levels there
      // are 2 + 4 + ... + 65536 = 131070 visits, more than the limit allows, at a quarter of the
      // permitted depth.
      if (++counts_.visits > kAmfInstanceVisits) {
        return ConvertError::limit("AMF constellation instances exceed " + std::to_string(kAmfInstanceVisits));
      }
      LQ_ASSIGN_OR_RETURN(const AmfPlacement local, read_amf_instance(instance));
      // The instance's own placement acts first, then that of the constellation around it.
      const AmfPlacement placed = compose(at, local);
      const std::string id = amf_attr(instance, "objectid").value_or("");
      // Objects are tried before constellations, so an id used by both means the object. An id
      // that neither has draws nothing and is no error.
      if (const auto object = objects.find(id); object != objects.end()) {
        // The `this->` is needed because the iterator named object hides the method here.
        LQ_TRY(this->object(object->second, placed));
      } else if (const auto inner = constellations.find(id); inner != constellations.end()) {
        LQ_TRY(constellation(*inner->second, placed, depth + 1, objects, constellations));
      }
    }
    return {};
  }

  std::uint64_t triangles() const { return counts_.triangles; }

 private:
  const std::vector<AmfMesh>& meshes_;
  std::string& obj_;
  AmfCounts counts_;
};

// A zipped AMF holds the document as its first entry named *.amf, or else its first file.
Result<std::vector<std::uint8_t>> unzip_amf(std::vector<std::uint8_t> bytes, std::uint64_t cap) {
  Result<ZipArchive> archive = open_zip_archive_bytes(std::move(bytes), kAmfArchiveEntries);
  if (!archive) return std::move(archive).error();
  std::optional<std::size_t> chosen;
  for (std::size_t i = 0; i < archive->entry_count() && !chosen; ++i) {
    const std::string& name = archive->entry(i).name;
    // An entry called just `.amf` does not match, but the second loop can still take it as a plain
    // file.
    if (name.size() > 4 && equals_ascii_ci(std::string_view(name).substr(name.size() - 4), ".amf")) chosen = i;
  }
  for (std::size_t i = 0; i < archive->entry_count() && !chosen; ++i) {
    // Names that end in a slash are directories and hold no data.
    if (!archive->entry(i).name.ends_with('/')) chosen = i;
  }
  if (!chosen) return ConvertError::invalid("AMF archive holds no AMF document");
  return archive->read_entry(*chosen, cap);
}

}  // namespace

ConvertResult convert_amf_bytes(std::vector<std::uint8_t> bytes, const ConvertOptions& options, PageSink& sink) {
  const std::uint64_t cap = std::min(options.max_input_bytes, kAmfInputCap);
  // The content decides, not a file name: these four bytes open a ZIP local file header.
  if (bytes.size() >= 4 && bytes[0] == 'P' && bytes[1] == 'K' && bytes[2] == 3 && bytes[3] == 4) {
    Result<std::vector<std::uint8_t>> inner = unzip_amf(std::move(bytes), std::min(cap, options.max_zip_entry_bytes));
    if (!inner) return std::move(inner).error();
    // Replaces the archive with the document inside. The text view below must be made after this,
    // since it points into bytes.
    bytes = std::move(*inner);
  }
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  const xml::XmlLimits limits{std::min(options.max_xml_events, kAmfEventCap), kAmfElementCap, kAmfDepth, kAmfTextBytes};
  Result<xml::XmlElement> root = xml::parse_xml_tree(text, limits, "AMF");
  if (!root) return std::move(root).error();
  if (!equals_ascii_ci(root->name, "amf")) return ConvertError::invalid("AMF document must have an amf root");
  const std::vector<const xml::XmlElement*> objects = amf_descendants(*root, "object");
  if (objects.size() > kAmfObjectLimit) return ConvertError::limit("AMF objects exceed 100000");
  std::vector<AmfMesh> meshes;
  std::unordered_map<std::string, std::size_t> object_ids;
  for (std::size_t k = 0; k < objects.size(); ++k) {
    // Reads every object, including those that end up undrawn, so a bad vertex anywhere fails the
    // document. One mesh is added per object, which keeps the position k valid for both lists.
    LQ_ASSIGN_OR_RETURN(AmfMesh mesh, read_amf_object(*objects[k], k));
    meshes.push_back(std::move(mesh));
    // emplace keeps the first entry, so with a repeated id the instances place the first object of
    // that id.
    if (const std::optional<std::string> id = amf_attr(*objects[k], "id")) object_ids.emplace(*id, k);
  }
  // Constellations: the ids they use, and those no other constellation names (the roots).
  std::unordered_map<std::string, const xml::XmlElement*> constellation_ids;
  std::unordered_set<std::string> used;
  const std::vector<const xml::XmlElement*> constellations = amf_descendants(*root, "constellation");
  for (const xml::XmlElement* c : constellations) {
    if (const std::optional<std::string> id = amf_attr(*c, "id")) constellation_ids.emplace(*id, c);
    for (const xml::XmlElement& instance : c->children) {
      // A missing objectid is entered as an empty string, the same value the writer looks up for
      // it, so both sides agree on what is used.
      if (equals_ascii_ci(instance.name, "instance")) used.insert(amf_attr(instance, "objectid").value_or(""));
    }
  }
  std::string obj;
  AmfWriter writer(meshes, obj);
  for (std::size_t k = 0; k < objects.size(); ++k) {
    const std::optional<std::string> id = amf_attr(*objects[k], "id");
    // An object without an id cannot be named by an instance, so it is drawn where it stands. A
    // used one is skipped here, or it would appear once more beside its placed copies.
    if (!id || !used.contains(*id)) LQ_TRY(writer.object(k, AmfPlacement{}));
  }
  for (const xml::XmlElement* c : constellations) {
    const std::optional<std::string> id = amf_attr(*c, "id");
    // A constellation named by another is reached through that one. Starting it here too would
    // draw it twice.
    if (id && used.contains(*id)) continue;
    LQ_TRY(writer.constellation(*c, AmfPlacement{}, 0, object_ids, constellation_ids));
  }
  // Checked after placing, so it counts what was written and not what was read: vertices without
  // triangles are not enough.
  if (writer.triangles() == 0) return ConvertError::invalid("AMF contains no renderable volume triangles");
  Warnings notices;
  // The unit is named in the notice and falls back to millimeter, but coordinates are written
  // without scaling.
  notices.push_back("AMF object/triangle mesh rendered as a shaded preview; declared unit " +
                    amf_attr(*root, "unit").value_or("millimeter") + " is retained as metadata and not converted");
  notices.emplace_back(kAmfOmitted);
  if (!amf_descendants(*root, "material").empty() || !amf_descendants(*root, "texture").empty()) {
    notices.emplace_back(kAmfMaterials);
  }
  FormatNotice stamp(sink, "amf", "AMF mesh", LabelRule::Always, std::string(kAmfNotice), notices);
  ConvertResult drawn = render_obj_mesh(obj, options, stamp, "AMF");
  if (!drawn) return drawn;
  Warnings warnings = notices;
  warnings.insert(warnings.end(), drawn->begin(), drawn->end());
  // unique removes equal neighbours and nothing else, so the list is sorted first. This merges a
  // notice that the renderer also returned with the copy added here.
  std::sort(warnings.begin(), warnings.end());
  warnings.erase(std::unique(warnings.begin(), warnings.end()), warnings.end());
  return warnings;
}

}  // namespace lq
