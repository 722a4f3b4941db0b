// The "mobi" format: Palm database e-books in the MOBI or PalmDOC layout. The text records,
// stored plain or PalmDOC-compressed, are joined, decoded and handed to the HTML reader.
// Huffman/CDIC books and encrypted records are refused; images, styles and links of the
// book are not reconstructed.
#include <algorithm>

#include "base/ascii.hpp"
#include "base/byte_cursor.hpp"
#include "base/legacy_text.hpp"
#include "base/text_utf8.hpp"
#include "core/read_input.hpp"
#include "mail/internal.hpp"
#include "mail/mail.hpp"

namespace lq {
namespace {

// Three caps bound the work: the file as read, what one PalmDOC record may expand to, and the
// joined text of the book. The joined text is measured after each record is appended, so it can
// pass its cap by at most one record before conversion stops.
constexpr std::uint64_t kMaxMobiBytes = 268435456;
constexpr std::size_t kMaxMobiRecord = 1048576;
constexpr std::size_t kMaxMobiText = 134217728;
constexpr std::size_t kPalmHeader = 78;

// A view over the caller's bytes, not a copy: the record slices point into the same buffer, which
// must outlive them. The offsets never decrease and never exceed the buffer size; they are checked
// before they are stored.
struct PalmDatabase {
  std::span<const std::uint8_t> bytes;
  std::vector<std::uint32_t> offsets;
};

// The size of one trailing entry: a number written backwards at the end of the record, in
// 7-bit groups whose first (leftmost) byte carries the high bit; it counts its own bytes.
std::size_t trailing_entry_size(std::span<const std::uint8_t> record) {
  std::size_t size = 0;
  // Only the last four bytes are read, in forward order. A byte with the high bit restarts the
  // sum, so text bytes before the number drop out: 41 42 81 02 gives 1 at 81, then 1 * 128 + 2 =
  // 130.
  for (const std::uint8_t b : record.last(std::min<std::size_t>(4, record.size()))) {
    if ((b & 0x80) != 0) size = 0;
    size = size << 7 | (b & 0x7F);
  }
  return size;
}

// The record without the trailing entries that the MOBI header's extra-data flags announce:
// one size-counted entry for each of flag bits 1 to 15, then, for bit 0, the bytes that
// repeat a character split across records (the low two bits of the last byte, plus one).
// These entries are index data, not text: decoded with the text they would end every record
// in stray bytes or fail as a cut literal run. Sizes that run past the start of the record
// leave the record empty.
std::span<const std::uint8_t> without_trailing_entries(std::span<const std::uint8_t> record, std::uint16_t flags) {
  // Each pass reads its size from the end that the previous pass left, so entries come off from
  // the back one at a time. Flags 0x0007 strip two sized entries here and leave bit 0 for the step
  // after the loop.
  for (std::uint16_t bits = flags >> 1; bits != 0; bits >>= 1) {
    if ((bits & 1) == 0) continue;
    record = record.first(record.size() - std::min(trailing_entry_size(record), record.size()));
  }
  if ((flags & 1) != 0 && !record.empty()) {
    // This must follow the sized entries, since only then is the count byte the last one. Low bits
    // of 2 remove three bytes, that byte included.
    record = record.first(record.size() - std::min<std::size_t>((record.back() & 3) + 1, record.size()));
  }
  return record;
}

// A record ends where the next one starts, and the last one runs to the end of the file. The
// subtraction cannot wrap because the offsets are in ascending order; two equal offsets give an
// empty record.
Result<std::span<const std::uint8_t>> mobi_record_slice(const PalmDatabase& db, std::size_t i) {
  if (i >= db.offsets.size()) return ConvertError::invalid("MOBI record index is out of range");
  const std::size_t end = i + 1 < db.offsets.size() ? db.offsets[i + 1] : db.bytes.size();
  return db.bytes.subspan(db.offsets[i], end - db.offsets[i]);
}

// Appends one decompressed record to the text of the records before it. After an error `out` keeps
// the bytes written so far, so the caller must give up the whole text.
Status decode_palmdoc_record(std::span<const std::uint8_t> in, std::string& out) {
  // Where this record's output begins. Both the size limit and the reach of back-references count
  // from here, so a record cannot copy text from an earlier one.
  const std::size_t base = out.size();
  auto over = [&] { return out.size() - base > kMaxMobiRecord; };
  constexpr std::string_view kLimit = "MOBI PalmDOC record exceeds the decoded record limit";
  for (std::size_t i = 0; i < in.size();) {
    const std::uint8_t b = in[i++];
    if (b <= 0x08) {
      if (in.size() - i < b) return ConvertError::invalid("MOBI PalmDOC literal run is truncated");
      out.append(reinterpret_cast<const char*>(in.data() + i), b);
      i += b;
    } else if (b <= 0x7F) {
      out.push_back(static_cast<char>(b));
    } else if (b <= 0xBF) {
      if (i >= in.size()) return ConvertError::invalid("MOBI PalmDOC back-reference is truncated");
      const std::uint8_t c = in[i++];
      // The pair holds an 11-bit distance and a 3-bit length. Bytes 80 0B give distance 1 and
      // length 3 + 3 = 6, which repeats the last byte six times.
      const std::size_t distance = (static_cast<std::size_t>(b & 0x3F) << 5) | (c >> 3);
      const std::size_t length = (c & 7) + 3;
      if (distance == 0 || distance > out.size() - base) {
        return ConvertError::invalid("MOBI PalmDOC back-reference is invalid");
      }
      // Copied byte by byte because the source may overlap the output: when the length exceeds the
      // distance, later steps read bytes that this loop has just written.
      for (std::size_t k = 0; k < length; ++k) {
        out.push_back(out[out.size() - distance]);
        if (over()) return ConvertError::limit(std::string(kLimit));
      }
    } else {
      out.push_back(' ');
      // A byte from 0xC0 up stands for a space and a character: C1 gives a space and "A".
      out.push_back(static_cast<char>(b ^ 0x80));
    }
    if (over()) return ConvertError::limit(std::string(kLimit));
  }
  return ok_status();
}

// NULs are stripped only on request: the fixed-width database name is padded with them, while a
// title from the MOBI header comes with its own length.
std::string mobi_title_text(std::span<const std::uint8_t> bytes, bool strip_nul) {
  std::string_view raw(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (strip_nul) {
    while (!raw.empty() && raw.front() == '\0') raw.remove_prefix(1);
    while (!raw.empty() && raw.back() == '\0') raw.remove_suffix(1);
  }
  const std::string text = utf8_lossy(raw);
  return std::string(trim_unicode_white_space(text));
}

// Windows-1252 with the web decoder's byte-order-mark sniffing.
std::string decode_mobi_1252(std::string_view bytes) {
  if (bytes.starts_with("\xEF\xBB\xBF")) return utf8_lossy(bytes.substr(3));
  if (bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF")) {
    // The mark is cut off before decoding, and its first byte tells the byte order: FF means
    // little-endian.
    return mime::decode_charset(bytes.substr(2), bytes[0] == '\xFF' ? "utf-16le" : "utf-16be");
  }
  std::string out;
  if (const auto d = LegacyTextDecoder::open("windows-1252")) {
    d->decode_append({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}, out);
  }
  return out;
}

// Wraps text without an html tag in a one-paragraph document, so plain text takes the same path
// through the HTML reader. Escaping keeps a literal "<" or "&" from being read as markup.
std::string escape_mobi_text(std::string_view text) {
  std::string out = "<html><body><p>";
  out.reserve(text.size() + 32);
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default: out.push_back(c);
    }
  }
  return out + "</p></body></html>";
}

}  // namespace

