// What a page carries of a PNG file kept as its own bytes: every chunk of the picture as it
// stands (header, palette, transparency, image data, colour and size chunks: iCCP, sRGB,
// gAMA, cHRM, pHYs ...), none of its metadata: Exif (eXIf), text (tEXt, zTXt, iTXt, which
// hold comments, authors, e-mail addresses, file paths, XMP packets and ImageMagick's raw
// Exif profiles) and the modification time (tIME). The one filter by which every reader
// that embeds PNG files keeps them.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace lq::png {

// Whether the bytes begin with the PNG signature.
bool is_png_stream(std::span<const std::uint8_t> bytes);

// Whether a chunk type is metadata a page never carries.
bool is_metadata_chunk(std::string_view type);

// The PNG file without its metadata chunks, the other chunks byte for byte in order. The
// chunk walk stops at IEND, or where a chunk's length runs past the end of the bytes (what
// follows is not a chunk a viewer reads and is left out, an IEND then closing the copy).
// Bytes that are not a PNG file, and a file whose walk meets no metadata chunk, are returned
// as they are.
std::vector<std::uint8_t> png_without_metadata(std::span<const std::uint8_t> bytes);

// The same in place: true when anything was left out.
bool drop_png_metadata(std::vector<std::uint8_t>& bytes);
bool drop_png_metadata(std::string& bytes);

// Appends the Base64 of a picture file a page embeds: a PNG file (bytes that begin as one)
// without its metadata chunks, any other file as it is.
void append_picture_base64(std::string& out, std::span<const std::uint8_t> bytes);
void append_picture_base64(std::string& out, std::string_view bytes);

}  // namespace lq::png
