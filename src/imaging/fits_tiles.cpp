/*
 * Rebuilds an image that FITS stores as a table of compressed tiles, giving its pixels as doubles
 * with NaN where undefined. read_fits_tile_image gathers codec, axes, table layout and parameters
 * from the header into one TileReader, in that order because the parameters need the codec and the
 * located columns. It then takes the tiles in row order: each is placed in the grid, found in the
 * heap, decoded to stored values and written into the image as pixel values. The reader's buffers
 * are overwritten by each tile, so a tile must be placed before the next is decoded.
 */
#include "imaging/fits_tiles.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>

#include "base/byte_cursor.hpp"
#include "base/inflate.hpp"

namespace lq {
namespace fits_tiles {
namespace {

using fits_cards::find_fits_card;
using fits_cards::fits_float_keyword;
using fits_cards::fits_integer_keyword;
using fits_cards::fits_string_value;

// Stored integers with a reserved meaning in quantized tiles: the first is the default blank and
// becomes NaN, the second marks an exact 0 under the second dither. place_tile compares them
// before scaling, which would turn them into ordinary numbers.
constexpr std::int32_t kNullValue = -2147483647;
constexpr std::int32_t kZeroValue = -2147483646;
constexpr std::size_t kRandomCount = 10000;

ConvertError tile_error(std::uint64_t tile, const std::string& what) {
  return ConvertError::invalid("FITS compressed tile " + std::to_string(tile) + " " + what);
}

// One column of the table: its byte offset in a row, and for the descriptor columns (P or Q)
// the descriptor's width.
struct Column {
  std::string name;
  std::uint64_t offset = 0;
  // For a descriptor this is the letter after P or Q, the type of the elements in the heap: 1PI
  // gives 'I'. Without such a letter it is 'B'.
  char type = 0;         // the TFORM letter
  bool pointer = false;  // P (32-bit) or Q (64-bit) descriptor
  bool wide = false;     // Q
};

// Bytes a column takes in a row. A descriptor takes 8 or 16 whatever its elements are, and X
// counts bits, so 12X takes (12 + 7) / 8 = 2 bytes. An unknown letter gives 0, which table_columns
// rejects unless the repeat is 0.
std::uint64_t column_width(char type, std::uint64_t repeat, bool pointer, bool wide) {
  if (pointer) return repeat * (wide ? 16 : 8);
  switch (type) {
    case 'L':
    case 'X':
    case 'B':
    case 'A': return type == 'X' ? (repeat + 7) / 8 : repeat;
    case 'I': return 2 * repeat;
    case 'J':
    case 'E': return 4 * repeat;
    case 'K':
    case 'D':
    case 'C': return 8 * repeat;
    case 'M': return 16 * repeat;
    default: return 0;
  }
}

// Sums the widths in column order, because an offset is known only from the columns before it:
// 1PB, 1D, 1D get offsets 0, 8 and 16. One unreadable TFORM therefore fails the whole table.
Result<std::vector<Column>> table_columns(std::string_view header) {
  LQ_ASSIGN_OR_RETURN(const std::int64_t fields, fits_integer_keyword(header, "TFIELDS"));
  if (fields < 1 || fields > 999) return ConvertError::invalid("FITS compressed image TFIELDS is invalid");
  std::vector<Column> out;
  std::uint64_t offset = 0;
  for (std::int64_t i = 1; i <= fields; ++i) {
    Column c;
    c.name = fits_string_value(header, "TTYPE" + std::to_string(i));
    const std::string form = fits_string_value(header, "TFORM" + std::to_string(i));
    std::size_t at = 0;
    std::uint64_t repeat = 0;
    bool digits = false;
    // The loop ends once repeat reaches 1000000; a further digit is then taken as the type letter
    // and rejected for its width of 0.
    while (at < form.size() && form[at] >= '0' && form[at] <= '9' && repeat < 1000000) {
      repeat = repeat * 10 + static_cast<std::uint64_t>(form[at++] - '0');
      digits = true;
    }
    if (!digits) repeat = 1;
    if (at >= form.size())
      return ConvertError::invalid("FITS compressed image TFORM" + std::to_string(i) + " is invalid");
    c.type = form[at];
    if (c.type == 'P' || c.type == 'Q') {
      c.pointer = true;
      c.wide = c.type == 'Q';
      c.type = at + 1 < form.size() ? form[at + 1] : 'B';
    }
    c.offset = offset;
    const std::uint64_t width = column_width(c.type, repeat, c.pointer, c.wide);
    if (width == 0 && repeat != 0)
      return ConvertError::invalid("FITS compressed image TFORM" + std::to_string(i) + " is invalid");
    offset += width;
    out.push_back(std::move(c));
  }
  return out;
}

// The result points into the vector, so it holds only while the vector is left unchanged. The
// first match wins when names repeat.
const Column* find_column(const std::vector<Column>& columns, std::string_view name) {
  for (const Column& c : columns)
    if (c.name == name) return &c;
  return nullptr;
}

// The random sequence of the subtractive dither, as the compressors draw it.
const std::array<float, kRandomCount>& dither_randoms() {
  static const std::array<float, kRandomCount> table = [] {
    std::array<float, kRandomCount> t{};
    double seed = 1;
    const double a = 16807.0, m = 2147483647.0;
    // Each step is seed = a * seed mod m. The product stays below 2^46, so a double holds it
    // exactly. From seed 1 the first entry is 16807 / 2147483647, about 0.0000078.
    for (std::size_t i = 0; i < kRandomCount; ++i) {
      const double temp = a * seed;
      seed = temp - m * static_cast<double>(static_cast<std::int64_t>(temp / m));
      t[i] = static_cast<float>(seed / m);
    }
    return t;
  }();
  return table;
}

// Rice decoding of `count` values of `bytepix` bytes (differences from the last value, in
// blocks of `block` sharing one split length).
Status rice_decode(std::span<const std::uint8_t> in, std::uint64_t count, unsigned bytepix, unsigned block,
                   std::vector<std::int64_t>& out, std::uint64_t tile) {
  // A block opens with a code of fsbits bits, and fs is that code minus one. For 4-byte values the
  // code has 5 bits: 0 means no change in the whole block, 1 to 25 mean 0 to 24 split bits, 26
  // means unsplit differences, and 27 to 31 are rejected.
  const unsigned fsbits = bytepix == 1 ? 3 : bytepix == 2 ? 4 : 5;
  const int fsmax = bytepix == 1 ? 6 : bytepix == 2 ? 14 : 25;
  const unsigned bbits = 8 * bytepix;
  const std::uint64_t mask = bbits == 32 ? 0xFFFFFFFFull : (std::uint64_t{1} << bbits) - 1;
  std::size_t at = 0;
  const auto next = [&](std::uint64_t& byte) {
    if (at >= in.size()) return false;
    byte = in[at++];
    return true;
  };
  const ConvertError cut = tile_error(tile, "is cut short");
  if (in.size() < bytepix + 1) return cut;
  // The stream starts with one full big-endian value to predict from. It is not output itself: the
  // first pixel is coded as a difference from it.
  std::uint64_t last = 0;
  for (unsigned i = 0; i < bytepix; ++i) last = (last << 8) | in[at++];
  // b holds the bits read but not yet used and nbits counts them. Each use clears the bits it
  // takes, keeping b below 2^nbits; the shifts and the count of leading zeros rely on that.
  std::uint64_t b = 0;
  if (!next(b)) return cut;
  int nbits = 8;
  out.resize(count);
  for (std::uint64_t i = 0; i < count;) {
    nbits -= static_cast<int>(fsbits);
    while (nbits < 0) {
      std::uint64_t c = 0;
      if (!next(c)) return cut;
      b = (b << 8) | c;
      nbits += 8;
    }
    const int fs = static_cast<int>(b >> nbits) - 1;
    b &= (std::uint64_t{1} << nbits) - 1;
    const std::uint64_t end = std::min<std::uint64_t>(i + block, count);
    if (fs < 0) {
      for (; i < end; ++i) out[i] = static_cast<std::int64_t>(last);
    } else if (fs == fsmax) {
      // Each difference takes bbits bits as they are: the nbits left in b, then whole bytes, then
      // the top of one more byte, whose low nbits bits stay in b. As bbits is a multiple of 8,
      // nbits is the same after each value.
      for (; i < end; ++i) {
        int k = static_cast<int>(bbits) - nbits;
        std::uint64_t diff = k >= 64 ? 0 : (b << k);
        for (k -= 8; k >= 0; k -= 8) {
          std::uint64_t c = 0;
          if (!next(c)) return cut;
          diff |= c << k;
        }
        if (nbits > 0) {
          std::uint64_t c = 0;
          if (!next(c)) return cut;
          diff |= c >> (-k);
          b = c & ((std::uint64_t{1} << nbits) - 1);
        } else {
          b = 0;
        }
        diff &= mask;
        // Unfolds the unsigned code to a signed difference: 0, 1, 2, 3 mean 0, -1, 1, -2. The
        // masks keep the arithmetic modulo 2^bbits, so a negative difference is added as its two's
        // complement.
        diff = (diff & 1) == 0 ? diff >> 1 : ~(diff >> 1) & mask;
        last = (diff + last) & mask;
        out[i] = static_cast<std::int64_t>(last);
      }
    } else if (fs > fsmax) {
      return tile_error(tile, "has an invalid Rice code");
    } else {
      for (; i < end; ++i) {
        // The zeros ahead of the 1 bit form the high part of the code and may span bytes. While b
        // is 0, only their number needs keeping, in nbits.
        while (b == 0) {
          std::uint64_t c = 0;
          if (!next(c)) return cut;
          nbits += 8;
          b = c;
        }
        int top = 0;
        for (std::uint64_t v = b; v != 0; v >>= 1) ++top;
        // With fs 2 and the bits 00101 left, nbits is 5 and top is 3, so nzero is 2. Dropping the
        // zeros and the 1 leaves the low bits 01; diff becomes (2 << 2) | 1 = 9, which unfolds to
        // -5.
        const int nzero = nbits - top;
        nbits -= nzero + 1;
        b ^= std::uint64_t{1} << nbits;
        nbits -= fs;
        while (nbits < 0) {
          std::uint64_t c = 0;
          if (!next(c)) return cut;
          b = (b << 8) | c;
          nbits += 8;
        }
        std::uint64_t diff = (static_cast<std::uint64_t>(nzero) << fs) | (b >> nbits);
        b &= (std::uint64_t{1} << nbits) - 1;
        diff &= mask;
        diff = (diff & 1) == 0 ? diff >> 1 : ~(diff >> 1) & mask;
        last = (diff + last) & mask;
        out[i] = static_cast<std::int64_t>(last);
      }
    }
  }
  // The values are two's complement of their width.
  if (bbits < 64)
    for (std::int64_t& v : out)
      if (bbits < 64 && (static_cast<std::uint64_t>(v) >> (bbits - 1)) & 1) v -= std::int64_t{1} << bbits;
  // Bytes are unsigned in the byte variant.
  if (bytepix == 1)
    for (std::int64_t& v : out) v &= 0xFF;
  return ok_status();
}

// The stored integers (or floats) of a tile from its big-endian bytes of `width` bytes each,
// unshuffled first when GZIP_2 grouped them by byte significance.
void big_endian_values(const std::vector<std::uint8_t>& bytes, unsigned width, bool shuffled, bool floating,
                       std::uint64_t count, std::vector<double>& out) {
  std::vector<std::uint8_t> plain;
  const std::vector<std::uint8_t>* src = &bytes;
  // Byte k of value i sits at k * count + i, so the 16-bit values 0x0102 and 0x0304 arrive as 01
  // 03 02 04. The caller must have checked that there are count * width bytes, as decode_tile
  // does.
  if (shuffled) {
    plain.resize(count * width);
    for (std::uint64_t i = 0; i < count; ++i)
      for (unsigned k = 0; k < width; ++k) plain[i * width + k] = bytes[k * count + i];
    src = &plain;
  }
  out.resize(count);
  for (std::uint64_t i = 0; i < count; ++i) {
    std::uint64_t v = 0;
    for (unsigned k = 0; k < width; ++k) v = (v << 8) | (*src)[i * width + k];
    if (floating) {
      if (width == 4) {
        float f = 0;
        const auto w = static_cast<std::uint32_t>(v);
        std::memcpy(&f, &w, 4);
        out[i] = f;
      } else {
        double d = 0;
        std::memcpy(&d, &v, 8);
        out[i] = d;
      }
    } else {
      // One-byte pixels are unsigned in FITS; wider ones are signed, so the casts extend the sign:
      // 0xFFFE at width 2 gives -2.
      switch (width) {
        case 1: out[i] = static_cast<double>(v); break;
        case 2: out[i] = static_cast<std::int16_t>(v); break;
        case 4: out[i] = static_cast<std::int32_t>(v); break;
        default: out[i] = static_cast<double>(static_cast<std::int64_t>(v)); break;
      }
    }
  }
}

// The compression a tile-compressed image names, and its pixel type.
struct TileCodec {
  bool gzip1 = false, gzip2 = false, rice = false, none = false;
  // Pixel type of the restored image as in BITPIX: positive for integers, -32 and -64 for floats.
  std::int64_t zbitpix = 0;
};

Result<TileCodec> read_tile_codec(std::string_view header) {
  TileCodec codec;
  const std::string type = fits_string_value(header, "ZCMPTYPE");
  codec.gzip1 = type == "GZIP_1";
  codec.gzip2 = type == "GZIP_2";
  codec.rice = type == "RICE_1" || type == "RICE_ONE";
  codec.none = type == "NOCOMPRESS";
  if (!codec.gzip1 && !codec.gzip2 && !codec.rice && !codec.none)
    return ConvertError::unsupported("FITS tile compression " + (type.empty() ? std::string("(none named)") : type) +
                                     " is not supported");
  LQ_ASSIGN_OR_RETURN(codec.zbitpix, fits_integer_keyword(header, "ZBITPIX"));
  const std::int64_t zbitpix = codec.zbitpix;
  if (zbitpix != 8 && zbitpix != 16 && zbitpix != 32 && zbitpix != 64 && zbitpix != -32 && zbitpix != -64)
    return ConvertError::unsupported("FITS ZBITPIX " + std::to_string(zbitpix) + " is unsupported");
  return codec;
}

// The image's axes (into `image`) and the tile size along each, under the caller's bounds.
Result<std::vector<std::uint64_t>> read_tile_axes(std::string_view header, std::uint64_t max_axis,
                                                  std::uint64_t max_values, FitsTileImage& image) {
  LQ_ASSIGN_OR_RETURN(const std::int64_t znaxis, fits_integer_keyword(header, "ZNAXIS"));
  if (znaxis < 1 || znaxis > 4)
    return ConvertError::unsupported("FITS ZNAXIS " + std::to_string(znaxis) + " is unsupported; expected 1 through 4");
  std::vector<std::uint64_t> tiles;
  std::uint64_t values = 1;
  for (std::int64_t i = 1; i <= znaxis; ++i) {
    LQ_ASSIGN_OR_RETURN(const std::int64_t len, fits_integer_keyword(header, "ZNAXIS" + std::to_string(i)));
    if (len < 1 || static_cast<std::uint64_t>(len) > max_axis)
      return ConvertError::limit("FITS ZNAXIS" + std::to_string(i) + " is outside 1 to " + std::to_string(max_axis));
    image.axes.push_back(static_cast<std::uint64_t>(len));
    values *= static_cast<std::uint64_t>(len);
    if (values > max_values) return ConvertError::limit("FITS image pixels exceed " + std::to_string(max_values));
    // Without ZTILE keywords a tile is one row of the image: the full first axis and 1 along the
    // others. A tile longer than its axis is cut to the axis.
    std::int64_t tile = i == 1 ? len : 1;
    if (find_fits_card(header, "ZTILE" + std::to_string(i))) {
      LQ_ASSIGN_OR_RETURN(tile, fits_integer_keyword(header, "ZTILE" + std::to_string(i)));
    }
    if (tile < 1) return ConvertError::invalid("FITS ZTILE" + std::to_string(i) + " is invalid");
    tiles.push_back(static_cast<std::uint64_t>(std::min(tile, len)));
  }
  return tiles;
}

// The table of tiles, one row a tile, with its heap and the columns the tiles are read from.
// The column pointers point into `columns`, so a table is filled in place and never copied.
struct TileTable {
  std::uint64_t row_bytes = 0, rows = 0, heap_start = 0;
  std::vector<Column> columns;
  const Column* compressed = nullptr;
  const Column* gzipped = nullptr;
  const Column* uncompressed = nullptr;
  const Column* zscale = nullptr;
  const Column* zzero = nullptr;
  const Column* zblank = nullptr;

