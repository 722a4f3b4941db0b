// The DOCX layout driver: walks the sections and their blocks, keeps the page geometry of
// the current section, and owns the small node builders that every layout step shares.

#include <algorithm>
#include <cmath>

#include "base/text_numbers.hpp"
#include "ooxml/docx/internal.hpp"

namespace lq::docx {

namespace {

constexpr std::string_view kFirstPageDescription = "DOCX page approximated with lanternquill's deterministic layout";

Status layout_block(DocxLayout& layout, const DocxBlock& block) {
  if (const auto* paragraph = std::get_if<DocxParagraph>(&block)) return layout_docx_paragraph(layout, *paragraph);
  layout.pending_space_after = 0;
  LQ_TRY(layout_docx_table(layout, std::get<DocxTable>(block)));
  layout.pending_space_after = 0;
  return ok_status();
}

}  // namespace

std::string docx_rect_path(double x, double y, double x2, double y2) {
  std::string d = "M ";
  d += format_ooxml_number(x);
  d += ' ';
  d += format_ooxml_number(y);
  d += " H ";
  d += format_ooxml_number(x2);
  d += " V ";
  d += format_ooxml_number(y2);
  d += " H ";
  d += format_ooxml_number(x);
  d += " Z";
  return d;
}

Stroke solid_stroke(std::string color, double width) {
  Stroke stroke;
  stroke.paint = solid_paint(std::move(color), 1);
  stroke.width = width;
  stroke.miter_limit = 10;
  return stroke;
}

TextNode docx_text_node(std::string id, double x, double y, std::vector<TextRun> runs, TextAnchor anchor,
                        std::string kind, std::string role) {
  TextNode node;
  node.id = std::move(id);
  node.x = x;
  node.y = y;
  node.runs = std::move(runs);
  node.anchor = anchor;
  node.stroke = no_stroke();
  node.meta.kind = std::move(kind);
  node.meta.semantic_role = std::move(role);
  return node;
}

std::pair<double, TextAnchor> aligned_line_start(ParaAlign align, double left, double right) {
  if (align == ParaAlign::Center) return {(left + right) / 2, TextAnchor::Middle};
  if (align == ParaAlign::Right) return {right, TextAnchor::End};
  return {left, TextAnchor::Start};
}

double line_font_size(const DocxLine& line, double minimum) {
  double size = minimum;
  for (const TextRun& segment : line.segments) size = std::max(size, segment.font_size);
  return size;
}

double body_bottom_limit(const DocxLayout& layout) {
  // A footer taller than the bottom margin takes room from the body.
  const double bottom = std::min(layout.page_height - layout.margin_bottom, layout.footer_top);
  if (layout.page_notes.empty()) return bottom;
  return bottom - (11 * layout.page_note_paragraphs + 8);
}

std::string note_reference_label(DocxLayout& layout, const std::string& id, char kind) {
  if (kind != 'F' && kind != 'E') return id;
  auto& labels = kind == 'E' ? layout.endnote_labels : layout.footnote_labels;
  const auto found = labels.find(id);
  if (found != labels.end()) return found->second;
  const std::string& format = kind == 'E' ? layout.endnote_format : layout.footnote_format;
  std::string label = format_docx_counter(labels.size() + 1, format);
  labels.emplace(id, label);
  return label;
}

void record_page_note(DocxLayout& layout, std::string id, char kind) {
  std::string key(1, kind);
  key += id;
  if (!layout.page_note_keys.insert(std::move(key)).second) return;
  const NoteMap& map = kind == 'E' ? layout.endnotes : kind == 'C' ? layout.comments : layout.footnotes;
  const auto found = map.find(id);
  layout.page_note_paragraphs +=
      found == map.end() ? 1 : static_cast<double>(std::max<std::size_t>(found->second.size(), 1));
  std::string label = note_reference_label(layout, id, kind);
  layout.page_notes.push_back({std::move(id), kind, std::move(label)});
}

void add_layout_warning(DocxLayout& layout, std::string_view text) {
  if (layout.warning_index.contains(std::string(text))) return;
  if (layout.warning_index.size() >= kMaxDocumentWarnings) {
    if (layout.warning_index.insert(std::string(kMoreWarningsNotice)).second) {
      layout.warnings.emplace_back(kMoreWarningsNotice);
    }
    return;
  }
  layout.warning_index.emplace(text);
  layout.warnings.emplace_back(text);
}

// A page without body content takes the content however tall it is: closing it would only
// emit a page without body content before it.
bool needs_new_page(const DocxLayout& layout, double top, double height) {
  return layout.body_nodes > 0 && body_bottom_limit(layout) < top + height;
}

bool take_image_budget(DocxLayout& layout, const DocxImage& image) {
  const std::uint64_t size = image.data_uri ? image.data_uri->size() : 0;
  if (size > kMaxPageImageBytes - std::min(layout.page_image_bytes, kMaxPageImageBytes) ||
      size > kMaxDocumentImageBytes - std::min(layout.document_image_bytes, kMaxDocumentImageBytes)) {
    add_layout_warning(layout, kImageBudgetNotice);
    return false;
  }
  layout.page_image_bytes += size;
  layout.document_image_bytes += size;
  return true;
}

PathNode image_placeholder(DocxLayout& layout, double x, double y, double width, double height) {
  PathNode node;
  node.id = layout.next_id("docx-image-placeholder-");
  node.d = docx_rect_path(x, y, x + width, y + height);
  node.fill = solid_paint("#F0F0F0", 1);
  node.stroke = solid_stroke("#A0A0A0", 0.5);
  node.meta.kind = "image-placeholder";
  return node;
}

namespace {

// Counts the pages a layout emits and drops them.
class PageCounter final : public PageSink {
 public:
  Status emit_page(Page) override { return ok_status(); }
};

// The last page that holds content of the section being laid out.
std::uint64_t section_last_page(const DocxLayout& layout) {
  const std::uint64_t last = layout.body_nodes > 0 ? layout.page.number : layout.page.number - 1;
  return std::max(last, layout.section_first_page);
}

// One layout of the whole body into `sink`, with the page counts `counts` (nothing known on
// the counting pass); `counted` receives the counts this pass found.
Result<Warnings> layout_pass(const DocxBody& body, const DocxNumbering& numbering, const NoteMap& footnotes,
                             const NoteMap& endnotes, const NoteMap& comments, PageSink& sink, std::uint64_t max_pages,
                             DocxPageCounts counts, DocxPageCounts& counted) {
  DocxLayout layout(numbering, footnotes, endnotes, comments, body.header_footer_blocks, sink);
  layout.counts = std::move(counts);
  layout.max_pages = max_pages;
  layout.collapse_spacing = body.settings.collapse_spacing;
  if (body.settings.footnote_format) layout.footnote_format = *body.settings.footnote_format;
  if (body.settings.endnote_format) layout.endnote_format = *body.settings.endnote_format;
  if (body.settings.default_tab_stop && *body.settings.default_tab_stop > 0) {
    layout.default_tab_stop = *body.settings.default_tab_stop;
  }
  for (const std::string& warning : body.warnings) add_layout_warning(layout, warning);
  set_docx_geometry(layout, body.sections.empty() ? body.page : body.sections.front().page);
  if (!body.sections.empty()) layout.section_refs = body.sections.front().refs;
  layout.page = new_page(1, "docx", layout.page_width, layout.page_height);
  layout.page.description = std::string(kFirstPageDescription);
  layout.cursor_y = layout.margin_top;
  reset_docx_columns(layout);
  LQ_TRY(draw_headers_footers(layout));
  std::size_t start = 0;
  for (std::size_t i = 0; i < body.sections.size(); ++i) {
    const DocxSection& section = body.sections[i];
    if (i > 0) {
      counted.section_pages.push_back(section_last_page(layout) - layout.section_first_page + 1);
      layout.section_index = i;
      LQ_TRY(start_docx_section(layout, section));
    }
    const std::size_t end = std::min(section.end_block, body.blocks.size());
    const std::size_t stop = std::max(end, start);
    for (std::size_t b = start; b < stop; ++b) LQ_TRY(layout_block(layout, body.blocks[b]));
    start = stop;
  }
  for (std::size_t b = start; b < body.blocks.size(); ++b) LQ_TRY(layout_block(layout, body.blocks[b]));
  counted.section_pages.push_back(section_last_page(layout) - layout.section_first_page + 1);
  // A document that drew nothing (an empty body, or only content that could not be drawn)
  // still gives its one blank page, as a word processor shows it, rather than no pages.
  LQ_TRY(finish_docx_page(layout, layout.emitted_pages == 0));
  counted.total = layout.emitted_pages;
  return std::move(layout.warnings);
}

}  // namespace

Result<Warnings> layout_docx(DocxBody body, const DocxNumbering& numbering, const NoteMap& footnotes,
                             const NoteMap& endnotes, const NoteMap& comments, PageSink& sink,
                             std::uint64_t max_pages) {
  DocxPageCounts counts;
  if (body.counts_pages) {
    // NUMPAGES and SECTIONPAGES show counts known only at the end: a first pass counts the
    // pages (the page number standing in for the counts), the second draws them.
    PageCounter counter;
    DocxPageCounts counted;
    LQ_TRY(layout_pass(body, numbering, footnotes, endnotes, comments, counter, max_pages, {}, counted));
    counts = std::move(counted);
  }
  DocxPageCounts unused;
  return layout_pass(body, numbering, footnotes, endnotes, comments, sink, max_pages, std::move(counts), unused);
}

}  // namespace lq::docx
