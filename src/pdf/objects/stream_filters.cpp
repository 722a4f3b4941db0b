// CCITT fax decoding with damaged-row recovery, the CCITT parameters of an image stream,
// and PNG predictors undone by our own code.
#include <algorithm>
#include <limits>

#include "base/byte_cursor.hpp"
#include "pdf/internal.hpp"

namespace lq::pdf {

namespace {

// An overflowing product becomes UINT64_MAX instead of wrapping, so a huge width times height
// cannot pass the limit comparison in decode_ccitt_fax as a small number.
std::uint64_t sat_mul(std::uint64_t a, std::uint64_t b) { return lq::checked_mul(a, b).value_or(UINT64_MAX); }

// Clamps instead of truncating: 2^32 + 1 becomes 4294967295, where a plain cast would give 1.
std::uint32_t to_u32(std::uint64_t v) {
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(v, std::numeric_limits<std::uint32_t>::max()));
}

// Writes the low `count` bits, highest first. A zero byte is added whenever bit_count reaches a
// multiple of 8, so only 1 bits need storing and the unused tail of the last byte stays 0. On an
// empty writer, 0b0001 in 4 bits gives the byte 0x10 and bit_count 4.
void append_bits(BitWriter& w, std::uint32_t bits, int count) {
  for (int i = count - 1; i >= 0; --i) {
    if (w.bit_count % 8 == 0) w.bytes.push_back(0);
    if ((bits >> i) & 1u) w.bytes.back() |= static_cast<std::uint8_t>(0x80u >> (w.bit_count % 8));
    ++w.bit_count;
  }
}

// An end-of-line code and the tag bit of a two-dimensionally coded row.
void append_eol_2d(BitWriter& w) {
  // The value 1 in 12 bits is eleven zeros and a one, the pattern eol_positions searches for.
  append_bits(w, 1, 12);
  // Tag 0 announces a two-dimensional row, so the bits a caller appends next are read as pass and
  // vertical codes.
  append_bits(w, 0, 1);
}

// Bit positions j where bits j..j+10 are 0 and bit j+11 is 1, at most `cap` of them.
std::vector<std::uint64_t> eol_positions(std::span<const std::uint8_t> data, std::uint64_t cap) {
  // A longer run of zeros counts once, through its last eleven: fifteen zeros and then a one at
  // bit 15 give position 4. The surplus zeros stay with the row before, so the range from p[k] to
  // p[k + 1] holds one end-of-line code, its tag bit and the row's data.
  std::vector<std::uint64_t> out;
  if (data.size() < 2) return out;
  const std::uint64_t total = std::uint64_t{data.size()} * 8;
  std::uint64_t zeros = 0;
  for (std::uint64_t i = 0; i < total; ++i) {
    const bool one = (data[static_cast<std::size_t>(i >> 3)] >> (7 - (i & 7))) & 1u;
    if (!one) {
      ++zeros;
      continue;
    }
    if (zeros >= 11) {
      out.push_back(i - 11);
      if (out.size() > cap) break;
    }
    zeros = 0;
  }
  return out;
}

// The repaired streams for a damaged row k, in the order they are tried.
std::vector<BitWriter> repairs_for_row(std::span<const std::uint8_t> data, const std::vector<std::uint64_t>& p,
                                       std::uint64_t k, std::uint64_t r, const Bytes* last_good_row) {
  // The caller must ensure k + 1 < p.size(), because p[k + 1] marks where the damaged row ends.
  // Each repair keeps everything before p[k] and from p[k + 1] on, and puts one substitute row
  // between them. With coded rows A B C D and k = 1, the middle two repairs are A A C D and A C C
  // D.
  const std::uint64_t end = std::uint64_t{data.size()} * 8;
  std::vector<BitWriter> out;
  // last_good_row is decoded row r - 1, which lies directly above row k only when k equals r.
  if (k == r && last_good_row != nullptr) {
    BitWriter w;
    copy_bit_range(data, 0, p[k], w);
    append_eol_2d(w);
    bool any = false;
    bool in_run = false;
    // A run is counted at its first pixel, so the values 255 0 0 255 0 give two pass codes.
    for (std::uint8_t px : *last_good_row) {
      if (px == 0 && !in_run) {
        append_bits(w, 0b0001, 4);  // a pass code for each run of 0-valued pixels
        any = true;
      }
      in_run = px == 0;
    }
    if (!any) append_bits(w, 1, 1);  // vertical zero
    copy_bit_range(data, p[k + 1], end, w);
    out.push_back(std::move(w));
  }
  // Repeats the coded bits of row k - 1. Two-dimensional codes are relative to the row above, so
  // equal bits need not decode to equal pixels.
  if (k > 0) {
    BitWriter w;
    copy_bit_range(data, 0, p[k], w);
    copy_bit_range(data, p[k - 1], p[k], w);
    copy_bit_range(data, p[k + 1], end, w);
    out.push_back(std::move(w));
    // Repeating the following row needs p[k + 2] as its end.
    if (k + 2 < p.size()) {
      BitWriter n;
      copy_bit_range(data, 0, p[k], n);
      copy_bit_range(data, p[k + 1], p[k + 2], n);
      copy_bit_range(data, p[k + 1], end, n);
      out.push_back(std::move(n));
    }
  }
  // This last repair needs no neighbouring row, so the list is never empty: the row becomes a
  // single vertical-zero code.
  BitWriter w;
  copy_bit_range(data, 0, p[k], w);
  append_eol_2d(w);
  append_bits(w, 1, 1);
  copy_bit_range(data, p[k + 1], end, w);
  out.push_back(std::move(w));
  return out;
}

// DecodeParms (or DP) of a stream, references not followed: a dictionary, or the first
// element of an array when that is a direct dictionary.
std::optional<PdfObject> direct_ccitt_parms(const PdfObject& stream) {
  PdfObject parms = stream.get("DecodeParms");
  // A reference that resolves to null does not fall back to DP; it is refused on the next line.
  if (parms.is_null() && !parms.is_indirect()) parms = stream.get("DP");
  if (parms.is_indirect()) return std::nullopt;
  if (parms.is_array()) {
    // An empty array gives a null item here and so ends as "none".
    PdfObject first = parms.at(0);
    if (first.is_indirect() || !first.is_dict()) return std::nullopt;
    return first;
  }
  if (parms.is_dict()) return parms;
  return std::nullopt;
}

// A value given by reference counts as absent, and so does one that is not an integer; callers
// then use their default.
std::optional<std::int64_t> direct_int(const PdfObject& dict, std::string_view key) {
  PdfObject v = dict.get(key);
  if (v.is_indirect()) return std::nullopt;
  return v.as_int();
}
std::optional<bool> direct_bool(const PdfObject& dict, std::string_view key) {
  PdfObject v = dict.get(key);
  if (v.is_indirect()) return std::nullopt;
  return v.as_bool();
}

// Undoes the PNG predictor over rows of n + 1 bytes; a trailing partial row is dropped.
Bytes undo_png_rows(const Bytes& data, std::uint64_t n, std::uint64_t bpp) {
  // Without one full row of n + 1 bytes there is nothing to undo. The test also keeps n + 1 from
  // overflowing and rows * n below data.size().
  if (n == 0 || n >= data.size()) return {};
  const std::uint64_t stride = n + 1;
  const std::uint64_t rows = data.size() / stride;
  Bytes out(static_cast<std::size_t>(rows * n));
  for (std::uint64_t row = 0; row < rows; ++row) {
    const std::uint8_t* src = data.data() + row * stride;
    std::uint8_t* dst = out.data() + row * n;
    // Points at the row above in the output, since the predictors work on decoded bytes. Rows must
    // therefore be processed from top to bottom and bytes from left to right.
    const std::uint8_t* prior = row > 0 ? dst - n : nullptr;
    const std::uint8_t type = src[0];
    for (std::uint64_t i = 0; i < n; ++i) {
      const int x = src[1 + i];
      const int a = i >= bpp ? dst[i - bpp] : 0;
      const int b = prior != nullptr ? prior[i] : 0;
      const int c = (prior != nullptr && i >= bpp) ? prior[i - bpp] : 0;
      int v = x;
      switch (type) {
        case 1: v = x + a; break;
        case 2: v = x + b; break;
        // The sum is taken as int, so it does not wrap before halving: 200 and 100 average to 150.
        case 3: v = x + (a + b) / 2; break;
        case 4: {
          // Paeth: picks the neighbour closest to a + b - c, with ties going to a, then b. For a =
          // 100, b = 50, c = 60 the distances are 10, 40 and 30, so a is added.
          const int pa = std::abs(b - c);
          const int pb = std::abs(a - c);
          const int pc = std::abs(a + b - 2 * c);
          v = x + ((pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c));
          break;
        }
        default: break;  // 0 and unknown types: the bytes as they are
      }
      // Predictor sums are modulo 256: 200 + 100 is stored as 44.
      dst[i] = static_cast<std::uint8_t>(v & 0xFF);
    }
  }
  return out;
}

}  // namespace

