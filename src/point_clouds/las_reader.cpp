/*
 * Turns a LAS or LAZ point cloud into an in-memory PLY text of evenly sampled points and passes
 * that to the point cloud renderer. The header is read, then checked against the file, and only
 * then are the variable-length records walked, because the walk and the point loops rely on the
 * checked offsets and counts. Compressed points are decoded front to back, while uncompressed ones
 * are read at their own offsets; both paths feed one lambda that scales, filters and formats a
 * record. Warnings gather in one list along the way and are the result of a successful run.
 */
#include "point_clouds/las_reader.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/ascii.hpp"
#include "point_clouds/laz_reader.hpp"
#include "point_clouds/point_cloud_finish.hpp"
#include "point_clouds/point_cloud_render.hpp"
#include "point_clouds/point_text_input.hpp"

namespace lq {

namespace {

// A value equal to one of these limits still passes; only a larger one is refused, with a limit
// error rather than an invalid-file error.
constexpr std::uint64_t kLasFileLimit = 2147483648ULL;
constexpr std::uint64_t kVlrAreaLimit = 16777216;
constexpr std::uint64_t kVlrCountLimit = 100000;
constexpr std::uint64_t kVlrHeader = 54;
constexpr std::uint64_t kEvlrHeader = 60;
constexpr std::uint64_t kRecordLimit = 4096;
// Applies to compressed files only, since there the whole cloud must be decoded to reach the last
// sample. Uncompressed counts are bounded by the file length instead.
constexpr std::uint64_t kLazPointLimit = 20000000;
constexpr std::uint64_t kEvlrCountLimit = 100000;
// Tested on the first extended record only; later ones merely have to end inside the file.
constexpr std::uint64_t kEvlrPayloadLimit = 8388608;
constexpr std::uint64_t kEvlrGapLimit = 16777216;
constexpr std::size_t kLasPlyLimit = 33554432;
constexpr std::uint64_t kLazBatch = 8192;
// A batch of long records is made shorter so that it stays within this many bytes.
constexpr std::uint64_t kLazBatchBytes = 2097152;
constexpr std::uint16_t kLaszipRecord = 22204;
// Smallest record length in bytes, indexed by point format 0 to 10. Longer records are accepted
// and their extra bytes skipped. The minimum also keeps colour reads inside the record: format 3
// has colour at 28, and its six bytes end at 34, exactly the minimum.
constexpr std::uint16_t kStandardRecord[] = {20, 28, 26, 34, 57, 63, 30, 36, 38, 59, 67};
// Where red, green and blue start in the records of the formats that carry them.
constexpr int kColorOffset[] = {-1, -1, 20, 28, -1, 28, -1, 30, 30, -1, 30};

// These helpers put little-endian values together byte by byte, so they work at unaligned
// addresses and on a host of either byte order. The caller must make sure the bytes exist.
std::uint16_t u16_at(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
std::uint32_t u32_at(const std::uint8_t* p) {
  return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
}
std::uint64_t u64_at(const std::uint8_t* p) { return std::uint64_t{u32_at(p)} | std::uint64_t{u32_at(p + 4)} << 32; }
double f64_at(const std::uint8_t* p) { return std::bit_cast<double>(u64_at(p)); }

// Header fields as stored, not yet checked. `format` keeps its two high flag bits, so code that
// indexes a table by format must mask with 0x3F first.
struct LasHeader {
  unsigned major = 0, minor = 0;
  std::uint16_t header_size = 0;
  std::uint32_t point_offset = 0;
  std::uint32_t vlr_count = 0;
  unsigned format = 0;
  // Not set by read_las_header; render_las_view derives it from bit 0x80 of `format` before the
  // header check, which branches on it.
  bool compressed = false;
  std::uint16_t record_length = 0;
  std::uint64_t count = 0;
  std::array<double, 3> scale{}, offset{};
  // True for version 1.4 only. When false, the two fields below stay zero and must not be taken as
  // an offset and a count from the file.
  bool has_evlr_fields = false;
  std::uint64_t evlr_start = 0;
  std::uint32_t evlr_count = 0;
};

struct LasRecordId {
  std::string user;
  std::uint16_t record = 0;
  // `payload_at` counts from the start of the file and points past the record's own header;
  // `payload_size` leaves that header out.
  std::uint64_t payload_at = 0, payload_size = 0;
};

ConvertError header_fault(std::string_view text) {
  return ConvertError::invalid("invalid LAS/LAZ header: " + std::string(text));
}
ConvertError file_fault(std::string_view text) {
  return ConvertError::invalid("invalid LAS/LAZ file: " + std::string(text));
}

// Text of a fixed-width field, up to the first null byte. A field filled to its last byte has no
// null, so the size bound is what stops the scan.
std::string fixed_text(const std::uint8_t* p, std::size_t size) {
  std::size_t n = 0;
  while (n < size && p[n] != 0) ++n;
  return std::string(reinterpret_cast<const char*>(p), n);
}

// Reads the 227 bytes that every supported version has, then the rest once the minor version is
// known, so a short file of an old version is not refused for lacking newer fields. Values are
// only extracted here; apart from signature and version, check_las_header judges them.
Result<LasHeader> read_las_header(PointFileView& view) {
  std::uint8_t block[375] = {};
  Result<std::size_t> got = view.read_at(0, block, 227);
  if (!got) return header_fault(got.error().message);
  // The signature is tested before the length, so that a short file of another type is reported as
  // not being LASF rather than as a cut-off header.
  if (*got < 4 || std::memcmp(block, "LASF", 4) != 0) return header_fault("file signature is not LASF");
  if (*got < 227) return header_fault("the file ends inside the public header block");
  LasHeader h;
  h.major = block[24];
  h.minor = block[25];
  if (h.major != 1 || h.minor > 4) {
    return ConvertError::unsupported("LAS version " + std::to_string(h.major) + "." + std::to_string(h.minor) +
                                     " is unsupported; supported versions are 1.0 through 1.4");
  }
  // Header bytes by minor version: 227 up to 1.2, 235 for 1.3 and 375 for 1.4. check_las_header
  // repeats this choice as the lower bound for the declared header size.
  const std::size_t fixed = h.minor <= 2 ? 227 : h.minor == 3 ? 235 : 375;
  if (fixed > 227) {
    got = view.read_at(227, block + 227, fixed - 227);
    if (!got) return header_fault(got.error().message);
    if (*got < fixed - 227) return header_fault("the file ends inside the public header block");
  }
  h.header_size = u16_at(block + 94);
  h.point_offset = u32_at(block + 96);
  h.vlr_count = u32_at(block + 100);
  h.format = block[104];
  h.record_length = u16_at(block + 105);
  const std::uint32_t legacy = u32_at(block + 107);
  for (int k = 0; k < 3; ++k) {
    h.scale[k] = f64_at(block + 131 + 8 * k);
    h.offset[k] = f64_at(block + 155 + 8 * k);
  }
  h.count = legacy;
  if (h.minor == 4) {
    h.has_evlr_fields = true;
    h.evlr_start = u64_at(block + 235);
    h.evlr_count = u32_at(block + 243);
    // In 1.4 the 64-bit count is used only when the 32-bit one is zero; a nonzero 32-bit count
    // wins even if the two differ.
    if (legacy == 0) h.count = u64_at(block + 247);
  }
  return h;
}

// Compares what follows the last dot, ignoring ASCII case: "scan.old.LAZ" matches "laz". A name
// without a dot matches nothing.
bool extension_is(std::string_view name, std::string_view ext) {
  const std::size_t dot = name.rfind('.');
  return dot != std::string_view::npos && equals_ascii_ci(name.substr(dot + 1), ext);
}

// File offset just past the last uncompressed record. The product is taken in 128 bits, because a
// 64-bit count from the file could wrap and pass the length check as a small number. With 10
// records of 20 bytes at offset 227 the result is 427.
Result<std::uint64_t> point_records_end(const LasHeader& h) {
  const unsigned __int128 size = static_cast<unsigned __int128>(h.count) * h.record_length;
  if (size > std::numeric_limits<std::uint64_t>::max()) return ConvertError::limit("LAS point-data size overflowed");
  const unsigned __int128 end = size + h.point_offset;
  if (end > std::numeric_limits<std::uint64_t>::max()) return ConvertError::limit("LAS point-data offset overflowed");
  return static_cast<std::uint64_t>(end);
}

// Steps of the header check that come before the reader: everything the header promises is
// checked against the file before anything is allocated for records.
Status check_las_header(PointFileView& view, const LasHeader& h, std::string_view name, Warnings& warnings) {
  const std::uint64_t length = view.length();
  const std::string version = std::to_string(h.major) + "." + std::to_string(h.minor);
  const std::uint64_t fixed = h.minor <= 2 ? 227 : h.minor == 3 ? 235 : 375;
  if (h.header_size < fixed || h.header_size > length) {
    return ConvertError::invalid("LAS header size " + std::to_string(h.header_size) + " is invalid for version " +
                                 version);
  }
  if (h.point_offset < h.header_size || h.point_offset > length) {
    return ConvertError::invalid("LAS point-data offset is outside the file");
  }
  const std::uint64_t vlr_area = h.point_offset - h.header_size;
  if (vlr_area > kVlrAreaLimit) {
    return ConvertError::limit("LAS variable-length-record area exceeds " + std::to_string(kVlrAreaLimit) + " bytes");
  }
  // Each record needs at least its 54-byte header, so an area of 100 bytes can hold one record and
  // a declared count of 2 is refused before the walk begins.
  if (h.vlr_count > kVlrCountLimit || h.vlr_count > vlr_area / kVlrHeader) {
    return ConvertError::limit("LAS declares more variable-length records than fit in the bounded header area");
  }
  if ((h.format & 0x40) != 0) return ConvertError::unsupported("LAS point format uses a reserved compression flag");
  const unsigned format = h.format & 0x3F;
  if (format > 10) {
    return ConvertError::unsupported("unsupported LAS point format: point format " + std::to_string(format) +
                                     " is not defined");
  }
  // Formats 0 and 1 go with every supported version, 2 and 3 need 1.2, 4 and 5 need 1.3, and 6 to
  // 10 need 1.4. Format 6 in a 1.3 file fails all four terms and is refused.
  const bool allowed = format <= 1 || (format <= 3 && h.minor >= 2) || (format <= 5 && h.minor >= 3) || h.minor == 4;
  if (!allowed) {
    return ConvertError::invalid("LAS point format " + std::to_string(format) + " is not valid for version " + version);
  }
  if (h.record_length < kStandardRecord[format]) {
    return ConvertError::invalid("LAS point record length " + std::to_string(h.record_length) +
                                 " is shorter than point format " + std::to_string(format) + " minimum " +
                                 std::to_string(kStandardRecord[format]));
  }
  if (h.record_length > kRecordLimit) {
    return ConvertError::limit("LAS point record length " + std::to_string(h.record_length) + " exceeds " +
                               std::to_string(kRecordLimit) + " bytes");
  }
  // The sampling code later divides by the number of samples, so an empty cloud has to stop here.
  if (h.count == 0) return ConvertError::invalid("LAS/LAZ file contains no points");
  if (h.compressed) {
    if (h.count > kLazPointLimit) {
      return ConvertError::limit("LAZ declares " + std::to_string(h.count) +
                                 " points; maximum sequential decode count is " + std::to_string(kLazPointLimit));
    }
    if (extension_is(name, "las"))
      warnings.push_back("compressed LAS point data was detected despite the .las extension");
  } else {
    // Only uncompressed data has a size that follows from the count. A compressed file that is too
    // short shows up during decoding instead.
    Result<std::uint64_t> end = point_records_end(h);
    if (!end) return std::move(end).error();
    if (*end > length) {
      return ConvertError::invalid("LAS point records require " + std::to_string(*end) + " bytes but file contains " +
                                   std::to_string(length));
    }
    if (extension_is(name, "laz")) {
      warnings.push_back("uncompressed LAS point data was detected despite the .laz extension");
    }
  }
  if (!h.has_evlr_fields) return ok_status();
  if (h.evlr_count > kEvlrCountLimit) {
    return ConvertError::limit("LAS extended variable-length-record count exceeds " + std::to_string(kEvlrCountLimit));
  }
  // With no extended records the start offset is meaningless and is not checked.
  if (h.evlr_count == 0) return ok_status();
  // The first test keeps the subtraction in the second from wrapping below zero. The same
  // guarantee carries over to the payload comparison further down.
  if (h.evlr_start > length || length - h.evlr_start < kEvlrHeader) {
    return ConvertError::invalid("LAS extended variable-length-record header is outside the file");
  }
  std::uint8_t evlr[kEvlrHeader];
  Result<std::size_t> got = view.read_at(h.evlr_start, evlr, sizeof evlr);
  if (!got) return std::move(got).error();
  if (*got < sizeof evlr) return ConvertError::io("the first LAS extended variable-length record could not be read");
  const std::uint64_t payload = u64_at(evlr + 20);
  if (payload > kEvlrPayloadLimit) {
    return ConvertError::limit("LAS first extended variable-length record exceeds " +
                               std::to_string(kEvlrPayloadLimit) + " bytes");
  }
  if (payload > length - h.evlr_start - kEvlrHeader) {
    return ConvertError::invalid("LAS extended variable-length record extends beyond the file");
  }
  if (!h.compressed) {
    Result<std::uint64_t> end = point_records_end(h);
    if (!end) return std::move(end).error();
    // The records may start right at the end of the points, or after padding up to the gap limit.
    // For compressed data the end of the points is not known here, so neither test is made.
    if (h.evlr_start < *end) return ConvertError::invalid("LAS extended variable-length record overlaps point data");
    if (h.evlr_start - *end > kEvlrGapLimit) {
      return ConvertError::limit("LAS padding before extended records exceeds " + std::to_string(kEvlrGapLimit) +
                                 " bytes");
    }
  }
  return ok_status();
}

// The reader's own walk over the VLRs and EVLRs: their ids, bounded by the checked counts.
Result<std::vector<LasRecordId>> read_las_records(PointFileView& view, const LasHeader& h) {
  std::vector<LasRecordId> ids;
  std::uint64_t at = h.header_size;
  std::uint8_t head[kEvlrHeader];
  for (std::uint32_t k = 0; k < h.vlr_count; ++k) {
    Result<std::size_t> got = view.read_at(at, head, kVlrHeader);
    if (!got) return std::move(got).error();
    if (*got < kVlrHeader || at + kVlrHeader > h.point_offset) {
      return file_fault("variable-length record " + std::to_string(k + 1) + " runs into the point data");
    }
    // The payload length has 16 bits here, so the sum cannot overflow. A record at 227 with a
    // 100-byte payload has its payload at 281 and the next record at 381, which may equal the
    // point offset but not pass it.
    const std::uint64_t next = at + kVlrHeader + u16_at(head + 20);
    if (next > h.point_offset) {
      return file_fault("variable-length record " + std::to_string(k + 1) + " runs into the point data");
    }
    ids.push_back({fixed_text(head + 2, 16), u16_at(head + 18), at + kVlrHeader, u16_at(head + 20)});
    at = next;
  }
  if (!h.has_evlr_fields) return ids;
  at = h.evlr_start;
  for (std::uint32_t k = 0; k < h.evlr_count; ++k) {
    Result<std::size_t> got = view.read_at(at, head, kEvlrHeader);
    if (!got) return std::move(got).error();
    if (*got < kEvlrHeader) {
      return file_fault("extended variable-length record " + std::to_string(k + 1) + " lies outside the file");
    }
    const std::uint64_t payload = u64_at(head + 20);
    ids.push_back({fixed_text(head + 2, 16), u16_at(head + 18), at + kEvlrHeader, payload});
    // The payload length is a full 64-bit value from the file, so it is compared with the bytes
    // that remain instead of being added to the position, where it could wrap. Passing this test
    // keeps the next position within the file.
    if (payload > view.length() - at - kEvlrHeader) {
      return file_fault("extended variable-length record " + std::to_string(k + 1) + " extends beyond the file");
    }
    at += kEvlrHeader + payload;
  }
  return ids;
}

// Decides only which coordinate warning is shown; the coordinates are treated alike in both cases.
// The user id is compared without regard to case, unlike the exact match for the LASzip record.
bool is_crs_record(const LasRecordId& id) {
  return ascii_lower(id.user) == "lasf_projection" &&
         (id.record == 2112 || id.record == 34735 || id.record == 34736 || id.record == 34737);
}

// Opens the LAZ decoder from the LASzip record: a structural fault of the record or of the
// chunk table is an invalid file; a layout the decoder does not build is refused as such.
Result<std::unique_ptr<LazPointReader>> open_laz(PointFileView& view, const LasHeader& h,
                                                 const std::vector<LasRecordId>& ids) {
  // The LASzip record must end at or before the point data, so an extended record behind the
  // points does not qualify. This also bounds the payload buffer allocated below. If several
  // records match, the first is taken.
  const auto found = std::find_if(ids.begin(), ids.end(), [&](const LasRecordId& id) {
    return id.user == "laszip encoded" && id.record == kLaszipRecord &&
           id.payload_at + id.payload_size <= h.point_offset;
  });
  if (found == ids.end()) return file_fault("compressed point data has no LASzip record");
  std::vector<std::uint8_t> payload(static_cast<std::size_t>(found->payload_size));
  Result<std::size_t> got = view.read_at(found->payload_at, payload.data(), payload.size());
  if (!got) return std::move(got).error();
  if (*got < payload.size()) return file_fault("the LASzip record ends early");
  Result<LazLayout> layout = parse_laz_layout(payload, h.record_length);
  if (!layout) {
    // An unsupported layout keeps its error kind, so the caller can tell it from a damaged file;
    // the other kinds become an invalid-file error.
    if (layout.error().kind == ErrorKind::Unsupported) return std::move(layout).error();
    return file_fault(layout.error().message);
  }
  // The points end at the first EVLR when one follows them.
  std::uint64_t data_end = view.length();
  if (h.has_evlr_fields && h.evlr_count > 0 && h.evlr_start > h.point_offset) data_end = h.evlr_start;
  Result<std::unique_ptr<LazPointReader>> reader =
      LazPointReader::open(view, *layout, h.point_offset, h.count, h.record_length, data_end);
  if (!reader) return file_fault(reader.error().message);
  return reader;
}

// Scales 16 bits to 8 with rounding to the nearest value: 65535 gives 255, 128 gives 0 and 129
// gives 1. The largest intermediate, 65535 * 255 + 32767, fits in 32 bits.
std::uint8_t las_channel(std::uint16_t v) {
  return static_cast<std::uint8_t>((std::uint32_t{v} * 255 + 32767) / 65535);
}

}  // namespace

ConvertResult render_las_points(const Path& path, PageSink& sink) {
  Result<InputFile> file = InputFile::open(path);
  if (!file) return std::move(file).error();
  Result<PointFileView> view = PointFileView::open(*file);
  if (!view) return std::move(view).error();
  const std::size_t slash = path.rfind('/');
  // Only the part after the last slash is passed on, and it serves just for the extension
  // warnings. Whether the data is compressed is decided by the header, not by the name.
  return render_las_view(*view, slash == Path::npos ? std::string_view(path) : std::string_view(path).substr(slash + 1),
                         sink);
}

ConvertResult render_las_view(PointFileView& view, std::string_view name, PageSink& sink) {
  if (view.length() > kLasFileLimit) {
    return ConvertError::limit("LAS/LAZ file is " + std::to_string(view.length()) + " bytes; maximum is " +
                               std::to_string(kLasFileLimit));
  }
  Result<LasHeader> read = read_las_header(view);
  if (!read) return std::move(read).error();
  LasHeader& h = *read;
  // Has to precede check_las_header, which applies different limits and size tests to compressed
  // data.
  h.compressed = (h.format & 0x80) != 0;
  Warnings warnings;
  if (Status checked = check_las_header(view, h, name, warnings); !checked) return std::move(checked).error();
  const unsigned format = h.format & 0x3F;
  Result<std::vector<LasRecordId>> ids = read_las_records(view, h);
  if (!ids) return std::move(ids).error();
  std::unique_ptr<LazPointReader> laz;
  if (h.compressed) {
    Result<std::unique_ptr<LazPointReader>> opened = open_laz(view, h, *ids);
    if (!opened) return std::move(opened).error();
    laz = std::move(*opened);
  }
  const bool crs = std::any_of(ids->begin(), ids->end(), is_crs_record);
  warnings.push_back(crs ? "LAS/LAZ CRS metadata was detected but coordinates were not transformed; stored XY "
                           "coordinates were projected as-is"
                         : "LAS/LAZ coordinates were projected as stored; no CRS transformation was applied");
  warnings.push_back(
      "LAS/LAZ waveform, classification, intensity, GPS time, NIR, and extra-byte attributes are not shown");
  if (h.has_evlr_fields && h.evlr_count >= 2) {
    warnings.push_back("additional LAS/LAZ extended variable-length records were ignored");
  }

  const std::uint64_t total = h.count;
  // Number of samples: the whole cloud when it is small enough, otherwise the page limit. It is at
  // least 1 for any cloud that passed the header check.
  const std::uint64_t n = std::min(total, kPointPageLimit);
  const int color_at = kColorOffset[format];
  std::string body, line;
  std::uint64_t written = 0, omitted = 0;
  // Scales one sampled record and appends its PLY line, or counts it as omitted.
  auto take = [&](const std::uint8_t* record) -> Status {
    double xyz[3];
    for (int a = 0; a < 3; ++a) {
      // The stored coordinate is signed, so without the cast -1 would be read as 4294967295. A raw
      // 12345 with scale 0.01 and offset 1000 becomes 1123.45.
      xyz[a] = static_cast<std::int32_t>(u32_at(record + 4 * a)) * h.scale[a] + h.offset[a];
    }
    // Also catches a scale or offset in the header that is NaN or infinite, since it spoils each
    // result it enters. One bad axis drops the whole point, but the run goes on.
    if (!std::all_of(std::begin(xyz), std::end(xyz),
                     [](double v) { return std::isfinite(v) && std::fabs(v) <= 1e12; })) {
      ++omitted;
      return ok_status();
    }
    std::uint8_t rgb[3];
    if (color_at >= 0) {
      for (int c = 0; c < 3; ++c) rgb[c] = las_channel(u16_at(record + color_at + 2 * c));
    }
    line.clear();
    // LAS Z is elevation, and the renderer's view is Z up: terrain lies flat as stored.
    append_precise_point_vertex(line, xyz[0], xyz[1], xyz[2], color_at >= 0 ? rgb : nullptr);
    // Tested before appending, so the body never grows past the limit. The PLY header is not
    // counted yet, which is why the complete text is tested again after the loops.
    if (body.size() + line.size() > kLasPlyLimit) {
      return ConvertError::limit("LAS/LAZ point preview intermediate exceeds " + std::to_string(kLasPlyLimit) +
                                 " bytes");
    }
    body += line;
    ++written;
    return ok_status();
  };
  if (laz) {
    // Compressed records decode only front to back: every record is decoded, and the due
    // samples are taken as they pass.
    const std::uint64_t batch = std::clamp<std::uint64_t>(kLazBatchBytes / h.record_length, 1, kLazBatch);
    // The record length is at least 20 by now, so the division above is defined. Records of up to
    // 256 bytes get the full batch of 8192; at the maximum of 4096 bytes a batch holds 512.
    std::vector<std::uint8_t> records(batch * h.record_length);
    std::uint64_t index = 0, k = 0, due = next_sample_index(0, total, n);
    while (index < total) {
      // The last request is cut to the records still declared, so the decoder is not asked to go
      // beyond the header's count. It may return fewer than requested, and the loop then continues
      // from there.
      Result<std::size_t> got = laz->read(records.data(), static_cast<std::size_t>(std::min(total - index, batch)));
      if (!got) return ConvertError::invalid("failed to decode LAZ points: " + got.error().message);
      // Without this exit a decoder that has run dry would keep the loop going forever.
      if (*got == 0) {
        return ConvertError::invalid("LAZ ended after " + std::to_string(index) + " points; header declares " +
                                     std::to_string(total));
      }
      for (std::size_t r = 0; r < *got; ++r, ++index) {
        // `index` advances in the loop header together with `r`, so skipped records are counted
        // too and `index` stays the position in the whole cloud.
        if (index != due) continue;
        if (Status taken = take(records.data() + r * h.record_length); !taken) return std::move(taken).error();
        // Relies on sample indexes that strictly rise with k; a repeated one would already be
        // behind `index` and never match again. After the last sample `due` becomes `total`, which
        // `index` cannot equal inside the loop, so the remaining records are decoded but not
        // taken.
        due = ++k < n ? next_sample_index(k, total, n) : total;
      }
    }
  } else {
    std::vector<std::uint8_t> record(h.record_length);
    // Samples more than a page apart are read one record at a time.
    if (total / n * h.record_length > 4096) view.set_window(h.record_length);
    for (std::uint64_t k = 0; k < n; ++k) {
      const std::uint64_t index = next_sample_index(k, total, n);
      // The offset cannot overflow or leave the file for an index below `total`, because the
      // header check placed the end of all records within the file length.
      Result<std::size_t> got = view.read_at(h.point_offset + index * h.record_length, record.data(), record.size());
      if (!got) {
        return ConvertError::invalid("failed to decode LAS point " + std::to_string(index) + ": " +
                                     got.error().message);
      }
      if (*got < record.size()) return ConvertError::invalid("LAS ended before point " + std::to_string(index));
      if (Status taken = take(record.data()); !taken) return std::move(taken).error();
    }
  }
  // Judged on the samples alone: if each of them was omitted, the file is refused even when usable
  // points lie between them.
  if (written == 0) return ConvertError::invalid("LAS/LAZ contains no finite, in-range XYZ points");
  // The header states the vertex count, which is known only now that omitted points have been left
  // out. Its colour flag must match the test used in the lambda, or the columns would not fit the
  // declared properties.
  std::string ply = point_ply_header(written, color_at >= 0);
  ply.reserve(ply.size() + body.size() + 160);
  // Once copied, the body is moved into a short-lived string and freed there, so that two copies
  // of up to 32 MiB each are not held during rendering.
  ply += body;
  { std::string dropped = std::move(body); }
  if (omitted > 0) {
    warnings.push_back(std::to_string(omitted) +
                       " sampled LAS/LAZ point(s) with non-finite or out-of-range coordinates were omitted");
  }
  if (total > kPointPageLimit) {
    warnings.push_back("LAS/LAZ point cloud was evenly sampled from " + std::to_string(total) +
                       " source points to at most " + std::to_string(kPointPageLimit) + " preview points");
  }
  if (ply.size() > kLasPlyLimit) {
    return ConvertError::limit("LAS/LAZ point preview intermediate exceeds " + std::to_string(kLasPlyLimit) + " bytes");
  }
  // Gets the number of points actually written, not the number sampled or declared.
  PointCloudFinisher finisher(sink, warnings, finish_las_page(written));
  Result<Warnings> drawn = render_point_cloud(ply, finisher);
  if (!drawn) return std::move(drawn).error();
  return warnings;
}

}  // namespace lq
