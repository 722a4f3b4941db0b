// AMF documents, plain XML or zipped: the vertices and volume triangles of every object,
// written as OBJ text for the shaded-mesh renderer. Materials, colours, textures, metadata,
// lattices, slices and constellations are not drawn; fixed notices name them.
#include <algorithm>
#include <cmath>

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

std::optional<std::string> amf_attr(const xml::XmlElement& element, std::string_view name) {
  for (const auto& [key, value] : element.attributes) {
    if (equals_ascii_ci(xml::local_name(key), name)) return value;
  }
  return std::nullopt;
}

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
  if (text[0] == '+') text.remove_prefix(1);
  if (text.empty() || !std::all_of(text.begin(), text.end(), is_ascii_digit)) {
    return ConvertError::invalid(prefix + "invalid digit found in string");
  }
  const std::optional<std::uint64_t> v = parse_u64_text(std::string(text));
  if (!v) return ConvertError::invalid(prefix + "number too large to fit in target type");
  return *v;
}

std::string amf_object_name(const xml::XmlElement& object) {
  const std::string id = amf_attr(object, "id").value_or("object");
  std::string name;
  std::size_t at = 0;
  while (at < id.size() && name.size() < kAmfNameLength) {
    const Utf8Step step = decode_utf8_at(id, at);
    const char c = id[at];
    name += step.length == 1 && (is_ascii_alnum(c) || c == '-' || c == '_') ? c : '_';
    at += step.length;
  }
  return name.empty() ? "object" : name;
}

struct AmfCounts {
  std::uint64_t vertices = 0, triangles = 0;
};

Status write_amf_object(const xml::XmlElement& object, std::size_t k, AmfCounts& counts, std::string& obj) {
  // The written vertex number of each vertex element; a vertex without coordinates writes
  // nothing, and a triangle through it is refused rather than shifted onto another vertex.
  std::vector<std::optional<std::uint64_t>> numbers;
  for (const xml::XmlElement* vertex : amf_descendants(object, "vertex")) {
    const std::vector<const xml::XmlElement*> coordinates = amf_descendants(*vertex, "coordinates");
    if (coordinates.empty()) {
      numbers.emplace_back();
      continue;
    }
    double xyz[3];
    static constexpr std::string_view kAxes[] = {"x", "y", "z"};
    for (int a = 0; a < 3; ++a) {
      Result<double> v = read_amf_coordinate(*coordinates[0], kAxes[a]);
      if (!v) return std::move(v).error();
      xyz[a] = *v;
    }
    append_obj_vertex(obj, xyz[0], xyz[1], xyz[2]);
    if (++counts.vertices > kAmfVertexLimit) return ConvertError::limit("AMF vertices exceed 2000000");
    numbers.emplace_back(counts.vertices);
  }
  obj += "o amf_" + amf_object_name(object) + "_" + std::to_string(k) + "\n";
  for (const xml::XmlElement* volume : amf_descendants(object, "volume")) {
    for (const xml::XmlElement* triangle : amf_descendants(*volume, "triangle")) {
      std::uint64_t corners[3];
      for (int c = 0; c < 3; ++c) {
        const char name[3] = {'v', static_cast<char>('1' + c), 0};
        Result<std::uint64_t> index = read_amf_index(*triangle, name);
        if (!index) return std::move(index).error();
        if (*index >= numbers.size())
          return ConvertError::invalid("AMF triangle references a vertex outside its object");
        if (!numbers[*index]) return ConvertError::invalid("AMF triangle references a vertex without coordinates");
        corners[c] = *numbers[*index];
      }
      obj += 'f';
      for (std::uint64_t n : corners) append_obj_index(obj, n);
      obj += '\n';
      if (++counts.triangles > kAmfTriangleLimit) return ConvertError::limit("AMF triangles exceed 200000");
    }
  }
  return {};
}

// A zipped AMF holds the document as its first entry named *.amf, or else its first file.
Result<std::vector<std::uint8_t>> unzip_amf(std::vector<std::uint8_t> bytes, std::uint64_t cap) {
  Result<ZipArchive> archive = open_zip_archive_bytes(std::move(bytes), kAmfArchiveEntries);
  if (!archive) return std::move(archive).error();
  std::optional<std::size_t> chosen;
  for (std::size_t i = 0; i < archive->entry_count() && !chosen; ++i) {
    const std::string& name = archive->entry(i).name;
    if (name.size() > 4 && equals_ascii_ci(std::string_view(name).substr(name.size() - 4), ".amf")) chosen = i;
  }
  for (std::size_t i = 0; i < archive->entry_count() && !chosen; ++i) {
    if (!archive->entry(i).name.ends_with('/')) chosen = i;
  }
  if (!chosen) return ConvertError::invalid("AMF archive holds no AMF document");
  return archive->read_entry(*chosen, cap);
}

}  // namespace

ConvertResult convert_amf_bytes(std::vector<std::uint8_t> bytes, const ConvertOptions& options, PageSink& sink) {
  const std::uint64_t cap = std::min(options.max_input_bytes, kAmfInputCap);
  if (bytes.size() >= 4 && bytes[0] == 'P' && bytes[1] == 'K' && bytes[2] == 3 && bytes[3] == 4) {
    Result<std::vector<std::uint8_t>> inner = unzip_amf(std::move(bytes), std::min(cap, options.max_zip_entry_bytes));
    if (!inner) return std::move(inner).error();
    bytes = std::move(*inner);
  }
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  const xml::XmlLimits limits{std::min(options.max_xml_events, kAmfEventCap), kAmfElementCap, kAmfDepth, kAmfTextBytes};
  Result<xml::XmlElement> root = xml::parse_xml_tree(text, limits, "AMF");
  if (!root) return std::move(root).error();
  if (!equals_ascii_ci(root->name, "amf")) return ConvertError::invalid("AMF document must have an amf root");
  const std::vector<const xml::XmlElement*> objects = amf_descendants(*root, "object");
  if (objects.size() > kAmfObjectLimit) return ConvertError::limit("AMF objects exceed 100000");
  std::string obj;
  AmfCounts counts;
  for (std::size_t k = 0; k < objects.size(); ++k) {
    if (Status s = write_amf_object(*objects[k], k, counts, obj); !s) return std::move(s).error();
  }
  if (counts.triangles == 0) return ConvertError::invalid("AMF contains no renderable volume triangles");
  Warnings notices;
  notices.push_back("AMF object/triangle mesh rendered as a shaded preview; declared unit " +
                    amf_attr(*root, "unit").value_or("millimeter") + " is retained as metadata and not converted");
  notices.emplace_back(kAmfOmitted);
  if (!amf_descendants(*root, "material").empty() || !amf_descendants(*root, "texture").empty()) {
    notices.emplace_back(kAmfMaterials);
  }
  FormatNotice stamp(sink, "amf", "AMF mesh", LabelRule::Always, std::string(kAmfNotice), notices);
  ConvertResult drawn = render_obj_mesh(obj, options, stamp);
  if (!drawn) return drawn;
  Warnings warnings = notices;
  warnings.insert(warnings.end(), drawn->begin(), drawn->end());
  std::sort(warnings.begin(), warnings.end());
  warnings.erase(std::unique(warnings.begin(), warnings.end()), warnings.end());
  return warnings;
}

}  // namespace lq
