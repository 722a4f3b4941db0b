// Stream decoding under a byte limit: FlateDecode, LZWDecode, ASCII85Decode,
// ASCIIHexDecode and RunLengthDecode with the Flate/LZW predictors, each stage stopping as
// soon as its output would pass the limit. The same decoders replace the library's own for
// the streams it decodes while reading objects (object streams, cross-reference streams),
// so no decode anywhere runs without a cap.
#include "base/ascii.hpp"
#include "pdf/objects/qpdf_access.hpp"

#include <limits>
#include <mutex>
#include <qpdf/Pipeline.hh>
#include <qpdf/QPDFStreamFilter.hh>
#include <stdexcept>

#include "base/inflate.hpp"

namespace lq::pdf {

namespace {

// 134217728 bytes is 128 MiB (128 * 1024 * 1024). It is the starting limit of each thread for the
// streams the library decodes, until that thread calls set_library_stream_limit.
constexpr std::uint64_t kDefaultLibraryStreamLimit = 134217728;
thread_local std::uint64_t t_library_stream_limit = kDefaultLibraryStreamLimit;

// The flag in DecodeError separates the two kinds of failure: true here for output over the limit,
// false in data_error for input that cannot be decoded.
DecodeError limit_error(std::uint64_t limit) {
  return DecodeError{true, "decoded stream data exceeds the limit of " + std::to_string(limit) + " bytes"};
}
DecodeError data_error(std::string text) { return DecodeError{false, std::move(text)}; }

// Output of one stage, refusing to grow past the limit.
class CappedOutput {
 public:
  explicit CappedOutput(std::uint64_t limit) : limit_(limit) {}
  bool push(std::uint8_t b) {
    if (out_.size() >= limit_) return false;
    out_.push_back(b);
    return true;
  }
  bool append(const std::uint8_t* p, std::size_t n) {
    // The test on n comes first so that limit_ - n cannot wrap below zero. With a limit of 10, 8
    // bytes held and n of 3, 8 > 7 refuses the whole block; nothing is written in part.
    if (n > limit_ || out_.size() > limit_ - n) return false;
    out_.insert(out_.end(), p, p + n);
    return true;
  }
  Bytes take() { return std::move(out_); }
  std::size_t size() const { return out_.size(); }

