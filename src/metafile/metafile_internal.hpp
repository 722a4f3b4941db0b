// The private side of the metafile converter: the record walkers that check EMF and WMF
// data before a converter library reads it, the bitmap check they share, and the library
// calls. Errors carry the display text of the notice that reports them.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/byte_cursor.hpp"
#include "core/error.hpp"
#include "metafile/metafile_svg.hpp"

namespace lq::metafile {

// Bitmaps inside metafiles past this many pixels are refused: the libraries decode them
// whole.
inline constexpr std::uint64_t kMaxBitmapPixels = 1ull << 26;

ConvertError emf_error(std::uint64_t index, std::string_view what);
ConvertError records_error(std::string_view label, std::uint64_t max_records);

// A device-independent bitmap: its header and colour table, and its pixel data, each wholly
// inside the data; the header sane and the pixel data as long as the header says. `where`
// begins the message ("EMF record 4").
Status check_dib(std::span<const std::uint8_t> header, std::span<const std::uint8_t> bits, std::string_view where);
// The same for a header, colour table and pixels packed one after the other.
Status check_packed_dib(std::span<const std::uint8_t> dib, std::string_view where);

// A copy of the EMF data up to and including its end-of-file record, every record checked;
// records with run-length encoded bitmaps, which the library cannot draw, become comments.
Result<std::vector<std::uint8_t>> walk_emf(std::span<const std::uint8_t> data, const MetafileLimits& limits);
// A copy of the WMF data up to and including its end record, every record checked and the
// header's size fields set to what the records hold.
Result<std::vector<std::uint8_t>> walk_wmf(std::span<const std::uint8_t> data, const MetafileLimits& limits);

// The SVG that a library wrote from its root element on, with the namespaces declared and a
// viewBox from its width and height when it has none; `after_root` is placed first inside the
// root element.
Result<std::string> standalone_svg(std::string_view svg, std::string_view after_root = {});

// The converter libraries, on checked data; one call at a time across the process.
Result<std::string> emf_library_svg(std::span<const std::uint8_t> emf);
Result<std::string> wmf_library_svg(std::vector<std::uint8_t> wmf);

}  // namespace lq::metafile
