// The property operations (sprms) of Word's grpprls that the pages draw: font size, weight,
// slant, hidden text, font, colour and character style for characters; the space above and
// below, the outline level and contextual spacing for paragraphs. Every other operation is
// stepped over by its operand size.
#include <cstdio>

#include "base/byte_cursor.hpp"
#include "legacy_office/word97_format.hpp"

namespace lq::legacy_office {
namespace {

constexpr std::uint16_t kSprmCFBold = 0x0835;
constexpr std::uint16_t kSprmCFItalic = 0x0836;
constexpr std::uint16_t kSprmCFVanish = 0x083C;
constexpr std::uint16_t kSprmCHps = 0x4A43;
constexpr std::uint16_t kSprmCRgFtc0 = 0x4A4F;
constexpr std::uint16_t kSprmCIstd = 0x4A30;
constexpr std::uint16_t kSprmCIco = 0x2A42;
constexpr std::uint16_t kSprmCCv = 0x6870;
constexpr std::uint16_t kSprmPDyaBefore = 0xA413;
constexpr std::uint16_t kSprmPDyaAfter = 0xA414;
constexpr std::uint16_t kSprmPOutLvl = 0x2640;
constexpr std::uint16_t kSprmPFContextualSpacing = 0x246D;
constexpr std::uint16_t kSprmPIlfo = 0x460B;
constexpr std::uint16_t kSprmPIlvl = 0x260A;
constexpr std::uint16_t kSprmPFInTable = 0x2416;
constexpr std::uint16_t kSprmPFTtp = 0x2417;
constexpr std::uint16_t kSprmTDxaGapHalf = 0x9602;
constexpr std::uint16_t kSprmTTableBorders80 = 0xD605;
constexpr std::uint16_t kSprmTCellPadding = 0xD632;
constexpr std::uint16_t kSprmTCellPaddingDefault = 0xD634;
// Operations whose operand sizes are given otherwise than by their first byte.
constexpr std::uint16_t kSprmTDefTable = 0xD608;
constexpr std::uint16_t kSprmPChgTabs = 0xC615;

// The sixteen colours of the legacy colour index (0 is automatic).
constexpr const char* kIcoColors[] = {nullptr,   "#000000", "#0000ff", "#00ffff", "#00ff00", "#ff00ff",
                                      "#ff0000", "#ffff00", "#ffffff", "#000080", "#008080", "#008000",
                                      "#800080", "#800000", "#808000", "#808080", "#c0c0c0"};

// The operand size of an operation from its spra bits; 0 for a size its first byte gives.
std::size_t operand_size(std::uint16_t sprm) {
  static constexpr std::size_t kSizes[] = {1, 1, 2, 4, 2, 2, 0, 3};
  return kSizes[sprm >> 13];
}

// A toggle's value: 0 off, 1 on, 0x80 the style's value, 0x81 its opposite.
std::optional<bool> toggle(std::uint8_t value, const std::optional<bool>& style) {
  if (value == 0 || value == 1) return value == 1;
  if (value == 0x80) return style.value_or(false);
  if (value == 0x81) return !style.value_or(false);
  return std::nullopt;
}

std::string rgb_text(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  char text[8];
  std::snprintf(text, sizeof text, "#%02x%02x%02x", r, g, b);
  return text;
}

void set_toggle(std::optional<bool>& target, const WordSprm& sprm, const std::optional<bool>& style) {
  if (const std::optional<bool> value = toggle(sprm.operand[0], style)) target = value;
}

}  // namespace

bool WordSprmReader::next(WordSprm& out) {
  if (at_ + 2 > grpprl_.size()) return false;
  const std::uint16_t code = load_u16le(grpprl_, at_);
  std::size_t operand = at_ + 2;
  std::size_t size = operand_size(code);
  if (code == kSprmTDefTable) {
    // Two size bytes counting themselves less one.
    if (operand + 2 > grpprl_.size()) return false;
    const std::size_t cb = load_u16le(grpprl_, operand);
    if (cb == 0) return false;
    operand += 2;
    size = cb - 1;
  } else if (size == 0) {
    if (operand >= grpprl_.size()) return false;
    size = grpprl_[operand];
    // A tab change of 255 size bytes has a layout of its own; nothing after it is read.
    if (code == kSprmPChgTabs && size == 255) return false;
    ++operand;
  }
  if (operand + size > grpprl_.size()) return false;
  out.code = code;
  out.operand = grpprl_.subspan(operand, size);
  at_ = operand + size;
  return true;
}

void merge_word_char_props(WordCharProps& target, const WordCharProps& source) {
  if (source.size) target.size = source.size;
  if (source.bold) target.bold = source.bold;
  if (source.italic) target.italic = source.italic;
  if (source.hidden) target.hidden = source.hidden;
  if (source.font) target.font = source.font;
  if (source.color) target.color = source.color;
  if (source.char_style) target.char_style = source.char_style;
}

void merge_word_para_props(WordParaProps& target, const WordParaProps& source) {
  if (source.before) target.before = source.before;
  if (source.after) target.after = source.after;
  if (source.outline_level) target.outline_level = source.outline_level;
  if (source.contextual_spacing) target.contextual_spacing = source.contextual_spacing;
  if (source.list) target.list = source.list;
  if (source.list_level) target.list_level = source.list_level;
}

void apply_word_char_sprms(Bytes grpprl, WordCharProps& props, const WordCharProps& style) {
  WordSprmReader reader(grpprl);
  WordSprm sprm;
  while (reader.next(sprm)) {
    if (sprm.operand.empty()) continue;
    switch (sprm.code) {
      case kSprmCFBold: set_toggle(props.bold, sprm, style.bold); break;
      case kSprmCFItalic: set_toggle(props.italic, sprm, style.italic); break;
      case kSprmCFVanish: set_toggle(props.hidden, sprm, style.hidden); break;
      case kSprmCHps: {
        const std::uint16_t half_points = load_u16le(sprm.operand, 0);
        // Sizes of 1 to 1638 points, as Word allows.
        if (half_points >= 2 && half_points <= 3276) props.size = half_points / 2.0;
        break;
      }
      case kSprmCRgFtc0: props.font = load_u16le(sprm.operand, 0); break;
      case kSprmCIstd: props.char_style = load_u16le(sprm.operand, 0); break;
      case kSprmCIco: {
        const std::uint8_t ico = sprm.operand[0];
        if (ico < std::size(kIcoColors)) {
          props.color = kIcoColors[ico] ? std::optional<std::string>(kIcoColors[ico]) : std::nullopt;
        }
        break;
      }
      case kSprmCCv:
        // Red, green, blue and a flag byte that marks the automatic colour.
        if (sprm.operand[3] == 0xFF) {
          props.color.reset();
        } else {
          props.color = rgb_text(sprm.operand[0], sprm.operand[1], sprm.operand[2]);
        }
        break;
      default: break;
    }
  }
}

void apply_word_para_sprms(Bytes grpprl, WordParaProps& props) {
  constexpr double kMaxSpace = 1584;  // points: Word's largest spacing
  WordSprmReader reader(grpprl);
  WordSprm sprm;
  while (reader.next(sprm)) {
    if (sprm.operand.empty()) continue;
    switch (sprm.code) {
      case kSprmPDyaBefore:
      case kSprmPDyaAfter: {
        const double points = load_u16le(sprm.operand, 0) / 20.0;
        if (points <= kMaxSpace) (sprm.code == kSprmPDyaBefore ? props.before : props.after) = points;
        break;
      }
      case kSprmPOutLvl:
        if (sprm.operand[0] <= 9) props.outline_level = sprm.operand[0];
        break;
      case kSprmPFContextualSpacing: props.contextual_spacing = sprm.operand[0] != 0; break;
      case kSprmPIlfo: props.list = load_u16le(sprm.operand, 0); break;
      case kSprmPIlvl:
        if (sprm.operand[0] < 9) props.list_level = sprm.operand[0];
        break;
      default: break;
    }
  }
}

namespace {

// Whether a BRC80 (line width, type, colour, flags) draws a line: type 0 is none, and 0xFF
// (all four bytes) stands for no border either.
bool brc80_lined(Bytes brc, std::size_t at) {
  if (at + 4 > brc.size()) return false;
  const std::uint8_t type = brc[at + 1];
  return type != 0 && type != 0xFF;
}

// The cells' boundaries and their own lined sides of a TDefTable operand: itcMac, then
// itcMac + 1 boundaries (twips), then a TC80 a cell (flags, width, then the top, left,
// bottom and right BRC80s).
void read_def_table(Bytes operand, WordTableMark& mark, std::vector<int>& own) {
  constexpr std::size_t kMaxCells = 64;
  constexpr std::size_t kTcBytes = 20;
  if (operand.empty()) return;
  const std::size_t cells = std::min<std::size_t>(operand[0], kMaxCells);
  if (1 + 2 * (cells + 1) > operand.size() || cells == 0) return;
  const auto first = static_cast<std::int16_t>(load_u16le(operand, 1));
  mark.edges.clear();
  for (std::size_t i = 0; i <= cells; ++i) {
    const auto edge = static_cast<std::int16_t>(load_u16le(operand, 1 + 2 * i));
    mark.edges.push_back((edge - first) / 20.0);
  }
  own.assign(cells, -1);
  const std::size_t tcs = 1 + 2 * (cells + 1);
  for (std::size_t i = 0; i < cells && tcs + kTcBytes * (i + 1) <= operand.size(); ++i) {
    const std::size_t at = tcs + kTcBytes * i + 4;
    // TC80 order: top, left, bottom, right; ours: top, right, bottom, left.
    own[i] = (brc80_lined(operand, at) ? 1 : 0) | (brc80_lined(operand, at + 12) ? 2 : 0) |
             (brc80_lined(operand, at + 8) ? 4 : 0) | (brc80_lined(operand, at + 4) ? 8 : 0);
  }
}

}  // namespace

void apply_word_table_sprms(Bytes grpprl, WordTableMark& mark) {
  WordSprmReader reader(grpprl);
  WordSprm sprm;
  std::vector<int> own;
  std::optional<std::uint8_t> table_sides;  // top, right, bottom, left, inside h (4), inside v (5)
  while (reader.next(sprm)) {
    if (sprm.operand.empty()) continue;
    switch (sprm.code) {
      case kSprmPFInTable: mark.in_table = sprm.operand[0] != 0; break;
      case kSprmPFTtp: mark.row_end = sprm.operand[0] != 0; break;
      case kSprmTDxaGapHalf:
        if (sprm.operand.size() >= 2) mark.gap_half = static_cast<std::int16_t>(load_u16le(sprm.operand, 0)) / 20.0;
        break;
      case kSprmTDefTable: read_def_table(sprm.operand, mark, own); break;
      case kSprmTCellPadding:
      case kSprmTCellPaddingDefault:
        // First and last cell, the sides (bit 1: left), the unit (3: twips), the width. The
        // first cell's left padding, or the default's, stands for the gap.
        if (sprm.operand.size() >= 6 && sprm.operand[3] == 3 &&
            (sprm.code == kSprmTCellPaddingDefault || sprm.operand[0] == 0)) {
          const double points = load_u16le(sprm.operand, 4) / 20.0;
          const std::uint8_t sides = sprm.operand[2];
          if ((sides & 2) && !mark.cell_padding) mark.cell_padding = points;
          if ((sides & 1) && !mark.cell_top) mark.cell_top = points;
          if ((sides & 4) && !mark.cell_bottom) mark.cell_bottom = points;
        }
        break;
      case kSprmTTableBorders80:
        if (sprm.operand.size() >= 24) {
          // Top, left, bottom, right, inside horizontal, inside vertical.
          table_sides = static_cast<std::uint8_t>(
              (brc80_lined(sprm.operand, 0) ? 1 : 0) | (brc80_lined(sprm.operand, 12) ? 2 : 0) |
              (brc80_lined(sprm.operand, 8) ? 4 : 0) | (brc80_lined(sprm.operand, 4) ? 8 : 0) |
              (brc80_lined(sprm.operand, 16) ? 16 : 0) | (brc80_lined(sprm.operand, 20) ? 32 : 0));
        }
        break;
      default: break;
    }
  }
  if (mark.edges.empty()) return;
  const std::size_t cells = mark.edges.size() - 1;
  mark.sides.assign(cells, 0);
  for (std::size_t i = 0; i < cells; ++i) {
    std::uint8_t s = i < own.size() && own[i] > 0 ? static_cast<std::uint8_t>(own[i]) : 0;
    if (s == 0 && table_sides) {
      const std::uint8_t t = *table_sides;
      const bool inside_h = t & 16;
      const bool inside_v = t & 32;
      if ((t & 1) || inside_h) s |= 1;
      if ((t & 4) || inside_h) s |= 4;
      if (i + 1 == cells ? (t & 2) : inside_v) s |= 2;
      if (i == 0 ? (t & 8) : inside_v) s |= 8;
    }
    mark.sides[i] = s;
  }
}

}  // namespace lq::legacy_office
