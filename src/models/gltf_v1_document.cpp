/*
 * Rebuilds a glTF 1.0 document, whose collections are objects keyed by id, as the arrays with
 * numeric references of 2.0. Each id table numbers a collection in the same order in which its
 * array is written, and this agreement is what makes the references right. Buffers are restated
 * first because their order changes and the views need the new positions; the other collections
 * keep the order of their members. References that name nothing become an impossible position
 * instead of being dropped. The source document is only read, and the result is a separate value.
 */
#include "models/gltf_v1_document.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace lq {

namespace {

// No array can have an entry at this position, so a broken reference stays present and differs
// both from a valid one and from an absent member.
constexpr std::uint64_t kNoEntry = std::numeric_limits<std::uint64_t>::max();
constexpr std::string_view kBinaryBuffer = "binary_glTF";

// Fills the integer and the floating form alike. Above 2^53 the double is rounded, so kNoEntry is
// exact only in `unsigned_number`.
JsonValue unsigned_json(std::uint64_t n) {
  JsonValue v;
  v.kind = JsonValue::Kind::Number;
  v.number_kind = JsonValue::NumberKind::Unsigned;
  v.unsigned_number = n;
  v.float_number = static_cast<double>(n);
  return v;
}

JsonValue json_of(JsonValue::Kind kind) {
  JsonValue v;
  v.kind = kind;
  return v;
}

// Sets a member, keeping the members in ascending order of their names.
void set_member(JsonValue& object, std::string_view name, JsonValue value) {
  // The binary search needs members that are already sorted, so objects built here should gain
  // members only through this function. An equal name is replaced, which keeps names unique.
  auto it = std::lower_bound(object.members.begin(), object.members.end(), name,
                             [](const JsonMember& m, std::string_view n) { return m.name < n; });
  if (it != object.members.end() && it->name == name) {
    it->value = std::move(value);
    return;
  }
  object.members.insert(it, JsonMember{std::string(name), std::move(value)});
}

// A member missing from the source stays missing in the target; no null is written in its place.
void copy_member(const JsonValue& from, JsonValue& to, std::string_view name) {
  if (const JsonValue* v = from.member(name)) set_member(to, name, *v);
}

// The positions of one collection's entries by id.
class IdTable {
 public:
  IdTable() = default;
  // A missing collection, or one that is not an object, gives an empty table, through which every
  // reference becomes kNoEntry.
  explicit IdTable(const JsonValue* collection) {
    if (collection == nullptr || !collection->is_object()) return;
    // The size is taken before the insertion, so ids get 0, 1, 2 and so on in member order.
    for (const JsonMember& m : collection->members) order_.emplace(m.name, order_.size());
  }
  // For buffers, whose positions follow the rewritten order and not that of the source members.
  void add(const std::string& id) { order_.emplace(id, order_.size()); }
  // The position the reference names: an id string in the table; anything else names nothing.
  JsonValue reference(const JsonValue* value) const {
    if (value == nullptr || !value->is_string()) return unsigned_json(kNoEntry);
    const auto it = order_.find(value->string);
    return unsigned_json(it == order_.end() ? kNoEntry : it->second);
  }

