// The WMF record walker: the optional placeable header, the metafile header, and every
// record up to the end record, with the point, text and bitmap lengths inside the records
// checked. The copy it returns carries header size fields that match its records, since a
// converter library sizes its buffers from them.
#include "metafile/metafile_internal.hpp"

namespace lq::metafile {

namespace {

constexpr std::uint32_t kPlaceableKey = 0x9AC6CDD7;
// A placeable header stands in front of the metafile header. With it the metafile header starts at
// byte 22 and the first record at byte 40; without it they start at 0 and 18.
constexpr std::size_t kPlaceableBytes = 22;
constexpr std::size_t kHeaderBytes = 18;

ConvertError wmf_error(std::uint64_t index, std::string_view what) {
  return ConvertError::invalid("WMF record " + std::to_string(index) + " " + std::string(what));
}

// Checks the counted parts of the record's parameters (`p`: the bytes after the function).
Status check_record(std::uint16_t function, std::span<const std::uint8_t> p, std::uint64_t index) {
  const std::string where = "WMF record " + std::to_string(index);
  // `bytes` is the total counted from the start of the parameters, not an addition to an earlier
  // call. Each case first asks for the bytes that hold its count, then reads the count, then asks
  // for the full length. The sums are 64-bit, so a large count cannot wrap to a small need.
  auto need = [&](std::uint64_t bytes) -> Status {
    if (bytes > p.size()) return wmf_error(index, "is shorter than its contents");
    return ok_status();
  };
  switch (function) {
    case 0x0324:  // POLYGON
    case 0x0325:  // POLYLINE
      LQ_TRY(need(2));
      // A count word and four bytes per point: 3 points need 2 + 12 = 14 bytes.
      return need(2 + 4ull * load_u16le(p, 0));
    case 0x0538: {  // POLYPOLYGON
      LQ_TRY(need(2));
      const std::uint64_t polygons = load_u16le(p, 0);
      LQ_TRY(need(2 + 2 * polygons));
      std::uint64_t points = 0;
      // The per-polygon counts are summed only after the table holding them is known to fit. Two
      // polygons of 3 and 4 points need 2 + 4 + 28 = 34 bytes.
      for (std::uint64_t i = 0; i < polygons; ++i) points += load_u16le(p, 2 + 2 * i);
      return need(2 + 2 * polygons + 4 * points);
    }
    case 0x0521:  // TEXTOUT
      LQ_TRY(need(2));
      // The string is padded to an even length and followed by four more bytes: 5 characters need
      // 2 + 6 + 4 = 12.
      return need(2 + ((load_u16le(p, 0) + 1ull) & ~1ull) + 4);
    case 0x0A32: {  // EXTTEXTOUT
      LQ_TRY(need(8));
      const std::uint64_t count = load_u16le(p, 4);
      const std::uint16_t options = load_u16le(p, 6);
      // Either option bit means that an 8-byte rectangle sits between the fixed fields and the
      // text, which moves the text end by as much.
      const std::uint64_t rect = (options & 0x0006) != 0 ? 8 : 0;
      return need(8 + rect + count);
    }
    case 0x00F7:  // CREATEPALETTE
    case 0x0037:  // SETPALENTRIES
    case 0x0436:  // ANIMATEPALETTE
      LQ_TRY(need(4));
      return need(4 + 4ull * load_u16le(p, 2));
    case 0x0940:  // DIBBITBLT
      // Up to 18 parameter bytes the record is taken as the form without a bitmap and passes; a
      // longer one must hold a valid bitmap from byte 16. The stretch form below works alike with
      // 22 and 20.
      return p.size() > 18 ? check_packed_dib(p.subspan(16), where) : ok_status();
    case 0x0B41:  // DIBSTRETCHBLT
      return p.size() > 22 ? check_packed_dib(p.subspan(20), where) : ok_status();
    case 0x0F43:  // STRETCHDIB
      LQ_TRY(need(22));
      return check_packed_dib(p.subspan(22), where);
    case 0x0D33:  // SETDIBTODEV
      LQ_TRY(need(18));
      return check_packed_dib(p.subspan(18), where);
    case 0x0142:  // DIBCREATEPATTERNBRUSH
      LQ_TRY(need(4));
      return check_packed_dib(p.subspan(4), where);
    case 0x0922:  // BITBLT (device-dependent bitmap)
    case 0x0B23:  // STRETCHBLT
    case 0x01F9:  // CREATEPATTERNBRUSH
    case 0x06FF:  // CREATEREGION
      // Refusing the whole file here keeps these forms from reaching the converter library.
      // Functions not listed pass with only their outer size checked.
      return wmf_error(index, "uses a record form this converter does not read");
    default: return ok_status();
  }
}

}  // namespace

Result<std::vector<std::uint8_t>> walk_wmf(std::span<const std::uint8_t> data, const MetafileLimits& limits) {
  std::size_t start = 0;
  if (load_u32le(data, 0) == kPlaceableKey) start = kPlaceableBytes;
  if (data.size() < start + kHeaderBytes) return ConvertError::invalid("WMF header is missing or damaged");
  const auto header = data.subspan(start, kHeaderBytes);
  const std::uint16_t type = load_u16le(header, 0);
  const std::uint16_t words = load_u16le(header, 2);
  const std::uint16_t version = load_u16le(header, 4);
  if ((type != 1 && type != 2) || words != 9 || (version != 0x0100 && version != 0x0300)) {
    return ConvertError::invalid("WMF header is missing or damaged");
  }
  ByteCursor cursor(data);
  cursor.seek(start + kHeaderBytes);
  // In 16-bit words, as the header stores it: 3 is the smallest record, a 4-byte size and a 2-byte
  // function.
  std::uint64_t largest = 3;
  for (std::uint64_t index = 1;; ++index) {
    if (index > limits.max_records) return records_error("WMF", limits.max_records);
    if (cursor.remaining() < 6) return ConvertError::invalid("WMF data ends without its end record");
    const std::size_t at = cursor.position();
    // Sizes are stored in words. Widening before doubling matters: 0x80000000 words would wrap to
    // 0 in 32 bits.
    const std::uint64_t size = static_cast<std::uint64_t>(cursor.u32le()) * 2;
    const std::uint16_t function = cursor.u16le();
    // The cursor is already past the 6 bytes of size and function, so only the rest is compared
    // with what remains. Testing for less than 6 first keeps the subtraction from wrapping, and it
    // also ensures that each round moves forward.
    if (size < 6 || size - 6 > cursor.remaining()) return wmf_error(index, "runs past the end of the data");
    LQ_TRY(check_record(function, data.subspan(at + 6, static_cast<std::size_t>(size - 6)), index));
    largest = std::max(largest, size / 2);
    cursor.seek(at + size);
    if (function == 0x0000) break;
  }
  // The cursor stands just after the end record, so any bytes behind it are left out of the copy.
  std::vector<std::uint8_t> copy(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(cursor.position()));
  // The placeable header does not count. A placeable file with only an end record has 22 + 18 + 6
  // = 46 bytes and gives (46 - 22) / 2 = 12 words.
  const std::uint64_t total_words = (copy.size() - start) / 2;
  auto store_u32 = [&](std::size_t at, std::uint64_t v) {
    for (int i = 0; i < 4; ++i) copy[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
  };
  // Both fields are overwritten whatever the input claimed: the total size at header byte 6 and
  // the largest record at byte 12, each little-endian.
  store_u32(start + 6, total_words);
  store_u32(start + 12, largest);
  return copy;
}

}  // namespace lq::metafile
