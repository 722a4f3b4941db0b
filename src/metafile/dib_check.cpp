// The bitmap check of both metafile walkers: a DIB header that a decoder can trust.
#include <cstdlib>

#include "metafile/metafile_internal.hpp"

namespace lq::metafile {

namespace {

// One form for both header layouts. The zeros matter: a 12-byte header sets neither compression
// nor colours_used, so it counts as uncompressed with a full colour table.
struct DibHeader {
  std::uint32_t header_size = 0;
  std::uint64_t width = 0, height = 0;
  std::uint16_t bit_count = 0;
  std::uint32_t compression = 0;
  std::uint32_t colours_used = 0;
};

ConvertError dib_error(std::string_view where, std::string_view what) {
  return ConvertError::invalid(std::string(where) + " " + std::string(what));
}

// The first 12 bytes must be there before any field is read; the longer layout is read only once
// its declared size, at least 40, fits in h, which covers the reads up to offset 36.
Result<DibHeader> read_dib_header(std::span<const std::uint8_t> h, std::string_view where) {
  DibHeader dib;
  if (h.size() < 12) return dib_error(where, "has a bitmap header that is cut short");
  dib.header_size = load_u32le(h, 0);
  if (dib.header_size == 12) {
    dib.width = load_u16le(h, 4);
    dib.height = load_u16le(h, 6);
    dib.bit_count = load_u16le(h, 10);
  } else if (dib.header_size >= 40 && dib.header_size <= h.size()) {
    const auto w = static_cast<std::int32_t>(load_u32le(h, 4));
    // A negative height marks rows stored top down; only its magnitude matters for the size
    // checks.
    const auto hh = static_cast<std::int32_t>(load_u32le(h, 8));
    if (w <= 0 || hh == 0 || hh == INT32_MIN) return dib_error(where, "has a bitmap of no size");
    dib.width = static_cast<std::uint64_t>(w);
    dib.height = static_cast<std::uint64_t>(std::llabs(hh));
    dib.bit_count = load_u16le(h, 14);
    dib.compression = load_u32le(h, 16);
    dib.colours_used = load_u32le(h, 32);
  } else {
    return dib_error(where, "has a bitmap header of unknown size");
  }
  if (dib.width == 0 || dib.height == 0) return dib_error(where, "has a bitmap of no size");
  // Both factors stay below 2^31, so the 64-bit product cannot wrap; the limit also keeps the
  // stride arithmetic in check_bits small.
  if (dib.width * dib.height > kMaxBitmapPixels) return dib_error(where, "has a bitmap of too many pixels");
  switch (dib.bit_count) {
    // Compression 4 and 5 embed a JPEG or PNG, which brings its own depth.
    case 0:
      if (dib.compression != 4 && dib.compression != 5) return dib_error(where, "has a bitmap of unknown depth");
      break;
    case 1:
    case 4:
    case 8:
    case 16:
    case 24:
    case 32: break;
    default: return dib_error(where, "has a bitmap of unknown depth");
  }
  if (dib.compression > 6) return dib_error(where, "has a bitmap of unknown compression");
  return dib;
}

// Only depths of 1 to 8 bits count a table here. At 4 bits, colours_used 5 gives 5 entries, while
// 0 or 20 gives all 16.
std::uint64_t colour_table_entries(const DibHeader& dib) {
  if (dib.bit_count == 0 || dib.bit_count > 8) return 0;
  const std::uint64_t full = 1ull << dib.bit_count;
  return dib.colours_used == 0 || dib.colours_used > full ? full : dib.colours_used;
}

// Only uncompressed and bit-field pixels have a length that follows from the dimensions; for the
// other forms it is enough that some data is present.
Status check_bits(const DibHeader& dib, std::span<const std::uint8_t> bits, std::string_view where) {
  if (dib.compression == 0 || dib.compression == 3 || dib.compression == 6) {
    // Rows are padded to four bytes: 3 pixels of 24 bits are 72 bits, (72 + 31) / 32 = 3 words, so
    // 12 bytes.
    const std::uint64_t stride = (dib.width * dib.bit_count + 31) / 32 * 4;
    if (stride * dib.height > bits.size()) return dib_error(where, "has less bitmap data than its header declares");
  } else if (bits.empty()) {
    return dib_error(where, "has no bitmap data");
  }
  return ok_status();
}

}  // namespace

Status check_dib(std::span<const std::uint8_t> header, std::span<const std::uint8_t> bits, std::string_view where) {
  LQ_ASSIGN_OR_RETURN(const DibHeader dib, read_dib_header(header, where));
  // Palette indices are two bytes, colours four: the table holds at least the former.
  const std::uint64_t table = colour_table_entries(dib) * 2;
  if (dib.header_size + table > header.size()) return dib_error(where, "has a colour table that is cut short");
  return check_bits(dib, bits, where);
}

Status check_packed_dib(std::span<const std::uint8_t> dib_bytes, std::string_view where) {
  LQ_ASSIGN_OR_RETURN(const DibHeader dib, read_dib_header(dib_bytes, where));
  const std::uint64_t entry = dib.header_size == 12 ? 3 : 4;
  std::uint64_t table = colour_table_entries(dib) * entry;
  // Compression 3 puts three four-byte colour masks after a 40-byte header; longer headers hold
  // them within their own size.
  if (dib.header_size >= 40 && (dib.compression == 3 || dib.compression == 6) && dib.header_size == 40) table += 12;
  const std::uint64_t start = dib.header_size + table;
  // Keeps subspan in range. A start equal to the size passes here, and check_bits then refuses the
  // empty pixel data.
  if (start > dib_bytes.size()) return dib_error(where, "has a colour table that is cut short");
  return check_bits(dib, dib_bytes.subspan(static_cast<std::size_t>(start)), where);
}

}  // namespace lq::metafile