 private:
  Bytes out_;
  std::uint64_t limit_;
};

using StageResult = std::variant<Bytes, DecodeError>;

// Whether zlib data that ran out before its end holds a whole DEFLATE stream, only its
// checksum missing (as some writers leave it): the data after the two-byte header inflated
// as bare DEFLATE reaches its end marker.
bool deflate_is_whole(std::span<const std::uint8_t> in, std::uint64_t stop) {
  // The two bytes skipped below are the zlib header, so anything shorter has no DEFLATE data to
  // test and subspan(2) would be out of range.
  if (in.size() < 2) return false;
  Bytes scratch;
  const InflateOutcome raw =
      inflate_bounded(in.subspan(2), InflateOptions{.format = InflateFormat::Raw, .max_output = stop}, scratch);
  return raw.stop == InflateStop::Ended || raw.stop == InflateStop::Full;
}

StageResult flate_decode(std::span<const std::uint8_t> in, std::uint64_t limit, bool* cut_short) {
  // One byte past the limit tells "exactly the limit" from "more"; input that ends before
  // the end of the deflate stream keeps what was decoded, and tells the caller.
  const std::uint64_t stop = limit == std::numeric_limits<std::uint64_t>::max() ? limit : limit + 1;
  Bytes out;
  const InflateOutcome outcome = inflate_bounded(
      in, InflateOptions{.format = InflateFormat::Zlib, .max_output = stop, .cut_short = InflateCutShort::Fail}, out);
  // With a limit of 100, stop is 101: output of exactly 100 bytes passes and a 101st byte makes
  // this an error. When the limit is the largest 64-bit value, stop equals it and this test cannot
  // succeed.
  if (outcome.full && out.size() > limit) return limit_error(limit);
  switch (outcome.stop) {
    case InflateStop::CannotStart: return data_error("flate: " + std::string(inflate_cannot_start_text()));
    case InflateStop::CutShort:
      // The pointer is tested first, so a caller that passes none skips the second inflate. The
      // flag is only ever raised here, which lets several stages share one flag without a later
      // stage clearing it.
      if (cut_short && !deflate_is_whole(in, stop)) *cut_short = true;
      return out;
    case InflateStop::Ended:
    case InflateStop::Full: return out;
    case InflateStop::BadData:
    case InflateStop::OutOfMemory:
    case InflateStop::InputFailed:
      break;
  }
  return data_error("flate: inflate: data: " +
                    (outcome.message.empty() ? std::string("invalid compressed data") : outcome.message));
}

StageResult lzw_decode(std::span<const std::uint8_t> in, std::uint64_t limit, int early_change) {
  // Table entries: prefix code, last byte and string length; strings are written backwards.
  struct Entry {
    // Each string is stored as the code of its leading part plus one final byte, so adding an
    // entry costs the same however long the string is. 0xFFFF marks the end of the chain; it
    // cannot be mistaken for a code, as the table stops at 4096 entries.
    std::uint16_t prefix;
    std::uint8_t byte;
    std::uint32_t length;
  };
  std::vector<Entry> table;
  table.reserve(4096);
  auto reset = [&] {
    table.clear();
    for (int i = 0; i < 256; ++i) table.push_back(Entry{0xFFFF, static_cast<std::uint8_t>(i), 1});
    // Codes 256 and 257 are handled before any table lookup. Their entries only hold the places,
    // so that the first string learned gets code 258.
    table.push_back(Entry{0xFFFF, 0, 0});  // 256 clear
    table.push_back(Entry{0xFFFF, 0, 0});  // 257 end of data
  };
  reset();
  CappedOutput out(limit);
  std::vector<std::uint8_t> scratch;
  std::uint64_t bit_pos = 0;
  const std::uint64_t total_bits = static_cast<std::uint64_t>(in.size()) * 8;
  int code_bits = 9;
  // -1 means no code has been read since the start or the last clear. The next code must then be a
  // single byte, and it adds no table entry, since an entry needs a string before it.
  int previous = -1;
  auto write_string = [&](int code, std::uint8_t* first_byte) -> bool {
    std::uint32_t len = table[code].length;
    scratch.resize(len);
    int c = code;
    // Following the prefixes yields the last byte first, so scratch is filled from its end; the
    // stored length says where to begin. scratch[0] is then the string's first byte, which the
    // caller needs for the new table entry.
    for (std::uint32_t i = len; i > 0; --i) {
      scratch[i - 1] = table[c].byte;
      c = table[c].prefix;
    }
    *first_byte = scratch[0];
    return out.append(scratch.data(), len);
  };
  // Leftover bits too few for a whole code are ignored, and input that runs out without code 257
  // ends the data normally.
  while (bit_pos + code_bits <= total_bits) {
    int code = 0;
    // Codes are packed with the highest bit first and may straddle bytes: p >> 3 picks the byte
    // and 7 - (p & 7) the bit within it.
    for (int i = 0; i < code_bits; ++i) {
      std::uint64_t p = bit_pos + i;
      code = (code << 1) | ((in[p >> 3] >> (7 - (p & 7))) & 1);
    }
    bit_pos += code_bits;
    if (code == 256) {
      reset();
      code_bits = 9;
      previous = -1;
      continue;
    }
    if (code == 257) break;
    std::uint8_t first = 0;
    if (previous < 0) {
      if (code > 255) return data_error("lzw: invalid first code");
      if (!write_string(code, &first)) return limit_error(limit);
    } else if (code < static_cast<int>(table.size())) {
      if (!write_string(code, &first)) return limit_error(limit);
      if (table.size() < 4096) {
        // The new entry is the previous string plus the first byte of the current one, so the
        // current string has to be written first to learn that byte. A full table learns nothing
        // more but still decodes.
        table.push_back(Entry{static_cast<std::uint16_t>(previous), first, table[previous].length + 1});
      }
    } else if (code == static_cast<int>(table.size()) && table.size() < 4096) {
      // The code being defined: previous string plus its own first byte.
      std::uint8_t prev_first = 0;
      {
        int c = previous;
        while (table[c].prefix != 0xFFFF) c = table[c].prefix;
        prev_first = table[c].byte;
      }
      // The entry must exist before write_string looks it up. After a clear, the codes 65, 258
      // show the case: 258 is not yet in the table, so it becomes "A" plus its own first byte "A",
      // and "AA" is written.
      table.push_back(Entry{static_cast<std::uint16_t>(previous), prev_first, table[previous].length + 1});
      if (!write_string(code, &first)) return limit_error(limit);
    } else {
      return data_error("lzw: bad code " + std::to_string(code));
    }
    previous = code;
    // The width of the next code follows from the table size after this one. With early_change 1
    // the change to 10 bits comes at 511 entries, with 0 at 512; a mismatch with the encoder would
    // misread every code that follows.
    std::size_t next = table.size() + static_cast<std::size_t>(early_change);
    if (next >= 4096) {
      code_bits = 12;
    } else if (next >= 2048) {
      code_bits = 12;
    } else if (next >= 1024) {
      code_bits = 11;
    } else if (next >= 512) {
      code_bits = 10;
    } else {
      code_bits = 9;
    }
  }
  return out.take();
}

StageResult ascii85_decode(std::span<const std::uint8_t> in, std::uint64_t limit) {
  CappedOutput out(limit);
  std::uint32_t group[5];
  int count = 0;
  std::size_t i = 0;
  // An optional leading "<~" is accepted.
  if (in.size() >= 2 && in[0] == '<' && in[1] == '~') i = 2;
  bool ended = false;
  for (; i < in.size(); ++i) {
    std::uint8_t c = in[i];
    if (is_pdf_white_space(c)) continue;
    if (c == '~') {
      ended = true;
      break;
    }
    // 'z' stands for four zero bytes only between groups. Inside a group it falls through to the
    // range check below, which rejects it because it lies above 'u'.
    if (c == 'z' && count == 0) {
      for (int k = 0; k < 4; ++k)
        if (!out.push(0)) return limit_error(limit);
      continue;
    }
    if (c < '!' || c > 'u') return data_error("ascii85: invalid character in stream data");
    group[count++] = c - '!';
    if (count == 5) {
      // Five digits can reach 85^5 - 1 = 4437053124, more than 32 bits hold, so the sum needs 64
      // bits for the range check to see the excess.
      std::uint64_t v = 0;
      for (int k = 0; k < 5; ++k) v = v * 85 + group[k];
      if (v > 0xFFFFFFFFu) return data_error("ascii85: group value out of range");
      for (int k = 3; k >= 0; --k)
        if (!out.push(static_cast<std::uint8_t>(v >> (8 * k)))) return limit_error(limit);
      count = 0;
    }
  }
  (void)ended;
  // A final group of n characters gives n - 1 bytes, so a single character carries no whole byte.
  if (count == 1) return data_error("ascii85: final group has a single character");
  if (count > 1) {
    // Padding with the highest digit makes up for the low part the encoder dropped. "5l" has the
    // digits 20 and 75; padded with 84 the top byte is 65 ('A'), whereas padding with 0 would give
    // 64.
    for (int k = count; k < 5; ++k) group[k] = 84;
    std::uint64_t v = 0;
    for (int k = 0; k < 5; ++k) v = v * 85 + group[k];
    if (v > 0xFFFFFFFFu) return data_error("ascii85: group value out of range");
    for (int k = 0; k < count - 1; ++k)
      if (!out.push(static_cast<std::uint8_t>(v >> (8 * (3 - k))))) return limit_error(limit);
  }
  return out.take();
}

StageResult asciihex_decode(std::span<const std::uint8_t> in, std::uint64_t limit) {
  CappedOutput out(limit);
  // Holds the first digit of a pair, or -1 between pairs, so white space may fall between the two
  // digits.
  int high = -1;
  for (std::uint8_t c : in) {
    if (c == '>') break;
    if (is_pdf_white_space(c)) continue;
    int v = ascii_hex_value(c);
    if (v < 0) return data_error("asciihex: invalid character in stream data");
    if (high < 0) {
      high = v;
    } else {
      if (!out.push(static_cast<std::uint8_t>(high * 16 + v))) return limit_error(limit);
      high = -1;
    }
  }
  // An odd last digit is taken as if a 0 followed it: a lone "4" gives the byte 0x40.
  if (high >= 0 && !out.push(static_cast<std::uint8_t>(high * 16))) return limit_error(limit);
  return out.take();
}

StageResult runlength_decode(std::span<const std::uint8_t> in, std::uint64_t limit) {
  CappedOutput out(limit);
  std::size_t i = 0;
  while (i < in.size()) {
    std::uint8_t len = in[i++];
    // 128 ends the data. Lower values copy the next len + 1 bytes (0 copies 1, 127 copies 128);
    // higher ones repeat the next byte 257 - len times (129 gives 128 copies, 255 gives 2).
    if (len == 128) break;
    if (len < 128) {
      // A literal run that claims more bytes than remain is cut to what is there, which also keeps
      // append from reading past the input.
      std::size_t n = std::min<std::size_t>(len + 1u, in.size() - i);
      if (!out.append(in.data() + i, n)) return limit_error(limit);
      i += n;
    } else {
      if (i >= in.size()) break;
      std::uint8_t b = in[i++];
      for (int k = 0; k < 257 - len; ++k)
        if (!out.push(b)) return limit_error(limit);
    }
  }
  return out.take();
}

std::int64_t int_param(const PdfObject& parms, std::string_view key, std::int64_t fallback) {
  if (auto v = parms.get(key).as_int()) return *v;
  return fallback;
}

// Undoes the TIFF (2) or PNG (10..15) predictor of a Flate or LZW stage.
StageResult undo_predictor(Bytes data, const PdfObject& parms) {
  if (!parms.is_dict()) return data;
  std::int64_t predictor = int_param(parms, "Predictor", 1);
  if (predictor != 2 && (predictor < 10 || predictor > 15)) return data;
  std::int64_t colors = std::clamp<std::int64_t>(int_param(parms, "Colors", 1), 1, 32);
  std::int64_t bpc = int_param(parms, "BitsPerComponent", 8);
  if (bpc != 1 && bpc != 2 && bpc != 4 && bpc != 8 && bpc != 16)
    return data_error("predictor: invalid BitsPerComponent");
  std::int64_t columns = int_param(parms, "Columns", 1);
  if (columns < 1 || columns > (1 << 24)) return data_error("predictor: invalid Columns");
  const std::uint64_t bits_per_pixel = static_cast<std::uint64_t>(colors * bpc);
  // Rows are padded to whole bytes: 10 columns of one 1-bit sample take 10 bits, so 2 bytes. bpp
  // is the distance in bytes to the pixel on the left, at least 1 even when several pixels share a
  // byte.
  const std::uint64_t row_bytes = (bits_per_pixel * static_cast<std::uint64_t>(columns) + 7) / 8;
  const std::uint64_t bpp = std::max<std::uint64_t>(1, (bits_per_pixel + 7) / 8);
  if (predictor >= 10) {
    // Each encoded row starts with a byte naming its own filter type, so the exact predictor value
    // from 10 to 15 does not matter here. Only whole rows are decoded.
    const std::uint64_t stride = row_bytes + 1;
    std::uint64_t rows = data.size() / stride;
    Bytes out(rows * row_bytes);
    // The row above the first one counts as zeros. After each row this takes the decoded bytes,
    // not the encoded ones, because the filters refer to decoded neighbours.
    std::vector<std::uint8_t> prior(row_bytes, 0);
    for (std::uint64_t r = 0; r < rows; ++r) {
      const std::uint8_t* src = data.data() + r * stride;
      std::uint8_t type = src[0];
      std::uint8_t* dst = out.data() + r * row_bytes;
      for (std::uint64_t i = 0; i < row_bytes; ++i) {
        int x = src[1 + i];
        int a = i >= bpp ? dst[i - bpp] : 0;
        int b = prior[i];
        int c = i >= bpp ? prior[i - bpp] : 0;
        switch (type) {
          case 1: x += a; break;
          case 2: x += b; break;
          case 3: x += (a + b) / 2; break;
          case 4: {
            // Picks the neighbour closest to left + above - upper left, ties going to left, then
            // above. With a = 10, b = 20, c = 15, p is 15, so c is chosen at distance 0.
            int p = a + b - c;
            int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
            x += (pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c);
            break;
          }
          // Type 0 and any unknown type leave the byte as it is.
          default: break;
        }
        // The cast keeps the sum modulo 256, as the filters need: 250 + 10 becomes 4.
        dst[i] = static_cast<std::uint8_t>(x);
      }
      std::copy(dst, dst + row_bytes, prior.begin());
    }
    return out;
  }
  // TIFF predictor 2: each sample adds the sample of the same colour one pixel to the left.
  std::uint64_t rows = data.size() / row_bytes;
  const std::uint32_t mask = (bpc == 16) ? 0xFFFF : ((1u << bpc) - 1);
  for (std::uint64_t r = 0; r < rows; ++r) {
    std::uint8_t* row = data.data() + r * row_bytes;
    auto get = [&](std::uint64_t idx) -> std::uint32_t {
      if (bpc == 8) return row[idx];
      if (bpc == 16) return (std::uint32_t{row[2 * idx]} << 8) | row[2 * idx + 1];
      std::uint64_t bit = idx * bpc;
      // Samples under 8 bits are packed from the high end of the byte. With 4 bits, sample 3
      // starts at bit 12, so it is in byte 1 with shift 0, the low half.
      return (row[bit / 8] >> (8 - bpc - bit % 8)) & mask;
    };
    auto put = [&](std::uint64_t idx, std::uint32_t v) {
      if (bpc == 8) {
        row[idx] = static_cast<std::uint8_t>(v);
      } else if (bpc == 16) {
        row[2 * idx] = static_cast<std::uint8_t>(v >> 8);
        row[2 * idx + 1] = static_cast<std::uint8_t>(v);
      } else {
        std::uint64_t bit = idx * bpc;
        int shift = static_cast<int>(8 - bpc - bit % 8);
        // Clears only this sample's bits before setting them, so its neighbours in the same byte
        // survive.
        row[bit / 8] = static_cast<std::uint8_t>((row[bit / 8] & ~(mask << shift)) | ((v & mask) << shift));
      }
    };
    std::uint64_t samples = static_cast<std::uint64_t>(columns * colors);
    // The first pixel of a row is stored as it is, so the loop starts at the second. It must run
    // left to right in place, since get(i - colors) has to return a value already restored: 5, 3,
    // 2 becomes 5, 8, 10.
    for (std::uint64_t i = static_cast<std::uint64_t>(colors); i < samples; ++i) {
      put(i, (get(i) + get(i - colors)) & mask);
    }
  }
  data.resize(rows * row_bytes);
  return data;
}

StageResult decode_stage(std::string_view filter, std::span<const std::uint8_t> in, const PdfObject& parms,
                         std::uint64_t limit, bool* cut_short = nullptr) {
  if (filter == "FlateDecode" || filter == "Fl") {
    StageResult r = flate_decode(in, limit, cut_short);
    if (auto* bytes = std::get_if<Bytes>(&r)) return undo_predictor(std::move(*bytes), parms);
    return r;
  }
  if (filter == "LZWDecode" || filter == "LZW") {
    // Only an explicit 0 turns the early width change off; a missing entry or any other number
    // counts as 1.
    int early = parms.is_dict() ? static_cast<int>(int_param(parms, "EarlyChange", 1) == 0 ? 0 : 1) : 1;
    StageResult r = lzw_decode(in, limit, early);
    if (auto* bytes = std::get_if<Bytes>(&r)) return undo_predictor(std::move(*bytes), parms);
    return r;
  }
  if (filter == "ASCII85Decode" || filter == "A85") return ascii85_decode(in, limit);
  if (filter == "ASCIIHexDecode" || filter == "AHx") return asciihex_decode(in, limit);
  if (filter == "RunLengthDecode" || filter == "RL") return runlength_decode(in, limit);
  return data_error("unsupported stream filter /" + std::string(filter));
}

}  // namespace

DecodeResult decode_with_filters(std::span<const std::uint8_t> raw, const std::vector<std::string>& filters,
                                 const PdfObject& decode_parms, std::uint64_t limit) {
  if (filters.empty()) {
    if (raw.size() > limit) return limit_error(limit);
    return Bytes(raw.begin(), raw.end());
  }
  Bytes current;
  std::span<const std::uint8_t> input = raw;
  bool cut_short = false;
  for (std::size_t i = 0; i < filters.size(); ++i) {
    // An array of parameters is matched to the filters by position; any other object goes to every
    // stage, though only the Flate and LZW stages look at it.
    PdfObject parms = decode_parms.is_array() ? decode_parms.at(i) : decode_parms;
    // The limit holds for each stage on its own, so an intermediate result over it fails even if a
    // later stage would shrink it.
    StageResult r = decode_stage(filters[i], input, parms, limit, &cut_short);
    if (auto* e = std::get_if<DecodeError>(&r)) return std::move(*e);
    current = std::move(std::get<Bytes>(r));
    // input is a view into current. The move above replaced the buffer it pointed to, so it must
    // be set again before the next stage reads it.
    input = current;
  }
  DecodeResult result(std::move(current));
  if (cut_short) result.set_cut_short();
  return result;
}

DecodeResult decode_stream(const PdfObject& stream, std::uint64_t limit) {
  if (!stream.is_stream()) return data_error("object is not a stream");
  Result<Bytes> raw = stream.raw_bytes();
  if (!raw.ok()) return data_error(raw.error().message);
  PdfObject parms = stream.get("DecodeParms");
  // DP is consulted only when DecodeParms is absent or null.
  if (parms.is_null()) parms = stream.get("DP");
  // A Filter entry that is neither a name nor an array of names is a damaged stream.
  PdfObject filter = stream.get("Filter");
  if (!filter.is_null() && !filter.is_name() && !filter.is_array()) return data_error("stream /Filter is not a name");
  return decode_with_filters(*raw, stream.filter_names(), parms, limit);
}

// The library's streams (object streams, cross-reference streams) go through the same
// capped decoders: each filter buffers its raw input and decodes it at the end.
namespace {

class CappedFilterPipeline final : public Pipeline {
 public:
  CappedFilterPipeline(std::string filter, PdfObject parms, Pipeline* next)
      : Pipeline("lq-capped-filter", next), filter_(std::move(filter)), parms_(std::move(parms)) {}
  // Nothing is passed on yet: the decoders take their whole input as one span, so the pieces are
  // gathered until finish.
  void write(unsigned char const* data, size_t len) override { raw_.insert(raw_.end(), data, data + len); }
  void finish() override {
    // The limit is read here, on the thread that finishes the pipeline, not when the pipeline is
    // built. No cut_short pointer is given, so Flate data that ends early passes on what was
    // decoded without notice.
    StageResult r = decode_stage(filter_, raw_, parms_, t_library_stream_limit);
    raw_.clear();
    // finish has no return value, so a failed decode leaves as an exception, before anything
    // reaches the next pipeline.
    if (auto* e = std::get_if<DecodeError>(&r)) throw CappedDecodeFailure(e->message);
    Bytes& bytes = std::get<Bytes>(r);
    Pipeline* next = getNext();
    if (!bytes.empty()) next->write(bytes.data(), bytes.size());
    // Passed on even when the output is empty, so that the rest of the chain completes too.
    next->finish();
  }