void copy_bit_range(std::span<const std::uint8_t> bytes, std::uint64_t start_bit, std::uint64_t end_bit,
                    BitWriter& writer) {
  // An end beyond the data is cut to its last bit, and a start at or past the end copies nothing.
  end_bit = std::min<std::uint64_t>(end_bit, std::uint64_t{bytes.size()} * 8);
  std::uint64_t i = start_bit;
  // Whole bytes at once when both sides are aligned.
  while (i < end_bit) {
    // Copying from bit 3 to 27 into a writer holding 3 bits takes five single bits, two whole
    // bytes, then three single bits. If the two positions differ modulo 8 they never align
    // together, and the whole range goes bit by bit.
    if (i % 8 == 0 && writer.bit_count % 8 == 0 && end_bit - i >= 8) {
      const std::uint64_t whole = (end_bit - i) / 8;
      const auto from = bytes.begin() + static_cast<std::ptrdiff_t>(i / 8);
      writer.bytes.insert(writer.bytes.end(), from, from + static_cast<std::ptrdiff_t>(whole));
      writer.bit_count += whole * 8;
      i += whole * 8;
      continue;
    }
    append_bits(writer, (bytes[static_cast<std::size_t>(i >> 3)] >> (7 - (i & 7))) & 1u, 1);
    ++i;
  }
}

