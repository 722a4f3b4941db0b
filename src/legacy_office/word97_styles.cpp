// The style sheet (STSH) and the font table (SttbfFfn) of a Word binary document. Each
// style's properties are its own operations over those of its base style, resolved once for
// every style along a chain of at most kMaxBaseChain bases; a loop or a missing base ends
// the chain where it stands.
#include <algorithm>
#include <string>
#include <vector>

#include "base/byte_cursor.hpp"
#include "legacy_office/word97_format.hpp"

namespace lq::legacy_office {
namespace {

// istd is twelve bits wide; 0x0FFF names no style.
constexpr std::size_t kMaxStyles = 0x0FFF;
constexpr std::uint16_t kNoStyle = 0x0FFF;
constexpr std::size_t kMaxBaseChain = 16;
constexpr std::size_t kMaxFonts = 0x7FFF;
// The offset of the name in a font record (FFN): after its flags, weight, character set,
// alternate-name index, PANOSE and font signature.
constexpr std::size_t kFfnNameOffset = 39;
constexpr std::size_t kMaxFontNameChars = 65;

// A style as stored: its kind, base and own operations (spans of the STSH).
struct StoredStyle {
  bool present = false;
  bool paragraph = false;
  std::uint16_t sti = 0x0FFE;
  std::uint16_t base = kNoStyle;
  Bytes para_grpprl;
  Bytes char_grpprl;
};

// The UPXs of a style after its name: for a paragraph style a PAPX (istd, then its
// operations) and a CHPX, for a character style a CHPX.
void read_upxs(Bytes std_bytes, std::size_t at, std::size_t count, StoredStyle& style) {
  for (std::size_t k = 0; k < count && at + 2 <= std_bytes.size(); ++k) {
    const std::size_t size = load_u16le(std_bytes, at);
    at += 2;
    if (at + size > std_bytes.size()) return;
    const Bytes upx = std_bytes.subspan(at, size);
    at += size + (size & 1);  // each UPX is padded to an even length
    if (style.paragraph && k == 0) {
      if (upx.size() >= 2) style.para_grpprl = upx.subspan(2);
    } else if ((style.paragraph && k == 1) || (!style.paragraph && k == 0)) {
      style.char_grpprl = upx;
    }
  }
}

// One STD of `base_size` bytes of fixed fields, its name, then its UPXs.
StoredStyle read_std(Bytes std_bytes, std::size_t base_size) {
  StoredStyle style;
  if (std_bytes.size() < 10 || base_size < 10 || base_size > std_bytes.size()) return style;
  const std::uint16_t kind = load_u16le(std_bytes, 2) & 0x000F;
  if (kind != 1 && kind != 2) return style;  // table and numbering styles are not drawn
  style.present = true;
  style.paragraph = kind == 1;
  style.sti = load_u16le(std_bytes, 0) & 0x0FFF;
  style.base = load_u16le(std_bytes, 2) >> 4;
  const std::size_t upx_count = load_u16le(std_bytes, 4) & 0x000F;
  // The name: a count of UTF-16 units, the units and a terminating zero unit.
  std::size_t at = base_size;
  if (at + 2 > std_bytes.size()) return style;
  at += 2 + 2 * static_cast<std::size_t>(load_u16le(std_bytes, at)) + 2;
  if (at > std_bytes.size()) return style;
  read_upxs(std_bytes, at, upx_count, style);
  return style;
}

// Each style resolved along its base chain, the farthest base first.
std::vector<WordStyle> resolve_styles(const std::vector<StoredStyle>& stored) {
  std::vector<WordStyle> out(stored.size());
  for (std::size_t istd = 0; istd < stored.size(); ++istd) {
    if (!stored[istd].present) continue;
    std::vector<std::size_t> chain;
    for (std::size_t at = istd; at < stored.size() && stored[at].present && chain.size() < kMaxBaseChain;
         at = stored[at].base) {
      if (std::find(chain.begin(), chain.end(), at) != chain.end()) break;
      chain.push_back(at);
    }
    WordStyle& style = out[istd];
    style.paragraph = stored[istd].paragraph;
    style.sti = stored[istd].sti;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
      const WordCharProps base_chars = style.chars;
      apply_word_char_sprms(stored[*it].char_grpprl, style.chars, base_chars);
      apply_word_para_sprms(stored[*it].para_grpprl, style.para);
    }
  }
  return out;
}

}  // namespace

WordStyleSheet read_word_style_sheet(Bytes stsh) {
  WordStyleSheet sheet;
  if (stsh.size() < 2) return sheet;
  const std::size_t info_size = load_u16le(stsh, 0);
  // The STSHI: the style count, the size of each STD's fixed fields, flags, two counts, the
  // version of the built-in names and the three standard fonts.
  if (info_size < 14 || 2 + info_size > stsh.size()) return sheet;
  const std::size_t count = std::min<std::size_t>(load_u16le(stsh, 2), kMaxStyles);
  const std::size_t base_size = load_u16le(stsh, 4);
  sheet.default_font = load_u16le(stsh, 2 + 12);
  std::vector<StoredStyle> stored(count);
  std::size_t at = 2 + info_size;
  for (std::size_t istd = 0; istd < count && at + 2 <= stsh.size(); ++istd) {
    const std::size_t size = load_u16le(stsh, at);
    at += 2;
    if (at + size > stsh.size()) break;
    if (size > 0) stored[istd] = read_std(stsh.subspan(at, size), base_size);
    at += size;
  }
  sheet.styles = resolve_styles(stored);
  sheet.read = true;
  return sheet;
}

std::vector<std::string> read_word_font_names(Bytes table) {
  std::vector<std::string> names;
  if (table.size() < 4) return names;
  std::size_t at = 0;
  std::size_t count = load_u16le(table, 0);
  if (count == 0xFFFF) {  // the extended form: the count follows
    if (table.size() < 6) return names;
    count = load_u16le(table, 2);
    at = 2;
  }
  at += 4;  // the count and the size of the extra data, which must be 0
  count = std::min(count, kMaxFonts);
  for (std::size_t i = 0; i < count && at < table.size(); ++i) {
    const std::size_t size = table[at];
    ++at;
    if (at + size > table.size()) break;
    const Bytes ffn = table.subspan(at, size);
    at += size;
    std::string name;
    if (ffn.size() > kFfnNameOffset) {
      Bytes units = ffn.subspan(kFfnNameOffset);
      units = units.first(std::min(units.size() & ~std::size_t{1}, 2 * kMaxFontNameChars));
      append_utf16le(units, name, 4 * kMaxFontNameChars, true);
    }
    names.push_back(std::move(name));
  }
  return names;
}

}  // namespace lq::legacy_office
