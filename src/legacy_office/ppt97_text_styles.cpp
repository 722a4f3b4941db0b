// The text styles of PowerPoint binary text: the paragraph and character exceptions of a
// text box's StyleTextPropAtom and of the master's TxMasterStyleAtom, read for what the
// slide drawing uses of them (alignment, size, weight and slant). Each exception carries
// only the fields its masks name, in a fixed order; a record that ends inside a field ends
// the reading there, keeping what came before.
#include <array>

#include "base/byte_cursor.hpp"
#include "legacy_office/internal.hpp"

namespace lq::legacy_office {
namespace {

// A reader of little-endian fields inside [at, end) that stops at the first field past it.
struct FieldReader {
  Bytes data;
  std::uint64_t at;
  std::uint64_t end;
  bool ok = true;

  bool skip(std::uint64_t n) {
    if (!ok || n > end - at) return ok = false;
    at += n;
    return true;
  }
  template <typename T>
  std::optional<T> take() {
    if (!ok || end - at < sizeof(T)) {
      ok = false;
      return std::nullopt;
    }
    T v;
    if constexpr (sizeof(T) == 2) {
      v = load_u16le(data, at);
    } else {
      v = load_u32le(data, at);
    }
    at += sizeof(T);
    return v;
  }
  std::optional<std::uint16_t> u16() { return take<std::uint16_t>(); }
  std::optional<std::uint32_t> u32() { return take<std::uint32_t>(); }
};

bool has(std::uint32_t masks, int bit) { return (masks >> bit) & 1U; }

// A paragraph exception: masks, then the fields they name in this order.
PptTextLook read_pf(FieldReader& r) {
  PptTextLook look;
  const std::optional<std::uint32_t> masks = r.u32();
  if (!masks) return look;
  const std::uint32_t m = *masks;
  if (m & 0xFU) r.skip(2);   // bullet flags
  if (has(m, 7)) r.skip(2);  // bullet character
  if (has(m, 4)) r.skip(2);  // bullet font
  if (has(m, 6)) r.skip(2);  // bullet size
  if (has(m, 5)) r.skip(4);  // bullet colour
  if (has(m, 11)) {
    if (const auto align = r.u16(); align && r.ok) look.align = *align;
  }
  for (const int bit : {12, 13, 14, 8, 10, 15}) {  // line spacing, space before and after, margins, tab size
    if (has(m, bit)) r.skip(2);
  }
  if (has(m, 20)) {  // tab stops: a count and four bytes a stop
    if (const auto count = r.u16()) r.skip(4ULL * *count);
  }
  if (has(m, 16)) r.skip(2);                              // font alignment
  if (has(m, 17) || has(m, 18) || has(m, 19)) r.skip(2);  // wrap flags
  if (has(m, 21)) r.skip(2);                              // text direction
  return look;
}

// A character exception: masks, then the fields they name in this order.
PptTextLook read_cf(FieldReader& r) {
  PptTextLook look;
  const std::optional<std::uint32_t> masks = r.u32();
  if (!masks) return look;
  const std::uint32_t m = *masks;
  // The style flags are present when any of the style masks is set.
  if (m & 0x3EB7U) {
    if (const auto style = r.u16()) {
      if (has(m, 0)) look.bold = (*style & 0x1U) != 0;
      if (has(m, 1)) look.italic = (*style & 0x2U) != 0;
    }
  }
  for (const int bit : {16, 21, 22, 23}) {  // the typeface references
    if (has(m, bit)) r.skip(2);
  }
  if (has(m, 17)) {
    if (const auto size = r.u16(); size && *size >= 1 && *size <= 4000) look.size = *size;
  }
  if (has(m, 18)) r.skip(4);  // colour
  if (has(m, 19)) r.skip(2);  // position
  if (has(m, 20)) r.skip(4);
  if (has(m, 24)) r.skip(2);
  if (has(m, 25)) r.skip(2);
  if (has(m, 26)) r.skip(4);
  return look;
}

// Runs of a style atom until they cover `chars` characters (or the record ends).
constexpr std::size_t kMaxStyleRuns = 65536;

}  // namespace

void merge_ppt_text_look(PptTextLook& target, const PptTextLook& source) {
  if (!target.align) target.align = source.align;
  if (!target.size) target.size = source.size;
  if (!target.bold) target.bold = source.bold;
  if (!target.italic) target.italic = source.italic;
}

PptTextStyles parse_ppt_style_text_props(Bytes doc, const PptRecordHeader& atom, std::uint64_t chars) {
  PptTextStyles out;
  FieldReader r{doc, atom.body, atom.end};
  const std::uint64_t total = chars + 1;  // the text's last paragraph ends with a mark of its own
  std::uint64_t covered = 0;
  while (covered < total && r.ok && out.paragraphs.size() < kMaxStyleRuns) {
    const auto count = r.u32();
    const auto level = r.u16();
    if (!count || !level || *count == 0) break;
    PptStyleRun run;
    run.count = *count;
    run.level = *level;
    run.look = read_pf(r);
    if (!r.ok) break;
    out.paragraphs.push_back(run);
    covered += *count;
  }
  covered = 0;
  while (covered < total && r.ok && out.characters.size() < kMaxStyleRuns) {
    const auto count = r.u32();
    if (!count || *count == 0) break;
    PptStyleRun run;
    run.count = *count;
    run.look = read_cf(r);
    if (!r.ok) break;
    out.characters.push_back(run);
    covered += *count;
  }
  return out;
}

std::vector<PptTextLook> parse_ppt_master_style(Bytes doc, const PptRecordHeader& atom) {
  std::vector<PptTextLook> levels;
  FieldReader r{doc, atom.body, atom.end};
  const std::optional<std::uint16_t> count = r.u16();
  if (!count) return levels;
  for (std::uint16_t i = 0; i < std::min<std::uint16_t>(*count, 5) && r.ok; ++i) {
    // The text types from centred body on write each level's number before it.
    if (atom.instance >= 5) r.skip(2);
    PptTextLook look = read_pf(r);
    if (!r.ok) break;
    const PptTextLook cf = read_cf(r);
    if (!r.ok) break;
    look.size = cf.size;
    look.bold = cf.bold;
    look.italic = cf.italic;
    levels.push_back(look);
  }
  return levels;
}

}  // namespace lq::legacy_office
