// The JPEG marker walk (see jpeg_segments.hpp). A stream is a start-of-image marker, then
// segments: standalone markers, marker segments with a 16-bit length, and scans, whose
// header segment is followed by entropy-coded data that runs to the next marker other than a
// restart (a 0xFF byte in the data is followed by a stuffed zero). The walk hands each
// segment to a visitor with its extent, fill bytes and entropy-coded data included, so that
// the layout and the metadata-free copy are read by the same rules.
#include "codec/jpeg/jpeg_segments.hpp"

#include <cstring>
#include <optional>

#include "base/byte_cursor.hpp"

namespace lq::jpeg {
namespace {

constexpr std::uint8_t kSoi = 0xD8;
constexpr std::uint8_t kEoi = 0xD9;
constexpr std::uint8_t kSos = 0xDA;
constexpr std::uint8_t kCom = 0xFE;

struct Segment {
  std::uint8_t marker = 0;
  std::size_t begin = 0;                  // the first 0xFF before the marker byte
  std::size_t end = 0;                    // past the segment (and a scan's entropy-coded data)
  std::span<const std::uint8_t> payload;  // the bytes after the length field
};

bool standalone(std::uint8_t marker) { return marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7); }

// The offset of the marker that ends entropy-coded data starting at `at`: its first 0xFF
// byte, or the size of the input when the data runs out.
std::size_t entropy_end(std::span<const std::uint8_t> bytes, std::size_t at) {
  while (at < bytes.size()) {
    const void* found = std::memchr(bytes.data() + at, 0xFF, bytes.size() - at);
    if (found == nullptr) return bytes.size();
    const std::size_t ff = static_cast<std::size_t>(static_cast<const std::uint8_t*>(found) - bytes.data());
    std::size_t next = ff + 1;
    while (next < bytes.size() && bytes[next] == 0xFF) ++next;  // fill bytes before a marker
    if (next >= bytes.size()) return bytes.size();
    const std::uint8_t code = bytes[next];
    if (code != 0x00 && !standalone(code)) return ff;
    at = next + 1;  // a stuffed zero or a restart marker: the data goes on
  }
  return bytes.size();
}

// The offset of the next marker at or after `at` as the decoder looks for one past bytes that
// belong to no segment: a 0xFF byte whose fill bytes are followed by a code other than a
// stuffed zero; the size of the input when there is none.
std::size_t next_marker(std::span<const std::uint8_t> bytes, std::size_t at) {
  while (at < bytes.size()) {
    const void* found = std::memchr(bytes.data() + at, 0xFF, bytes.size() - at);
    if (found == nullptr) return bytes.size();
    const std::size_t ff = static_cast<std::size_t>(static_cast<const std::uint8_t*>(found) - bytes.data());
    std::size_t next = ff + 1;
    while (next < bytes.size() && bytes[next] == 0xFF) ++next;
    if (next >= bytes.size()) return bytes.size();
    if (bytes[next] != 0x00) return ff;
    at = next + 1;
  }
  return bytes.size();
}

// How a walk ended: at the end-of-image marker with every byte before it in a segment, at
// it past bytes that belong to none (the decoder skips them, with a warning), or short of it
// (the stream ran out or a segment broke off).
enum class WalkEnd { Whole, PastStrayBytes, CutShort };

// Walks the segments after the start-of-image marker, skipping bytes between segments to the
// next marker as the decoder does, so that the segments after them are seen too. `visit`
// returns false to stop (a cut-short end).
template <typename Visit>
WalkEnd walk_segments(std::span<const std::uint8_t> bytes, Visit&& visit) {
  if (bytes.size() < 2 || bytes[0] != 0xFF || bytes[1] != kSoi) return WalkEnd::CutShort;
  ByteCursor cur(bytes, Endian::Big);
  cur.skip(2);
  bool stray = false;
  while (cur.ok() && !cur.at_end()) {
    Segment seg;
    seg.begin = cur.position();
    // A byte other than 0xFF, or 0xFF and a stuffed zero, begins no segment.
    std::size_t code_at = seg.begin + 1;
    while (code_at < bytes.size() && bytes[code_at] == 0xFF) ++code_at;
    if (bytes[seg.begin] != 0xFF || (code_at < bytes.size() && bytes[code_at] == 0x00)) {
      const std::size_t next = next_marker(bytes, seg.begin);
      if (next >= bytes.size()) return WalkEnd::CutShort;
      stray = true;
      cur.seek(next);
      continue;
    }
    cur.skip(1);
    std::uint8_t marker = cur.u8();
    while (cur.ok() && marker == 0xFF) marker = cur.u8();
    if (!cur.ok()) return WalkEnd::CutShort;
    seg.marker = marker;
    if (marker == kEoi) {
      seg.end = cur.position();
      visit(seg);
      return stray ? WalkEnd::PastStrayBytes : WalkEnd::Whole;
    }
    if (!standalone(marker)) {
      const std::uint16_t length = cur.u16();
      if (!cur.ok() || length < 2 || cur.remaining() < length - 2u) return WalkEnd::CutShort;
      seg.payload = cur.bytes(length - 2u);
    }
    seg.end = marker == kSos ? entropy_end(bytes, cur.position()) : cur.position();
    if (!cur.seek(seg.end) || !visit(seg)) return WalkEnd::CutShort;
  }
  return WalkEnd::CutShort;
}

bool starts_with(std::span<const std::uint8_t> payload, std::string_view id) {
  return payload.size() >= id.size() && std::memcmp(payload.data(), id.data(), id.size()) == 0;
}

// The orientation an Exif APP1 payload records (1 when it records none), or nothing when it
// is not Exif or cannot be read.
std::optional<std::uint16_t> exif_orientation(std::span<const std::uint8_t> payload) {
  if (!starts_with(payload, std::string_view("Exif\0\0", 6))) return std::nullopt;
  const std::span<const std::uint8_t> tiff = payload.subspan(6);
  if (tiff.size() < 8) return std::nullopt;
  const bool little = tiff[0] == 'I' && tiff[1] == 'I';
  if (!little && !(tiff[0] == 'M' && tiff[1] == 'M')) return std::nullopt;
  ByteCursor cur(tiff, little ? Endian::Little : Endian::Big);
  cur.skip(2);
  if (cur.u16() != 42) return std::nullopt;
  if (!cur.seek(cur.u32())) return std::nullopt;
  const std::uint16_t entries = cur.u16();
  for (std::uint16_t i = 0; i < entries && cur.ok(); ++i) {
    const std::uint16_t tag = cur.u16();
    const std::uint16_t type = cur.u16();
    const std::uint32_t count = cur.u32();
    const std::uint16_t value = cur.u16();
    cur.skip(2);
    if (!cur.ok()) return std::nullopt;
    if (tag == 0x0112) {
      if (type != 3 || count != 1 || value < 1 || value > 8) return std::nullopt;
      return value;
    }
  }
  if (!cur.ok()) return std::nullopt;
  return 1;
}

bool is_frame(std::uint8_t marker) {
  return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

// Whether the copy a page carries keeps the segment.
bool kept_in_copy(const Segment& seg) {
  if (seg.marker == kCom) return false;
  if (seg.marker < 0xE0 || seg.marker > 0xEF) return true;
  switch (seg.marker) {
    case 0xE0: return starts_with(seg.payload, std::string_view("JFIF\0", 5));
    case 0xE2: return starts_with(seg.payload, std::string_view("ICC_PROFILE\0", 12));
    case 0xEE: return starts_with(seg.payload, "Adobe");
    default: return false;
  }
}

}  // namespace

JpegLayout read_jpeg_layout(std::span<const std::uint8_t> bytes) {
  JpegLayout layout;
  bool exif_seen = false;
  const WalkEnd walked = walk_segments(bytes, [&](const Segment& seg) {
    layout.has_metadata = layout.has_metadata || !kept_in_copy(seg);
    if (is_frame(seg.marker) && layout.frame_marker == 0) {
      ByteCursor cur(seg.payload, Endian::Big);
      layout.precision = cur.u8();
      layout.height = cur.u16();
      layout.width = cur.u16();
      layout.components = cur.u8();
      if (!cur.ok()) return false;
      layout.frame_marker = seg.marker;
    } else if (seg.marker == 0xEE && layout.frame_marker == 0) {
      layout.adobe = layout.adobe || starts_with(seg.payload, "Adobe");
    } else if (seg.marker == 0xE1 && !exif_seen) {
      if (const auto o = exif_orientation(seg.payload)) {
        exif_seen = true;
        layout.orientation = *o;
      }
    } else if (seg.marker == kSos) {
      if (layout.scans == kMaxJpegScans) layout.past_scan_limit = seg.begin;
      ++layout.scans;
    }
    layout.end = seg.end;
    return true;
  });
  layout.complete = walked == WalkEnd::Whole;
  if (walked == WalkEnd::CutShort) layout.end = bytes.size();
  // Bytes past the end, and bytes between segments (which the copy leaves out), are no part
  // of the picture.
  layout.has_metadata = layout.has_metadata || layout.end < bytes.size() || walked == WalkEnd::PastStrayBytes;
  layout.readable = layout.frame_marker != 0 && layout.scans > 0;
  return layout;
}

std::vector<std::uint8_t> jpeg_without_metadata(std::span<const std::uint8_t> bytes) {
  std::vector<std::uint8_t> out;
  if (bytes.size() < 2) return out;
  out.reserve(bytes.size());
  out.insert(out.end(), bytes.begin(), bytes.begin() + 2);
  // The copy is the stream's whole segments: a stream that reaches its end loses the bytes
  // after it and those between segments; one that breaks off loses the segment it breaks off
  // in (a scan's entropy-coded data runs to the next marker or the end, so no picture data
  // goes with it), which, joined to the segment before it once metadata is left out, would
  // read as more picture data.
  walk_segments(bytes, [&](const Segment& seg) {
    if (kept_in_copy(seg)) out.insert(out.end(), bytes.begin() + seg.begin, bytes.begin() + seg.end);
    return true;
  });
  return out;
}

std::vector<std::uint8_t> jpeg_first_scans(std::span<const std::uint8_t> bytes, const JpegLayout& layout) {
  if (layout.past_scan_limit == 0 || layout.past_scan_limit > bytes.size()) {
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
  }
  std::vector<std::uint8_t> out(bytes.begin(), bytes.begin() + layout.past_scan_limit);
  out.push_back(0xFF);
  out.push_back(kEoi);
  return out;
}

}  // namespace lq::jpeg
