// The main-story text of a Word binary document: the table-stream range that holds the CLX,
// the piece table inside it, the single text run of a non-complex document, and the
// decoding of 8-bit and UTF-16 runs.
#include <algorithm>
#include <string>

#include "base/byte_cursor.hpp"
#include "base/hex_text.hpp"
#include "base/legacy_text.hpp"
#include "base/text_utf8.hpp"
#include "legacy_office/internal.hpp"
#include "legacy_office/word97_format.hpp"

namespace lq::legacy_office {
namespace {

// Bounds the length of one table range, not its offset. A PlcPcd of kMaxPieces pieces takes 4 + 12
// * 1000000 = 12000004 bytes, so a full piece table still fits under it.
constexpr std::uint64_t kMaxTableRange = 16777216;
constexpr std::uint64_t kMaxPrcRecords = 100000;
constexpr std::uint64_t kMaxPrcBytes = 0x3FA2;
constexpr std::uint64_t kMaxPieces = 1000000;
constexpr std::uint64_t kMaxPieceCp = 134217728;
// Bit 30 of a piece's fc marks 8-bit text and the low 30 bits hold its position; the mask drops
// bit 31 as well.
constexpr std::uint32_t kCompressedBit = 0x40000000;
constexpr std::uint32_t kFcMask = 0x3FFFFFFF;

constexpr std::string_view kSurrogateWarning =
    "legacy Word text contains an invalid UTF-16 surrogate; a replacement character is used";
constexpr std::string_view kNoCodePageWarning =
    "legacy Word compressed text has no reliable code page in its FIB language ID; Windows-1252 fallback is used";
constexpr std::string_view kBadBytesWarning =
    "legacy Word compressed characters contain bytes invalid for the inferred code page; replacement characters are "
    "used";

ConvertError text_limit() {
  return ConvertError::limit("legacy Word text exceeds " + std::to_string(kMaxWordTextBytes) + " bytes");
}

// Where the CLX's piece table lies: the PlcPcd's offset and size.
struct PlcPcd {
  std::uint64_t at = 0;
  std::uint64_t size = 0;
};

// Walks the CLX from its start, stepping over the Prc records until the Pcdt marker. The returned
// offset counts from the start of the CLX, so callers must cut the table from the same span.
Result<PlcPcd> find_plc_pcd(Bytes clx) {
  std::uint64_t at = 0;
  std::uint64_t prc_records = 0;
  const std::uint64_t end = clx.size();
  while (true) {
    if (at >= end) return ConvertError::invalid("legacy Word CLX does not contain a Pcdt");
    const std::uint8_t type = clx[static_cast<std::size_t>(at)];
    if (type == 0x01) {
      // Tested before the count goes up, so exactly kMaxPrcRecords records pass and the next one
      // fails.
      if (prc_records == kMaxPrcRecords) {
        return ConvertError::limit("legacy Word CLX has more than " + std::to_string(kMaxPrcRecords) +
                                   " property records");
      }
      ++prc_records;
      if (end - at < 3) return ConvertError::invalid("legacy Word CLX Prc is truncated");
      const std::uint64_t size = load_u16le(clx, at + 1);
      if (size > kMaxPrcBytes)
        return ConvertError::limit("legacy Word CLX property record exceeds its specification limit");
      // Written as a subtraction from what is left; the check for three bytes above keeps `end -
      // at - 3` from wrapping below zero.
      if (size > end - at - 3) return ConvertError::invalid("legacy Word CLX property record exceeds its table");
      // Moves on by at least the three header bytes, so even records of size 0 bring the loop to
      // an end.
      at += 3 + size;
    } else if (type == 0x02) {
      if (end - at < 5) return ConvertError::invalid("legacy Word CLX Pcdt size is truncated");
      const std::uint64_t lcb = load_u32le(clx, at + 1);
      // n pieces take n + 1 CPs of 4 bytes and n Pcds of 8, so lcb is 4 + 12n: 28 for two pieces.
      // It must also fill the CLX to its last byte. An lcb of 4 passes with no pieces, and the
      // callers refuse that count.
      if (lcb < 4 || (lcb - 4) % 12 != 0 || lcb != end - at - 5) {
        return ConvertError::invalid("legacy Word CLX Pcdt has an invalid PlcPcd size");
      }
      return PlcPcd{at + 5, lcb};
    } else {
      return ConvertError::invalid("legacy Word CLX has unexpected marker 0x" + upper_hex_digits(type, 2));
    }
  }
}

}  // namespace

// Returns a copy of bytes fc to fc + lcb of the named stream. Each length is checked before it is
// used, first against the fixed limit, then against the stream's stated length, then against the
// bytes really read.
Result<std::vector<std::uint8_t>> read_word_table_range(const CompoundFile& file, std::string_view stream_name,
                                                        std::uint64_t fc, std::uint64_t lcb) {
  const std::string name(stream_name);
  if (lcb > kMaxTableRange) {
    return ConvertError::limit("legacy Word " + name + " table range has " + std::to_string(lcb) +
                               " bytes; maximum is " + std::to_string(kMaxTableRange));
  }
  Result<std::optional<CompoundEntry>> entry = file.find(stream_name);
  if (!entry.ok())
    return ConvertError::invalid("cannot open legacy Word " + name + " stream: " + entry.error().message);
  // A lookup can succeed and still find nothing, or find an entry that is not a stream; both count
  // as a missing stream.
  if (!entry->has_value() || (*entry)->kind != CompoundEntryKind::Stream) {
    return ConvertError::invalid("cannot open legacy Word " + name + " stream: no such stream");
  }
  const CompoundEntry& stream = **entry;
  // fc and lcb are both below 2^32: the sum cannot overflow.
  if (fc + lcb > stream.length) {
    return ConvertError::invalid("legacy Word table range " + std::to_string(fc) + ".." + std::to_string(fc + lcb) +
                                 " exceeds " + name + " stream");
  }
  // The read starts at the head of the stream, so the bytes before fc come along and are cut off
  // below: fc 1000 and lcb 200 read 1200 bytes and keep the last 200.
  Result<std::vector<std::uint8_t>> bytes = file.read_stream_prefix(stream, fc + lcb);
  if (!bytes.ok()) {
    // An Io error goes up unchanged; an error of another kind is turned into one, with the
    // stream's name added.
    if (bytes.error().kind == ErrorKind::Io) return std::move(bytes).error();
    return ConvertError::io("cannot read legacy Word " + name + " stream: " + bytes.error().message);
  }
  // Without this check a short read could put `begin() + fc` past the end of the vector.
  if (bytes->size() < fc + lcb) return ConvertError::io("legacy Word " + name + " stream ended before the table range");
  return std::vector<std::uint8_t>(bytes->begin() + static_cast<std::ptrdiff_t>(fc), bytes->end());
}

Status decode_word_utf16(Bytes bytes, std::string& out, std::vector<std::string>& warnings) {
  if (bytes.size() % 2 != 0) return ConvertError::invalid("legacy Word UTF-16 piece has an odd byte count");
  const Utf16Outcome outcome = append_utf16le(bytes, out, kMaxWordTextBytes, false);
  if (outcome == Utf16Outcome::TooLong) return text_limit();
  // A bad surrogate costs a warning, not the document: the text keeps its replacement character
  // and decoding succeeds.
  if (outcome == Utf16Outcome::Replaced) add_warning_to_list(warnings, kSurrogateWarning);
  return ok_status();
}

namespace {

// The decoder of 8-bit pieces, opened at the first such piece and kept for the others (a
// piece table may hold a million pieces; a double-byte converter costs an open each).
class CompressedDecoder {
 public:
  explicit CompressedDecoder(std::optional<std::string_view> code_page) : code_page_(code_page) {}