ConvertResult convert_mobi(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  LQ_ASSIGN_OR_RETURN(
      const std::vector<std::uint8_t> file,
      read_input_bounded(input_path, std::min(options.max_input_bytes, kMaxMobiBytes), "MOBI/PalmDOC input"));
  return mail::convert_mobi_bytes(file, options, sink);
}

// Checks run from the outside in: the record list, then the fields of record 0, then the text
// records. Each stage relies on sizes the earlier one proved. Success returns the collected
// warnings.
ConvertResult mail::convert_mobi_bytes(std::span<const std::uint8_t> bytes, const ConvertOptions& options,
                                       PageSink& sink) {
  if (bytes.size() < kPalmHeader) {
    return ConvertError::invalid("MOBI/PalmDOC file is shorter than its Palm database header");
  }
  const std::uint16_t count = load_u16be(bytes, 76);
  if (count == 0) return ConvertError::limit("MOBI record count exceeds 100000");
  // Each list entry takes 8 bytes, its first four being the offset; three records end the list at
  // 78 + 24 = 102. No record may start before that point.
  const std::uint64_t list_end = kPalmHeader + 8ULL * count;
  if (list_end > bytes.size()) return ConvertError::invalid("MOBI record list is truncated");
  PalmDatabase db{bytes, {}};
  db.offsets.reserve(count);
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint32_t offset = load_u32be(bytes, kPalmHeader + 8ULL * i);
    if (offset < list_end || offset > bytes.size() || (!db.offsets.empty() && offset < db.offsets.back())) {
      return ConvertError::invalid("MOBI record offsets are invalid");
    }
    db.offsets.push_back(offset);
  }
  LQ_ASSIGN_OR_RETURN(const std::span<const std::uint8_t> record0, mobi_record_slice(db, 0));
  // Covers each fixed field read below, the last of which ends at byte 14. Fields further in are
  // guarded by their own size checks.
  if (record0.size() < 16) return ConvertError::invalid("MOBI PalmDOC header is truncated");
  const std::uint16_t compression = load_u16be(record0, 0);
  const std::uint32_t text_length = load_u32be(record0, 4);
  const std::uint16_t text_records = load_u16be(record0, 8);
  const std::uint16_t record_size = load_u16be(record0, 10);
  if (load_u16be(record0, 12) != 0) return ConvertError::unsupported("encrypted/DRM MOBI records are not decoded");
  if (text_records == 0) return ConvertError::limit("MOBI text record count exceeds 100000");
  if (record_size > 4096) return ConvertError::invalid("MOBI PalmDOC text record size is invalid");
  if (compression == 17480) return ConvertError::unsupported("MOBI Huff/CDIC compression is not supported");
  if (compression != 1 && compression != 2) {
    return ConvertError::unsupported("MOBI compression type " + std::to_string(compression) + " is unsupported");
  }
  Warnings warnings{
      "MOBI/PalmDOC HTML is shown through the safe subset; images, CSS, links, scripts, and exact reader layout are "
      "not reconstructed"};
  // The size test comes first so that both the identifier at 16 and the encoding at 28 lie within
  // the record. Without the identifier the book counts as plain PalmDOC: Windows-1252, no
  // extra-data flags.
  const bool has_mobi = record0.size() >= 32 && std::equal(record0.begin() + 16, record0.begin() + 20, "MOBI");
  bool utf8 = false;
  if (has_mobi) {
    const std::uint32_t encoding = load_u32be(record0, 28);
    if (encoding == 65001) {
      utf8 = true;
    } else if (encoding != 1252) {
      warnings.push_back("MOBI text encoding " + std::to_string(encoding) +
                         " is unsupported; Windows-1252 fallback is used");
    }
  }
  // The extra-data flags stand at offset 242 of record 0 in MOBI headers of at least 228
  // bytes (the header length is counted from the "MOBI" identifier).
  std::uint16_t extra_flags = 0;
  if (has_mobi && record0.size() >= 244 && load_u32be(record0, 20) >= 228) extra_flags = load_u16be(record0, 242);
  std::string title;
  bool have_title = false;
  if (has_mobi && record0.size() >= 92) {
    const std::uint64_t offset = load_u32be(record0, 84);
    const std::uint64_t length = load_u32be(record0, 88);
    // Both values are held in 64 bits, so their sum cannot wrap. A title range outside record 0 is
    // no error; the database name is used instead.
    if (length != 0 && offset + length <= record0.size()) {
      title = mobi_title_text(record0.subspan(offset, length), false);
      have_title = true;
    }
  }
  if (!have_title) title = mobi_title_text(bytes.subspan(0, 32), true);
  std::string text;
  // Text records start at 1, as record 0 is the header. If the header announces more of them than
  // the database holds, the slice fails and so does the conversion.
  for (std::size_t i = 1; i <= text_records; ++i) {
    LQ_ASSIGN_OR_RETURN(std::span<const std::uint8_t> record, mobi_record_slice(db, i));
    record = without_trailing_entries(record, extra_flags);
    if (compression == 1) {
      text.append(reinterpret_cast<const char*>(record.data()), record.size());
    } else {
      LQ_TRY(decode_palmdoc_record(record, text));
    }
    if (text.size() > kMaxMobiText) return ConvertError::limit("MOBI decoded text exceeds 134217728 bytes");
  }
  // A declared length of zero means no check and no cut. Otherwise the joined text must reach that
  // length, and the resize only drops what lies beyond it.
  if (text_length != 0) {
    if (text.size() < text_length)
      return ConvertError::invalid("MOBI text records are shorter than declared text length");
    text.resize(text_length);
  }
  std::string decoded;
  if (utf8) {
    // Text declared as UTF-8 must be valid, or the book is refused; nothing is replaced silently
    // here.
    if (const std::optional<std::string> fault = utf8_error_text(text)) {
      return ConvertError::invalid("MOBI UTF-8 text is invalid: " + *fault);
    }
    decoded = std::move(text);
  } else {
    decoded = decode_mobi_1252(text);
  }
  const std::string html = contains_ascii_ci(decoded, "<html") ? std::move(decoded) : escape_mobi_text(decoded);
  LQ_ASSIGN_OR_RETURN(HtmlBlocks converted, html_to_blocks(html, options.max_xml_events,
                                                           std::min<std::uint64_t>(options.max_input_bytes, 536870912),
                                                           {}, false, std::nullopt));
  if (!title.empty()) warnings.push_back("MOBI book title: " + title);
  for (std::string& w : converted.warnings) warnings.push_back(std::move(w));
  if (converted.blocks.empty()) return ConvertError::invalid("MOBI book contains no renderable text");
  // Built only after the title and the reader's own warnings have joined the list, so that the
  // notice is given all of them.
  FormatNotice notice(sink, std::nullopt, std::nullopt, LabelRule::WhenTitleEmpty, std::nullopt, warnings);
  LQ_TRY(render_document_blocks(std::move(converted.blocks), notice, options));
  return warnings;
}

}  // namespace lq
