// The glTF data layer: buffers, buffer views and accessors under their caps, and the byte
// range inside one buffer that an accessor covers.
#include <algorithm>
#include <filesystem>
#include <limits>
#include <variant>

#include "base/base64.hpp"
#include "base/byte_cursor.hpp"
#include "input/local_ref.hpp"
#include "models/mesh/gltf_internal.hpp"

namespace lq {

namespace {

// Loads the binary side of a glTF document into tables and turns an accessor into a byte range.
// read_gltf_buffers fetches the bytes of each buffer, read_gltf_buffer_views and
// read_gltf_accessors decode their JSON arrays in document order, and resolve_gltf_accessor_view
// joins the three tables. The records name each other by plain index, and the resolve step is
// where those indexes are checked, so it must succeed before an accessor's bytes are read. No
// state is kept between calls, and the first fault is returned as a ConvertError.
constexpr std::size_t kGltfBufferLimit = 64;
constexpr std::uint64_t kGltfBufferCap = 134217728;
constexpr std::uint64_t kGltfTotalCap = 268435456;
constexpr std::size_t kGltfViewLimit = 100000;
constexpr std::size_t kGltfAccessorLimit = 100000;

Result<std::vector<std::uint8_t>> decode_gltf_data_uri(std::string_view uri, std::uint64_t cap) {
  const std::size_t comma = uri.find(',');
  if (comma == std::string_view::npos) return ConvertError::invalid("invalid glTF data URI");
  const std::string_view header = uri.substr(0, comma);
  if (!header.ends_with(";base64") ||
      !(header.starts_with("data:application/octet-stream") || header.starts_with("data:application/gltf-buffer"))) {
    return ConvertError::unsupported(
        "glTF buffer data URIs must use base64 application/octet-stream or application/gltf-buffer");
  }
  const std::string_view payload = uri.substr(comma + 1);
  // Largest encoded length worth decoding, tested first so that a huge payload is refused without
  // being decoded. Each started group of three bytes takes four characters, with four to spare: a
  // cap of 10 gives (3 + 1) * 4 + 4 = 20. The min keeps the multiplication from wrapping for a
  // very large cap.
  const std::uint64_t bound = saturated_add(
      std::min<std::uint64_t>(cap / 3 + (cap % 3 != 0), std::numeric_limits<std::uint64_t>::max() / 4) * 4, 4);
  if (payload.size() > bound) return ConvertError::limit("glTF buffer data URI exceeds the decoded buffer limit");
  std::variant<std::string, Base64Fault> decoded = decode_base64_strict(payload);
  if (const Base64Fault* fault = std::get_if<Base64Fault>(&decoded)) {
    return ConvertError::invalid("invalid glTF base64 buffer: " + fault->description);
  }
  const std::string& bytes = std::get<std::string>(decoded);
  // The bound above is loose, so the exact size is tested here: with a cap of 10, 20 characters
  // pass the bound yet can decode to 15 bytes.
  if (bytes.size() > cap) return ConvertError::limit("decoded glTF buffer exceeds " + std::to_string(cap) + " bytes");
  return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

// A reference that names a file in the asset's folder or below it (no scheme or drive, not
// absolute, no ".." component) where nothing at all stands, not even a link.
bool is_missing_plain_reference(const Path& asset_directory, std::string_view reference) {
  const std::string_view name = reference.substr(0, reference.find_first_of("?#"));
  if (name.empty() || name.find(':') != std::string_view::npos || name.front() == '/' || name.front() == '\\') {
    return false;
  }
  // Walks the components between slashes of either kind: 'a/../b' yields 'a', then '..' and
  // returns false. Without a further slash, end is the name's size, and end + 1 ends the loop.
  for (std::size_t at = 0; at <= name.size();) {
    const std::size_t end = std::min(name.find_first_of("/\\", at), name.size());
    if (name.substr(at, end - at) == "..") return false;
    at = end + 1;
  }
  std::error_code ec;
  // symlink_status does not follow a final link, so a dangling link counts as present. File system
  // errors land in ec instead of being thrown, and a status other than not_found gives false.
  const std::filesystem::file_status status =
      std::filesystem::symlink_status(std::filesystem::path(asset_directory) / std::string(name), ec);
  return status.type() == std::filesystem::file_type::not_found;
}

// Picks the source of one buffer: data URI, file beside the asset, or the BIN chunk when uri is
// absent or not a string. The result may be longer or shorter than the declared byteLength; the
// caller compares and trims.
Result<std::vector<std::uint8_t>> read_gltf_buffer_data(const JsonValue& entry, std::size_t i,
                                                        const std::optional<std::vector<std::uint8_t>>& bin,
                                                        const Path& asset_directory, std::uint64_t cap) {
  const JsonValue* uri = entry.member("uri");
  if (uri && uri->is_string()) {
    const std::string& text = uri->string;
    if (text.size() > 4 && text.starts_with("data:")) return decode_gltf_data_uri(text, cap);
    // A file beside the asset, opened through the resolver: nothing absolute, no "..", no
    // scheme, no link leading out of the asset's folder, nothing fetched.
    std::optional<InputFile> file = open_local_reference(asset_directory, text);
    // Reached only after the resolver gave no file; it merely chooses between the 'not found' and
    // the 'external' message.
    if (!file && is_missing_plain_reference(asset_directory, text)) {
      return ConvertError::invalid("glTF buffer file '" + text + "' was not found next to the asset");
    }
    if (!file)
      return ConvertError::invalid("glTF buffer URI '" + text + "' is external or escapes the asset directory");
    return file->read_bounded(cap, "glTF buffer");
  }
  if (i > 0) {
    return ConvertError::invalid("glTF buffer " + std::to_string(i) +
                                 " has no URI and cannot use the single GLB BIN chunk");
  }
  if (!bin) return ConvertError::invalid("glTF buffer without a URI requires the GLB BIN chunk");
  return *bin;
}

}  // namespace

Result<GltfBuffers> read_gltf_buffers(const JsonValue& document, const std::optional<std::vector<std::uint8_t>>& bin,
                                      const Path& asset_directory, std::uint64_t max_input_bytes,
                                      std::uint64_t max_zip_entry_bytes) {
  const JsonValue* buffers = document.member("buffers");
  if (!buffers || !buffers->is_array()) return ConvertError::invalid("glTF has no buffer array");
  if (buffers->elements.size() > kGltfBufferLimit) {
    return ConvertError::limit("glTF has more than " + std::to_string(kGltfBufferLimit) + " buffers");
  }
  const std::uint64_t cap = std::min(max_zip_entry_bytes, kGltfBufferCap);
  const std::uint64_t total_cap = std::min(max_input_bytes, kGltfTotalCap);
  std::uint64_t total = 0;
  GltfBuffers out;
  for (std::size_t i = 0; i < buffers->elements.size(); ++i) {
    const JsonValue& entry = buffers->elements[i];
    const std::optional<std::uint64_t> length = gltf_unsigned(entry.member("byteLength"));
    if (!entry.is_object() || !length) return gltf_not_unsigned("buffer.byteLength");
    // Both caps are tested on the declared length before this buffer's data is fetched, so an
    // oversized declaration costs no reading or decoding.
    if (*length > cap) {
      return ConvertError::limit("glTF buffer " + std::to_string(i) + " exceeds the per-buffer limit of " +
                                 std::to_string(cap) + " bytes");
    }
    total = saturated_add(total, *length);
    if (total > total_cap) {
      return ConvertError::limit("glTF buffers exceed the total " + std::to_string(total_cap) + "-byte limit");
    }
    Result<std::vector<std::uint8_t>> data = read_gltf_buffer_data(entry, i, bin, asset_directory, cap);
    if (!data) return std::move(data).error();
    if (data->size() < *length) {
      return ConvertError::invalid("glTF buffer " + std::to_string(i) + " declares " + std::to_string(*length) +
                                   " bytes but contains " + std::to_string(data->size()));
    }
    // Surplus bytes, such as the padding of a GLB chunk, are dropped: 104 bytes for a declared 101
    // become 101. The range checks below use size(), so this holds accessors to the declared
    // length.
    data->resize(static_cast<std::size_t>(*length));
    out.push_back(std::move(*data));
  }
  return out;
}

Result<std::vector<GltfBufferView>> read_gltf_buffer_views(const JsonValue& document) {
  std::vector<GltfBufferView> views;
  const JsonValue* array = document.member("bufferViews");
  // A missing array gives an empty table, not an error; an accessor that names a view then fails
  // in resolve_gltf_accessor_view.
  if (!array || !array->is_array()) return views;
  if (array->elements.size() > kGltfViewLimit) {
    return ConvertError::limit("glTF has more than " + std::to_string(kGltfViewLimit) + " buffer views");
  }
  for (const JsonValue& entry : array->elements) {
    Result<GltfBufferView> view = decode_gltf_buffer_view(entry);
    if (!view) return std::move(view).error();
    views.push_back(*view);
  }
  return views;
}

Result<std::vector<GltfAccessor>> read_gltf_accessors(const JsonValue& document) {
  std::vector<GltfAccessor> accessors;
  const JsonValue* array = document.member("accessors");
  if (!array || !array->is_array()) return accessors;
  if (array->elements.size() > kGltfAccessorLimit) {
    return ConvertError::limit("glTF has more than " + std::to_string(kGltfAccessorLimit) + " accessors");
  }
  for (const JsonValue& entry : array->elements) {
    Result<GltfAccessor> accessor = decode_gltf_accessor(entry);
    if (!accessor) return std::move(accessor).error();
    accessors.push_back(*accessor);
  }
  return accessors;
}

// Returns start counted from the beginning of the buffer, while last and end are counted from the
// beginning of the view. For 3 elements of 12 bytes, stride 16, accessor offset 4 and view offset
// 100: last = 2 * 16 + 4 = 36, end = 48, start = 104 and span = 44. The final element takes only
// its own 12 bytes, not a full stride.
Result<GltfAccessorView> resolve_gltf_accessor_view(const GltfAccessor& accessor, std::uint64_t element_size,
                                                    const GltfBuffers& buffers,
                                                    const std::vector<GltfBufferView>& views, std::string_view label) {
  const std::string name(label);
  if (!accessor.buffer_view) {
    return ConvertError::unsupported("glTF " + name + " accessor without a bufferView is unsupported");
  }
  if (*accessor.buffer_view >= views.size())
    return ConvertError::invalid("glTF " + name + " bufferView index is invalid");
  const GltfBufferView& view = views[static_cast<std::size_t>(*accessor.buffer_view)];
  if (view.buffer >= buffers.size()) return ConvertError::invalid("glTF " + name + " buffer index is invalid");
  const std::uint64_t stride = view.byte_stride.value_or(element_size);
  if (stride < element_size) return ConvertError::invalid("glTF " + name + " byteStride is smaller than the element");
  // An empty accessor is handled apart because count - 1 would wrap. Its end equals its offset, so
  // the span is 0, but the offset must still lie within the view.
  std::optional<std::uint64_t> last =
      accessor.count == 0 ? std::optional<std::uint64_t>(0) : checked_mul(stride, accessor.count - 1);
  if (last) last = checked_add(*last, accessor.byte_offset);
  if (!last) return ConvertError::limit("glTF " + name + " accessor offset overflowed");
  const std::optional<std::uint64_t> end = accessor.count == 0 ? last : checked_add(*last, element_size);
  if (!end) return ConvertError::limit("glTF " + name + " accessor extent overflowed");
  const std::optional<std::uint64_t> view_end = checked_add(view.byte_offset, view.byte_length);
  if (!view_end) return ConvertError::limit("glTF bufferView extent overflowed");
  const std::optional<std::uint64_t> start = checked_add(accessor.byte_offset, view.byte_offset);
  if (!start) return ConvertError::limit("glTF accessor offset overflowed");
  const std::optional<std::uint64_t> absolute_end = checked_add(view.byte_offset, *end);
  if (!absolute_end) return ConvertError::limit("glTF accessor extent overflowed");
  const std::uint64_t size = buffers[static_cast<std::size_t>(view.buffer)].size();
  // The accessor has to fit its view and the view has to fit the buffer, so a view that overruns
  // the buffer is refused even if the accessor uses only its valid part.
  if (*end > view.byte_length || *view_end > size || *absolute_end > size) {
    return ConvertError::invalid("glTF " + name + " accessor exceeds its bufferView");
  }
  return GltfAccessorView{*start, *end - accessor.byte_offset, stride};
}

}  // namespace lq
