// The styling of an RTF document that has a style sheet, as office suites write them: the
// character formatting of each group (size, weight, slant, font from the font table) and the
// paragraph formatting since \pard (space above and below, outline level), turning each
// paragraph into rich text set at its faces' widths and line height. Empty paragraphs give
// the space of their line to the paragraph after them, as a blank line of a document does.
#include <algorithm>
#include <string>
#include <string_view>

#include "base/text_utf8.hpp"
#include "fonts/face_line_height.hpp"
#include "markup/rtf_reader.hpp"

namespace lq::rtf {
namespace {

constexpr std::string_view kRtfDefaultFont = "Times New Roman";
// Sizes of 1 to 1638 points and spacing up to 22 inches, as the word processors allow.
constexpr std::int32_t kMaxHalfPoints = 3276;
constexpr std::int32_t kMaxSpaceTwips = 31680;
constexpr std::uint8_t kBodyTextLevel = 9;

RtfCharType type_of(const GroupState& state) {
  return RtfCharType{state.half_points, state.bold, state.italic, state.font};
}

StyledRun styled_run(const Reader& r, const RtfCharType& type) {
  StyledRun run;
  run.font_size = type.half_points / 2.0;
  run.font_family = font_family_name(r, type.font);
  run.bold = type.bold;
  run.italic = type.italic;
  run.fill = "#000000";
  return run;
}

bool on(const ControlWord& word) { return !word.parameter || *word.parameter != 0; }

}  // namespace

std::string font_family_name(const Reader& r, std::int32_t font) {
  const auto found = r.fonts.find(font < 0 ? r.default_font : font);
  if (found != r.fonts.end() && !trim_unicode_white_space(found->second).empty()) {
    return std::string(trim_unicode_white_space(found->second));
  }
  return std::string(kRtfDefaultFont);
}

void Reader::append_text(std::string_view text) {
  if (text.empty()) return;
  if (styled) {
    const RtfCharType type = type_of(live);
    if (spans.empty() || spans.back().second != type) {
      if (!spans.empty() && spans.back().first == paragraph.size()) {
        spans.back().second = type;
      } else {
        spans.emplace_back(paragraph.size(), type);
      }
    }
  }
  paragraph += text;
}

void Reader::flush_styled_paragraph(std::string_view trimmed) {
  const std::size_t begin = static_cast<std::size_t>(trimmed.data() - paragraph.data());
  const std::size_t end = begin + trimmed.size();
  DocumentBlock::RichText block;
  double largest = 0;
  std::string family;
  for (std::size_t k = 0; k < spans.size(); ++k) {
    const std::size_t from = std::max(spans[k].first, begin);
    const std::size_t to = std::min(k + 1 < spans.size() ? spans[k + 1].first : paragraph.size(), end);
    if (from >= to) continue;
    StyledRun look = styled_run(*this, spans[k].second);
    if (*look.font_size > largest) {
      largest = *look.font_size;
      family = *look.font_family;
    }
    append_styled_text(block.runs, std::string_view(paragraph).substr(from, to - from), look);
  }
  if (largest == 0) {
    const StyledRun look = styled_run(*this, type_of(live));
    largest = *look.font_size;
    family = *look.font_family;
  }
  const double line_height = fonts::face_line_height(family, largest);
  if (trimmed.empty()) {
    pending_space += para.before + line_height + para.after;
    return;
  }
  if (para.outline && *para.outline < kBodyTextLevel)
    block.kind.v = RichTextKind::Heading{std::uint8_t(*para.outline + 1)};
  block.face_widths = true;
  block.space_before = para.before + pending_space;
  block.space_after = para.after;
  block.line_pitch = line_height;
  pending_space = 0;
  blocks.push_back(DocumentBlock{std::move(block)});
}

bool Reader::style_word(const ControlWord& word) {
  const std::string& n = word.name;
  if (n == "plain") {
    live.half_points = 24;
    live.bold = false;
    live.italic = false;
    live.font = -1;
  } else if (n == "fs") {
    if (word.parameter && *word.parameter >= 2 && *word.parameter <= kMaxHalfPoints) {
      live.half_points = static_cast<std::uint16_t>(*word.parameter);
    }
  } else if (n == "b") {
    live.bold = on(word);
  } else if (n == "i") {
    live.italic = on(word);
  } else if (n == "f") {
    if (word.parameter) live.font = *word.parameter;
  } else if (n == "deff") {
    if (word.parameter) default_font = *word.parameter;
  } else if (n == "pard") {
    para = RtfParaFormat{};
  } else if (n == "sb" || n == "sa") {
    if (word.parameter && *word.parameter >= 0 && *word.parameter <= kMaxSpaceTwips) {
      (n == "sb" ? para.before : para.after) = *word.parameter / 20.0;
    }
  } else if (n == "outlinelevel") {
    if (word.parameter && *word.parameter >= 0 && *word.parameter <= kBodyTextLevel) {
      para.outline = static_cast<std::uint8_t>(*word.parameter);
    }
  } else {
    return false;
  }
  return true;
}

}  // namespace lq::rtf
