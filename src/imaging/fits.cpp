// The "fits" format: the primary header and primary data array of a FITS file (optionally
// gzip-compressed), scaled and drawn as grayscale planes of a plane document.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/byte_cursor.hpp"
#include "base/text_utf8.hpp"
#include "core/read_input.hpp"
#include "imaging/fits_tiles.hpp"
#include "imaging/imaging.hpp"
#include "imaging/plane_document.hpp"

namespace lq {

namespace fits_cards {

// A header is a run of 80-byte cards without line breaks, so cards are found by position alone.
constexpr std::size_t kCard = 80;

std::string_view trim_blanks(std::string_view s) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

// Returns the value text of the first card with this keyword, still quoted if it is a string, or
// nothing when there is none. The header passed in should already end at its END block, because
// the search itself does not stop at END.
std::optional<std::string> find_fits_card(std::string_view header, std::string_view keyword) {
  for (std::size_t at = 0; at + kCard <= header.size(); at += kCard) {
    const std::string_view key_field = header.substr(at, 8);
    if (!is_valid_utf8(key_field)) return std::nullopt;
    if (trim_blanks(key_field) != keyword) continue;
    // The keyword takes 8 bytes and the "= " after it 2, so the value starts at byte 10. A card
    // "BITPIX  =   16 / bits per value" gives "16" once the comment and blanks are gone.
    std::string_view value = header.substr(at + 10, kCard - 10);
    if (!is_valid_utf8(value)) return std::nullopt;
    if (const auto slash = value.find('/'); slash != std::string_view::npos) value = value.substr(0, slash);
    return std::string(trim_blanks(value));
  }
  return std::nullopt;
}

// Accepts an optional sign and decimal digits over the whole text. A missing card and a malformed
// or overflowing one both give an error that names the keyword.
Result<std::int64_t> fits_integer_keyword(std::string_view header, std::string_view keyword) {
  const auto text = find_fits_card(header, keyword);
  if (!text) return ConvertError::invalid("FITS header is missing " + std::string(keyword));
  std::string_view s = *text;
  bool negative = false;
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  if (s.empty()) return ConvertError::invalid("FITS " + std::string(keyword) + " is invalid");
  // Accumulated negatively so that the most negative value fits.
  std::int64_t v = 0;
  for (const char c : s) {
    if (c < '0' || c > '9') return ConvertError::invalid("FITS " + std::string(keyword) + " is invalid");
    // Both steps are checked, so a number with too many digits is an error and does not wrap. For
    // "16" the value goes 0, -1, -16 and is turned to 16 at the end.
    const std::optional<std::int64_t> tens = checked_mul<std::int64_t>(v, 10);
    const std::optional<std::int64_t> next = tens ? checked_sub<std::int64_t>(*tens, c - '0') : std::nullopt;
    if (!next) return ConvertError::invalid("FITS " + std::string(keyword) + " is invalid");
    v = *next;
  }
  if (!negative) {
    // The most negative value has no positive counterpart in 64 bits, so "9223372036854775808" is
    // refused while the same digits with a minus are accepted.
    if (v == INT64_MIN) return ConvertError::invalid("FITS " + std::string(keyword) + " is invalid");
    v = -v;
  }
  return v;
}

std::optional<double> fits_float_keyword(std::string_view header, std::string_view keyword) {
  const auto found = find_fits_card(header, keyword);
  if (!found) return std::nullopt;
  std::string text = *found;
  // FITS allows D as the exponent letter, which strtod does not know: "1.5D3" becomes "1.5E3", or
  // 1500.
  std::replace(text.begin(), text.end(), 'D', 'E');
  if (text.empty()) return std::nullopt;
  // Only the decimal forms and the words inf, infinity and nan; no hexadecimal floats.
  for (const char c : text) {
    const bool ok = (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == 'e' || c == 'E' ||
                    std::strchr("infatyINFATY", c) != nullptr;
    if (!ok) return std::nullopt;
  }
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  // strtod stops at the first character it cannot use, so the whole text must have been consumed.
  // "1.5E" or "1-2" passes the character test above but fails here.
  if (end != text.c_str() + text.size()) return std::nullopt;
  return v;
}

// Gives the text without its quotes and padding, so "'IMAGE   '" becomes "IMAGE". An unquoted
// value passes through, which lets callers compare a logical card with "T". A missing card gives
// an empty text, the same as an empty string value.
std::string fits_string_value(std::string_view header, std::string_view keyword) {
  std::string value = find_fits_card(header, keyword).value_or("");
  if (value.size() >= 2 && value.front() == '\'' && value.back() == '\'') value = value.substr(1, value.size() - 2);
  return std::string(trim_blanks(value));
}

}  // namespace fits_cards

namespace {

using fits_cards::find_fits_card;
using fits_cards::fits_float_keyword;
using fits_cards::fits_integer_keyword;
using fits_cards::fits_string_value;
using fits_cards::trim_blanks;

// The unit in which headers and data are laid out: 36 cards of 80 bytes. Headers and data are both
// padded to a multiple of it.
constexpr std::size_t kBlock = 2880;
constexpr std::size_t kCard = 80;
constexpr std::uint64_t kFitsMaxInput = 134217728;
constexpr std::int64_t kFitsMaxAxis = 8192;
constexpr std::uint64_t kFitsMaxPlanes = 1000;
// Values are held as 8-byte doubles, so this allows about 2.4 GB for stored images, while the tile
// limit below comes to 256 MiB.
constexpr std::uint64_t kFitsMaxValues = 300000000;
constexpr std::uint64_t kFitsMaxTileValues = 33554432;

// The values are given by position, so their order must follow the fields of PlaneDocumentTexts.
constexpr PlaneDocumentTexts kFitsTexts = {
    "FITS",
    ".fits.gz",
    "FITS image plane ",
    "FITS grayscale plane ",
    "FITS plane PNG exceeds 16777216 bytes",
    "FITS image data URI bytes exceed 536870912",
    "FITS tables, WCS, provenance, and instrument metadata are omitted",
    "FITS image planes are rendered as grayscale PNG images",
    true,
    true,
};

// Turns big-endian samples into doubles, in file order, and applies the linear scale.
// read_fits_image lets through just the six BITPIX values handled here; the default branch stands
// for -64 and reads 8 bytes, so another value must not arrive.
Result<std::vector<double>> decode_fits_samples(std::span<const std::uint8_t> data, std::int64_t bitpix, double bscale,
                                                double bzero) {
  const std::size_t size = static_cast<std::size_t>(std::llabs(bitpix) / 8);
  if (size == 0 || data.size() % size != 0) return ConvertError::invalid("FITS pixel data has an invalid stride");
  const std::size_t n = data.size() / size;
  std::vector<double> out(n);
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint64_t at = i * size;
    double raw = 0;
    switch (bitpix) {
      // 8-bit samples are unsigned, while the wider integers are signed and are cast so that the
      // top bit becomes the sign.
      case 8: raw = data[at]; break;
      case 16: raw = static_cast<std::int16_t>(load_u16be(data, at)); break;
      case 32: raw = static_cast<std::int32_t>(load_u32be(data, at)); break;
      // A double holds 53 bits exactly, so large 64-bit values are rounded.
      case 64: raw = static_cast<double>(static_cast<std::int64_t>(load_u64be(data, at))); break;
      case -32: {
        const std::uint32_t bits = load_u32be(data, at);
        float f;
        std::memcpy(&f, &bits, 4);
        raw = f;
        break;
      }
      default: {
        const std::uint64_t bits = load_u64be(data, at);
        std::memcpy(&raw, &bits, 8);
        break;
      }
    }
    // Computes raw x bscale + bzero with one rounding. Unsigned 16-bit data is commonly stored
    // this way: with BSCALE 1 and BZERO 32768, a raw -32768 becomes 0 and 32767 becomes 65535.
    out[i] = std::fma(raw, bscale, bzero);
  }
  return out;
}

}  // namespace

ConvertResult convert_fits(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  LQ_ASSIGN_OR_RETURN(std::vector<std::uint8_t> read,
                      read_input_bounded(input_path, std::min(options.max_input_bytes, kFitsMaxInput), "FITS input"));
  // Decompression comes after the input cap, which therefore limits the compressed size when the
  // name marks a gzip file.
  LQ_ASSIGN_OR_RETURN(const std::vector<std::uint8_t> bytes, gunzip_by_name(input_path, std::move(read), kFitsTexts));
  return convert_fits_bytes(bytes, options, sink);
}

namespace {

// Counts the primary HDU too, so at most 999 extensions are looked at.
constexpr std::uint64_t kFitsMaxHdus = 1000;

// The end of the header that starts at `begin`: just past the 2880-byte block holding END.
Result<std::size_t> fits_header_end(std::string_view all, std::size_t begin) {
  for (std::size_t block = begin;; block += kBlock) {
    // The subtraction is unsigned and needs block to lie within the input. That holds when begin
    // does, since block moves on just after a whole block was found to fit. It also keeps the
    // returned end within the input.
    if (all.size() - block < kBlock) return ConvertError::invalid("FITS header has no END card");
    for (std::size_t card = block; card < block + kBlock; card += kCard) {
      // The five bytes after END must be blank, so a longer keyword that starts with END does not
      // close the header early.
      if (all.substr(card, 3) == "END" && trim_blanks(all.substr(card + 3, 5)).empty()) return block + kBlock;
    }
  }
}

// One header and data unit as the walk finds it.
struct FitsHdu {
  // A view into the file's bytes, valid as long as they are.
  std::string_view header;
  // Counted from the start of the file, as the HDU positions are.
  std::size_t data_begin = 0;
  std::uint64_t data_length = 0;  // unpadded
  std::int64_t bitpix = 0;
  std::int64_t naxis = 0;
  std::string xtension;  // empty for the primary HDU
  bool tile_compressed = false;
  // A primary HDU of random groups (GROUPS = T, NAXIS1 = 0): interferometer visibilities,
  // GCOUNT groups of PCOUNT parameters and an array of NAXIS2 x ... x NAXISn values each.
  bool random_groups = false;
};

// The HDU at `begin`: its header and the keywords every HDU has.
Result<FitsHdu> read_fits_hdu(std::string_view all, std::size_t begin, bool primary) {
  FitsHdu hdu;
  LQ_ASSIGN_OR_RETURN(const std::size_t end, fits_header_end(all, begin));
  hdu.header = all.substr(begin, end - begin);
  hdu.data_begin = end;
  // An empty xtension is how later code knows the primary HDU, so it is not filled for that one.
  if (!primary) hdu.xtension = fits_string_value(hdu.header, "XTENSION");
  LQ_ASSIGN_OR_RETURN(hdu.bitpix, fits_integer_keyword(hdu.header, "BITPIX"));
  LQ_ASSIGN_OR_RETURN(hdu.naxis, fits_integer_keyword(hdu.header, "NAXIS"));
  // A compressed image is stored as a binary table, and ZIMAGE = T is what sets it apart from an
  // ordinary table.
  hdu.tile_compressed = hdu.xtension == "BINTABLE" && fits_string_value(hdu.header, "ZIMAGE") == "T";
  if (primary && hdu.naxis >= 1 && fits_string_value(hdu.header, "GROUPS") == "T") {
    // A failed read of NAXIS1 is not an error at this point: the HDU counts as an ordinary image,
    // and read_fits_image reports the keyword.
    const Result<std::int64_t> first = fits_integer_keyword(hdu.header, "NAXIS1");
    hdu.random_groups = first.ok() && *first == 0;
  }
  return hdu;
}

// The byte length of an HDU's data, |BITPIX|/8 x GCOUNT x (PCOUNT + NAXIS1 x ... x NAXISn),
// or nothing when a keyword is missing or wrong or the data runs past the bytes left.
std::optional<std::uint64_t> fits_data_length(const FitsHdu& hdu, std::uint64_t left) {
  // A missing keyword gives the default, while one that is present but malformed or negative gives
  // nothing. The NAXISn calls pass -1 as the default, so that a missing axis is caught by the test
  // after the call.
  const auto keyword = [&](std::string_view key, std::int64_t absent) -> std::optional<std::int64_t> {
    if (!find_fits_card(hdu.header, key)) return absent;
    Result<std::int64_t> v = fits_integer_keyword(hdu.header, key);
    if (!v.ok() || *v < 0) return std::nullopt;
    return *v;
  };
  if (hdu.naxis < 0 || hdu.naxis > 999) return std::nullopt;
  // NAXIS = 0 means no data array, so the product starts at 0 there and at 1 otherwise. The loop
  // condition also ends the loop once a product has overflowed.
  std::optional<std::uint64_t> elements = hdu.naxis == 0 ? 0 : 1;
  // NAXIS1 of random groups is 0 and counts for nothing.
  for (std::int64_t i = hdu.random_groups ? 2 : 1; i <= hdu.naxis && elements; ++i) {
    const auto len = keyword("NAXIS" + std::to_string(i), -1);
    if (!len || *len < 0) return std::nullopt;
    elements = checked_mul<std::uint64_t>(*elements, static_cast<std::uint64_t>(*len));
  }
  // PCOUNT and GCOUNT count for extensions and random groups; in an ordinary primary image they
  // are ignored. For a compressed table PCOUNT covers the heap behind the rows, which the tile
  // reader needs as part of its data.
  const bool counted = !hdu.xtension.empty() || hdu.random_groups;
  const auto pcount = counted ? keyword("PCOUNT", 0) : std::optional<std::int64_t>(0);
  const auto gcount = counted ? keyword("GCOUNT", 1) : std::optional<std::int64_t>(1);
  if (!elements || !pcount || !gcount) return std::nullopt;
  const auto with_heap = checked_add<std::uint64_t>(*elements, static_cast<std::uint64_t>(*pcount));
  const auto groups =
      with_heap ? checked_mul<std::uint64_t>(*with_heap, static_cast<std::uint64_t>(*gcount)) : std::nullopt;
  const auto length = groups
                          ? checked_mul<std::uint64_t>(*groups, static_cast<std::uint64_t>(std::llabs(hdu.bitpix) / 8))
                          : std::nullopt;
  // A 100 x 50 image at BITPIX 16 has 5000 elements and so 10000 bytes. A length beyond the bytes
  // left is refused, which also keeps the padded offset of the next HDU from overflowing.
  if (!length || *length > left) return std::nullopt;
  return *length;
}

// The byte offset of the next HDU: the data padded to whole 2880-byte blocks.
std::uint64_t next_hdu(const FitsHdu& hdu) { return hdu.data_begin + (hdu.data_length + kBlock - 1) / kBlock * kBlock; }

}  // namespace

namespace {

constexpr std::string_view kRandomGroups =
    "FITS primary HDU holds random-groups data (interferometer visibilities), which is not drawn";

// The images found so far and the budgets they share.
struct FitsImages {
  // volumes and sets grow in step, so equal indexes belong together. A set gets its values at the
  // end of convert_fits_bytes, once volumes no longer grows.
  std::vector<std::vector<double>> volumes;
  std::vector<PlaneSet> sets;
  // Shared by all images of the file, so many small extensions meet the same limits as one large
  // image.
  std::uint64_t planes = 0;
  std::uint64_t values = 0;
};

// Reads one image HDU into `images`, checked as the primary image always was.
Status read_fits_image(std::span<const std::uint8_t> bytes, const FitsHdu& hdu, std::uint64_t index,
                       const ConvertOptions& options, FitsImages& images) {
  if (hdu.naxis < 1 || hdu.naxis > 4) {
    return ConvertError::unsupported("FITS NAXIS " + std::to_string(hdu.naxis) +
                                     " is unsupported; expected 1 through 4");
  }
  // Unused axes stay 1, so the products below hold for every NAXIS. With axes 512, 512 and 10 this
  // gives 10 planes of 512 x 512.
  std::uint64_t axes[4] = {1, 1, 1, 1};
  for (std::int64_t i = 1; i <= hdu.naxis; ++i) {
    const std::string key = "NAXIS" + std::to_string(i);
    LQ_ASSIGN_OR_RETURN(const std::int64_t len, fits_integer_keyword(hdu.header, key));
    if (len < 1)
      return ConvertError::invalid("FITS " + key + " is " + std::to_string(len) + "; an axis has at least 1 element");
    if (len > kFitsMaxAxis) return ConvertError::limit("FITS " + key + " exceeds 8192");
    axes[i - 1] = static_cast<std::uint64_t>(len);
  }
  const std::uint64_t planes = axes[2] * axes[3];
  // The fixed limit and the caller's page limit are both tested against the running total, before
  // anything is decoded.
  if (images.planes + planes > kFitsMaxPlanes || images.planes + planes > options.max_pages) {
    return ConvertError::limit("FITS contains " + std::to_string(images.planes + planes) +
                               " image planes but max_pages is " + std::to_string(options.max_pages));
  }
  const std::uint64_t count = axes[0] * axes[1] * planes;  // at most 8192^2 * 1000: no overflow
  if (images.values + count > kFitsMaxValues) return ConvertError::limit("FITS image pixels exceed 300000000");
  if (hdu.bitpix != 8 && hdu.bitpix != 16 && hdu.bitpix != 32 && hdu.bitpix != 64 && hdu.bitpix != -32 &&
      hdu.bitpix != -64) {
    return ConvertError::unsupported("FITS BITPIX " + std::to_string(hdu.bitpix) + " is unsupported");
  }
  const std::uint64_t length = static_cast<std::uint64_t>(std::llabs(hdu.bitpix) / 8) * count;
  // Compared with the bytes left after the header, and ahead of subspan, which requires its range
  // to lie inside the input.
  if (length > bytes.size() - hdu.data_begin) {
    return ConvertError::invalid(index == 0 ? std::string("FITS primary image data is truncated")
                                            : "FITS image extension " + std::to_string(index) + " data is truncated");
  }
  const double bscale = fits_float_keyword(hdu.header, "BSCALE").value_or(1.0);
  const double bzero = fits_float_keyword(hdu.header, "BZERO").value_or(0.0);
  LQ_ASSIGN_OR_RETURN(std::vector<double> values,
                      decode_fits_samples(bytes.subspan(hdu.data_begin, length), hdu.bitpix, bscale, bzero));
  // The budgets are charged after decoding has succeeded, so an extension that is passed over
  // takes nothing from those after it.
  images.planes += planes;
  images.values += count;
  images.volumes.push_back(std::move(values));
  PlaneSet set;
  set.width = static_cast<std::uint32_t>(axes[0]);
  set.height = static_cast<std::uint32_t>(axes[1]);
  set.planes = planes;
  // The primary image has no suffix. An extension is named by EXTNAME, or by its number when that
  // is missing or blank.
  if (index > 0) {
    const std::string name = fits_string_value(hdu.header, "EXTNAME");
    set.title_suffix = name.empty() ? " (extension " + std::to_string(index) + ")" : " (" + name + ")";
  }
  images.sets.push_back(std::move(set));
  return ok_status();
}

// A tile-compressed image HDU (its data of `length` bytes), decompressed and added to
// `images` like an image extension.
Status read_fits_tiles(std::span<const std::uint8_t> bytes, const FitsHdu& hdu, std::uint64_t length,
                       std::uint64_t index, const ConvertOptions& options, FitsImages& images) {
  // Decompressed values are held as doubles: a tighter budget than stored images have.
  const std::uint64_t budget = std::min<std::uint64_t>(kFitsMaxValues - images.values, kFitsMaxTileValues);
  // The reader receives the budget, so the limit applies to the decompressed size. After 290000000
  // values are held, 10000000 are left, which is below the tile limit and therefore counts.
  LQ_ASSIGN_OR_RETURN(FitsTileImage tiles,
                      read_fits_tile_image(hdu.header, bytes.subspan(hdu.data_begin, length), kFitsMaxAxis, budget));
  std::uint64_t axes[4] = {1, 1, 1, 1};
  for (std::size_t i = 0; i < tiles.axes.size(); ++i) axes[i] = tiles.axes[i];
  const std::uint64_t planes = axes[2] * axes[3];
  // The plane limits are tested after decompression here, because the axes come from the tile
  // reader's result. The values are dropped when the test fails.
  if (images.planes + planes > kFitsMaxPlanes || images.planes + planes > options.max_pages) {
    return ConvertError::limit("FITS contains " + std::to_string(images.planes + planes) +
                               " image planes but max_pages is " + std::to_string(options.max_pages));
  }
  images.planes += planes;
  images.values += tiles.values.size();
  images.volumes.push_back(std::move(tiles.values));
  PlaneSet set;
  set.width = static_cast<std::uint32_t>(axes[0]);
  set.height = static_cast<std::uint32_t>(axes[1]);
  set.planes = planes;
  const std::string name = fits_string_value(hdu.header, "EXTNAME");
  set.title_suffix = name.empty() ? " (extension " + std::to_string(index) + ")" : " (" + name + ")";
  images.sets.push_back(std::move(set));
  return ok_status();
}

}  // namespace

ConvertResult convert_fits_bytes(std::span<const std::uint8_t> bytes, const ConvertOptions& options, PageSink& sink) {
  // The size test comes first so that the 8 bytes compared exist. A valid header fills at least
  // one whole block, so anything shorter cannot be a FITS file.
  if (bytes.size() < kBlock || std::memcmp(bytes.data(), "SIMPLE  ", 8) != 0) {
    return ConvertError::invalid("FITS input is missing a SIMPLE primary header");
  }
  const std::string_view all(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  // Every image HDU with data, in file order: the primary one and each IMAGE extension. An
  // extension that does not read is passed over with a warning; the primary one's faults
  // are the file's.
  FitsImages images;
  Warnings warnings;
  std::uint64_t compressed = 0;
  std::string tile_fault;
  bool random_groups = false;
  std::uint64_t at = 0;
  // After the primary HDU, an HDU must begin with XTENSION. Other bytes behind the last one, such
  // as padding, end the walk without a warning.
  for (std::uint64_t index = 0; at < bytes.size() && (index == 0 || all.substr(at, 8) == "XTENSION"); ++index) {
    if (index >= kFitsMaxHdus) {
      warnings.push_back("FITS HDUs after the first " + std::to_string(kFitsMaxHdus) + " were not read");
      break;
    }
    Result<FitsHdu> read = read_fits_hdu(all, at, index == 0);
    if (!read.ok()) {
      if (index == 0) return std::move(read).error();
      warnings.push_back("FITS extension HDU " + std::to_string(index) +
                         " could not be read: " + convert_error_message(read.error()));
      // The size of this HDU is unknown without its header, so the start of the next one cannot be
      // found and the walk ends. The images read so far are kept.
      break;
    }
    FitsHdu hdu = std::move(read).value();
    if (hdu.random_groups) {
      random_groups = true;
      warnings.emplace_back(kRandomGroups);
    } else if ((index == 0 || hdu.xtension == "IMAGE") && hdu.naxis != 0) {
      Status drawn = read_fits_image(bytes, hdu, index, options, images);
      // An extension that fails is reported and the walk goes on, since its length may still be
      // known from the keywords.
      if (!drawn.ok()) {
        if (index == 0) return std::move(drawn).error();
        warnings.push_back("FITS image extension " + std::to_string(index) +
                           " was not drawn: " + convert_error_message(drawn.error()));
      }
    }
    // Needed for HDUs that are not drawn as well, such as tables, because it is the way to the
    // next one.
    const auto length = fits_data_length(hdu, bytes.size() - hdu.data_begin);
    if (hdu.tile_compressed && length) {
      Status drawn = read_fits_tiles(bytes, hdu, *length, index, options, images);
      if (!drawn.ok()) {
        ++compressed;
        // Holds the message of the latest failure, which explains the final error when no image
        // could be drawn.
        tile_fault = drawn.error().message;
        warnings.push_back("FITS tile-compressed image extension " + std::to_string(index) +
                           " was not drawn: " + convert_error_message(drawn.error()));
      }
    }
    if (!length) {
      // A primary HDU of unknown length also ends the walk, but without this warning.
      if (index > 0)
        warnings.push_back("FITS extension HDU " + std::to_string(index) +
                           " has a broken size; the HDUs after it were not read");
      break;
    }
    hdu.data_length = *length;
    // The data is rounded up to whole blocks: 10000 bytes take 4 blocks, or 11520. A header is at
    // least one block long, so the position moves forward even when there is no data. It may pass
    // the end of a file that lacks the last padding, which ends the loop.
    at = next_hdu(hdu);
  }
  // With nothing to draw, the most specific reason is given: first a compressed image that failed,
  // then random groups, and otherwise the plain absence of images. Earlier warnings are not
  // returned with the error.
  if (images.sets.empty()) {
    if (compressed > 0)
      return ConvertError::unsupported("FITS file holds only tile-compressed images that could not be drawn: " +
                                       tile_fault);
    if (random_groups) {
      return ConvertError::unsupported(
          "FITS primary HDU holds random-groups data (interferometer visibilities, GROUPS = T with NAXIS1 = 0), "
          "which is not drawn, and no image extension follows it");
    }
    return ConvertError::invalid("FITS file holds no image HDU with data");
  }
  // This waits until the walk is over, because adding to volumes can move its elements. images
  // must stay alive until the rendering below has finished.
  for (std::size_t i = 0; i < images.sets.size(); ++i) images.sets[i].values = images.volumes[i];
  return render_plane_sets(images.sets, kFitsTexts, std::move(warnings), options, sink);
}

}  // namespace lq