  // Declaring the copy operations also suppresses the implicit moves, so a TileReader holding a
  // table can be neither copied nor moved.
  TileTable() = default;
  TileTable(const TileTable&) = delete;
  TileTable& operator=(const TileTable&) = delete;
};

// The columns must be in their final place before find_column takes pointers into them, and
// changing table.columns later would leave those dangling. Columns that are absent stay null; only
// COMPRESSED_DATA is required, and it must be a descriptor.
Status read_tile_table(std::string_view header, std::span<const std::uint8_t> data, TileTable& table) {
  LQ_ASSIGN_OR_RETURN(const std::int64_t row_bytes, fits_integer_keyword(header, "NAXIS1"));
  LQ_ASSIGN_OR_RETURN(const std::int64_t rows, fits_integer_keyword(header, "NAXIS2"));
  if (row_bytes < 0 || rows < 0 ||
      static_cast<std::uint64_t>(row_bytes) * static_cast<std::uint64_t>(rows) > data.size())
    return ConvertError::invalid("FITS compressed image table exceeds its data");
  LQ_ASSIGN_OR_RETURN(table.columns, table_columns(header));
  // The heap follows the rows directly unless THEAP gives another offset. locate_tile subtracts
  // heap_start from the data size, so it must not exceed that size; being equal just means an
  // empty heap.
  std::int64_t heap_start = row_bytes * rows;
  if (find_fits_card(header, "THEAP")) {
    LQ_ASSIGN_OR_RETURN(heap_start, fits_integer_keyword(header, "THEAP"));
  }
  if (heap_start < 0 || static_cast<std::uint64_t>(heap_start) > data.size())
    return ConvertError::invalid("FITS compressed image heap is outside its data");
  table.row_bytes = static_cast<std::uint64_t>(row_bytes);
  table.rows = static_cast<std::uint64_t>(rows);
  table.heap_start = static_cast<std::uint64_t>(heap_start);
  table.compressed = find_column(table.columns, "COMPRESSED_DATA");
  table.gzipped = find_column(table.columns, "GZIP_COMPRESSED_DATA");
  table.uncompressed = find_column(table.columns, "UNCOMPRESSED_DATA");
  table.zscale = find_column(table.columns, "ZSCALE");
  table.zzero = find_column(table.columns, "ZZERO");
  table.zblank = find_column(table.columns, "ZBLANK");
  if (table.compressed == nullptr || !table.compressed->pointer)
    return ConvertError::invalid("FITS compressed image has no COMPRESSED_DATA column");
  return ok_status();
}

// Parameters: the Rice block size and value width, the quantization and its dither seed.
struct TileParameters {
  unsigned block = 32, bytepix = 4;
  bool floating = false, quantized = false, dither1 = false, dither2 = false;
  std::int64_t dither0 = 1;
  std::optional<double> blank_keyword;
  unsigned stored_width = 4;  // of the stored integers
};

TileParameters read_tile_parameters(std::string_view header, const TileCodec& codec, const TileTable& table) {
  TileParameters p;
  // The ZNAMEn and ZVALn pairs are read up to the first missing name. A value that can't be read
  // or is out of range leaves the default in place.
  for (int i = 1; i <= 9; ++i) {
    const std::string name = fits_string_value(header, "ZNAME" + std::to_string(i));
    if (name.empty()) break;
    const std::optional<double> v = fits_float_keyword(header, "ZVAL" + std::to_string(i));
    if (!v) continue;
    if (name == "BLOCKSIZE" && *v >= 1 && *v <= 1024) p.block = static_cast<unsigned>(*v);
    if (name == "BYTEPIX" && (*v == 1 || *v == 2 || *v == 4)) p.bytepix = static_cast<unsigned>(*v);
  }
  p.floating = codec.zbitpix < 0;
  // Floats count as quantized only when the table has a ZSCALE column; without it their bytes are
  // read as the floats themselves. Dithers apply to quantized floats only, so an integer image
  // ignores ZQUANTIZ.
  p.quantized = p.floating && table.zscale != nullptr;
  const std::string quantize = fits_string_value(header, "ZQUANTIZ");
  p.dither1 = p.quantized && quantize == "SUBTRACTIVE_DITHER_1";
  p.dither2 = p.quantized && quantize == "SUBTRACTIVE_DITHER_2";
  p.dither0 = static_cast<std::int64_t>(fits_float_keyword(header, "ZDITHER0").value_or(1));
  p.blank_keyword = fits_float_keyword(header, "ZBLANK");
  // The stored integers' width: the image's own, or 4 for quantized floats; Rice follows BYTEPIX
  // for integer images.
  p.stored_width = p.quantized ? 4 : static_cast<unsigned>(std::llabs(codec.zbitpix) / 8);
  // For an integer image the width from ZBITPIX replaces any BYTEPIX read above, so 16-bit pixels
  // use the 2-byte Rice settings. BYTEPIX counts only for quantized floats.
  if (codec.rice && !p.quantized) p.bytepix = std::min<unsigned>(p.stored_width, 4);
  return p;
}

// The grid of tiles over the image's (up to) four axes.
struct TileGrid {
  // Unused axes keep 1 throughout, so code written for four axes works for fewer: their loops run
  // once and their factors change nothing.
  std::uint64_t counts[4] = {1, 1, 1, 1}, axes[4] = {1, 1, 1, 1}, sizes[4] = {1, 1, 1, 1};
  std::uint64_t total = 0;
};

// One tile's place: its origin and extent along each axis, and its value count.
struct TilePlace {
  std::uint64_t origin[4], extent[4];
  std::uint64_t count = 0;
};

// Splits the tile number into one index per axis, the first varying fastest. With axes 100 by 50
// and tiles 40 by 50 the counts are 3 and 1; tile 2 starts at (80, 0), is cut at the image's edge
// to 20 by 50 and holds 1000 values.
TilePlace tile_place(const TileGrid& grid, std::uint64_t t) {
  TilePlace place;
  std::uint64_t rest = t;
  for (int i = 0; i < 4; ++i) {
    const std::uint64_t k = rest % grid.counts[i];
    rest /= grid.counts[i];
    place.origin[i] = k * grid.sizes[i];
    place.extent[i] = std::min(grid.sizes[i], grid.axes[i] - place.origin[i]);
  }
  place.count = place.extent[0] * place.extent[1] * place.extent[2] * place.extent[3];
  return place;
}

// Everything the tiles of one image share while they are read, with the buffers each tile
// reuses.
struct TileReader {
  std::span<const std::uint8_t> data;
  TileCodec codec;
  TileTable table;
  TileParameters params;
  TileGrid grid;
  std::vector<std::int64_t> ints;
  std::vector<double> stored;
  std::vector<std::uint8_t> bytes;
};

// Where column `c` of row `row` starts, when `size` bytes of it fit in the row.
std::optional<std::uint64_t> row_field(const TileReader& r, std::uint64_t row, const Column& c, std::uint64_t size) {
  const std::uint64_t at = row * r.table.row_bytes + c.offset;
  if (at + size > r.table.row_bytes * (row + 1)) return std::nullopt;
  return at;
}

// A real (E, J or D) field of a row, or `fallback` without the column or the room for it.
double real_field(const TileReader& r, std::uint64_t row, const Column* c, double fallback) {
  if (c == nullptr) return fallback;
  const auto at = row_field(r, row, *c, c->type == 'E' || c->type == 'J' ? 4 : 8);
  if (!at) return fallback;
  if (c->type == 'E') {
    const std::uint32_t bits = load_u32be(r.data, *at);
    float f = 0;
    std::memcpy(&f, &bits, 4);
    return static_cast<double>(f);
  }
  if (c->type == 'J') return static_cast<double>(static_cast<std::int32_t>(load_u32be(r.data, *at)));
  const std::uint64_t bits = load_u64be(r.data, *at);
  double d = 0;
  std::memcpy(&d, &bits, 8);
  return d;
}

// A tile's bytes in the heap, and whether they are a lossless copy instead of its
// compressed data.
struct TileBytes {
  std::span<const std::uint8_t> in;
  bool raw_copy = false, gzip_copy = false;
};

// The first descriptor holding data: COMPRESSED_DATA, else a lossless copy of the tile; none
// for an empty tile. A descriptor counts the elements of its array, so its bytes are that
// count times the width of the column's element type (2 for the 16-bit copy of 1PI, 4 for
// 1PJ or 1PE).
Result<std::optional<TileBytes>> locate_tile(const TileReader& r, std::uint64_t t) {
  std::uint64_t length = 0, offset = 0, element = 1;
  // Each call overwrites length, offset and element, so the values used below belong to the
  // descriptor that returned true. A descriptor holds the count first, then the offset from the
  // heap's start, in 4 bytes each for P and 8 for Q.
  const auto descriptor = [&](const Column* c) {
    if (c == nullptr || !c->pointer) return false;
    const auto at = row_field(r, t, *c, c->wide ? 16 : 8);
    if (!at) return false;
    length = c->wide ? load_u64be(r.data, *at) : load_u32be(r.data, *at);
    offset = c->wide ? load_u64be(r.data, *at + 8) : load_u32be(r.data, *at + 4);
    element = std::max<std::uint64_t>(column_width(c->type, 1, false, false), 1);
    return length > 0;
  };
  TileBytes tile;
  if (!descriptor(r.table.compressed)) {
    if (descriptor(r.table.gzipped)) {
      tile.gzip_copy = true;
    } else if (descriptor(r.table.uncompressed)) {
      tile.raw_copy = true;
    } else {
      return std::optional<TileBytes>();
    }
  }
  const std::uint64_t heap = r.table.heap_start;
  // Dividing avoids the overflow that multiplying a huge count could cause. With 1000 heap bytes
  // and 2-byte elements, a length over 500 fails here. The offset is likewise checked by
  // subtracting from the space left.
  if (length > (r.data.size() - heap) / element) return tile_error(t + 1, "lies outside the heap");
  length *= element;
  if (offset > r.data.size() - heap || length > r.data.size() - heap - offset)
    return tile_error(t + 1, "lies outside the heap");
  tile.in = r.data.subspan(static_cast<std::size_t>(heap + offset), length);
  return std::optional<TileBytes>(tile);
}

// The tile's stored values into `r.stored`: Rice decoded, or inflated (or copied) big-endian
// values of `width` bytes.
Status decode_tile(TileReader& r, std::uint64_t t, const TileBytes& tile, std::uint64_t count, bool lossless_float,
                   unsigned width) {
  // Lossless copies and unquantized floats take the byte path below even when the codec is Rice.
  if (r.codec.rice && !tile.gzip_copy && !tile.raw_copy && !lossless_float) {
    LQ_TRY(rice_decode(tile.in, count, r.params.bytepix, r.params.block, r.ints, t + 1));
    r.stored.assign(r.ints.begin(), r.ints.end());
    return ok_status();
  }
  r.bytes.clear();
  if (tile.raw_copy || (r.codec.none && !tile.gzip_copy)) {
    r.bytes.assign(tile.in.begin(), tile.in.end());
  } else {
    InflateOptions inflate;
    inflate.format = InflateFormat::Gzip;
    // Caps the output at one byte more than the tile needs. An outcome reported as full is
    // accepted too, and the size check below decides whether there are enough values.
    inflate.max_output = count * width + 1;
    const InflateOutcome outcome = inflate_bounded(tile.in, inflate, r.bytes);
    if (outcome.stop != InflateStop::Ended && !outcome.full) return tile_error(t + 1, "does not inflate");
  }
  if (r.bytes.size() < count * width) return tile_error(t + 1, "holds fewer values than its extent");
  big_endian_values(r.bytes, width, r.codec.gzip2 && !tile.raw_copy, lossless_float, count, r.stored);
  return ok_status();
}

// The tile's stored values into the image at its place: quantized floats back to values
// (with the subtractive dither), blanks to NaN.
void place_tile(const TileReader& r, std::uint64_t t, const TilePlace& place, bool lossless_float,
                FitsTileImage& image) {
  const TileParameters& p = r.params;
  const auto& randoms = dither_randoms();
  const double scale = real_field(r, t, r.table.zscale, 1.0), zero = real_field(r, t, r.table.zzero, 0.0);
  // A ZBLANK column, with one value a tile, takes precedence over the keyword, and kNullValue
  // serves when there is neither. Integer images test for blanks only if one of the two exists,
  // quantized floats always.
  const double blank =
      r.table.zblank != nullptr ? real_field(r, t, r.table.zblank, 0) : p.blank_keyword.value_or(kNullValue);
  const bool has_blank = r.table.zblank != nullptr || p.blank_keyword.has_value() || p.quantized;
  // The start in the random table depends only on the tile number and ZDITHER0, so a tile can be
  // restored without the ones before it. The second modulo brings a negative sum into range: -1
  // gives (-1 + 10000) % 10000 = 9999.
  std::int64_t seed = ((static_cast<std::int64_t>(t) + p.dither0 - 1) % static_cast<std::int64_t>(kRandomCount) +
                       static_cast<std::int64_t>(kRandomCount)) %
                      static_cast<std::int64_t>(kRandomCount);
  std::size_t next = static_cast<std::size_t>(randoms[static_cast<std::size_t>(seed)] * 500);
  const std::uint64_t *origin = place.origin, *extent = place.extent, *axes = r.grid.axes;
  std::uint64_t i = 0;
  for (std::uint64_t w = 0; w < extent[3]; ++w)
    for (std::uint64_t z = 0; z < extent[2]; ++z)
      for (std::uint64_t y = 0; y < extent[1]; ++y)
        for (std::uint64_t x = 0; x < extent[0]; ++x, ++i) {
          double v = r.stored[i];
          if (!lossless_float) {
            // The blank is tested first, on the stored value, so it is never scaled. Lossless
            // floats skip this whole step, being pixel values already.
            if (has_blank && v == blank) {
              v = std::numeric_limits<double>::quiet_NaN();
            } else if (p.dither2 && v == kZeroValue) {
              v = 0;
            } else if (p.dither1 || p.dither2) {
              // A stored 10 with random number 0.25, scale 2 and zero 100 gives (10 - 0.25 + 0.5)
              // * 2 + 100 = 120.5.
              v = (v - randoms[next] + 0.5) * scale + zero;
            } else if (p.quantized) {
              v = v * scale + zero;
            }
            if (p.dither1 || p.dither2) {
              // The index moves on for blanks and exact zeros too, because the sequence goes by
              // pixel position; skipping one would shift the random number of later pixels. At the
              // table's end the next seed gives a new start.
              if (++next == kRandomCount) {
                seed = (seed + 1) % static_cast<std::int64_t>(kRandomCount);
                next = static_cast<std::size_t>(randoms[static_cast<std::size_t>(seed)] * 500);
              }
            }
          }
          // Restored 32-bit floats are floats, as the image stored them.
          if (r.codec.zbitpix == -32) v = static_cast<double>(static_cast<float>(v));
          // Flat index with the first axis fastest. With axes 100 by 50, x = 3 and y = 1 in a tile
          // starting at (80, 0) give (0 + 1) * 100 + 80 + 3 = 183.
          const std::uint64_t at =
              (((origin[3] + w) * axes[2] + origin[2] + z) * axes[1] + origin[1] + y) * axes[0] + origin[0] + x;
          image.values[at] = v;
        }
}

// One tile read into the image; an empty tile stays undefined.
Status read_tile(TileReader& r, std::uint64_t t, FitsTileImage& image) {
  const TilePlace place = tile_place(r.grid, t);
  LQ_ASSIGN_OR_RETURN(const std::optional<TileBytes> tile, locate_tile(r, t));
  if (!tile) return ok_status();
  // Tiles of one image can differ here: in a quantized 64-bit float image, normal tiles hold
  // 4-byte integers, while tiles from a copy column hold 8-byte floats and need no scaling.
  const bool lossless_float = r.params.floating && (tile->gzip_copy || tile->raw_copy || !r.params.quantized);
  const unsigned width =
      lossless_float ? static_cast<unsigned>(std::llabs(r.codec.zbitpix) / 8) : r.params.stored_width;
  LQ_TRY(decode_tile(r, t, *tile, place.count, lossless_float, width));
  place_tile(r, t, place, lossless_float, image);
  return ok_status();
}

}  // namespace
}  // namespace fits_tiles

Result<FitsTileImage> read_fits_tile_image(std::string_view header, std::span<const std::uint8_t> data,
                                           std::uint64_t max_axis, std::uint64_t max_values) {
  using namespace fits_tiles;
  TileReader r;
  r.data = data;
  LQ_ASSIGN_OR_RETURN(r.codec, read_tile_codec(header));
  FitsTileImage image;
  LQ_ASSIGN_OR_RETURN(const std::vector<std::uint64_t> tiles, read_tile_axes(header, max_axis, max_values, image));
  LQ_TRY(read_tile_table(header, data, r.table));
  r.params = read_tile_parameters(header, r.codec, r.table);
  std::uint64_t values = 1;
  for (std::size_t i = 0; i < image.axes.size(); ++i) {
    r.grid.axes[i] = image.axes[i];
    r.grid.sizes[i] = tiles[i];
    // Rounds up so that a partial tile at the edge counts: (100 + 40 - 1) / 40 = 3.
    r.grid.counts[i] = (image.axes[i] + tiles[i] - 1) / tiles[i];
    values *= image.axes[i];
  }
  r.grid.total = r.grid.counts[0] * r.grid.counts[1] * r.grid.counts[2] * r.grid.counts[3];
  // Tile t is read from row t, so the rows must match the grid exactly.
  if (r.grid.total != r.table.rows)
    return ConvertError::invalid("FITS compressed image has " + std::to_string(r.table.rows) +
                                 " tiles; its axes need " + std::to_string(r.grid.total));
  // NaN goes in first because read_tile writes nothing for a tile without data.
  image.values.assign(values, std::numeric_limits<double>::quiet_NaN());
  for (std::uint64_t t = 0; t < r.grid.total; ++t) LQ_TRY(read_tile(r, t, image));
  // The integer image's own scaling, as BSCALE and BZERO of an uncompressed one.
  const double bscale = fits_float_keyword(header, "BSCALE").value_or(1.0);
  const double bzero = fits_float_keyword(header, "BZERO").value_or(0.0);
  // Applied after all tiles are placed, so blanks are compared with unscaled integers and stay NaN
  // through the arithmetic. A stored 5 with BSCALE 2 and BZERO 100 gives 110; floating images
  // ignore both keywords.
  if (!r.params.floating && (bscale != 1.0 || bzero != 0.0))
    for (double& v : image.values) v = std::fma(v, bscale, bzero);
  return image;
}

}  // namespace lq