CcittSettings ccitt_settings(const InlineImageParams& params) {
  CcittSettings s;
  // Only the sign of K selects the coding; the value itself is passed along as well.
  s.coding = params.k < 0 ? -1 : params.k == 0 ? 0 : 1;
  s.k = params.k;
  // The larger value wins, so a Columns entry of 100 on an image 200 wide still gives 200.
  s.columns = to_u32(std::max(params.columns, params.width));
  s.rows = to_u32(std::max(params.rows, params.height));
  s.end_of_block = params.end_of_block;
  s.end_of_line = params.end_of_line;
  s.encoded_byte_align = params.encoded_byte_align;
  s.black_is_1 = params.black_is_1;
  return s;
}

std::optional<Bytes> try_ccitt_decode(std::span<const std::uint8_t> bytes, const CcittSettings& settings,
                                      std::uint64_t expected_pixels) {
  CcittRun run = run_ccitt_decoder(bytes, settings, expected_pixels);
  // Output that is too short counts as a failure, while surplus pixels are cut off below.
  if (run.failed || run.pixels.size() < expected_pixels) return std::nullopt;
  run.pixels.resize(static_cast<std::size_t>(expected_pixels));
  return std::move(run.pixels);
}

std::optional<Bytes> decode_ccitt_fax(const InlineImageParams& params, std::span<const std::uint8_t> data,
                                      std::uint64_t limit) {
  const std::uint64_t expected = sat_mul(params.width, params.height);
  // Checked before decoding, so an oversized image costs no decoder run.
  if (expected > limit) return std::nullopt;
  const CcittSettings settings = ccitt_settings(params);
  CcittRun first = run_ccitt_decoder(data, settings, expected);
  if (!first.failed && first.pixels.size() >= expected) {
    first.pixels.resize(static_cast<std::size_t>(expected));
    return std::move(first.pixels);
  }
  // Recovery finds rows by their end-of-line codes and splices in rows with a tag bit, which calls
  // for K of at least 1 and EndOfLine. Splicing also shifts later bits, which would break
  // byte-aligned rows. DamagedRowsBeforeError only switches recovery on or off here.
  if (params.k < 1 || !params.end_of_line || params.damaged_rows_before_error == 0 || params.encoded_byte_align) {
    return std::nullopt;
  }
  // Recovery: find the row that broke and code it again from its neighbours.
  const std::uint64_t r = first.rows_done;
  std::optional<Bytes> last_good;
  if (r > 0) {
    const std::uint64_t from = sat_mul(r - 1, params.width);
    // The first test keeps the unsigned subtraction from wrapping. If row r - 1 is not complete,
    // last_good stays empty and the pass-code repair is skipped.
    if (from <= first.pixels.size() && first.pixels.size() - from >= params.width) {
      last_good.emplace(first.pixels.begin() + static_cast<std::ptrdiff_t>(from),
                        first.pixels.begin() + static_cast<std::ptrdiff_t>(from + params.width));
    }
  }
  const std::vector<std::uint64_t> p = eol_positions(data, std::uint64_t{settings.rows} + 6);
  std::vector<std::uint64_t> candidates;
  if (r > 0) {
    // The row where decoding stopped is tried first, then its neighbours, as damage may surface
    // only in a later row. For r = 5 of 10 rows the order is 5, 4, 6.
    candidates = {r, r - 1};
    if (r + 1 < settings.rows) candidates.push_back(r + 1);
  } else {
    candidates = {0};
    if (settings.rows > 1) candidates.push_back(1);
  }
  for (std::uint64_t k : candidates) {
    if (k + 1 >= p.size()) continue;
    for (const BitWriter& repaired : repairs_for_row(data, p, k, r, last_good ? &*last_good : nullptr)) {
      // Each attempt decodes the whole image again, and the first one that yields all expected
      // pixels is returned. Only one row is replaced per attempt.
      if (auto pixels = try_ccitt_decode(repaired.bytes, settings, expected)) return pixels;
    }
  }
  return std::nullopt;
}

