// The formatting of the main story read from the table stream (the style sheet, the font
// table and the two bin tables) and laid over its characters, and the styled block each
// paragraph becomes: its runs in the sizes, weights, slants, fonts and colours its style,
// its character styles and its own properties give, set at the faces' widths with the space
// its style puts above and below it.
#include <algorithm>
#include <string>
#include <vector>

#include "fonts/face_line_height.hpp"
#include "legacy_office/word97_format.hpp"

namespace lq::legacy_office {
namespace {

// Word's default character size when no style sets one, and its default face.
constexpr double kWordDefaultSize = 10;
constexpr std::string_view kWordDefaultFont = "Times New Roman";
// The built-in heading styles are the styles of identifier 1 to 9.
constexpr std::uint16_t kFirstHeadingSti = 1;
constexpr std::uint16_t kLastHeadingSti = 9;
constexpr std::uint8_t kBodyTextLevel = 9;

std::optional<std::vector<std::uint8_t>> table_range(const CompoundFile& file, std::string_view table,
                                                     const WordFcLcb& range) {
  if (range.lcb == 0) return std::nullopt;
  Result<std::vector<std::uint8_t>> bytes = read_word_table_range(file, table, range.fc, range.lcb);
  if (!bytes.ok()) return std::nullopt;
  return std::move(*bytes);
}

// The list definitions from the PlfLst to the end of the table stream (their levels follow
// it), and the list overrides.
WordLists table_lists(const CompoundFile& file, std::string_view table, const WordFib& fib) {
  constexpr std::uint64_t kMaxListBytes = 16777216;
  if (fib.list_table.lcb == 0 || fib.list_overrides.lcb == 0) return {};
  const Result<std::optional<CompoundEntry>> entry = file.find(table);
  if (!entry.ok() || !entry->has_value() || (*entry)->length <= fib.list_table.fc) return {};
  const std::uint64_t rest = std::min((*entry)->length - fib.list_table.fc, kMaxListBytes);
  const std::optional<std::vector<std::uint8_t>> lists = table_range(file, table, {fib.list_table.fc, rest});
  const std::optional<std::vector<std::uint8_t>> overrides = table_range(file, table, fib.list_overrides);
  if (!lists || !overrides) return {};
  return read_word_lists(*lists, fib.list_table.lcb, *overrides);
}

const WordStyle* style_at(const WordStyleSheet& sheet, std::uint16_t istd, bool paragraph) {
  if (istd >= sheet.styles.size() || sheet.styles[istd].paragraph != paragraph) return nullptr;
  return &sheet.styles[istd];
}

// The character properties of a run: those of its paragraph's style, its character
// style's over them, and its own over both.
WordCharProps run_props(const WordFormatting& format, const WordCharProps& paragraph, std::size_t char_cp) {
  WordCharProps props = paragraph;
  if (char_cp >= format.char_cps.size()) return props;
  const Bytes grpprl = format.char_runs[format.char_cps[char_cp].run].grpprl;
  WordCharProps direct;
  apply_word_char_sprms(grpprl, direct, props);
  if (direct.char_style) {
    if (const WordStyle* style = style_at(format.sheet, *direct.char_style, false)) {
      merge_word_char_props(props, style->chars);
    }
  }
  const WordCharProps styled = props;
  apply_word_char_sprms(grpprl, props, styled);
  return props;
}

std::string font_name(const WordFormatting& format, const WordCharProps& props) {
  const std::uint16_t index = props.font.value_or(format.sheet.default_font);
  if (index < format.fonts.size() && !format.fonts[index].empty()) return format.fonts[index];
  return std::string(kWordDefaultFont);
}

StyledRun styled_run(const WordFormatting& format, const WordCharProps& props) {
  StyledRun run;
  run.font_size = props.size.value_or(kWordDefaultSize);
  run.font_family = font_name(format, props);
  run.bold = props.bold.value_or(false);
  run.italic = props.italic.value_or(false);
  run.fill = props.color.value_or("#000000");
  return run;
}

// The heading level of a paragraph: its outline level, else its built-in heading style's.
std::optional<std::uint8_t> heading_level(const WordStyle& style, const WordParaProps& para) {
  if (para.outline_level) {
    if (*para.outline_level < kBodyTextLevel) return static_cast<std::uint8_t>(*para.outline_level + 1);
    return std::nullopt;
  }
  if (style.sti >= kFirstHeadingSti && style.sti <= kLastHeadingSti) return static_cast<std::uint8_t>(style.sti);
  return std::nullopt;
}

// The stretch of `cps` holding `cp`, found from `cursor` on (which moves forward); SIZE_MAX
// when none holds it.
std::size_t find_cp_run(const std::vector<WordCpRun>& cps, std::uint64_t cp, std::size_t& cursor) {
  while (cursor < cps.size() && cps[cursor].cp_end <= cp) ++cursor;
  return cursor < cps.size() && cps[cursor].cp_begin <= cp ? cursor : SIZE_MAX;
}

}  // namespace

StyledRun word_normal_type(const WordFormatting& format) {
  const WordStyle* normal = style_at(format.sheet, 0, true);
  return styled_run(format, normal ? normal->chars : WordCharProps{});
}

std::size_t word_char_cp_run(const WordFormatting& format, std::uint64_t cp, std::size_t& cursor) {
  return find_cp_run(format.char_cps, cp, cursor);
}

std::optional<WordFormatting> read_word_formatting(const CompoundFile& file, Bytes word_document, const WordFib& fib,
                                                   const std::vector<WordPieceSpan>& pieces) {
  const std::string_view table = fib.which_table ? "1Table" : "0Table";
  if (!file.is_stream(table)) return std::nullopt;
  const std::optional<std::vector<std::uint8_t>> stsh = table_range(file, table, fib.style_sheet);
  if (!stsh) return std::nullopt;
  WordFormatting format;
  format.sheet = read_word_style_sheet(*stsh);
  if (!format.sheet.read || format.sheet.styles.empty()) return std::nullopt;
  if (const auto fonts = table_range(file, table, fib.font_table)) format.fonts = read_word_font_names(*fonts);
  if (const auto bins = table_range(file, table, fib.char_bins)) {
    format.char_runs = read_word_fkp_runs(word_document, *bins, false);
  }
  if (const auto bins = table_range(file, table, fib.para_bins)) {
    format.para_runs = read_word_fkp_runs(word_document, *bins, true);
  }
  format.lists = table_lists(file, table, fib);
  format.char_cps = word_cp_runs(pieces, format.char_runs, fib.ccp_text);
  format.para_cps = word_cp_runs(pieces, format.para_runs, fib.ccp_text);
  return format;
}

WordTableMark word_table_mark(const WordFormatting& format, std::uint64_t cp, std::size_t& cursor) {
  WordTableMark mark;
  const std::size_t at = find_cp_run(format.para_cps, cp, cursor);
  if (at == SIZE_MAX) return mark;
  const WordFcRun& run = format.para_runs[format.para_cps[at].run];
  apply_word_table_sprms(run.grpprl, mark);
  const WordStyle* style = style_at(format.sheet, run.istd, true);
  if (!style) style = style_at(format.sheet, 0, true);
  WordParaProps para = style ? style->para : WordParaProps{};
  apply_word_para_sprms(run.grpprl, para);
  mark.before = para.before.value_or(0);
  mark.after = para.after.value_or(0);
  return mark;
}

WordStyledParagraph word_styled_paragraph(const WordFormatting& format, const std::vector<WordTextRun>& runs,
                                          std::uint64_t mark_cp, std::size_t& para_cp, WordListCounts& list_counts) {
  WordStyledParagraph out;
  const std::size_t at = find_cp_run(format.para_cps, mark_cp, para_cp);
  Bytes grpprl;
  if (at != SIZE_MAX) {
    const WordFcRun& run = format.para_runs[format.para_cps[at].run];
    out.istd = run.istd;
    grpprl = run.grpprl;
  }
  const WordStyle* style = style_at(format.sheet, out.istd, true);
  if (!style) {
    out.istd = 0;
    style = style_at(format.sheet, 0, true);
  }
  static const WordStyle kNoStyle{};
  if (!style) style = &kNoStyle;
  WordParaProps para = style->para;
  apply_word_para_sprms(grpprl, para);
  out.contextual_spacing = para.contextual_spacing.value_or(false);
  out.before = para.before.value_or(0);
  out.after = para.after.value_or(0);

  std::vector<StyledRun> styled;
  double largest = 0;
  std::string family;
  for (const WordTextRun& run : runs) {
    const WordCharProps props = run_props(format, style->chars, run.char_cp);
    if (props.hidden.value_or(false)) continue;
    const StyledRun look = styled_run(format, props);
    if (*look.font_size > largest) {
      largest = *look.font_size;
      family = *look.font_family;
    }
    append_styled_text(styled, run.text, look);
  }
  if (largest == 0) {
    const StyledRun look = styled_run(format, style->chars);
    largest = *look.font_size;
    family = *look.font_family;
  }
  out.line_height = fonts::face_line_height(family, largest);
  out.empty = std::none_of(styled.begin(), styled.end(),
                           [](const StyledRun& r) { return !trim_unicode_white_space(r.text).empty(); });
  DocumentBlock::RichText block;
  block.runs = std::move(styled);
  if (const std::optional<std::uint8_t> level = heading_level(*style, para)) {
    block.kind.v = RichTextKind::Heading{*level};
  } else if (para.list.value_or(0) != 0 && !out.empty) {
    std::string mark = word_list_mark(format.lists, list_counts, *para.list, para.list_level.value_or(0));
    if (!mark.empty()) block.kind.v = RichTextKind::ListItem{std::move(mark)};
  }
  block.face_widths = true;
  out.block = std::move(block);
  return out;
}

}  // namespace lq::legacy_office
