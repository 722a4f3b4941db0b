// The "mrc" format: its content sniffer and its converter entry.
#include "imaging/imaging.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "base/byte_cursor.hpp"
#include "core/read_input.hpp"
#include "imaging/plane_document.hpp"
#include "sniff/sniff_lines.hpp"
#include "sniff/sniff_text.hpp"

namespace lq {

// Recognises MRC density maps and turns each z plane of a volume into part of a rendered document.
// convert_mrc reads the file under a size cap, unpacks it according to its name and hands the
// bytes to convert_mrc_bytes. That function settles the byte order from the first header word,
// then checks sides, mode, plane count and data extent in turn before decode_mrc_voxels allocates
// storage. The decoded values, widened to double, go to render_plane_document. The sniffer is
// looser than the converter: it wants only the signature and a first word that is positive in
// either byte order.
bool sniff_mrc(std::span<const std::uint8_t> head) {
  if (head.size() < 216 || std::memcmp(head.data() + 208, "MAP ", 4) != 0) return false;
  const std::uint32_t le = static_cast<std::uint32_t>(head[0]) | static_cast<std::uint32_t>(head[1]) << 8 |
                           static_cast<std::uint32_t>(head[2]) << 16 | static_cast<std::uint32_t>(head[3]) << 24;
  const std::uint32_t be = static_cast<std::uint32_t>(head[3]) | static_cast<std::uint32_t>(head[2]) << 8 |
                           static_cast<std::uint32_t>(head[1]) << 16 | static_cast<std::uint32_t>(head[0]) << 24;
  return static_cast<std::int32_t>(le) > 0 || static_cast<std::int32_t>(be) > 0;
}

namespace {

constexpr std::uint64_t kMrcMaxInput = 134217728;
constexpr std::int64_t kMrcMaxSide = 8192;
constexpr std::uint64_t kMrcMaxPlanes = 1000;
constexpr std::uint64_t kMrcMaxVoxels = 300000000;

constexpr PlaneDocumentTexts kMrcTexts = {
    "MRC",
    ".mrc.gz",
    "MRC plane ",
    "MRC grayscale plane ",
    "MRC plane PNG exceeds 16777216 bytes",
    "MRC data URI bytes exceed 536870912",
    "MRC axis mapping, origin, labels, symmetry and extended metadata are omitted",
    "MRC planes are rendered as grayscale PNG images",
};

std::int32_t header_i32(std::span<const std::uint8_t> bytes, std::uint64_t at, bool big_endian) {
  return static_cast<std::int32_t>(big_endian ? load_u32be(bytes, at) : load_u32le(bytes, at));
}

// Modes other than 0 and 2 fall through to 2 bytes, which is right for 1 and 6 only, so the mode
// must be validated before this is called.
std::uint64_t mode_bytes(std::int32_t mode) { return mode == 0 ? 1 : mode == 2 ? 4 : 2; }

}  // namespace

// Expects a mode of 0, 1, 2 or 6; the default branch reads four bytes per value, matching mode 2.
Result<std::vector<double>> decode_mrc_voxels(std::span<const std::uint8_t> data, std::int32_t mode, bool big_endian) {
  const std::uint64_t size = mode_bytes(mode);
  if (data.size() % size != 0) return ConvertError::invalid("MRC data has an invalid stride");
  const std::size_t n = data.size() / size;
  std::vector<double> out(n);
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint64_t at = i * size;
    switch (mode) {
      case 0: out[i] = static_cast<std::int8_t>(data[at]); break;
      case 1:
      case 6: {
        const std::uint16_t v = big_endian ? load_u16be(data, at) : load_u16le(data, at);
        // The same two bytes differ by mode: 0xFFFF is -1 in mode 1 and 65535 in mode 6.
        out[i] = mode == 1 ? static_cast<double>(static_cast<std::int16_t>(v)) : static_cast<double>(v);
        break;
      }
      default: {
        const std::uint32_t bits = big_endian ? load_u32be(data, at) : load_u32le(data, at);
        float f;
        // Copying the bits gives the float without breaking the aliasing rules, after the load has
        // already put the bytes in host order.
        std::memcpy(&f, &bits, 4);
        out[i] = f;
        break;
      }
    }
  }
  return out;
}