InlineImageParams read_ccitt_params(const PdfObject& image_stream, std::uint64_t width, std::uint64_t height) {
  InlineImageParams params;
  params.width = width;
  params.height = height;
  params.columns = width;
  params.rows = height;
  if (auto dict = direct_ccitt_parms(image_stream)) {
    params.k = direct_int(*dict, "K").value_or(0);
    // A negative entry becomes 0, is raised to 1 below, and then loses to the image width in
    // ccitt_settings.
    if (auto v = direct_int(*dict, "Columns")) params.columns = *v < 0 ? 0 : static_cast<std::uint64_t>(*v);
    if (auto v = direct_int(*dict, "Rows")) params.rows = *v < 0 ? 0 : static_cast<std::uint64_t>(*v);
    params.end_of_block = direct_bool(*dict, "EndOfBlock").value_or(true);
    params.end_of_line = direct_bool(*dict, "EndOfLine").value_or(false);
    params.encoded_byte_align = direct_bool(*dict, "EncodedByteAlign").value_or(false);
    params.black_is_1 = direct_bool(*dict, "BlackIs1").value_or(false);
    // A negative count becomes 0, which turns recovery off.
    params.damaged_rows_before_error =
        static_cast<std::uint64_t>(std::max<std::int64_t>(0, direct_int(*dict, "DamagedRowsBeforeError").value_or(0)));
  }
  params.columns = std::max<std::uint64_t>(params.columns, 1);
  params.rows = std::max<std::uint64_t>(params.rows, 1);
  params.interpolate = image_stream.get("Interpolate").as_bool().value_or(false);
  // These are fixed values matching the decoder's output of one byte per pixel, not entries read
  // from the stream.
  params.color_space = "/G";
  params.filter = "/CCITTFaxDecode";
  params.bits_per_component = 8;
  params.image_mask = false;
  return params;
}

