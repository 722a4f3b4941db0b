// The workbook cell reader, globals half: finds the workbook stream in the compound file,
// reads its version, code page and encryption mark, the sheet directory and the shared
// strings. Sheets are read on demand (biff_sheet.cpp).
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "base/byte_cursor.hpp"
#include "input/compound_file.hpp"
#include "ooxml/xls/internal.hpp"
#include "ooxml/xlsx/number_format.hpp"

namespace lq::xls {
namespace {

constexpr std::uint8_t kCompoundSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
constexpr std::uint64_t kMaxStreamBytes = 67108864;
constexpr std::uint16_t kBiff8 = 0x0600;
constexpr std::uint16_t kBiff5 = 0x0500;
constexpr std::uint16_t kDefaultCodePage = 1252;

ConvertError refused(std::string reason) { return ConvertError::unsupported(std::move(reason)); }
ConvertError malformed(std::string what) { return ConvertError::invalid(std::move(what)); }

// The shared strings as UTF-8, one per declared string.
class StringCollector final : public SharedStringVisitor {
 public:
  explicit StringCollector(std::vector<std::string>& out) : out_(out) {}
  Status begin(std::uint32_t unique_count) override {
    out_.clear();
    // The preflight has bounded the count; the reserve stays small for a crafted header.
    out_.reserve(std::min<std::uint32_t>(unique_count, 1u << 16));
    return ok_status();
  }
  Status string_start(std::uint16_t /*char_count*/) override { return ok_status(); }
  void chars(Bytes bytes, bool wide) override { text_.append_biff8(bytes, wide); }
  void string_end() override { out_.push_back(text_.take()); }

