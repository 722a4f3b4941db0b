// What a page carries of a JPEG picture, the one path by which every reader that embeds
// JPEG files (pictures, local images of documents, images of PDF pages, office pictures)
// keeps them:
//   - a stream of no more than kMaxJpegScans scans that decodes in full without a decoder
//     warning is kept as its own compressed picture, its metadata left out (Exif with its
//     maker, serial numbers and GPS position, XMP, IPTC, comments, previews, trailing data);
//   - a stream of more scans is decoded from its first kMaxJpegScans, and one that decodes
//     only with a warning (cut short, corrupt) as far as it decodes; either is encoded again
//     as JPEG, with a notice naming the picture;
//   - the Exif orientation is handed to the page, which turns the picture with its
//     transform (see picture_orientation.hpp) rather than turning the pixels.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"

namespace lq::jpeg {

// The quality of a picture encoded again: about what cameras and editors save at.
inline constexpr int kReencodeQuality = 90;
// The largest JPEG picture that readers without a pixel limit of their own keep: the
// completeness check decodes every scan (a progressive one into coefficients of the full
// size), and a page's viewer decodes the whole picture.
inline constexpr std::uint64_t kMaxPagePicturePixels = 40000000;
// A picture encoded again is decoded at no more pixels than this (the decoder's scaling
// halves it until it fits), whatever its callers allow for kept pictures.
inline constexpr std::uint64_t kMaxReencodedPixels = 20000000;

struct PageJpeg {
  std::vector<std::uint8_t> bytes;  // the JPEG stream the page embeds
  // The frame's size in pixels as stored (before the orientation turns it); a picture
  // encoded again at a reduced scale still stands for this size.
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint16_t orientation = 1;  // Exif orientation, 1 to 8, for the page to apply
  bool kept = false;              // its own compressed picture, not encoded again
  std::optional<std::string> notice;
};

// The width and height the picture shows at: the stored ones, swapped by the orientations
// that turn it a quarter (5 to 8).
std::uint32_t shown_width(const PageJpeg& picture);
std::uint32_t shown_height(const PageJpeg& picture);

// `label` names the picture in notices ("JPEG picture", "local image a.jpg", "PDF image
// Im1"). A frame of more than `max_pixels` pixels is refused (LimitExceeded) before anything
// is decoded; a picture encoded again is decoded at no more than kMaxReencodedPixels (the
// decoder's scaling). A stream the decoder cannot read at all fails with InvalidInput "JPEG
// error: " and the decoder's text. The caller omits a refused picture with its own notice.
Result<PageJpeg> jpeg_for_page(std::span<const std::uint8_t> bytes, std::string_view label, std::uint64_t max_pixels);

// Whether the bytes begin as a JPEG stream does (FF D8 FF).
bool is_jpeg_stream(std::span<const std::uint8_t> bytes);

}  // namespace lq::jpeg
