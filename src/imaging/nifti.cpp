// The "nifti" format: its content sniffer and its converter entry.
#include "imaging/imaging.hpp"

#include <sys/stat.h>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/ascii.hpp"
#include "base/byte_cursor.hpp"
#include "base/path_names.hpp"
#include "core/read_input.hpp"
#include "imaging/plane_document.hpp"
#include "sniff/sniff_lines.hpp"
#include "sniff/sniff_text.hpp"

namespace lq {

// NIfTI-1: a 348-byte header (its size, in either byte order, as the first word) with the
// magic "ni1" or "n+1" and a NUL at byte 344. NIfTI-2: a 540-byte header with the magic
// "ni2" or "n+2", a NUL and the line-ending check bytes CR LF 1A LF at byte 4.
bool sniff_nifti(std::span<const std::uint8_t> head) {
  if (head.size() < 4) return false;
  // The first word is assembled as little-endian whatever the file's order, so each accepted size
  // appears in two forms. 348 is 0x0000015C, and its big-endian bytes 00 00 01 5C read here as
  // 0x5C010000. 540 turns into 0x1C020000 in the same way.
  const std::uint32_t size = static_cast<std::uint32_t>(head[0]) | static_cast<std::uint32_t>(head[1]) << 8 |
                             static_cast<std::uint32_t>(head[2]) << 16 | static_cast<std::uint32_t>(head[3]) << 24;
  if (size == 540 || size == 0x1C020000u) {
    static constexpr std::uint8_t kCheck[] = {'\r', '\n', 0x1A, '\n'};
    // The length test stands first because the short-circuit keeps the byte reads after it in
    // range. It asks for the whole 540 bytes although only the first 12 are looked at.
    return head.size() >= 540 && head[4] == 'n' && (head[5] == 'i' || head[5] == '+') && head[6] == '2' &&
           head[7] == 0 && std::equal(std::begin(kCheck), std::end(kCheck), head.begin() + 8);
  }
  // Bytes 344 to 347 are read below, so a shorter head is refused even when its size word matches.
  if (head.size() < 348) return false;
  if (size != 348 && size != 0x5C010000u) return false;
  return head[344] == 'n' && (head[345] == 'i' || head[345] == '+') && head[346] == '1' && head[347] == 0;
}

namespace {

// The cap is 128 MiB and applies to one read from disk. The caller's max_input_bytes can lower it
// but not raise it.
constexpr std::uint64_t kNiftiMaxInput = 134217728;
// The 348 header bytes plus the 4 bytes after them. It is the earliest voxel position in a NIfTI-1
// single file and the position read_nifti_pair gives to joined voxels.
constexpr std::size_t kNiftiHeader = 352;
constexpr std::int16_t kNiftiMaxDim = 4096;
constexpr std::int16_t kNiftiMaxVolumes = 1000;
constexpr std::uint64_t kNiftiMaxVoxels = 200000000;

constexpr PlaneDocumentTexts kNiftiTexts = {
    "NIfTI",
    ".nii.gz",
    "NIfTI slice ",
    "NIfTI grayscale slice ",
    "NIfTI slice PNG exceeds 16777216 bytes",
    "NIfTI image data URI bytes exceed 536870912",
    "NIfTI affine orientation, labels, extensions, and color lookup tables are omitted",
    "NIfTI slices are rendered as grayscale PNG images",
    true,
};

// Bytes per voxel of an accepted datatype, else 0.
unsigned datatype_bytes(std::uint16_t datatype) {
  // These codes must match the cases of decode_nifti_voxels. That switch reads every code it does
  // not name as an 8-byte double, so a code added only here would be decoded wrongly. The result 0
  // makes both callers refuse the datatype.
  switch (datatype) {
    case 2:
    case 256: return 1;
    case 4:
    case 512: return 2;
    case 8:
    case 768:
    case 16: return 4;
    case 64: return 8;
    default: return 0;
  }
}

float header_f32(std::span<const std::uint8_t> b, std::uint64_t at, bool big) {
  const std::uint32_t bits = big ? load_u32be(b, at) : load_u32le(b, at);
  float f;
  std::memcpy(&f, &bits, 4);
  return f;
}

Result<std::vector<float>> decode_nifti_voxels(std::span<const std::uint8_t> data, std::uint16_t datatype, bool big,
                                               float slope, float intercept) {
  const unsigned size = datatype_bytes(datatype);
  // The zero test must come first, as it guards the remainder and the division below. A partial
  // voxel at the end is an error and is not dropped.
  if (size == 0 || data.size() % size != 0) return ConvertError::invalid("NIfTI voxel data has an invalid stride");
  const std::size_t n = data.size() / size;
  std::vector<float> out(n);
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint64_t at = std::uint64_t{i} * size;
    // The loaders are lambdas so that only the chosen case reads. A one-byte type at the last
    // position would otherwise load past the end of the data.
    const auto u16 = [&] { return big ? load_u16be(data, at) : load_u16le(data, at); };
    const auto u32 = [&] { return big ? load_u32be(data, at) : load_u32le(data, at); };
    float raw = 0;
    switch (datatype) {
      case 2: raw = data[at]; break;
      case 256: raw = static_cast<std::int8_t>(data[at]); break;
      // The unsigned load is reinterpreted as signed: little-endian bytes FF FE give 0xFEFF, which
      // is -257 here and 65279 under datatype 512.
      case 4: raw = static_cast<std::int16_t>(u16()); break;
      case 512: raw = u16(); break;
      // A float holds whole numbers exactly only up to 2^24, so larger 32-bit values are rounded:
      // 16777217 becomes 16777216.
      case 8: raw = static_cast<float>(static_cast<std::int32_t>(u32())); break;
      case 768: raw = static_cast<float>(u32()); break;
      case 16: raw = header_f32(data, at, big); break;
      // Only datatype 64 arrives here, since the stride test above has turned away codes without a
      // size.
      default: {
        const std::uint64_t bits = big ? load_u64be(data, at) : load_u64le(data, at);
        double d;
        std::memcpy(&d, &bits, 8);
        raw = static_cast<float>(d);
        break;
      }
    }
    // Computes raw * slope + intercept with one rounding. A raw 100 with slope 0.5 and intercept
    // -10 gives 40.
    out[i] = std::fma(raw, slope, intercept);
  }
  return out;
}

}  // namespace