 private:
  std::vector<std::string>& out_;
  Utf16Text text_;
};

// What the globals keep of their format records.
constexpr std::size_t kMaxFormats = 4096;
constexpr std::size_t kMaxXfs = 65536;
constexpr std::size_t kMaxFormatBytes = 1024;
constexpr std::size_t kMaxFonts = 4096;
constexpr std::size_t kPaletteColors = 56;

// What an XF record says of its colours, as colour indexes: its font, fill pattern (0 for
// none) and pattern colour.
struct XfColorIndexes {
  std::uint16_t font = 0;
  std::uint8_t pattern = 0;
  std::uint16_t pattern_color = 0;
};

XfColorIndexes xf_color_indexes(Bytes body, bool biff8) {
  XfColorIndexes out;
  out.font = load_u16le(body, 0);
  if (biff8 && body.size() >= 20) {
    out.pattern = static_cast<std::uint8_t>(load_u32le(body, 14) >> 26);
    out.pattern_color = load_u16le(body, 18) & 0x7F;
  } else if (!biff8 && body.size() >= 16) {
    const std::uint32_t fill = load_u32le(body, 8);
    out.pattern = static_cast<std::uint8_t>((fill >> 16) & 0x3F);
    out.pattern_color = fill & 0x7F;
  }
  return out;
}

// The place an XF record gives its cells: the alignment byte (its horizontal code and wrap
// bit, where BIFF5 and BIFF8 both keep them) and the font index, font 4 (never written)
// skipped.
XfPlace xf_place(Bytes body) {
  XfPlace out;
  const std::uint16_t font = load_u16le(body, 0);
  out.font = font >= 4 ? static_cast<std::uint16_t>(font - 1u) : font;
  if (body.size() >= 7) {
    out.horizontal = body[6] & 0x07;
    out.wrap = (body[6] & 0x08) != 0;
  }
  return out;
}

// A COUNTRY record's country: the saving system's, else the workbook's own; none for a
// short record.
std::optional<std::uint16_t> country_of(Bytes body) {
  if (body.size() < 4) return std::nullopt;
  const std::uint16_t system = load_u16le(body, 2);
  return system != 0 ? system : load_u16le(body, 0);
}

// A FONT record's face (its name, when it could be read), size and weight.
BiffFont font_of_record(const std::vector<Bytes>& parts, const Result<std::string>& name) {
  BiffFont font;
  const Bytes body = parts.front();
  font.size = std::clamp(load_u16le(body, 0) / 20.0, 1.0, 409.0);
  font.italic = (load_u16le(body, 2) & 0x0002) != 0;
  font.bold = body.size() >= 8 && load_u16le(body, 6) >= 600;
  if (name.ok() && !name->empty() && name->size() <= 64) font.name = *name;
  return font;
}

// The colour of a colour index: 0 to 7 the fixed colours, 8 to 63 the workbook's palette
// (its PALETTE record, else the default one); empty for the system and automatic colours.
std::string indexed_color(std::uint16_t index, const std::vector<std::string>& palette) {
  if (index < 8) return xlsx::palette_color(index + 1u);
  if (index < 64) {
    const std::size_t at = index - 8u;
    return at < palette.size() && !palette[at].empty() ? palette[at] : xlsx::palette_color(index - 7u);
  }
  return {};
}

std::string hex_color(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  char text[8];
  std::snprintf(text, sizeof text, "#%02X%02X%02X", static_cast<unsigned>(r), static_cast<unsigned>(g),
                static_cast<unsigned>(b));
  return text;
}

// The colours of a PALETTE record, for the colour indexes from 8 on (as many as it holds,
// at most 56).
std::vector<std::string> palette_colors(Bytes body) {
  std::vector<std::string> out;
  if (body.size() < 2) return out;
  const std::size_t count = std::min<std::size_t>(load_u16le(body, 0), kPaletteColors);
  for (std::size_t i = 0; i < count && 2 + 4 * i + 3 <= body.size(); ++i) {
    const std::size_t c = 2 + 4 * i;
    out.push_back(hex_color(body[c], body[c + 1], body[c + 2]));
  }
  return out;
}

// The cells' colours of every XF: a patterned fill's colour, and the font colour where it
// is not black or automatic (the grid's own text colour stands for those).
std::vector<XfColors> resolve_xf_colors(const std::vector<XfColorIndexes>& xfs,
                                        const std::vector<std::uint16_t>& font_colors,
                                        const std::vector<std::string>& palette) {
  std::vector<XfColors> out;
  out.reserve(xfs.size());
  for (const XfColorIndexes& xf : xfs) {
    XfColors& colors = out.emplace_back();
    if (xf.pattern != 0) colors.fill = indexed_color(xf.pattern_color, palette);
    // Font 4 is never written: indexes from 4 on name the record before them.
    const std::size_t font = xf.font >= 4 ? xf.font - 1u : xf.font;
    if (font < font_colors.size()) {
      std::string text = indexed_color(font_colors[font], palette);
      if (text != "#000000") colors.text = std::move(text);
    }
  }
  return out;
}

// A BIFF8 NAME record of the built-in name Print_Area: its sheet (1-based) and areas.
std::optional<std::pair<std::uint16_t, std::vector<SheetArea>>> print_area_name(Bytes body) {
  constexpr std::uint16_t kBuiltin = 0x0020;
  constexpr std::uint8_t kPrintArea = 0x06;
  if (body.size() < 16 || (load_u16le(body, 0) & kBuiltin) == 0) return std::nullopt;
  const std::uint8_t name_chars = body[3];
  const std::uint16_t formula_bytes = load_u16le(body, 4);
  const std::uint16_t itab = load_u16le(body, 8);
  const bool wide = (body[14] & 0x01) != 0;
  if (name_chars != 1 || body[15] != kPrintArea) return std::nullopt;
  const std::uint64_t formula_at = 15 + (wide ? 2 : 1);
  const std::optional<Bytes> rgce = bytes_at(body, formula_at, formula_bytes);
  if (!rgce) return std::nullopt;
  std::vector<SheetArea> found = print_area_of_formula(*rgce);
  if (found.empty()) return std::nullopt;
  return std::make_pair(itab, std::move(found));
}

}  // namespace

std::vector<SheetArea> print_area_of_formula(Bytes rgce) {
  std::vector<SheetArea> out;
  std::uint64_t at = 0;
  constexpr std::size_t kMaxAreas = 64;
  while (at < rgce.size() && out.size() < kMaxAreas) {
    const std::uint8_t ptg = rgce[at];
    switch (ptg) {
      case 0x3B:  // ptgArea3d, reference, value and array classes
      case 0x5B:
      case 0x7B:
        if (rgce.size() - at < 11) return out;
        out.push_back({load_u16le(rgce, at + 3), load_u16le(rgce, at + 5),
                       static_cast<std::uint32_t>(load_u16le(rgce, at + 7) & 0x00FF),
                       static_cast<std::uint32_t>(load_u16le(rgce, at + 9) & 0x00FF)});
        at += 11;
        break;
      case 0x3A:  // ptgRef3d: one cell
      case 0x5A:
      case 0x7A: {
        if (rgce.size() - at < 7) return out;
        const std::uint32_t r = load_u16le(rgce, at + 3);
        const std::uint32_t c = load_u16le(rgce, at + 5) & 0x00FF;
        out.push_back({r, r, c, c});
        at += 7;
        break;
      }
      case 0x29:  // ptgMemFunc: the union's own length, then its tokens
      case 0x49:
      case 0x69: at += 3; break;
      case 0x10: at += 1; break;  // ptgUnion
      default: return out;
    }
  }
  for (SheetArea& a : out) {
    if (a.last_row < a.first_row) std::swap(a.first_row, a.last_row);
    if (a.last_col < a.first_col) std::swap(a.first_col, a.last_col);
  }
  return out;
}

Result<BiffWorkbook> BiffWorkbook::open(Bytes input) {
  if (input.size() < sizeof kCompoundSignature ||
      std::memcmp(input.data(), kCompoundSignature, sizeof kCompoundSignature) != 0) {
    return refused("Cannot detect file format");
  }
  auto file = CompoundFile::open_bytes(input);
  if (!file.ok()) return refused(std::move(file).error().message);
  std::string_view name = "Workbook";
  if (!file->is_stream(name)) name = "Book";
  LQ_ASSIGN_OR_RETURN(const std::optional<CompoundEntry> entry, file->find(name));
  if (!entry || entry->kind != CompoundEntryKind::Stream) return refused("no Workbook stream in the compound file");
  LQ_ASSIGN_OR_RETURN(std::vector<std::uint8_t> stream, file->read_stream(*entry, kMaxStreamBytes));
  return open_stream(std::move(stream));
}

Result<BiffWorkbook> BiffWorkbook::open_stream(std::vector<std::uint8_t> stream) {
  BiffWorkbook book;
  book.stream_ = std::move(stream);
  LQ_TRY(book.read_globals());
  return book;
}

Result<std::string> BiffWorkbook::read_string(const std::vector<Bytes>& parts, std::uint64_t at,
                                              bool short_length) const {
  const Bytes body = parts.front();
  const std::uint64_t length_bytes = short_length ? 1 : 2;
  if (at > body.size() || body.size() - at < length_bytes + (biff8_ ? 1 : 0)) {
    return malformed("Excel string header is truncated");
  }
  const std::uint64_t count = short_length ? body[at] : load_u16le(body, at);
  at += length_bytes;
  if (!biff8_) {
    const std::optional<Bytes> chars = bytes_at(body, at, count);
    if (!chars) return malformed("Excel string is truncated");
    return codepage_->decode(*chars);
  }
  const std::uint8_t options = body[at];
  FragmentCursor cursor(parts, static_cast<std::size_t>(at + 1));
  Utf16Text text;
  const auto outcome =
      cursor.chars(count, options, [&text](Bytes bytes, bool wide) { text.append_biff8(bytes, wide); });
  if (outcome != FragmentCursor::CharsOutcome::Ok) return malformed("Excel string is truncated");
  return text.take();
}

Status BiffWorkbook::read_globals() {
  const Bytes stream(stream_);
  LQ_ASSIGN_OR_RETURN(const std::optional<RecordAt> first, read_biff_record(stream, 0));
  if (!first || first->record.type != kRecBof || first->record.body.size() < 2) {
    return refused("the Workbook stream does not begin with a BOF record");
  }
  const std::uint16_t version = load_u16le(first->record.body, 0);
  if (version != kBiff8 && version != kBiff5) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "%04X", static_cast<unsigned>(version));
    return refused("BIFF version 0x" + std::string(hex) + " is not supported");
  }
  biff8_ = version == kBiff8;
  std::uint16_t codepage = kDefaultCodePage;
  struct Pending {
    std::vector<Bytes> parts;
    SheetVisibility visibility;
    std::uint64_t offset;
  };
  std::vector<Pending> pending;
  // FORMAT records, decoded once the code page is known.
  std::vector<std::pair<std::uint16_t, std::vector<Bytes>>> formats;
  // Print areas by 1-based sheet index (NAME records of BIFF8).
  std::vector<std::pair<std::uint16_t, std::vector<SheetArea>>> areas;
  // Colour indexes of the fonts and XFs, and the palette, resolved once all are read.
  std::vector<std::uint16_t> font_colors;
  std::vector<XfColorIndexes> xf_colors;
  std::vector<std::string> palette;
  // FONT records, decoded once the code page is known.
  std::vector<std::vector<Bytes>> fonts;
  std::uint64_t at = first->next;
  while (true) {
    LQ_ASSIGN_OR_RETURN(const std::optional<RecordAt> read, read_biff_record(stream, at));
    if (!read) return malformed("the workbook globals end without an EOF record");
    LQ_ASSIGN_OR_RETURN(Fragments fragments, collect_continue_fragments(stream, read->record, read->next, nullptr));
    const BiffRecord& record = read->record;
    if (record.type == kRecEof) break;
    switch (record.type) {
      case kRecFilePass: return refused("the workbook is encrypted");
      case kRecCodePage:
        if (record.body.size() >= 2) codepage = load_u16le(record.body, 0);
        break;
      case kRecBoundSheet: {
        if (record.body.size() < 7) return malformed("Excel BoundSheet record is truncated");
        const std::uint8_t state = record.body[4] & 0x03;
        const SheetVisibility visibility = state == 0   ? SheetVisibility::Visible
                                           : state == 1 ? SheetVisibility::Hidden
                                                        : SheetVisibility::VeryHidden;
        pending.push_back({std::move(fragments.parts), visibility, load_u32le(record.body, 0)});
        break;
      }
      case kRecFormat:
        if (record.body.size() >= 3 && formats.size() < kMaxFormats) {
          formats.emplace_back(load_u16le(record.body, 0), std::move(fragments.parts));
        }
        break;
      case kRecXf:
        if (record.body.size() >= 4 && xf_formats_.size() < kMaxXfs) {
          xf_formats_.push_back(load_u16le(record.body, 2));
          xf_colors.push_back(xf_color_indexes(record.body, biff8_));
          xf_places_.push_back(xf_place(record.body));
        }
        break;
      case kRecFont:
        if (record.body.size() >= 6 && font_colors.size() < kMaxFonts) {
          font_colors.push_back(load_u16le(record.body, 4));
          fonts.push_back(std::move(fragments.parts));
        }
        break;
      case kRecPalette: palette = palette_colors(record.body); break;
      case kRecCountry: country_ = country_of(record.body); break;
      case kRecDateMode:
        if (record.body.size() >= 2) date1904_ = load_u16le(record.body, 0) != 0;
        break;
      case kRecName:
        if (biff8_) {
          if (auto found = print_area_name(record.body)) areas.push_back(std::move(*found));
        }
        break;
      case kRecSst:
        if (biff8_) {
          StringCollector collector(shared_strings_);
          LQ_TRY(walk_shared_strings(fragments.parts, collector));
        }
        break;
      default: break;
    }
    at = fragments.next;
  }
  xf_colors_ = resolve_xf_colors(xf_colors, font_colors, palette);
  // Names are decoded once the code page is known, wherever its record stood.
  codepage_ = std::make_shared<CodepageDecoder>(biff8_ ? kDefaultCodePage : codepage);
  std::vector<std::uint64_t> starts;
  for (const Pending& p : pending) starts.push_back(p.offset);
  std::sort(starts.begin(), starts.end());
  for (const Pending& p : pending) {
    BiffSheet sheet;
    LQ_ASSIGN_OR_RETURN(sheet.name, read_string(p.parts, 6, true));
    sheet.visibility = p.visibility;
    sheet.offset = p.offset;
    const auto after = std::upper_bound(starts.begin(), starts.end(), p.offset);
    sheet.end = after == starts.end() ? stream.size() : *after;
    sheets_.push_back(std::move(sheet));
  }
  for (auto& [itab, list] : areas) {
    if (itab >= 1 && itab <= sheets_.size() && sheets_[itab - 1].print_areas.empty()) {
      sheets_[itab - 1].print_areas = std::move(list);
    }
  }
  for (const std::vector<Bytes>& parts : fonts) fonts_.push_back(font_of_record(parts, read_string(parts, 14, true)));
  // A FORMAT record whose code cannot be read costs that format only: its cells show General.
  for (const auto& [id, parts] : formats) {
    auto code = read_string(parts, 2, !biff8_);
    if (code.ok() && code->size() <= kMaxFormatBytes) formats_[id] = std::move(*code);
  }
  return ok_status();
}

}  // namespace lq::xls