 private:
  std::unordered_map<std::string, std::uint64_t> order_;
};

// The shared empty vector lets callers loop without testing for a missing collection. Otherwise
// the result refers into `root` and lives only as long as it does.
const std::vector<JsonMember>& entries(const JsonValue& root, std::string_view name) {
  static const std::vector<JsonMember> kNone;
  const JsonValue* v = root.member(name);
  return v != nullptr && v->is_object() ? v->members : kNone;
}

// An unknown type gives 0, and so does an unknown shape in component_count; the element size
// multiplied from them is then 0, meaning not known.
std::uint64_t component_bytes(std::uint64_t type) {
  switch (type) {
    case 5120:
    case 5121: return 1;
    case 5122:
    case 5123: return 2;
    case 5125:
    case 5126: return 4;
    default: return 0;
  }
}

std::uint64_t component_count(const JsonValue* type) {
  if (type == nullptr || !type->is_string()) return 0;
  static const std::pair<std::string_view, std::uint64_t> kTypes[] = {
      {"SCALAR", 1}, {"VEC2", 2}, {"VEC3", 3}, {"VEC4", 4}, {"MAT2", 4}, {"MAT3", 9}, {"MAT4", 16}};
  for (const auto& [name, n] : kTypes) {
    if (type->string == name) return n;
  }
  return 0;
}

// Null also for negative and fractional numbers, so callers can read `unsigned_number` without a
// further test.
const JsonValue* unsigned_member(const JsonValue& object, std::string_view name) {
  const JsonValue* v = object.member(name);
  return v != nullptr && v->is_number() && v->number_kind == JsonValue::NumberKind::Unsigned ? v : nullptr;
}

// Buffers with "binary_glTF" first; `ids` gets their new positions.
JsonValue restate_buffers(const JsonValue& root, IdTable& ids) {
  JsonValue out = json_of(JsonValue::Kind::Array);
  const std::vector<JsonMember>& buffers = entries(root, "buffers");
  const auto add = [&](const JsonMember& m) {
    JsonValue buffer = json_of(JsonValue::Kind::Object);
    copy_member(m.value, buffer, "byteLength");
    // In the 2.0 layout, a first buffer without a uri stands for the binary body of the container.
    // Leaving the uri out, together with the ordering below, links this buffer to that body.
    if (m.name != kBinaryBuffer) copy_member(m.value, buffer, "uri");
    ids.add(m.name);
    out.elements.push_back(std::move(buffer));
  };
  // Two passes bring the embedded buffer to position 0 and keep the others in order: "a",
  // "binary_glTF", "c" become 1, 0 and 2. Ids are added in the same step as the elements, so the
  // table matches the array.
  for (const JsonMember& m : buffers) {
    if (m.name == kBinaryBuffer) add(m);
  }
  for (const JsonMember& m : buffers) {
    if (m.name != kBinaryBuffer) add(m);
  }
  return out;
}

// Accessors and one view for each: the view the accessor names, with its stride.
void restate_accessors(const JsonValue& root, const IdTable& buffer_ids, JsonValue& doc) {
  // Version 1.0 keeps the stride on the accessor and 2.0 keeps it on the view. Two accessors that
  // share a view may have different strides, so each gets its own copy of the view.
  const JsonValue* views = root.member("bufferViews");
  JsonValue accessors = json_of(JsonValue::Kind::Array);
  JsonValue view_list = json_of(JsonValue::Kind::Array);
  for (const JsonMember& m : entries(root, "accessors")) {
    const JsonValue& from = m.value;
    JsonValue accessor = json_of(JsonValue::Kind::Object);
    for (const std::string_view key : {"byteOffset", "componentType", "count", "type", "normalized"}) {
      copy_member(from, accessor, key);
    }
    const JsonValue* view_id = from.member("bufferView");
    const JsonValue* view =
        view_id != nullptr && view_id->is_string() && views != nullptr ? views->member(view_id->string) : nullptr;
    // Three outcomes: an accessor without a view gets no member, one whose id leads to no view
    // object gets kNoEntry, and a found view is copied. Marking the second case keeps a broken
    // reference from looking like an accessor that has no view.
    if (view_id != nullptr && (view == nullptr || !view->is_object())) {
      set_member(accessor, "bufferView", unsigned_json(kNoEntry));
    } else if (view != nullptr) {
      JsonValue copy = json_of(JsonValue::Kind::Object);
      set_member(copy, "buffer", buffer_ids.reference(view->member("buffer")));
      copy_member(*view, copy, "byteOffset");
      copy_member(*view, copy, "byteLength");
      if (const JsonValue* stride = from.member("byteStride")) {
        const JsonValue* n = unsigned_member(from, "byteStride");
        const JsonValue* component = unsigned_member(from, "componentType");
        // For component type 5126 and VEC3 this is 4 * 3 = 12 bytes.
        const std::uint64_t element =
            component != nullptr ? component_bytes(component->unsigned_number) * component_count(from.member("type"))
                                 : 0;
        // A stride of 0 or of exactly one element means tightly packed, which 2.0 expresses by
        // leaving the stride out. With 12-byte elements, 0 and 12 are dropped and 24 is kept. A
        // stride that is no unsigned number is copied unchanged, so it is not mistaken for packed
        // data.
        const bool packed = n != nullptr && (n->unsigned_number == 0 || n->unsigned_number == element);
        if (!packed) set_member(copy, "byteStride", *stride);
      }
      // The size before the push is the position the copy will take, so this line has to come
      // first. Accessors without a view add none, hence view positions can lag behind accessor
      // positions.
      set_member(accessor, "bufferView", unsigned_json(view_list.elements.size()));
      view_list.elements.push_back(std::move(copy));
    }
    accessors.elements.push_back(std::move(accessor));
  }
  set_member(doc, "accessors", std::move(accessors));
  set_member(doc, "bufferViews", std::move(view_list));
}

JsonValue restate_meshes(const JsonValue& root, const IdTable& accessor_ids) {
  JsonValue meshes = json_of(JsonValue::Kind::Array);
  for (const JsonMember& m : entries(root, "meshes")) {
    JsonValue mesh = json_of(JsonValue::Kind::Object);
    if (const JsonValue* primitives = m.value.member("primitives")) {
      // Starting from a copy keeps the number of primitives, and entries that are not objects stay
      // as they were.
      JsonValue list = *primitives;
      for (JsonValue& p : list.elements) {
        if (!p.is_object()) continue;
        JsonValue primitive = json_of(JsonValue::Kind::Object);
        copy_member(p, primitive, "mode");
        if (const JsonValue* indices = p.member("indices")) {
          // Only strings are looked up. Another kind of value is passed on as it is, where
          // reference() would turn it into kNoEntry; the attributes below are treated in the same
          // way.
          set_member(primitive, "indices", indices->is_string() ? accessor_ids.reference(indices) : *indices);
        }
        if (const JsonValue* attributes = p.member("attributes")) {
          JsonValue restated = *attributes;
          for (JsonMember& a : restated.members) {
            if (a.value.is_string()) a.value = accessor_ids.reference(&a.value);
          }
          set_member(primitive, "attributes", std::move(restated));
        }
        // Comes last because `indices` and `attributes` point into the old value of `p`.
        p = std::move(primitive);
      }
      set_member(mesh, "primitives", std::move(list));
    }
    // A mesh without primitives is still added, as an empty object, since skipping it would shift
    // every later mesh away from its position in the id table.
    meshes.elements.push_back(std::move(mesh));
  }
  return meshes;
}

JsonValue reference_list(const JsonValue* ids, const IdTable& table) {
  JsonValue out = json_of(JsonValue::Kind::Array);
  if (ids == nullptr || !ids->is_array()) return out;
  // An unknown id keeps its slot as kNoEntry, so the list is as long as the source list.
  for (const JsonValue& id : ids->elements) out.elements.push_back(table.reference(&id));
  return out;
}

// Nodes; each mesh after a node's first goes on a child node of its own, after all nodes.
JsonValue restate_nodes(const JsonValue& root, const IdTable& node_ids, const IdTable& mesh_ids) {
  JsonValue nodes = json_of(JsonValue::Kind::Array);
  std::vector<JsonValue> extra;
  // The number of source nodes, and so the position of the first added node. With 3 nodes, the
  // first holding meshes A, B and C, node 0 keeps A and gains children 3 and 4 for B and C.
  const std::uint64_t count = entries(root, "nodes").size();
  for (const JsonMember& m : entries(root, "nodes")) {
    JsonValue node = json_of(JsonValue::Kind::Object);
    for (const std::string_view key : {"matrix", "translation", "rotation", "scale"}) copy_member(m.value, node, key);
    // Only the fact that a skin is named survives; the position is 0 whatever the source held.
    if (m.value.has_member("skin")) set_member(node, "skin", unsigned_json(0));
    JsonValue children = reference_list(m.value.member("children"), node_ids);
    const JsonValue meshes = reference_list(m.value.member("meshes"), mesh_ids);
    for (std::size_t k = 0; k < meshes.elements.size(); ++k) {
      if (k == 0) {
        set_member(node, "mesh", meshes.elements[0]);
        continue;
      }
      // The holder has no transform of its own, so its mesh is placed exactly as the parent node
      // is.
      JsonValue holder = json_of(JsonValue::Kind::Object);
      set_member(holder, "mesh", meshes.elements[k]);
      children.elements.push_back(unsigned_json(count + extra.size()));
      extra.push_back(std::move(holder));
    }
    if (!children.elements.empty()) set_member(node, "children", std::move(children));
    nodes.elements.push_back(std::move(node));
  }
  // Added only after all source nodes, so that the positions in `node_ids` and the computed child
  // positions both hold.
  for (JsonValue& node : extra) nodes.elements.push_back(std::move(node));
  return nodes;
}

}  // namespace

