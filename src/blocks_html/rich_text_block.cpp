// The rich-text block of the block renderer: a paragraph, heading or list item made of
// styled runs, broken into lines by the styled line builder and drawn one text node per
// line with one text run per styled run, so formatting changes inside a line survive.
#include <algorithm>
#include <cmath>
#include <optional>

#include "base/text_utf8.hpp"
#include "blocks_html/internal.hpp"

namespace lq::html {
namespace {

constexpr double kHeadingKeepWithNext = 32;
constexpr double kLineHeightFactor = 1.35;
// The line spacing of the standard faces (their ascent, descent and line gap in em).
constexpr double kFaceLineFactor = 1.15;
constexpr double kBaselineFactor = 0.85;

struct RichDefaults {
  std::string role;
  double size = 11;
  double line_height = 16;
  double before = 0;
  double after = 10;
  double indent = 0;
  std::string_view color = kBodyColor;
  bool bold = false;
  bool heading = false;
  const std::string* marker = nullptr;
};

RichDefaults defaults_for(const RichTextKind& kind) {
  RichDefaults d;
  if (const auto* h = std::get_if<RichTextKind::Heading>(&kind.v)) {
    d.heading = true;
    d.role = "heading-" + std::to_string(h->level);
    d.color = kHeadingColor;
    d.bold = true;
    switch (h->level) {
      case 1: d.size = 22, d.line_height = 28, d.before = 24, d.after = 12; break;
      case 2: d.size = 17, d.line_height = 22, d.before = 20, d.after = 10; break;
      case 3: d.size = 14, d.line_height = 18, d.before = 16, d.after = 8; break;
      default: d.size = 12.5, d.line_height = 16, d.before = 12, d.after = 6; break;
    }
  } else if (const auto* li = std::get_if<RichTextKind::ListItem>(&kind.v)) {
    d.role = "list-item";
    d.line_height = 15;
    d.after = 4;
    d.indent = 20;
    d.marker = &li->marker;
  } else {
    d.role = "paragraph";
  }
  return d;
}

TextRun draw_run(const StyledRun& run, const RichDefaults& d) {
  TextRun t;
  t.text = run.text;
  t.font_family = run.font_family.value_or(std::string(kSansSerif));
  t.font_size = run.font_size.value_or(d.size);
  t.bold = run.bold.value_or(d.bold);
  t.italic = run.italic.value_or(false);
  t.fill = PaintSolid{run.fill.value_or(std::string(d.color)), 1};
  t.baseline_shift = run.baseline_shift.value_or(0);
  return t;
}

// Replaces every `mark` in `text` by `value`.
void replace_mark(std::string& text, std::string_view mark, std::string_view value) {
  if (mark.empty()) return;
  for (std::size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + value.size()))
    text.replace(at, mark.size(), value);
}

}  // namespace

std::vector<std::vector<StyledRun>> furniture_lines(const std::vector<StyledRun>& paragraph, const PageFurniture& f,
                                                    std::uint64_t page_no, std::uint64_t page_count, double width) {
  const RichDefaults d = defaults_for(RichTextKind{});
  RichLineBuilder builder(width, d.size, RunMeasure{f.face_widths, false});
  const std::string number = std::to_string(page_no);
  const std::string count = std::to_string(page_count);
  for (StyledRun run : paragraph) {
    replace_mark(run.text, f.page_number_mark, number);
    replace_mark(run.text, f.page_count_mark, count);
    builder.push_run(run);
  }
  return builder.finish_lines();
}

std::vector<TextRun> furniture_text_runs(const std::vector<StyledRun>& line) {
  const RichDefaults d = defaults_for(RichTextKind{});
  std::vector<TextRun> runs;
  runs.reserve(line.size());
  for (const StyledRun& run : line) runs.push_back(draw_run(run, d));
  return runs;
}

double furniture_line_height(const std::vector<StyledRun>& line) {
  const RichDefaults d = defaults_for(RichTextKind{});
  double size = d.size;
  for (const StyledRun& run : line) size = std::max(size, run.font_size.value_or(d.size));
  return kLineHeightFactor * size;
}

Status layout_rich_text_block(BlockLayout& layout, const DocumentBlock::RichText& block, bool& drawn) {
  const PageGeometry& page = layout.geometry();
  drawn = std::any_of(block.runs.begin(), block.runs.end(),
                      [](const StyledRun& r) { return !trim_unicode_white_space(r.text).empty(); });
  if (!drawn) return {};
  RichDefaults d = defaults_for(block.kind);
  // Office text is as close as its styles say: a paragraph or item whose style gives no
  // space has none; a heading keeps its kind's.
  const double unset_space_before = block.face_widths && !d.heading ? 0 : d.before;
  const double unset_space_after = block.face_widths && !d.heading ? 0 : d.after;
  d.before = block.space_before.value_or(unset_space_before);
  d.after = block.space_after.value_or(unset_space_after);
  if (block.face_widths) d.line_height = 0;
  const double pitch_factor = block.face_widths ? kFaceLineFactor : kLineHeightFactor;

  const double y1 = layout.y + d.before;
  if (d.heading && layout.y > page.top &&
      y1 + std::max(pitch_factor * d.size, d.line_height) + d.after + kHeadingKeepWithNext > page.content_bottom()) {
    LQ_TRY(layout.break_page());
  } else {
    layout.y = y1;
  }

  RichLineBuilder builder(page.content_width() - d.indent, d.size, RunMeasure{block.face_widths, d.bold});
  // Beside a picture the lines that start above its bottom are set in the room beside it,
  // counted at the pitch of the block's largest type.
  const std::optional<BlockLayout::TextBeside> beside = layout.beside;
  std::size_t beside_lines = 0;
  if (beside && beside->bottom > layout.y) {
    double largest = d.size;
    for (const StyledRun& run : block.runs) largest = std::max(largest, run.font_size.value_or(d.size));
    const double pitch = std::max(pitch_factor * largest, d.line_height);
    beside_lines = static_cast<std::size_t>(std::ceil((beside->bottom - layout.y) / pitch));
    builder.narrow_first_lines(beside_lines, beside->width - d.indent);
  }
  for (const StyledRun& run : block.runs) builder.push_run(run);
  const std::vector<std::vector<StyledRun>> lines = builder.finish_lines();

  for (std::size_t i = 0; i < lines.size(); ++i) {
    // A block of its own pitch sets its baselines by its own type alone.
    double size = block.line_pitch ? 0 : d.size;
    for (const StyledRun& run : lines[i]) size = std::max(size, run.font_size.value_or(d.size));
    const double line_height = block.line_pitch ? *block.line_pitch : std::max(pitch_factor * size, d.line_height);
    if (layout.y + line_height > page.content_bottom()) LQ_TRY(layout.break_page());

    std::vector<TextRun> runs;
    if (i == 0 && d.marker) runs.push_back(styled_text_run(*d.marker, TextStyle{kSansSerif, d.size, d.color, d.bold}));
    for (const StyledRun& run : lines[i]) runs.push_back(draw_run(run, d));
    const double left = (i < beside_lines && layout.beside) ? beside->left : page.left;
    const double x = (i > 0 && d.marker) ? left + d.indent : left;
    layout.add_text("odf_text", x, layout.y + kBaselineFactor * size, std::move(runs), d.role);
    layout.y += line_height;
  }
  layout.y += d.after;
  return {};
}

}  // namespace lq::html
