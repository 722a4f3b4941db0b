// List labels counted per numbering instance and level, page-number fields, and note
// reference markers turned into superscript marks recorded on their page.

#include <algorithm>

#include "ooxml/docx/internal.hpp"

namespace lq::docx {

namespace {

// Turns list counters, page-number markers and note markers into the text runs that layout draws.
// Number formatting is pure, while label and note expansion change the shared DocxLayout: labels
// advance its list counters, and note marks register notes on the current page. Both therefore
// depend on being called in document order, once per paragraph or stretch of text placed. Page
// substitution only reads the layout, and note expansion runs it first.
constexpr std::uint64_t kMaxRomanValue = 1000000;

// Letters count in base 26 without a zero digit, hence the value - 1 in both steps: 26 gives "z",
// 27 gives "aa" and 52 gives "az". Digits come out last first and are reversed at the end. Zero
// gives an empty string.
std::string format_letters(std::uint64_t value, bool upper) {
  std::string out;
  while (value > 0) {
    const std::uint64_t digit = (value - 1) % 26;
    out.push_back(static_cast<char>((upper ? 'A' : 'a') + digit));
    value = (value - 1) / 26;
  }
  std::reverse(out.begin(), out.end());
  return out;
}

}  // namespace

// An unknown format name falls through to decimal digits. In "chicago", note 5 gives times = 2 and
// the first mark again, so "**"; note 32 is the last to get marks and 33 is written as digits.
std::string format_docx_counter(std::uint64_t value, std::string_view format) {
  if (format == "chicago") {
    static constexpr std::string_view kMarks[] = {"*", "\xE2\x80\xA0", "\xE2\x80\xA1", "\xC2\xA7"};
    if (value == 0) return std::to_string(value);
    std::string out;
    // Past the fourth note the marks repeat doubled, tripled and so on; a long run of notes
    // falls back to digits rather than a mark thousands of bytes long.
    const std::uint64_t times = (value - 1) / 4 + 1;
    if (times > 8) return std::to_string(value);
    for (std::uint64_t k = 0; k < times; ++k) out += kMarks[(value - 1) % 4];
    return out;
  }
  if (format == "lowerRoman") {
    std::string roman = format_roman_numeral(value);
    for (char& c : roman) c = static_cast<char>(c - 'A' + 'a');
    return roman;
  }
  if (format == "upperRoman") return format_roman_numeral(value);
  if (format == "lowerLetter") return format_letters(value, false);
  if (format == "upperLetter") return format_letters(value, true);
  return std::to_string(value);
}

namespace {

// Searches only the original text, so a replacement that happens to contain the pattern is not
// expanded again. The view stays valid because text is not assigned until the end. The pattern
// must not be empty, or the search would never advance.
void replace_all(std::string& text, std::string_view from, std::string_view to) {
  const std::string_view source = text;
  std::string out;
  out.reserve(text.size());
  std::size_t start = 0;
  for (auto at = source.find(from); at != std::string_view::npos; at = source.find(from, start)) {
    out += source.substr(start, at - start);
    out += to;
    start = at + from.size();
  }
  out += source.substr(start);
  text = std::move(out);
}

TextRun plain_run(double size) {
  TextRun run;
  run.font_family = std::string(kFallbackFontList);
  run.font_size = size;
  run.fill = solid_paint("#000000", 1);
  return run;
}

}  // namespace

std::string format_roman_numeral(std::uint64_t value) {
  static constexpr std::pair<std::uint64_t, std::string_view> kPairs[] = {
      {1000, "M"}, {900, "CM"}, {500, "D"}, {400, "CD"}, {100, "C"}, {90, "XC"}, {50, "L"},
      {40, "XL"},  {10, "X"},   {9, "IX"},  {5, "V"},    {4, "IV"},  {1, "I"}};
  // A list may start at any 64-bit value; past kMaxRomanValue the numeral would be a run of
  // millions of M's, so such values are written in decimal digits instead.
  if (value > kMaxRomanValue) return std::to_string(value);
  std::string out;
  // The pairs run from large to small with the subtractive forms among them, so taking the largest
  // that fits is enough: 1994 becomes M, CM, XC, IV. Zero matches no pair and gives an empty
  // string.
  for (const auto& [number, symbols] : kPairs) {
    while (value >= number) {
      out += symbols;
      value -= number;
    }
  }
  return out;
}

// Returns the paragraph's runs with the label run in front, or unchanged when it has no usable
// numbering. Each call on a numbered paragraph advances its counter, so a second call for the same
// paragraph would skip a number.
std::vector<TextRun> docx_label_runs(DocxLayout& layout, const DocxParagraph& paragraph) {
  if (paragraph.num_id.empty() || paragraph.num_id == "0") return paragraph.runs;
  const NumberingLevel* level = lookup_numbering_level(layout.numbering, paragraph.num_id, paragraph.ilvl);
  if (!level) return paragraph.runs;
  auto& counters = layout.list_counters;
  // A paragraph restarts every deeper level of its own list. The map is ordered by list and then
  // level, so those entries are adjacent: after 1.1 and 1.2, a new top-level item 2 erases the
  // second level's counter and the next child is 2.1.
  for (auto it = counters.lower_bound({paragraph.num_id, paragraph.ilvl + 1});
       it != counters.end() && it->first.first == paragraph.num_id;) {
    it = counters.erase(it);
  }
  const auto key = std::make_pair(paragraph.num_id, paragraph.ilvl);
  if (auto it = counters.find(key); it != counters.end()) {
    ++it->second;
  } else {
    counters.emplace(key, level->start == 0 ? 1 : static_cast<std::uint64_t>(level->start));
  }
  std::string label = level->lvl_text;
  if (level->num_fmt != "bullet") {
    for (std::uint64_t k = 0; k < 9; ++k) {
      const std::string placeholder = "%" + std::to_string(k + 1);
      if (label.find(placeholder) == std::string::npos) continue;
      const NumberingLevel* found = lookup_numbering_level(layout.numbering, paragraph.num_id, k);
      // A label that refers to an undefined level is dropped whole, though the counter has already
      // advanced.
      if (!found) return paragraph.runs;
      const auto counter = counters.find(std::make_pair(paragraph.num_id, k));
      // A level with no counter yet shows its start value without storing it, so a later paragraph
      // at that level still begins there.
      const std::uint64_t value = counter != counters.end()
                                      ? counter->second
                                      : static_cast<std::uint64_t>(std::max<std::int64_t>(found->start, 0));
      replace_all(label, placeholder, format_docx_counter(value, found->num_fmt));
    }
  }
  TextRun label_run = paragraph.runs.empty() ? plain_run(11) : paragraph.runs.front();
  if (level->font_family) label_run.font_family = *level->font_family;
  label_run.text = label + level->suffix;
  map_symbol_run(label_run);
  label_run.font_family = docx_font_list(label_run.font_family, nullptr);
  std::vector<TextRun> out;
  out.reserve(paragraph.runs.size() + 1);
  out.push_back(std::move(label_run));
  out.insert(out.end(), paragraph.runs.begin(), paragraph.runs.end());
  return out;
}

// Works on a copy, so the caller's runs keep their markers and can be resolved again for another
// page.
std::vector<TextRun> substitute_page_number(const std::vector<TextRun>& runs, const DocxLayout& layout) {
  std::vector<TextRun> out = runs;
  const std::uint64_t page_number = layout.page.number;
  for (TextRun& run : out) {
    // Quick filter on a UTF-8 lead byte: a marker handled below must contain it, or its run is
    // skipped.
    if (run.text.find('\xEE') == std::string::npos) continue;
    if (run.text.find(kPageMarker) != std::string::npos)
      replace_all(run.text, kPageMarker, std::to_string(page_number));
    // Until the counts are known (the counting pass) the page number stands in for them.
    if (run.text.find(kPageCountMarker) != std::string::npos) {
      replace_all(run.text, kPageCountMarker, std::to_string(layout.counts.total.value_or(page_number)));
    }
    if (run.text.find(kSectionPagesMarker) != std::string::npos) {
      const std::vector<std::uint64_t>& sections = layout.counts.section_pages;
      // Without a known count, this is the section's length so far: page 7 of a section that began
      // on page 5 gives 3.
      const std::uint64_t count = layout.counts.total && layout.section_index < sections.size()
                                      ? sections[layout.section_index]
                                      : page_number - layout.section_first_page + 1;
      replace_all(run.text, kSectionPagesMarker, std::to_string(count));
    }
  }
  return out;
}

std::vector<TextRun> expand_note_marks(DocxLayout& layout, const std::vector<TextRun>& runs) {
  std::vector<TextRun> substituted = substitute_page_number(runs, layout);
  std::vector<TextRun> out;
  out.reserve(substituted.size());
  for (TextRun& run : substituted) {
    if (run.text.find(kNoteOpen) == std::string::npos) {
      if (!run.text.empty()) out.push_back(std::move(run));
      continue;
    }
    // The pieces below are cut from views into this string, so it must outlive the loop; run stays
    // behind as the style template.
    const std::string text = std::move(run.text);
    const auto piece = [&](std::string_view part) {
      TextRun copy = run;
      copy.text = std::string(part);
      return copy;
    };
    std::size_t at = 0;
    for (;;) {
      const auto open = text.find(kNoteOpen, at);
      if (open == std::string::npos) {
        if (at < text.size()) out.push_back(piece(std::string_view(text).substr(at)));
        break;
      }
      if (open > at) out.push_back(piece(std::string_view(text).substr(at, open - at)));
      const auto close = text.find(kNoteClose, open + kNoteOpen.size());
      if (close == std::string::npos) {
        // An opening marker with no close is kept as text, together with all that follows it.
        out.push_back(piece(std::string_view(text).substr(open)));
        break;
      }
      const std::string_view inner =
          std::string_view(text).substr(open + kNoteOpen.size(), close - open - kNoteOpen.size());
      // The first byte is the kind and the rest the id; anything shorter or of another kind
      // disappears from the output.
      if (inner.size() >= 2 && (inner[0] == 'F' || inner[0] == 'E' || inner[0] == 'C')) {
        const std::string id(inner.substr(1));
        TextRun mark = piece(note_reference_label(layout, id, inner[0]));
        // A mark in 12-point text is set at 9 points, with 4.2 added to its baseline shift.
        mark.font_size = run.font_size * 0.75;
        mark.baseline_shift = run.baseline_shift + 0.35 * run.font_size;
        out.push_back(std::move(mark));
        // Recording a note for the first time on a page also lowers body_bottom_limit, so the room
        // left for the body can shrink during this call.
        record_page_note(layout, id, inner[0]);
      }
      at = close + kNoteClose.size();
    }
  }
  return out;
}

}  // namespace lq::docx