bool is_gltf_v1_document(const JsonValue& root) {
  const JsonValue* meta = root.member("asset");
  const JsonValue* version = meta != nullptr ? meta->member("version") : nullptr;
  if (version == nullptr) return false;
  // Accepts "1", "1.0" and "1.0.1" but not "10". The numbers 1 and 1.0 count as well, and a
  // missing version does not.
  if (version->is_string()) return version->string == "1" || version->string.starts_with("1.");
  if (!version->is_number()) return false;
  return version->number_kind == JsonValue::NumberKind::Unsigned ? version->unsigned_number == 1
                                                                 : version->float_number == 1.0;
}

JsonValue restate_gltf_v1_document(const JsonValue& root) {
  JsonValue doc = json_of(JsonValue::Kind::Object);
  IdTable buffer_ids;
  // Has to run before restate_accessors, which looks up buffer positions in the table filled here.
  set_member(doc, "buffers", restate_buffers(root, buffer_ids));
  restate_accessors(root, buffer_ids, doc);
  const IdTable accessor_ids(root.member("accessors"));
  const IdTable mesh_ids(root.member("meshes"));
  const IdTable node_ids(root.member("nodes"));
  const IdTable scene_ids(root.member("scenes"));
  // Meshes, nodes and scenes appear only when the source has them, while buffers, accessors and
  // views are always written, if need be as empty arrays.
  if (root.has_member("meshes")) set_member(doc, "meshes", restate_meshes(root, accessor_ids));
  if (root.has_member("nodes")) set_member(doc, "nodes", restate_nodes(root, node_ids, mesh_ids));
  if (root.has_member("scenes")) {
    JsonValue scenes = json_of(JsonValue::Kind::Array);
    for (const JsonMember& m : entries(root, "scenes")) {
      JsonValue scene = json_of(JsonValue::Kind::Object);
      set_member(scene, "nodes", reference_list(m.value.member("nodes"), node_ids));
      scenes.elements.push_back(std::move(scene));
    }
    set_member(doc, "scenes", std::move(scenes));
  }
  // Without a default scene in the source the member stays absent; a default that names no scene
  // becomes kNoEntry.
  if (const JsonValue* scene = root.member("scene")) set_member(doc, "scene", scene_ids.reference(scene));
  copy_member(root, doc, "extensionsUsed");
  // Only the number of entries is kept, as empty objects. That is enough for the caller's warnings
  // about features that are not applied, and none of the 1.0 content is carried over.
  for (const std::string_view key : {"materials", "textures", "animations", "skins"}) {
    JsonValue list = json_of(JsonValue::Kind::Array);
    list.elements.resize(entries(root, key).size(), json_of(JsonValue::Kind::Object));
    if (!list.elements.empty()) set_member(doc, key, std::move(list));
  }
  return doc;
}

}  // namespace lq
