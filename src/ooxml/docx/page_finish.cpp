// Closing a DOCX page: the page limit, the notes area at the foot of the page (footnotes,
// endnotes and comments referenced on it), the document warnings, the emit into the sink
// and the start of the next page.

#include <cmath>

#include "base/text_numbers.hpp"
#include "ooxml/docx/internal.hpp"

namespace lq::docx {

namespace {

// Finishes a page and sets up the next one. finish_docx_page checks the page limit, has draw_notes
// lay out the notes referenced on the page, attaches the warnings and hands the page to the sink;
// it then resets the per-page state in the shared layout and, if more follows, draws the new
// page's headers and footers. The notes are measured before they are drawn, because their total
// height decides where the area begins.
constexpr double kNoteLinePitch = 10.5;
constexpr double kNoteFontSize = 9;

struct NoteBlock {
  std::string id;
  std::string_view kind_word;
  std::vector<DocxLine> lines;
};

void draw_notes(DocxLayout& layout, std::vector<NoteRef> refs) {
  double width = layout.page_width - layout.margin_left - layout.margin_right;
  // The negated test also catches a NaN width, for which a plain "less than" would be false.
  if (!(width > 12)) width = 12;
  double height = 8;
  std::vector<NoteBlock> blocks;
  for (const NoteRef& ref : refs) {
    const NoteMap& map = ref.kind == 'C' ? layout.comments : ref.kind == 'E' ? layout.endnotes : layout.footnotes;
    const std::string_view word = ref.kind == 'C' ? "comment" : ref.kind == 'E' ? "endnote" : "footnote";
    const auto found = map.find(ref.id);
    if (found == map.end()) {
      add_layout_warning(layout, "DOCX " + std::string(word) + " " + ref.id + " is referenced but missing");
      continue;
    }
    NoteBlock block{ref.id, word, {}};
    for (std::size_t k = 0; k < found->second.size(); ++k) {
      std::vector<TextRun> runs = substitute_page_number(found->second[k].runs, layout);
      // Larger text is brought down to 9 points so that it fits the fixed pitch of 10.5; smaller
      // text keeps its size.
      for (TextRun& run : runs) run.font_size = std::min(run.font_size, kNoteFontSize);
      if (k == 0) {
        TextRun marker;
        if (!runs.empty()) {
          // Copying the first run gives the marker the look of the note's text; its own text and a
          // raised baseline are then put in.
          marker = runs.front();
        } else {
          marker.font_family = std::string(kFallbackFontList);
          marker.font_size = kNoteFontSize;
          marker.fill = solid_paint("#000000", 1);
        }
        marker.text = (ref.label.empty() ? ref.id : ref.label) + " ";
        marker.baseline_shift = 2;
        runs.insert(runs.begin(), std::move(marker));
      }
      std::vector<DocxLine> lines = break_docx_lines(runs, width);
      // The 8 set above is the gap below the separator. Three lines make 8 + 31.5 = 39.5, and a
      // paragraph without lines still counts as one.
      height += static_cast<double>(std::max<std::size_t>(lines.size(), 1)) * kNoteLinePitch;
      for (DocxLine& line : lines) block.lines.push_back(std::move(line));
    }
    blocks.push_back(std::move(block));
  }
  if (blocks.empty()) return;
  const double room = layout.page_height - layout.margin_bottom - height;
  // Notes taller than the text area start at the top margin instead of above it. On a page 792
  // high with a bottom margin of 72, a height of 39.5 starts them at 680.5.
  const double y0 = std::isnan(room) ? layout.margin_top : std::max(layout.margin_top, room);
  PathNode separator;
  separator.id = layout.next_id("docx-note-separator-");
  separator.d = "M " + format_ooxml_number(layout.margin_left) + " " + format_ooxml_number(y0) + " H " +
                format_ooxml_number(layout.margin_left + std::min(width, 72.0));
  separator.stroke = solid_stroke("#606060", 0.5);
  separator.meta.kind = "note-separator";
  layout.page.nodes.emplace_back(std::move(separator));
  double cursor = y0 + 8;
  for (NoteBlock& block : blocks) {
    for (DocxLine& line : block.lines) {
      const double size = line_font_size(line, kNoteFontSize);
      std::string id = "docx-note-" + block.id + "-" + std::to_string(++layout.next_node_id);
      push_docx_text(layout.page.nodes, docx_text_node(std::move(id), layout.margin_left, cursor + size,
                                                    std::move(line.segments), TextAnchor::Start,
                                                    std::string(block.kind_word), "note"));
      // The size cancels out, so lines advance by the pitch whatever their font size.
      cursor = (cursor + size) + (kNoteLinePitch - size);
    }
  }
}

}  // namespace

Status finish_docx_page(DocxLayout& layout, bool start_new) {
  if (layout.max_pages < layout.page.number) {
    return ConvertError::limit("DOCX pagination exceeds " + std::to_string(layout.max_pages) + " pages");
  }
  // A last page with no nodes is not emitted, whereas a blank page followed by another one is.
  if (!start_new && layout.page.nodes.empty()) return ok_status();
  std::vector<NoteRef> refs = std::move(layout.page_notes);
  // A moved-from vector has no guaranteed content, so it is cleared before the next page collects
  // its notes.
  layout.page_notes.clear();
  layout.page_note_keys.clear();
  layout.page_note_paragraphs = 0;
  if (!refs.empty()) {
    const DocxPageMargins page_margins(layout);
    draw_notes(layout, std::move(refs));
  }
  // Copied after the notes are drawn, since a missing note adds a warning. The layout keeps its
  // list, so later pages carry the earlier warnings too.
  layout.page.warnings = layout.warnings;
  layout.page.warning_index.clear();
  Page finished = std::move(layout.page);
  // The number is read here, before the finished page is moved into the sink.
  layout.page = new_page(finished.number + 1, "docx", layout.page_width, layout.page_height);
  layout.body_nodes = 0;
  layout.page_image_bytes = 0;
  LQ_TRY(layout.sink.emit_page(std::move(finished)));
  ++layout.emitted_pages;
  layout.cursor_y = layout.margin_top;
  layout.pending_space_after = 0;
  reset_docx_columns(layout);
  if (start_new) return draw_headers_footers(layout);
  return ok_status();
}

}  // namespace lq::docx
