// COLLADA documents: the float arrays of their sources, the vertices elements naming a
// position source, and the triangles and polylist primitives, read in two passes of XML
// events and written as OBJ text (one vertex line per polygon corner, one face per polygon).
// Scene nodes, transforms, materials, controllers and animations are not evaluated.
#include <algorithm>
#include <map>
#include <optional>
#include <unordered_map>

#include "base/ascii.hpp"
#include "base/byte_cursor.hpp"
#include "base/read_input.hpp"
#include "base/text_numbers.hpp"
#include "base/text_utf8.hpp"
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
constexpr std::string_view kDaeNodes =
    "COLLADA node transforms are ignored; geometry is rendered in source coordinates";
constexpr std::string_view kDaeControllers = "COLLADA controllers and animations are omitted";
constexpr std::string_view kDaeDtd = "COLLADA DTD declaration was ignored; external entities were not loaded";
constexpr std::string_view kDaeNoVertex = "COLLADA primitive without a VERTEX/POSITION input was omitted";
constexpr std::string_view kDaeMissingSource = "COLLADA primitive references a missing position source";
constexpr std::string_view kDaeIncomplete = "COLLADA primitive had an incomplete polygon and was omitted";
constexpr std::string_view kDaeNotRebuilt =
    "COLLADA materials, animations, controllers, and node transforms are not reconstructed";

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
  std::string kind;
  std::vector<ColladaInput> inputs;
  std::vector<std::uint64_t> p;
  std::vector<std::uint64_t> vcount;
};

struct ColladaDocument {
  std::unordered_map<std::string, ColladaSource> sources;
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
      case xml::XmlEventKind::Empty:
        if (xml::local_name(event.tag.name) == "input" && primitive_)
          primitive_->inputs.push_back(read_collada_input(event));
        return {};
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
    if (name == "node" || name == "matrix" || name == "rotate" || name == "scale" || name == "translate") {
      add_warning_to_list(doc_.warnings, kDaeNodes);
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
    } else if (name == "triangles" || name == "polylist") {
      primitive_ = ColladaPrimitive{std::string(name), {}, {}, {}};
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
    if (name == "p" || name == "vcount" || name == "float_array") collecting_ = false;
    if (name == "up_axis" && up_text_) {
      doc_.up = collada_up_axis(*up_text_);
      up_text_.reset();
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
    } else if ((name == "triangles" || name == "polylist") && primitive_) {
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

  ColladaDocument& doc_;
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
  std::string text;
  std::uint64_t vertices = 0, faces = 0;
};

Status write_collada_primitive(const ColladaDocument& doc, const ColladaPrimitive& prim, ColladaObj& obj,
                               Warnings& warnings) {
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
  std::vector<std::uint64_t> sizes = prim.vcount;
  if (prim.kind == "triangles") sizes.assign(prim.p.size() / s / 3, 3);
  std::uint64_t b = 0;
  std::vector<std::uint64_t> corners;
  for (std::uint64_t n : sizes) {
    if (n < 3 || saturated_add(b, saturated_mul(n, s)) > prim.p.size()) {
      add_warning_to_list(warnings, kDaeIncomplete);
      return {};
    }
    corners.clear();
    for (std::uint64_t k = 0; k < n; ++k) {
      // b + o + k*s < b + n*s <= |p| since o < s.
      const std::uint64_t i = prim.p[b + o + k * s];
      const std::optional<std::uint64_t> at = checked_mul(t, i);
      if (!at) return ConvertError::limit("COLLADA position index overflowed");
      const std::uint64_t q = *at;
      if (q >= values.size() || values.size() - q <= 2) {
        return ConvertError::invalid("COLLADA position index is out of range");
      }
      append_obj_vertex(obj.text, values[q], values[q + 1], values[q + 2]);
      if (++obj.vertices > kDaeVertexLimit) {
        return ConvertError::limit("COLLADA exceeds " + std::to_string(kDaeVertexLimit) + " generated vertices");
      }
      corners.push_back(obj.vertices);
    }
    // The polygon goes to the renderer whole, which fills it as it stands: a fan from its
    // first corner would cover the notches of a concave one.
    obj.text += 'f';
    for (const std::uint64_t corner : corners) append_obj_index(obj.text, corner);
    obj.text += '\n';
    if (++obj.faces > kDaeFaceLimit) {
      return ConvertError::limit("COLLADA exceeds " + std::to_string(kDaeFaceLimit) + " generated faces");
    }
    b += n * s;
  }
  return {};
}

struct ColladaGeometry {
  ObjText obj;
  UpAxis up;
};

Result<ColladaGeometry> parse_collada_geometry(std::string_view text, std::uint64_t max_events) {
  const std::uint64_t budget = std::min(max_events, kDaeEventCap);
  ColladaDocument doc;
  ColladaFirstPass first(doc);
  if (Status s = walk_collada_events(text, budget, first); !s) return std::move(s).error();
  if (Status s = collada_second_pass(text, budget, doc); !s) return std::move(s).error();
  ColladaObj obj;
  for (const ColladaPrimitive& prim : doc.primitives) {
    if (Status s = write_collada_primitive(doc, prim, obj, doc.warnings); !s) return std::move(s).error();
  }
  if (obj.faces == 0) return ConvertError::invalid("COLLADA contains no supported triangle or polygon faces");
  add_warning_to_list(doc.warnings, kDaeNotRebuilt);
  return ColladaGeometry{ObjText{std::move(obj.text), std::move(doc.warnings)}, doc.up.value_or(UpAxis::kY)};
}

}  // namespace

ConvertResult read_collada_bytes(std::span<const std::uint8_t> bytes, const ConvertOptions& options, PageSink& sink) {
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  Result<ColladaGeometry> geometry = parse_collada_geometry(text, options.max_xml_events);
  if (!geometry) return std::move(geometry).error();
  const ObjText* obj = &geometry->obj;
  FormatNotice stamp(sink, "collada", std::nullopt, LabelRule::WhenTitleEmpty, std::nullopt, obj->warnings);
  ConvertResult drawn = render_obj_mesh(obj->text, options, stamp, geometry->up);
  if (!drawn) return drawn;
  Warnings warnings = obj->warnings;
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
