// The marker structure of a JPEG stream, read without decoding it: its frame, its scans, its
// Exif orientation, and the copy a page may carry (the compressed picture with its colour
// segments, without metadata). Pure functions over a byte span; they never fail and never
// read outside the span. Each is one linear pass over the stream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace lq::jpeg {

// Real progressive streams hold about ten scans; each scan is a pass of the decoder over the
// whole picture, so a stream of thousands of small scans costs thousands of passes. Decoding
// stops after this many, and a page never carries a stream that holds more.
inline constexpr std::uint32_t kMaxJpegScans = 300;

struct JpegLayout {
  // Start of image, then well-formed segments up to a frame header and at least one scan.
  bool readable = false;
  std::uint8_t frame_marker = 0;  // C0 baseline, C1 extended, C2 progressive, C3 lossless, ...
  std::uint8_t precision = 0;
  std::uint16_t width = 0;
  std::uint16_t height = 0;
  std::uint8_t components = 0;
  // An Adobe segment (APP14) came before the frame: its CMYK inks are stored inverted.
  bool adobe = false;
  // The Exif orientation (1 to 8) of the first Exif segment; 1 when there is none or it
  // cannot be read.
  std::uint16_t orientation = 1;
  std::uint64_t scans = 0;
  // Where the scan after the first kMaxJpegScans starts (0 when there is none).
  std::size_t past_scan_limit = 0;
  // The end-of-image marker was reached; `end` is the offset just past it, or the size of
  // the input when the stream runs out first.
  bool complete = false;
  std::size_t end = 0;
  // Segments that the copy a page carries leaves out, or bytes after the end of the image.
  bool has_metadata = false;
};

JpegLayout read_jpeg_layout(std::span<const std::uint8_t> bytes);

// The stream without what it says about the photo rather than draws: Exif and XMP (APP1),
// Photoshop and IPTC records (APP13), comments, the other application segments (maker data,
// previews, multi-picture indexes) and whatever follows the end of the image. Kept are the
// JFIF header (APP0), ICC colour profiles (APP2) and the Adobe colour transform (APP14),
// which change how the picture decodes, and every segment of the compressed picture itself,
// unchanged and in order; bytes between segments and a segment the stream breaks off in are
// left out.
std::vector<std::uint8_t> jpeg_without_metadata(std::span<const std::uint8_t> bytes);

// The stream cut before the scan after the first kMaxJpegScans, closed by an end-of-image
// marker; the whole stream when it holds no more scans than that.
std::vector<std::uint8_t> jpeg_first_scans(std::span<const std::uint8_t> bytes, const JpegLayout& layout);

}  // namespace lq::jpeg