Result<Bytes> decode_predicted_stream(PdfDocument& /*document*/, const PdfObject& image_stream,
                                      std::uint64_t content_limit) {
  // References are followed by the object layer as the entries are read.
  PdfObject entry = image_stream.get("DecodeParms");
  if (entry.is_null()) entry = image_stream.get("DP");
  std::optional<PdfObject> parms;
  if (entry.is_dict()) {
    parms = entry;
  } else if (entry.is_array()) {
    for (const PdfObject& item : entry.items()) {
      // Takes the first dictionary that has a Predictor, wherever it stands in the array.
      if (item.is_dict() && item.has_key("Predictor")) {
        parms = item;
        break;
      }
    }
  }
  const std::optional<std::int64_t> predictor = parms ? parms->get("Predictor").as_int() : std::nullopt;
  // Only 10 to 15 are PNG predictors; everything else, including no predictor, takes the ordinary
  // decoding path. Which of the six is named does not matter further, since each row carries its
  // own type byte.
  if (!predictor || *predictor < 10 || *predictor > 15) {
    return decode_stream(image_stream, content_limit).into_result();
  }
  auto param = [&](std::string_view key, std::int64_t fallback) {
    // The minimum of 1 keeps the row length computed below from being 0.
    return static_cast<std::uint64_t>(std::max<std::int64_t>(1, direct_int(*parms, key).value_or(fallback)));
  };
  const std::uint64_t colors = param("Colors", 1);
  const std::uint64_t bpc = param("BitsPerComponent", 8);
  const std::uint64_t columns = param("Columns", 1);

  // The library decodes a copy without DecodeParms, so it applies no predictor itself.
  PdfObject dict = image_stream.dict_copy();
  // Both spellings must go from the copy, or the predictor could be applied twice; the document's
  // own dictionary is untouched.
  dict.remove("DecodeParms");
  dict.remove("DP");
  LQ_ASSIGN_OR_RETURN(Bytes raw, image_stream.raw_bytes());
  const PdfObject copy = PdfObject::stream(dict, std::move(raw));
  // The limit covers the data before the predictor is undone, type bytes included: 10 rows of 300
  // bytes count as 3010.
  LQ_ASSIGN_OR_RETURN(Bytes decoded, decode_stream(copy, content_limit).into_result());

  const auto pixel_bits = lq::checked_mul(colors, bpc);
  const auto row_bits = pixel_bits ? lq::checked_mul(*pixel_bits, columns) : std::nullopt;
  // An overflowing row size gives an empty success, not an error.
  if (!row_bits) return Bytes{};
  // Both sizes round up to whole bytes. Three 8-bit colors over 100 columns give n = 300 and bpp =
  // 3; one 1-bit color over 10 columns gives n = 2 and bpp = 1.
  const std::uint64_t n = *row_bits / 8 + (*row_bits % 8 != 0 ? 1 : 0);
  const std::uint64_t bpp = std::max<std::uint64_t>(1, *pixel_bits / 8 + (*pixel_bits % 8 != 0 ? 1 : 0));
  return undo_png_rows(decoded, n, bpp);
}

}  // namespace lq::pdf
