/*
 * Copies a PNG file chunk by chunk and leaves out the Exif, text and time chunks.
 * has_metadata_chunk first walks the file to see whether a copy is needed at all, and
 * png_without_metadata then repeats the same walk and copies. The in-place and Base64 functions
 * are built on that copy, and they test the signature first because both walks start right after
 * its eight bytes.
 */
#include "codec/png/png_metadata.hpp"

#include <algorithm>
#include <array>
#include <cstring>

#include "base/base64.hpp"

namespace lq::png {
namespace {

constexpr std::array<std::uint8_t, 8> kSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
// An IEND chunk: no data, its CRC.
constexpr std::array<std::uint8_t, 12> kIend = {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};
constexpr std::size_t kChunkOverhead = 12;  // length, type, CRC

std::uint32_t be32(const std::uint8_t* p) {
  // Each byte is widened before its shift, so a first byte of 0x80 or more does not shift into the
  // sign bit of an int.
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | std::uint32_t{p[3]};
}

}  // namespace

bool is_png_stream(std::span<const std::uint8_t> bytes) {
  return bytes.size() >= kSignature.size() && std::equal(kSignature.begin(), kSignature.end(), bytes.begin());
}

bool is_metadata_chunk(std::string_view type) {
  return type == "eXIf" || type == "tEXt" || type == "zTXt" || type == "iTXt" || type == "tIME";
}

// Whether the chunk walk (as png_without_metadata walks it) meets a metadata chunk.
bool has_metadata_chunk(std::span<const std::uint8_t> bytes) {
  std::size_t at = 8;
  while (at + 12 <= bytes.size()) {
    const std::uint32_t length = be32(bytes.data() + at);
    // The loop condition keeps this subtraction from wrapping. With 50 bytes and at = 33, 5 are
    // left for data, so a length of 6 ends the walk.
    if (length > bytes.size() - at - 12) return false;
    const std::string_view type(reinterpret_cast<const char*>(bytes.data() + at + 4), 4);
    if (is_metadata_chunk(type)) return true;
    if (type == "IEND") return false;
    at += 12 + std::size_t{length};
  }
  return false;
}

std::vector<std::uint8_t> png_without_metadata(std::span<const std::uint8_t> bytes) {
  // A file of no metadata chunk is kept byte for byte, whatever follows its chunks.
  if (!is_png_stream(bytes) || !has_metadata_chunk(bytes)) return {bytes.begin(), bytes.end()};
  std::vector<std::uint8_t> out(bytes.begin(), bytes.begin() + kSignature.size());
  // The kept chunks never need more than the input's size, so the copying loop does not
  // reallocate.
  out.reserve(bytes.size());
  std::size_t at = kSignature.size();
  while (at + kChunkOverhead <= bytes.size()) {
    const std::uint32_t length = be32(bytes.data() + at);
    if (length > bytes.size() - at - kChunkOverhead) break;
    const std::string_view type(reinterpret_cast<const char*>(bytes.data() + at + 4), 4);
    const std::size_t end = at + kChunkOverhead + length;
    if (!is_metadata_chunk(type)) out.insert(out.end(), bytes.begin() + at, bytes.begin() + end);
    at = end;
    if (type == "IEND") return out;
  }
  // Reached only when the walk ended without an IEND chunk.
  out.insert(out.end(), kIend.begin(), kIend.end());
  return out;
}

bool drop_png_metadata(std::vector<std::uint8_t>& bytes) {
  if (!is_png_stream(bytes)) return false;
  std::vector<std::uint8_t> kept = png_without_metadata(bytes);
  // Equal bytes mean nothing was dropped, so the caller's buffer stays untouched.
  if (kept == bytes) return false;
  bytes = std::move(kept);
  return true;
}

bool drop_png_metadata(std::string& bytes) {
  const std::span<const std::uint8_t> view(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  if (!is_png_stream(view)) return false;
  std::vector<std::uint8_t> kept = png_without_metadata(view);
  if (kept.size() == bytes.size() && std::memcmp(kept.data(), bytes.data(), kept.size()) == 0) return false;
  bytes.assign(reinterpret_cast<const char*>(kept.data()), kept.size());
  return true;
}

void append_picture_base64(std::string& out, std::span<const std::uint8_t> bytes) {
  if (is_png_stream(bytes)) {
    append_base64(out, png_without_metadata(bytes));
    return;
  }
  append_base64(out, bytes);
}

void append_picture_base64(std::string& out, std::string_view bytes) {
  append_picture_base64(
      out, std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

}  // namespace lq::png