ConvertResult convert_mrc(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  // The caller can lower the input cap but not raise it above kMrcMaxInput.
  LQ_ASSIGN_OR_RETURN(std::vector<std::uint8_t> read,
                      read_input_bounded(input_path, std::min(options.max_input_bytes, kMrcMaxInput), "MRC input"));
  LQ_ASSIGN_OR_RETURN(const std::vector<std::uint8_t> bytes, gunzip_by_name(input_path, std::move(read), kMrcTexts));
  return convert_mrc_bytes(bytes, options, sink);
}

ConvertResult convert_mrc_bytes(std::span<const std::uint8_t> bytes, const ConvertOptions& options, PageSink& sink) {
  if (bytes.size() < 1024) return ConvertError::invalid("MRC input is shorter than the 1024-byte header");
  const auto side_ok = [](std::int32_t v) { return v >= 1 && v <= kMrcMaxSide; };
  // At most one byte order can pass: a value from 1 to 8192 has its two high bytes zero, so
  // reversing it gives at least 65536. A width of 64 read the wrong way is 1073741824.
  const bool little = side_ok(header_i32(bytes, 0, false));
  const bool big = !little && side_ok(header_i32(bytes, 0, true));
  if (std::memcmp(bytes.data() + 208, "MAP ", 4) != 0 || (!little && !big)) {
    return ConvertError::invalid("MRC header lacks a valid MAP signature/dimension");
  }
  const std::int32_t nx = header_i32(bytes, 0, big);
  const std::int32_t ny = header_i32(bytes, 4, big);
  // Zero and negative sides also end in this limit error.
  if (!side_ok(ny)) return ConvertError::limit("MRC dimension exceeds 8192");
  const std::int32_t nz = header_i32(bytes, 8, big);
  if (!side_ok(nz)) return ConvertError::limit("MRC dimension exceeds 8192");
  const std::int32_t mode = header_i32(bytes, 12, big);
  if (mode != 0 && mode != 1 && mode != 2 && mode != 6) {
    return ConvertError::unsupported("MRC mode " + std::to_string(mode) + " is unsupported");
  }
  const auto planes = static_cast<std::uint64_t>(nz);
  if (planes > kMrcMaxPlanes || planes > options.max_pages) {
    return ConvertError::limit("MRC has " + std::to_string(nz) + " planes but max_pages is " +
                               std::to_string(options.max_pages));
  }
  // With sides up to 8192 and at most 1000 planes the product stays below 2 to the power of 37, so
  // it cannot wrap before the next check.
  const std::uint64_t voxels = static_cast<std::uint64_t>(nx) * static_cast<std::uint64_t>(ny) * planes;
  if (voxels > kMrcMaxVoxels) return ConvertError::limit("MRC voxel count exceeds 300000000");
  const std::int32_t nsymbt = header_i32(bytes, 92, big);
  if (nsymbt < 0) return ConvertError::invalid("MRC nsymbt is negative");
  const std::uint64_t start = 1024 + static_cast<std::uint64_t>(nsymbt);
  const std::uint64_t length = voxels * mode_bytes(mode);
  // Subtracting start only after it is known to fit keeps the comparison from wrapping. A 64 by 64
  // by 10 volume in mode 1 needs 81920 bytes after the header and any extended header.
  if (start > bytes.size() || length > bytes.size() - start)
    return ConvertError::invalid("MRC voxel data is truncated");
  LQ_ASSIGN_OR_RETURN(
      const std::vector<double> values,
      decode_mrc_voxels(bytes.subspan(static_cast<std::size_t>(start), static_cast<std::size_t>(length)), mode, big));
  return render_plane_document(values, static_cast<std::uint32_t>(nx), static_cast<std::uint32_t>(ny), planes,
                               kMrcTexts, options, sink);
}

}  // namespace lq
