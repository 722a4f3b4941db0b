// The File Information Block of a Word binary document (the Word 97 to 2007 generation)
// and the code page its language id implies for 8-bit text.
#include <cmath>
#include <string>
#include <utility>

#include "base/byte_cursor.hpp"
#include "base/hex_text.hpp"
#include "legacy_office/internal.hpp"

namespace lq::legacy_office {
namespace {

// Turns the fixed-position header of a WordDocument stream into a WordFib, reads the first
// section's page setup, and maps a language id to a code page label. The functions keep no state
// and work on bytes the caller holds. Parsing comes first, because its result supplies the table
// offsets and language fields the converter passes on to the other steps. Header faults are
// returned as errors, while page setup that cannot be read gives nullopt, so a document can still
// be converted without it.
constexpr std::uint16_t kWordIdent = 0xA5EC;
constexpr std::uint16_t kAcceptedVersions[] = {0x00C1, 0x00D9, 0x0101, 0x010C, 0x0112};
constexpr std::uint16_t kAcceptedFcLcbCounts[] = {93, 108, 136, 164, 183};
constexpr std::uint64_t kMaxFibRgW = 256;
// Eleven four-byte values starting at 36 + d end at 80 + d, just past the last story count, which
// parse_word_fib reads at 76 + d.
constexpr std::uint64_t kMinFibRgLw = 11;
constexpr std::uint64_t kMaxFibRgLw = 256;
constexpr std::int64_t kMaxMainStoryCps = 16777216;
constexpr std::uint64_t kMaxStoryCps = 134217728;
// fcClx and lcbClx are the 34th fc/lcb pair.
constexpr std::uint64_t kClxPairOffset = 264;
// The fc/lcb pairs of the footnote (third pair) and endnote (47th pair) reference PLCs; every
// accepted pair count holds both.
constexpr std::uint64_t kFootnoteRefPairOffset = 16;
constexpr std::uint64_t kEndnoteRefPairOffset = 368;
// The section table is the seventh pair.
constexpr std::uint64_t kSectionTablePairOffset = 48;
// The style sheet (second pair), the header story's PLC (12th), the character and paragraph
// bin tables (13th, 14th) and the font table (16th).
constexpr std::uint64_t kStyleSheetPairOffset = 8;
constexpr std::uint64_t kHeaderPlcPairOffset = 88;
constexpr std::uint64_t kCharBinPairOffset = 96;
constexpr std::uint64_t kParaBinPairOffset = 104;
constexpr std::uint64_t kFontTablePairOffset = 120;
// The list definitions and the list overrides (74th and 75th pairs).
constexpr std::uint64_t kListTablePairOffset = 584;
// This is the highest pair offset read. It ends at byte 600, inside the 744 bytes of the smallest
// accepted array (93 pairs), so one length check on the array covers each pair read.
constexpr std::uint64_t kListOverridesPairOffset = 592;

// The section property operations that set the page, in twips (orientation: 2 is landscape).
constexpr std::uint16_t kSprmPageWidth = 0xB01F;
constexpr std::uint16_t kSprmPageHeight = 0xB020;
constexpr std::uint16_t kSprmLeftMargin = 0xB021;
constexpr std::uint16_t kSprmRightMargin = 0xB022;
constexpr std::uint16_t kSprmTopMargin = 0x9023;
constexpr std::uint16_t kSprmBottomMargin = 0x9024;
constexpr std::uint16_t kSprmOrientation = 0x301D;

// The operand size of a property operation from its spra bits; 0 for a variable size
// (the operand's first byte gives it).
std::uint64_t sprm_operand_size(std::uint16_t sprm) {
  static constexpr std::uint64_t kSizes[] = {1, 1, 2, 4, 2, 2, 0, 3};
  // The top three bits of the operation code pick the size: 0xB01F >> 13 is 5, giving two bytes,
  // and 0x301D >> 13 is 1, giving one.
  return kSizes[sprm >> 13];
}

bool accepted(std::uint16_t value, std::span<const std::uint16_t> set) {
  for (const std::uint16_t v : set) {
    if (v == value) return true;
  }
  return false;
}

}  // namespace

// Walks the header front to back, since each variable-length array is preceded by the count that
// locates the next one. Each length check must stay ahead of the loads it covers. A main story of
// zero characters passes here; convert_doc_bytes refuses it.
Result<WordFib> parse_word_fib(Bytes s) {
  const std::uint64_t n = s.size();
  if (n < 32) return ConvertError::invalid("legacy WordDocument stream is shorter than its FIB");
  if (load_u16le(s, 0) != kWordIdent)
    return ConvertError::invalid("legacy WordDocument stream has an invalid FIB signature");
  const std::uint16_t nfib = load_u16le(s, 2);
  if (!accepted(nfib, kAcceptedVersions)) {
    return ConvertError::unsupported("legacy Word binary version 0x" + upper_hex_digits(nfib, 4) +
                                     " is outside the Word 97\u20132007 subset");
  }
  if (n <= 33) return ConvertError::invalid("legacy Word FIB is missing the FibRgW count");
  const std::uint64_t csw = load_u16le(s, 32);
  if (csw > kMaxFibRgW) return ConvertError::limit("legacy Word FIB FibRgW count is excessive");
  // Byte length of the 16-bit array, which shifts every later field. With csw = 14, d is 28, so
  // the next count is at 62 and cbMac at 64.
  const std::uint64_t d = 2 * csw;
  if (n < 36 + d) return ConvertError::invalid("legacy Word FIB is missing the FibRgLw count");
  const std::uint64_t cslw = load_u16le(s, 34 + d);
  if (cslw < kMinFibRgLw || cslw > kMaxFibRgLw) {
    return ConvertError::invalid("legacy Word FIB has an invalid FibRgLw count " + std::to_string(cslw));
  }
  if (n < 40 + d) return ConvertError::invalid("legacy Word FIB is missing cbMac");
  if (n < 52 + d) return ConvertError::invalid("legacy Word FIB is missing ccpText");
  WordFib fib;
  const std::uint16_t flags = load_u16le(s, 10);
  fib.lid = load_u16le(s, 6);
  fib.template_file = (flags & 0x0001) != 0;
  fib.complex = (flags & 0x0004) != 0;
  fib.encrypted = (flags & 0x0100) != 0;
  // Selects the stream that all table offsets refer to: 1Table when set, 0Table when clear.
  fib.which_table = (flags & 0x0200) != 0;
  fib.far_east = (flags & 0x4000) != 0;
  fib.fc_min = load_u32le(s, 24);
  fib.fc_mac = load_u32le(s, 28);
  fib.cb_mac = load_u32le(s, 36 + d);
  // Read as signed so that a value such as 0xFFFFFFFF is seen as -1 and refused, not taken as a
  // huge count.
  const auto ccp_text = static_cast<std::int32_t>(load_u32le(s, 48 + d));
  if (ccp_text < 0 || ccp_text > kMaxMainStoryCps) {
    return ConvertError::limit("legacy Word main story declares " + std::to_string(ccp_text) +
                               " character positions; maximum is " + std::to_string(kMaxMainStoryCps));
  }
  fib.ccp_text = static_cast<std::uint64_t>(ccp_text);
  // ccpFtn, ccpHdd, (reserved), ccpAtn, ccpEdn, ccpTxbx, ccpHdrTxbx.
  constexpr std::uint64_t kStoryOffsets[] = {52, 56, 64, 68, 72, 76};
  std::uint64_t others = 0;
  bool any_other = false;
  for (std::size_t k = 0; k < std::size(kStoryOffsets); ++k) {
    const std::uint64_t at = kStoryOffsets[k];
    if (n < at + d + 4) return ConvertError::invalid("legacy Word FIB story counts are truncated");
    const auto count = static_cast<std::int32_t>(load_u32le(s, at + d));
    if (count < 0) return ConvertError::invalid("legacy Word FIB contains a negative story character count");
    // The index k is the story number used by the converter: 0 is footnotes, 1 headers, 3
    // endnotes, 4 text boxes. Reordering the offsets would mix up the stories.
    fib.story_cps[k] = static_cast<std::uint64_t>(count);
    others += static_cast<std::uint64_t>(count);
    any_other = any_other || count != 0;
  }
  // One extra position is counted when any story besides the main one has text: 100 main and 20
  // footnote characters give 121. The sum is 64-bit, so seven 31-bit counts cannot overflow it
  // before the limit is tested.
  fib.total_cps = fib.ccp_text + others + (any_other ? 1 : 0);
  if (fib.total_cps > kMaxStoryCps) {
    return ConvertError::limit("legacy Word stories declare " + std::to_string(fib.total_cps) + " CPs; maximum is " +
                               std::to_string(kMaxStoryCps));
  }
  if (n < fib.cb_mac) return ConvertError::invalid("legacy Word FIB cbMac exceeds its WordDocument stream");
  // Start of the pair array: 36 + d, then cslw four-byte values, then the two-byte pair count.
  // With d = 28 and cslw = 22 this is 154, and the count sits at 152.
  const std::uint64_t pairs_at = 38 + d + 4 * cslw;
  if (n < pairs_at) return ConvertError::invalid("legacy Word FIB is missing its fc/lcb count");
  const std::uint16_t pair_count = load_u16le(s, pairs_at - 2);
  if (!accepted(pair_count, kAcceptedFcLcbCounts)) {
    return ConvertError::invalid("legacy Word FIB has an unsupported fc/lcb count " + std::to_string(pair_count));
  }
  if (n < pairs_at + 8 * static_cast<std::uint64_t>(pair_count)) {
    return ConvertError::invalid("legacy Word FIB fc/lcb array is truncated");
  }
  fib.fc_clx = load_u32le(s, pairs_at + kClxPairOffset);
  fib.lcb_clx = load_u32le(s, pairs_at + kClxPairOffset + 4);
  fib.fc_footnote_refs = load_u32le(s, pairs_at + kFootnoteRefPairOffset);
  fib.lcb_footnote_refs = load_u32le(s, pairs_at + kFootnoteRefPairOffset + 4);
  fib.fc_endnote_refs = load_u32le(s, pairs_at + kEndnoteRefPairOffset);
  fib.lcb_endnote_refs = load_u32le(s, pairs_at + kEndnoteRefPairOffset + 4);
  fib.fc_section_table = load_u32le(s, pairs_at + kSectionTablePairOffset);
  fib.lcb_section_table = load_u32le(s, pairs_at + kSectionTablePairOffset + 4);
  const auto pair = [&](std::uint64_t offset) {
    return WordFcLcb{load_u32le(s, pairs_at + offset), load_u32le(s, pairs_at + offset + 4)};
  };
  fib.style_sheet = pair(kStyleSheetPairOffset);
  fib.header_plc = pair(kHeaderPlcPairOffset);
  fib.char_bins = pair(kCharBinPairOffset);
  fib.para_bins = pair(kParaBinPairOffset);
  fib.font_table = pair(kFontTablePairOffset);
  fib.list_table = pair(kListTablePairOffset);
  fib.list_overrides = pair(kListOverridesPairOffset);
  return fib;
}

// Only the first descriptor is used. The table comes from the table stream, but the offset in it
// points into the WordDocument stream, passed as s. The result is nullopt if no page-setting
// operation is found.
std::optional<PageGeometry> word_first_section_page(Bytes s, Bytes table) {
  // n+1 CPs of four bytes, then n descriptors of twelve: fn, fcSepx, fnMpr, fcMpr.
  if (table.size() < 20) return std::nullopt;
  // A table of n sections takes 4(n + 1) + 12n = 16n + 4 bytes. For 36 bytes that gives two
  // sections, with the first descriptor at byte 12.
  const std::uint64_t sections = (table.size() - 4) / 16;
  const std::uint64_t descriptor = 4 * (sections + 1);
  const std::uint64_t at = load_u32le(table, descriptor + 2);
  // All bits set means the section has no stored properties. The offset is held in 64 bits, so
  // adding 2 cannot wrap.
  if (at == 0xFFFFFFFF || at + 2 > s.size()) return std::nullopt;
  // The property list starts with its own two-byte length, which does not count those two bytes.
  const std::uint64_t end = at + 2 + load_u16le(s, at);
  if (end > s.size()) return std::nullopt;
  PageGeometry page;
  bool set = false, landscape = false;
  // Each pass moves on by at least the two code bytes, so the loop ends. If an operation repeats,
  // the last one wins.
  for (std::uint64_t op = at + 2; op + 2 <= end;) {
    const std::uint16_t sprm = load_u16le(s, op);
    std::uint64_t operand = op + 2, size = sprm_operand_size(sprm);
    if (size == 0) {
      // A variable-size operand needs its length byte inside the list. Unknown operations still
      // have to be sized correctly, or the next code would be read from the wrong place.
      if (operand >= end) break;
      size = s[operand];
      operand += 1;
    }
    // A cut-off operand ends the scan but keeps the settings already read.
    if (operand + size > end) break;
    const double twips = size == 2 ? static_cast<std::int16_t>(load_u16le(s, operand)) : 0;
    // Page sizes are unsigned and margins signed. A twip is a twentieth of a point, so a width of
    // 12240 becomes 612 points and a margin of -1440 becomes 72.
    const double unsigned_twips = size == 2 ? load_u16le(s, operand) : 0;
    switch (sprm) {
      case kSprmPageWidth: page.width = unsigned_twips / 20, set = true; break;
      case kSprmPageHeight: page.height = unsigned_twips / 20, set = true; break;
      case kSprmLeftMargin: page.left = std::fabs(twips) / 20, set = true; break;
      case kSprmRightMargin: page.right = std::fabs(twips) / 20, set = true; break;
      // A negative top or bottom margin is one the header or footer may not push.
      case kSprmTopMargin: page.top = std::fabs(twips) / 20, set = true; break;
      case kSprmBottomMargin: page.bottom = std::fabs(twips) / 20, set = true; break;
      case kSprmOrientation: landscape = s[operand] == 2, set = true; break;
      default: break;
    }
    op = operand + size;
  }
  if (!set) return std::nullopt;
  // Swaps only a page still taller than wide, so dimensions already stored as landscape are not
  // turned back. It runs after the loop because orientation may come before the sizes.
  if (landscape && page.width < page.height) std::swap(page.width, page.height);
  return checked_page_geometry(page);
}

std::optional<std::string_view> word_code_page_for_lid(std::uint16_t lid, bool far_east) {
  // The low ten bits are the primary language and the rest the regional variant: 0x0409 gives
  // 0x09, English.
  const std::uint16_t primary = lid & 0x3FF;
  // The only case without a code page: English with the far-east flag set does not tell which East
  // Asian encoding applies.
  if (far_east && primary == 0x09) return std::nullopt;
  // These full ids must be tested before the switch, since they share primary language 0x04 with
  // the gbk variants and would otherwise get gbk.
  if (lid == 0x0404 || lid == 0x0C04 || lid == 0x1404) return "big5";
  if (lid == 0x0804 || lid == 0x1004) return "gbk";
  switch (primary) {
    case 0x01: return "windows-1256";
    case 0x04: return "gbk";
    case 0x05:
    case 0x0E:
    case 0x15:
    case 0x18:
    case 0x1A:
    case 0x2E: return "windows-1250";
    case 0x08: return "windows-1253";
    case 0x0D: return "windows-1255";
    case 0x11: return "shift_jis";
    case 0x12: return "euc-kr";
    case 0x19: return "windows-1251";
    case 0x1E: return "windows-874";
    case 0x1F: return "windows-1254";
    case 0x2A: return "windows-1258";
    default: return "windows-1252";
  }
}

}  // namespace lq::legacy_office