namespace {

// The two files of a .hdr/.img pair.
struct NiftiPairPaths {
  Path header;
  Path image;
};

bool regular_file(const Path& path) {
  struct stat st {};
  // stat follows symbolic links, so a link to a regular file counts as a partner, while a
  // directory of that name does not.
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The partner of a .hdr or .img path under the same stem, in the extension's letter case or
// the other; nothing for any other path or when no partner lies beside it.
std::optional<NiftiPairPaths> nifti_pair_paths(const Path& path) {
  const std::string extension = lower_path_extension(path);
  if (extension != "hdr" && extension != "img") return std::nullopt;
  // Only the three extension letters are removed and the dot stays: "scan.hdr" gives "scan.", to
  // which "img" is then appended.
  const Path stem = path.substr(0, path.size() - 3);
  const bool header = extension == "hdr";
  static constexpr std::string_view kImage[] = {"img", "IMG"}, kHeader[] = {"hdr", "HDR"};
  // The lower-case name is tried first and wins when both exist.
  for (const std::string_view other : header ? kImage : kHeader) {
    const Path partner = stem + std::string(other);
    // The header always goes first in the result, whichever of the two files the caller named.
    if (regular_file(partner)) return header ? NiftiPairPaths{path, partner} : NiftiPairPaths{partner, path};
  }
  return std::nullopt;
}

bool is_pair_header(std::span<const std::uint8_t> head) {
  if (head.size() < 348) return false;
  // Only the size word is tested, not the magic, so Analyze headers pass. A size of 540 does not,
  // which leaves NIfTI-2 out of the pair route.
  const std::uint32_t size = load_u32le(head, 0);
  return size == 348 || size == 0x5C010000u;
}

// Reads a pair as the single-file form it stands for: the header, marked n+1 with its voxels
// following at byte 352, and the .img's voxels from its vox_offset. An Analyze 7.5 header
// (no NIfTI magic) has the same layout for what the slices need; its unused scaling fields
// are cleared, since Analyze writers fill them with other things.
Result<std::vector<std::uint8_t>> read_nifti_pair(const NiftiPairPaths& pair, const ConvertOptions& options,
                                                  bool& analyze) {
  LQ_ASSIGN_OR_RETURN(std::vector<std::uint8_t> header, read_prefix(pair.header, kNiftiHeader));
  if (!is_pair_header(header)) return ConvertError::invalid("NIfTI/Analyze .hdr header is not a 348-byte header");
  // is_pair_header let through just two values, so anything but 348 is the byte-swapped form.
  const bool big = load_u32le(header, 0) != 348;
  // A header file may end at byte 348. Padding with zeros to 352 makes the voxels appended below
  // start exactly where the rewritten offset says.
  header.resize(kNiftiHeader, 0);
  analyze = !(header[344] == 'n' && header[345] == 'i' && header[346] == '1' && header[347] == 0);
  if (analyze) {
    // These eight bytes are the slope and the intercept. Once zeroed, read_nifti1_header turns
    // slope 0 into 1 and keeps intercept 0, so raw values pass unchanged.
    std::fill(header.begin() + 112, header.begin() + 120, std::uint8_t{0});
  } else if (header[345] != 'i') {
    return ConvertError::invalid("NIfTI magic of a .hdr/.img pair is not ni1");
  }
  const float vox_offset = header_f32(header, 108, big);
  const std::uint64_t skip = std::isfinite(vox_offset) && vox_offset > 0 ? static_cast<std::uint64_t>(vox_offset) : 0;
  LQ_ASSIGN_OR_RETURN(std::vector<std::uint8_t> image,
                      read_input_bounded(pair.image, std::min(options.max_input_bytes, kNiftiMaxInput), "NIfTI input"));
  // Keeps the iterator in the insert below within the image. A skip equal to the size passes and
  // appends nothing; the length check in convert_nifti_bytes then rejects the result.
  if (skip > image.size()) return ConvertError::invalid("NIfTI voxel data is truncated");
  // The magic has to become n+1 because check_nifti_magic refuses ni1 as a header that came
  // without its partner.
  header[344] = 'n';
  header[345] = '+';
  header[346] = '1';
  header[347] = 0;
  const float at = static_cast<float>(kNiftiHeader);
  std::uint32_t bits;
  std::memcpy(&bits, &at, 4);
  // The new offset is written in the header's own byte order, as the later reader swaps it again.
  // 352.0f is 0x43B00000, stored as 43 B0 00 00 in a big-endian header and 00 00 B0 43 in a
  // little-endian one.
  for (int i = 0; i < 4; ++i) header[108 + i] = static_cast<std::uint8_t>(big ? bits >> (24 - 8 * i) : bits >> (8 * i));
  header.insert(header.end(), image.begin() + static_cast<std::ptrdiff_t>(skip), image.end());
  return header;
}

}  // namespace

bool sniff_analyze_pair(const Path& path) {
  const std::optional<NiftiPairPaths> pair = nifti_pair_paths(path);
  if (!pair) return false;
  // Naming either file of the pair leads to the same header being tested. A failed read means no
  // match, not an error.
  const Result<std::vector<std::uint8_t>> head = read_prefix(pair->header, 348);
  return head.ok() && is_pair_header(*head);
}

ConvertResult convert_nifti(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  // A .hdr or .img path without a partner falls through to the single-file road below, where an
  // ni1 magic gets the message about the absent partner.
  if (const std::optional<NiftiPairPaths> pair = nifti_pair_paths(input_path)) {
    bool analyze = false;
    LQ_ASSIGN_OR_RETURN(const std::vector<std::uint8_t> bytes, read_nifti_pair(*pair, options, analyze));
    LQ_ASSIGN_OR_RETURN(Warnings warnings, convert_nifti_bytes(bytes, options, sink));
    warnings.emplace_back(analyze ? "Analyze 7.5 .hdr/.img pair was read as NIfTI-1; its orientation and scaling "
                                    "fields are not applied"
                                  : "NIfTI-1 .hdr/.img pair was read from its two files");
    return warnings;
  }
  // The cap covers the bytes as stored on disk, before gunzip_by_name sees them.
  LQ_ASSIGN_OR_RETURN(std::vector<std::uint8_t> read,
                      read_input_bounded(input_path, std::min(options.max_input_bytes, kNiftiMaxInput), "NIfTI input"));
  LQ_ASSIGN_OR_RETURN(const std::vector<std::uint8_t> bytes, gunzip_by_name(input_path, std::move(read), kNiftiTexts));
  return convert_nifti_bytes(bytes, options, sink);
}

namespace {

// The header fields the slices need, from a NIfTI-1 or a NIfTI-2 header.
struct NiftiHeader {
  bool big = false;
  // Entries 0 and 1 become the width and height of a slice, and entries 2 and 3 multiply to the
  // number of slices. set_nifti_dim keeps each within 1 to 4096, so the products are never zero.
  std::uint64_t dims[5] = {1, 1, 1, 1, 1};
  std::uint16_t datatype = 0;
  std::uint16_t bitpix = 0;
  // Counted from the start of the whole buffer and never inside the header: both readers raise a
  // smaller value to 352 or 544.
  std::uint64_t offset = 0;
  float slope = 1;
  float intercept = 0;
};

Status check_nifti_magic(std::span<const std::uint8_t> magic, char version) {
  const char single[4] = {'n', '+', version, '\0'};
  const char pair[4] = {'n', 'i', version, '\0'};
  // The comparison takes in the NUL, and the caller must pass at least 4 bytes.
  if (std::memcmp(magic.data(), single, 4) == 0) return ok_status();
  if (std::memcmp(magic.data(), pair, 4) == 0) {
    // NIfTI-1 pairs are read through their .hdr or .img name (convert_nifti); this one came alone.
    if (version == '1')
      return ConvertError::invalid("NIfTI magic ni1 marks a .hdr/.img pair, but no partner file lies beside it");
    return ConvertError::invalid(
        std::string("NIfTI magic ni") + version +
        " marks a .hdr/.img pair whose voxels are in the separate .img file; only single-file n+" + version +
        " images are read");
  }
  return ConvertError::invalid(std::string("NIfTI magic is not n+") + version + " or ni" + version);
}

Status set_nifti_dim(NiftiHeader& h, int i, std::int64_t d) {
  if (d < 0) return ConvertError::invalid("NIfTI dimensions cannot be negative");
  if (d > kNiftiMaxDim) return ConvertError::limit("NIfTI dimension exceeds 4096");
  // A dimension of 0 counts as 1, so unused axes leave the products unchanged.
  h.dims[i] = d < 2 ? 1 : static_cast<std::uint64_t>(d);
  return ok_status();
}

// NIfTI-1: 348 bytes (read over 352), 16-bit dims, single-precision offset and scaling.
Result<NiftiHeader> read_nifti1_header(std::span<const std::uint8_t> bytes, bool big) {
  // The magic is checked before the full length so that a lone 348-byte ni1 header is reported as
  // half of a pair and not as too short.
  if (bytes.size() >= 348) LQ_TRY(check_nifti_magic(bytes.subspan(344, 4), '1'));
  if (bytes.size() < kNiftiHeader) return ConvertError::invalid("NIfTI header is shorter than 352 bytes");
  NiftiHeader h;
  h.big = big;
  // The cast to a signed 16-bit value matters: 0xFFFF becomes -1 and is refused as negative.
  for (int i = 0; i < 5; ++i)
    LQ_TRY(set_nifti_dim(
        h, i, static_cast<std::int16_t>(big ? load_u16be(bytes, 42 + 2 * i) : load_u16le(bytes, 42 + 2 * i))));
  h.datatype = big ? load_u16be(bytes, 70) : load_u16le(bytes, 70);
  h.bitpix = big ? load_u16be(bytes, 72) : load_u16le(bytes, 72);
  const float vox_offset = header_f32(bytes, 108, big);
  h.offset = kNiftiHeader;
  if (std::isfinite(vox_offset) && vox_offset >= static_cast<float>(kNiftiHeader)) {
    // The constant is 2^64, and converting a float that large to uint64_t would be undefined.
    // UINT64_MAX stands in, and checked_add in convert_nifti_bytes then reports the overflow.
    h.offset = vox_offset >= 18446744073709551616.0f ? UINT64_MAX : static_cast<std::uint64_t>(vox_offset);
  }
  const float slope_field = header_f32(bytes, 112, big);
  const float inter_field = header_f32(bytes, 116, big);
  // A slope of 0 means no scaling in NIfTI. Applied literally, it would flatten every voxel to the
  // intercept.
  h.slope = std::isfinite(slope_field) && slope_field != 0 ? slope_field : 1.0f;
  h.intercept = std::isfinite(inter_field) ? inter_field : 0.0f;
  return h;
}

double header_f64(std::span<const std::uint8_t> b, std::uint64_t at, bool big) {
  const std::uint64_t bits = big ? load_u64be(b, at) : load_u64le(b, at);
  double d;
  std::memcpy(&d, &bits, 8);
  return d;
}

// NIfTI-2: 540 bytes (read over 544, its extension flag), 64-bit dims and offset,
// double-precision scaling.
Result<NiftiHeader> read_nifti2_header(std::span<const std::uint8_t> bytes, bool big) {
  constexpr std::uint64_t kHeader2 = 544;
  if (bytes.size() < kHeader2) return ConvertError::invalid("NIfTI-2 header is shorter than 544 bytes");
  LQ_TRY(check_nifti_magic(bytes.subspan(4, 4), '2'));
  NiftiHeader h;
  h.big = big;
  const auto i64 = [&](std::uint64_t at) {
    return static_cast<std::int64_t>(big ? load_u64be(bytes, at) : load_u64le(bytes, at));
  };
  h.datatype = big ? load_u16be(bytes, 12) : load_u16le(bytes, 12);
  h.bitpix = big ? load_u16be(bytes, 14) : load_u16le(bytes, 14);
  for (int i = 0; i < 5; ++i) LQ_TRY(set_nifti_dim(h, i, i64(24 + 8 * std::uint64_t(i))));
  const std::int64_t vox_offset = i64(168);
  // The comparison is signed, so an offset with its top bit set is negative and falls back to 544
  // instead of becoming a huge position.
  h.offset = vox_offset >= static_cast<std::int64_t>(kHeader2) ? static_cast<std::uint64_t>(vox_offset) : kHeader2;
  const double slope = header_f64(bytes, 176, big), inter = header_f64(bytes, 184, big);
  h.slope = std::isfinite(slope) && slope != 0 ? static_cast<float>(slope) : 1.0f;
  h.intercept = std::isfinite(inter) ? static_cast<float>(inter) : 0.0f;
  // Tested again after narrowing, because a finite double can leave the float range: 1e300 becomes
  // infinity and 1e-60 becomes 0.
  if (!std::isfinite(h.slope) || h.slope == 0) h.slope = 1.0f;
  if (!std::isfinite(h.intercept)) h.intercept = 0.0f;
  return h;
}

}  // namespace

ConvertResult convert_nifti_bytes(std::span<const std::uint8_t> bytes, const ConvertOptions& options, PageSink& sink) {
  if (bytes.size() < 4) return ConvertError::invalid("NIfTI header is shorter than 352 bytes");
  const std::uint32_t size_le = load_u32le(bytes, 0);
  NiftiHeader h;
  // The size word chooses both the header version and the byte order. The second argument is true
  // for the swapped form.
  if (size_le == 348 || size_le == 0x5C010000u) {
    LQ_ASSIGN_OR_RETURN(h, read_nifti1_header(bytes, size_le != 348));
  } else if (size_le == 540 || size_le == 0x1C020000u) {
    LQ_ASSIGN_OR_RETURN(h, read_nifti2_header(bytes, size_le != 540));
  } else if (bytes.size() < kNiftiHeader) {
    return ConvertError::invalid("NIfTI header is shorter than 352 bytes");
  } else {
    return ConvertError::invalid("NIfTI sizeof_hdr is not 348 or 540");
  }
  const bool big = h.big;
  const std::uint64_t* dims = h.dims;
  if (dims[3] > static_cast<std::uint64_t>(kNiftiMaxVolumes))
    return ConvertError::limit("NIfTI frame count exceeds 1000");
  const std::uint64_t slices = dims[2] * dims[3];
  // Each slice of each volume takes a page, so 100 slices in 2 volumes need max_pages of at least
  // 200. Refusing here comes before any voxel is decoded.
  if (slices > options.max_pages) {
    return ConvertError::limit("NIfTI has " + std::to_string(slices) + " slices/frames but max_pages is " +
                               std::to_string(options.max_pages));
  }
  // Cannot wrap: the factors are at most 4096, 4096, 4096 and 1000, whose product stays below
  // 2^48.
  const std::uint64_t voxels = dims[0] * dims[1] * slices;
  if (voxels > kNiftiMaxVoxels) return ConvertError::limit("NIfTI voxel count exceeds 200000000");
  const std::uint16_t datatype = h.datatype;
  const std::uint16_t bitpix = h.bitpix;
  const unsigned voxel_bytes = datatype_bytes(datatype);
  // The two fields must agree. Datatype 16 takes 4 bytes and so needs bitpix 32; with bitpix 16 it
  // is refused.
  if (bitpix < 8 || voxel_bytes == 0 || bitpix != 8 * voxel_bytes) {
    return ConvertError::unsupported("NIfTI datatype " + std::to_string(datatype) + " or bitpix " +
                                     std::to_string(bitpix) + " is unsupported");
  }
  const std::uint64_t offset = h.offset;
  const std::uint64_t length = voxels * (bitpix / 8u);
  const auto end = checked_add(offset, length);
  if (!end) return ConvertError::limit("NIfTI data range overflowed");
  // Bytes after the last voxel are allowed; only too few are an error. Passing this test is what
  // makes the subspan below valid.
  if (*end > bytes.size()) return ConvertError::invalid("NIfTI voxel data is truncated");
  const float slope = h.slope;
  const float intercept = h.intercept;
  LQ_ASSIGN_OR_RETURN(
      const std::vector<float> values,
      decode_nifti_voxels(bytes.subspan(static_cast<std::size_t>(offset), static_cast<std::size_t>(length)), datatype,
                          big, slope, intercept));
  // Narrowing the width and height loses nothing, as both are at most 4096.
  return render_plane_document(std::span<const float>(values), static_cast<std::uint32_t>(dims[0]),
                               static_cast<std::uint32_t>(dims[1]), slices, kNiftiTexts, options, sink);
}

}  // namespace lq
