/*
 * Turns glTF bytes into a parsed JSON root plus an optional binary body, and refuses assets that
 * the model readers could not draw. The first four bytes choose between the GLB reader, which
 * splits the container by version, and plain JSON text. Both paths meet in one parse, after which
 * a 1.0 document is replaced by its 2.0 restatement, so that the extension checks and feature
 * warnings that follow see a single layout. Errors end the read at once, while warnings gather in
 * the asset and travel with it. The result owns its data and keeps no view of the input.
 */
#include "models/gltf_container.hpp"

#include "core/page.hpp"
#include "models/gltf_v1_document.hpp"

namespace lq {

namespace {

constexpr std::uint32_t kChunkJson = 0x4E4F534A;
constexpr std::uint32_t kChunkBin = 0x004E4942;

// Does no bounds check: the caller must know that `at + 4` lies within the data. Each byte is
// widened before its shift, since shifting a promoted byte by 24 could run into the sign bit of an
// int.
std::uint32_t u32le(std::span<const std::uint8_t> b, std::size_t at) {
  return std::uint32_t{b[at]} | std::uint32_t{b[at + 1]} << 8 | std::uint32_t{b[at + 2]} << 16 |
         std::uint32_t{b[at + 3]} << 24;
}

// `data` is a view into the input, not a copy; read_glb copies what it keeps.
struct GlbChunk {
  std::uint32_t type = 0;
  std::span<const std::uint8_t> data;
};

// The chunk at `at`: its header must fit, its data lie inside and its length be a multiple of 4.
Result<GlbChunk> read_chunk(std::span<const std::uint8_t> bytes, std::size_t at) {
  // `at` must not exceed the size, or the subtraction would wrap; the loop in read_glb guarantees
  // this.
  if (bytes.size() - at < 8) return ConvertError::invalid("truncated GLB chunk header");
  const std::uint64_t length = u32le(bytes, at);
  // The sum is made in 64 bits, so a length near the 32-bit maximum cannot wrap back into range.
  // At position 12 of a 32-byte file, a length of 12 just fits (12 + 8 + 12 = 32), 16 runs past
  // the end, and 10 fails the alignment test.
  if (at + 8 + length > bytes.size() || length % 4 != 0) {
    return ConvertError::invalid("invalid GLB chunk bounds or alignment");
  }
  return GlbChunk{u32le(bytes, at + 4), bytes.subspan(at + 8, static_cast<std::size_t>(length))};
}

// An unset `binary` means that there was no binary part. A version 2 file with a BIN chunk of
// length 0 sets it to an empty vector, whereas a version 1 file with nothing after its JSON leaves
// it unset.
struct GlbContainer {
  std::string json;
  std::optional<std::vector<std::uint8_t>> binary;
};

// The container of glTF 1.0: a 20-byte header (magic, version 1, length, content length,
// content format 0 for JSON), the JSON content, then the binary body to the end.
Result<GlbContainer> read_glb_v1(std::span<const std::uint8_t> bytes) {
  // Must come before the reads at bytes 12 and 16, and it also keeps `size - 20` below from
  // wrapping. The declared total length has already been matched by read_glb.
  if (bytes.size() < 20) return ConvertError::invalid("invalid GLB header");
  const std::uint64_t content = u32le(bytes, 12);
  if (u32le(bytes, 16) != 0) return ConvertError::unsupported("GLB version 1 content must be JSON");
  if (content > bytes.size() - 20) return ConvertError::invalid("invalid GLB chunk bounds or alignment");
  GlbContainer c;
  const auto json = bytes.subspan(20, static_cast<std::size_t>(content));
  c.json.assign(json.begin(), json.end());
  const auto body = bytes.subspan(20 + static_cast<std::size_t>(content));
  if (!body.empty()) c.binary.emplace(body.begin(), body.end());
  return c;
}

Result<GlbContainer> read_glb(std::span<const std::uint8_t> bytes, Warnings& warnings) {
  // The magic has been tested by read_gltf_asset. These 12 bytes cover the version and length
  // fields read next, which both versions share.
  if (bytes.size() < 12) return ConvertError::invalid("invalid GLB header");
  const std::uint32_t version = u32le(bytes, 4);
  if (version != 1 && version != 2) {
    return ConvertError::unsupported("GLB version " + std::to_string(version) +
                                     " is unsupported; version 1 or 2 is required");
  }
  const std::uint32_t declared = u32le(bytes, 8);
  // Equality is required, so trailing bytes are refused just as a cut-off file is.
  if (declared != bytes.size()) {
    return ConvertError::invalid("GLB declares " + std::to_string(declared) + " bytes but contains " +
                                 std::to_string(bytes.size()));
  }
  if (version == 1) return read_glb_v1(bytes);
  // A bare header and a header followed by 1 to 7 bytes are told apart only to give each its own
  // message.
  if (bytes.size() == 12) return ConvertError::invalid("GLB has no JSON chunk");
  if (bytes.size() < 20) return ConvertError::invalid("truncated GLB chunk header");
  GlbContainer c;
  bool has_json = false;
  std::size_t at = 12;
  int left = kGlbMaxChunks;
  for (bool first = true; at < bytes.size(); first = false) {
    // The first chunk does not use up the count, so with a maximum of 16 the counter reaches 0 on
    // the 17th chunk: 16 are read and one more is an error.
    if (!first && --left == 0) return ConvertError::limit("GLB contains too many chunks");
    Result<GlbChunk> chunk = read_chunk(bytes, at);
    if (!chunk) return std::move(chunk).error();
    // read_chunk has proved that the chunk lies inside the data, so `at` can reach the end but
    // never pass it. Leftover bytes too few for a header come back as a truncated header in the
    // next round.
    at += 8 + chunk->data.size();
    if (chunk->type == kChunkJson) {
      // This catches both a second JSON chunk and one that follows another chunk. A file that has
      // no JSON chunk at all is caught after the loop.
      if (!first) return ConvertError::invalid("GLB JSON chunk must appear exactly once and first");
      c.json.assign(chunk->data.begin(), chunk->data.end());
      has_json = true;
    } else if (chunk->type == kChunkBin) {
      if (c.binary) return ConvertError::invalid("GLB contains duplicate BIN chunks");
      c.binary.emplace(chunk->data.begin(), chunk->data.end());
    } else {
      add_warning_to_list(warnings, "unknown GLB chunks were ignored");
    }
  }
  if (!has_json) return ConvertError::invalid("GLB has no JSON chunk");
  // Chunk lengths are multiples of 4, so the text may carry padding: 10 bytes of JSON followed by
  // 2 spaces becomes 10 bytes again. Only version 2 containers are trimmed here.
  while (!c.json.empty() && std::string_view(" \t\n\r\f").find(c.json.back()) != std::string_view::npos)
    c.json.pop_back();
  return c;
}

// A required extension that changes only how surfaces look (materials, shading techniques,
// textures, lights): the page draws no materials, so the geometry stands without it.
bool changes_only_appearance(std::string_view name) {
  return name.starts_with("KHR_materials_") || name.starts_with("KHR_texture_") || name.starts_with("EXT_texture_") ||
         name == "KHR_technique_webgl" || name == "KHR_lights_punctual";
}

bool non_empty_array(const JsonValue& root, std::string_view name) {
  const JsonValue* v = root.member(name);
  return v != nullptr && v->is_array() && !v->elements.empty();
}

}  // namespace

Result<GltfAsset> read_gltf_asset(std::span<const std::uint8_t> bytes) {
  GltfAsset asset;
  GlbContainer container;
  // Anything without the magic, including input shorter than four bytes, is treated as JSON text,
  // so unrelated data fails in the parser.
  if (bytes.size() >= 4 && bytes[0] == 'g' && bytes[1] == 'l' && bytes[2] == 'T' && bytes[3] == 'F') {
    Result<GlbContainer> glb = read_glb(bytes, asset.warnings);
    if (!glb) return std::move(glb).error();
    container = std::move(*glb);
  } else {
    container.json.assign(bytes.begin(), bytes.end());
  }
  JsonParseResult parsed = parse_json(container.json);
  if (!parsed.value) return ConvertError::invalid("glTF JSON is invalid: " + parsed.error);
  asset.root = std::move(*parsed.value);
  asset.binary = std::move(container.binary);
  // Both pointers lead into `asset.root`. They are taken after the root is moved into place, and
  // must not be used once the restated document replaces it.
  const JsonValue* meta = asset.root.member("asset");
  const JsonValue* version = meta != nullptr ? meta->member("version") : nullptr;
  if (is_gltf_v1_document(asset.root)) {
    // glTF 1.0 keys its lists by id in objects; arrays are the 2.0 layout under a 1.0 mark,
    // whose entries no id can name.
    for (const std::string_view list : {"scenes", "nodes", "meshes", "accessors", "bufferViews", "buffers"}) {
      if (const JsonValue* held = asset.root.member(list); held != nullptr && held->is_array()) {
        return ConvertError::invalid("glTF 1.0 keeps its " + std::string(list) +
                                     " in an object keyed by id, but this asset marked 1.0 has them in an array");
      }
    }
    // Read through the 2.0 layout; 1.0 has no required extensions.
    asset.version = 1;
    asset.root = restate_gltf_v1_document(asset.root);
  } else if (version == nullptr || !version->is_string() || version->string != "2.0") {
    return ConvertError::unsupported("only glTF 1.0 and 2.0 assets are supported");
  }
  // A restated 1.0 document never has this member, so the check affects 2.0 assets only.
  if (const JsonValue* required = asset.root.member("extensionsRequired");
      required != nullptr && required->is_array() && !required->elements.empty()) {
    std::string list;
    int shown = 0;
    bool appearance = false;
    for (const JsonValue& name : required->elements) {
      if (!name.is_string()) continue;
      if (changes_only_appearance(name.string)) {
        appearance = true;
        continue;
      }
      // Eight names are enough for the message. Stopping early cannot change the outcome, because
      // one unsupported name already means refusal. With KHR_materials_unlit and
      // KHR_draco_mesh_compression required, the error lists only the second; with the first
      // alone, the asset loads with a warning.
      if (shown == 8) break;
      if (shown++ > 0) list += ", ";
      list += name.string;
    }
    if (shown > 0) return ConvertError::unsupported("glTF requires unsupported extensions: " + list);
    if (appearance) {
      add_warning_to_list(asset.warnings,
                          "glTF required extensions of materials, textures and lights are not applied; the "
                          "geometry is drawn");
    }
  }
  if (non_empty_array(asset.root, "extensionsUsed")) {
    add_warning_to_list(
        asset.warnings,
        "glTF optional extensions are ignored unless they are required, in which case the asset is rejected");
  }
  // These tests also work for 1.0 assets, since the restatement leaves arrays of empty objects
  // where the source had entries.
  if (non_empty_array(asset.root, "materials") || non_empty_array(asset.root, "textures")) {
    add_warning_to_list(
        asset.warnings,
        "glTF materials, textures, vertex colors and alpha modes are not applied; geometry uses neutral mesh shading");
  }
  if (non_empty_array(asset.root, "animations") || non_empty_array(asset.root, "skins")) {
    add_warning_to_list(asset.warnings, "glTF skins and animations are not evaluated");
  }
  return asset;
}

}  // namespace lq