 private:
  std::string filter_;
  PdfObject parms_;
  Bytes raw_;
};

class CappedStreamFilter final : public QPDFStreamFilter {
 public:
  explicit CappedStreamFilter(std::string filter) : filter_(std::move(filter)) {}
  bool setDecodeParms(QPDFObjectHandle decode_parms) override {
    parms_ = PdfObjectAccess::wrap(decode_parms);
    // Accepts any parameters; bad values show up later as a decode failure in finish.
    return true;
  }
  Pipeline* getDecodePipeline(Pipeline* next) override {
    pipeline_ = std::make_unique<CappedFilterPipeline>(filter_, parms_, next);
    // The filter object keeps ownership, so the pointer is valid only while this object lives and
    // until the next call, which replaces the pipeline.
    return pipeline_.get();
  }

 private:
  std::string filter_;
  PdfObject parms_;
  std::unique_ptr<CappedFilterPipeline> pipeline_;
};

}  // namespace

void install_capped_filters() {
  static std::once_flag once;
  // The library's filter registry is shared by the whole process, so registering once is enough,
  // and call_once lets several threads call this function.
  std::call_once(once, [] {
    for (const char* name : {"FlateDecode", "LZWDecode", "ASCII85Decode", "ASCIIHexDecode", "RunLengthDecode"}) {
      std::string filter = name;
      // The library's names carry a slash, while decode_stage compares names without one, so the
      // captured name stays bare. Each call makes a new filter object, because it holds one
      // stream's parameters and pipeline.
      QPDF::registerStreamFilter("/" + filter, [filter] { return std::make_shared<CappedStreamFilter>(filter); });
    }
  });
}

// Affects the calling thread alone and stays in force there until set again.
void set_library_stream_limit(std::uint64_t limit) { t_library_stream_limit = limit; }

}  // namespace lq::pdf