  Status decode(Bytes bytes, std::string& out, std::vector<std::string>& warnings) {
    if (!decoder_) {
      // Reached only while no decoder is open, so a document with nothing but UTF-16 pieces gets
      // no code page warning, and one with many 8-bit pieces asks for it once.
      if (!code_page_) {
        add_warning_to_list(warnings, kNoCodePageWarning);
        code_page_ = "windows-1252";
      }
      // Every label word_code_page_for_lid gives is known to the decoder; Windows-1252 is
      // the fallback of a C library that lacks one.
      decoder_ = LegacyTextDecoder::open(*code_page_);
      if (!decoder_) decoder_ = LegacyTextDecoder::open("windows-1252");
    }
    if (decoder_->decode_append(bytes, out)) add_warning_to_list(warnings, kBadBytesWarning);
    // Measured after the append and over the whole of `out`, including text from earlier pieces,
    // so on failure `out` already holds the run that broke the limit.
    if (out.size() > kMaxWordTextBytes) return text_limit();
    return ok_status();
  }

 private:
  // A view, not a copy: the caller's label must stay alive until the first decode has opened the
  // decoder.
  std::optional<std::string_view> code_page_;
  std::optional<LegacyTextDecoder> decoder_;
};

}  // namespace

// For a single run. The decoder lives for this one call, so a loop over pieces should keep its own
// CompressedDecoder instead.
Status decode_word_compressed(Bytes bytes, std::optional<std::string_view> code_page, std::string& out,
                              std::vector<std::string>& warnings) {
  return CompressedDecoder(code_page).decode(bytes, out, warnings);
}

namespace {

struct PieceText {
  std::string text;
  std::uint64_t covered = 0;  // the CP where the pieces read end
};

// The text of the pieces over [cp_begin, cp_end), and how far the pieces reach.
Result<PieceText> read_piece_range(Bytes word_document, std::uint64_t cb_mac, std::uint64_t cp_begin,
                                   std::uint64_t cp_end, Bytes clx, std::optional<std::string_view> code_page,
                                   std::vector<std::string>& warnings) {
  LQ_ASSIGN_OR_RETURN(const PlcPcd plc, find_plc_pcd(clx));
  const std::uint64_t pieces = (plc.size - 4) / 12;
  if (pieces < 1 || pieces > kMaxPieces) {
    return ConvertError::limit("legacy Word piece table has " + std::to_string(pieces) + " pieces; maximum is " +
                               std::to_string(kMaxPieces));
  }
  const Bytes table = clx.subspan(static_cast<std::size_t>(plc.at), static_cast<std::size_t>(plc.size));
  // Valid for i from 0 to `pieces` inclusive, since the table holds one CP more than it has
  // pieces.
  const auto cp_at = [&](std::uint64_t i) -> std::uint64_t { return load_u32le(table, 4 * i); };
  if (cp_at(0) != 0) return ConvertError::invalid("legacy Word piece table does not start at CP zero");
  // The lower of the two bounds holds, so a cb_mac larger than the real data cannot let a run past
  // the span.
  const std::uint64_t data_end = std::min<std::uint64_t>(word_document.size(), cb_mac);
  // The Pcds follow all the CPs. With three pieces they start at byte 16, and the fc of piece 1,
  // two bytes into its Pcd, lies at 16 + 8 + 2 = 26.
  const std::uint64_t pcd_base = 4 * (pieces + 1);
  PieceText out;
  CompressedDecoder compressed_decoder(code_page);
  for (std::uint64_t i = 0; i < pieces; ++i) {
    const std::uint64_t prev = cp_at(i);
    const std::uint64_t end = cp_at(i + 1);
    // Pieces before cp_begin are checked too. Since each end lies above its start, `from - prev`
    // and `stop - from` below cannot wrap.
    if (end > kMaxPieceCp || end <= prev) {
      return ConvertError::invalid("legacy Word piece table has non-increasing or excessive CP values");
    }
    // Clips the piece to the wanted range: a piece over 100 to 200 and a range of 150 to 180 give
    // 150 to 180. A piece outside the range gives from >= stop and is passed over.
    const std::uint64_t from = std::max(prev, cp_begin);
    const std::uint64_t stop = std::min(end, cp_end);
    if (from < stop) {
      const std::uint64_t count = stop - from;
      const std::uint32_t fc = load_u32le(table, pcd_base + 8 * i + 2);
      const bool compressed = (fc & kCompressedBit) != 0;
      // An 8-bit piece stores twice its byte offset: fc 0x40000800 masks to 0x800 and starts at
      // byte 0x400. A UTF-16 piece stores the offset itself.
      const std::uint64_t piece_start = compressed ? (fc & kFcMask) / 2 : (fc & kFcMask);
      // Skips the characters clipped off the front, at one or two bytes each: 50 of them move the
      // start by 50 bytes in an 8-bit piece and by 100 in a UTF-16 one.
      const std::uint64_t start = piece_start + (compressed ? 1 : 2) * (from - prev);
      const std::uint64_t length = compressed ? count : 2 * count;
      if (start + length > data_end) return ConvertError::invalid("legacy Word piece extends beyond WordDocument data");
      const Bytes run = word_document.subspan(static_cast<std::size_t>(start), static_cast<std::size_t>(length));
      if (compressed) {
        LQ_TRY(compressed_decoder.decode(run, out.text, warnings));
      } else {
        LQ_TRY(decode_word_utf16(run, out.text, warnings));
      }
      if (out.text.size() > kMaxWordTextBytes) {
        return ConvertError::limit("legacy Word extracted text exceeds " + std::to_string(kMaxWordTextBytes) +
                                   " bytes");
      }
    }
    // Set for pieces that gave no text as well, so it tells how far the table reaches, not how
    // much was decoded.
    out.covered = end;
    // Pieces past the wanted range are neither decoded nor checked.
    if (end >= cp_end) break;
  }
  return out;
}

}  // namespace

Result<std::string> read_word_piece_table_text(Bytes word_document, std::uint64_t cb_mac, std::uint64_t ccp_text,
                                               Bytes clx, std::optional<std::string_view> code_page,
                                               std::vector<std::string>& warnings) {
  LQ_ASSIGN_OR_RETURN(PieceText main, read_piece_range(word_document, cb_mac, 0, ccp_text, clx, code_page, warnings));
  // The last piece may reach beyond the main story, but falling short is an error: pieces ending
  // at CP 900 fail a ccp_text of 1000.
  if (main.covered < ccp_text) {
    return ConvertError::invalid("legacy Word piece table does not cover its main-story CP range");
  }
  return std::move(main.text);
}

// Unlike the main-story reader, this does not check coverage: a range the pieces only partly reach
// gives the shorter text, and one wholly beyond them gives an empty string.
Result<std::string> read_word_piece_table_range(Bytes word_document, std::uint64_t cb_mac, std::uint64_t cp_begin,
                                                std::uint64_t cp_end, Bytes clx,
                                                std::optional<std::string_view> code_page,
                                                std::vector<std::string>& warnings) {
  LQ_ASSIGN_OR_RETURN(PieceText story,
                      read_piece_range(word_document, cb_mac, cp_begin, cp_end, clx, code_page, warnings));
  return std::move(story.text);
}

// Lists the pieces without decoding them, with fc already turned into a byte offset. The stream is
// not at hand here, so offsets are not compared with its length.
std::vector<WordPieceSpan> word_piece_spans(Bytes clx) {
  const Result<PlcPcd> plc = find_plc_pcd(clx);
  if (!plc.ok()) return {};
  const std::uint64_t pieces = (plc->size - 4) / 12;
  if (pieces < 1 || pieces > kMaxPieces) return {};
  const Bytes table = clx.subspan(static_cast<std::size_t>(plc->at), static_cast<std::size_t>(plc->size));
  std::vector<WordPieceSpan> out;
  out.reserve(static_cast<std::size_t>(pieces));
  for (std::uint64_t i = 0; i < pieces; ++i) {
    WordPieceSpan piece;
    piece.cp_begin = load_u32le(table, 4 * i);
    piece.cp_end = load_u32le(table, 4 * (i + 1));
    // One bad piece discards the spans gathered so far: the result is the whole table or nothing.
    if (piece.cp_end > kMaxPieceCp || piece.cp_end <= piece.cp_begin) return {};
    const std::uint32_t fc = load_u32le(table, 4 * (pieces + 1) + 8 * i + 2);
    piece.compressed = (fc & kCompressedBit) != 0;
    piece.fc = piece.compressed ? (fc & kFcMask) / 2 : (fc & kFcMask);
    out.push_back(piece);
  }
  return out;
}

Result<std::string> read_word_simple_text(Bytes word_document, const WordFib& fib,
                                          std::optional<std::string_view> code_page,
                                          std::vector<std::string>& warnings) {
  if (fib.fc_mac > word_document.size() || fib.fc_min >= fib.fc_mac || fib.fc_mac > fib.cb_mac) {
    return ConvertError::invalid("simple legacy Word text range is outside its WordDocument stream");
  }
  const std::uint64_t r = fib.fc_mac - fib.fc_min;
  const std::uint64_t t = fib.total_cps;
  const std::uint64_t c = fib.ccp_text;
  bool wide = false;
  // R is the range in bytes, T all CPs, C the main story's, each allowing one extra character.
  // With T 120 and C 100, an R of 100, 101, 120 or 121 is 8-bit and 200, 202, 240 or 242 is
  // UTF-16. The 8-bit sizes are tried first, so an R that fits both, as 200 does with T 200 and C
  // 100, reads as 8-bit.
  if (r == t || r == c || r == t + 1 || r == c + 1) {
    wide = false;
  } else if (r == 2 * t || r == 2 * t + 2 || r == 2 * c || r == 2 * c + 2) {
    wide = true;
  } else {
    return ConvertError::unsupported("simple legacy Word text range has " + std::to_string(r) + " bytes for " +
                                     std::to_string(c) + " main-story and " + std::to_string(t) + " total CPs");
  }
  // Every rule decodes no more than the range holds: C <= T, and R >= C (2C when wide).
  const Bytes run =
      word_document.subspan(static_cast<std::size_t>(fib.fc_min), static_cast<std::size_t>(wide ? 2 * c : c));
  std::string text;
  if (wide) {
    LQ_TRY(decode_word_utf16(run, text, warnings));
  } else {
    LQ_TRY(decode_word_compressed(run, code_page, text, warnings));
  }
  return text;
}

Result<std::string> read_word_simple_range(Bytes word_document, const WordFib& fib, std::uint64_t cp_begin,
                                           std::uint64_t cp_end, std::optional<std::string_view> code_page,
                                           std::vector<std::string>& warnings) {
  // A range that does not fit gives empty text rather than an error, here and in the two checks
  // below; only decoding can fail.
  if (fib.fc_mac > word_document.size() || fib.fc_min >= fib.fc_mac || fib.fc_mac > fib.cb_mac) return std::string();
  const std::uint64_t r = fib.fc_mac - fib.fc_min;
  const std::uint64_t t = fib.total_cps;
  // Only a range sized for every story holds the stories after the main one.
  bool wide = false;
  if (r == t || r == t + 1) {
    wide = false;
  } else if (r == 2 * t || r == 2 * t + 2) {
    wide = true;
  } else {
    return std::string();
  }
  // cp_end is held to T because R covers at least T characters, which keeps the run inside the
  // text range. An empty or reversed range stops here, before the subtraction below could wrap.
  if (cp_begin >= cp_end || cp_end > t) return std::string();
  const std::uint64_t unit = wide ? 2 : 1;
  // With fc_min 512, UTF-16 text and CPs 100 to 110, the run starts at byte 512 + 200 = 712 and is
  // 20 bytes long.
  const Bytes run = word_document.subspan(static_cast<std::size_t>(fib.fc_min + unit * cp_begin),
                                          static_cast<std::size_t>(unit * (cp_end - cp_begin)));
  std::string text;
  if (wide) {
    LQ_TRY(decode_word_utf16(run, text, warnings));
  } else {
    LQ_TRY(decode_word_compressed(run, code_page, text, warnings));
  }
  return text;
}

}  // namespace lq::legacy_office
