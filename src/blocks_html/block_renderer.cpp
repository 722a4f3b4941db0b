// The block-document renderer: lays headings, paragraphs, list items, code, images, rules,
// page breaks, tables and rich text out top to bottom on pages of the given geometry in one
// fixed style and emits each page as soon as the next line or box would cross the bottom
// margin.
#include <algorithm>
#include <cmath>
#include <type_traits>

#include "base/text_utf8.hpp"
#include "blocks_html/document_blocks.hpp"
#include "blocks_html/internal.hpp"

namespace lq {
namespace html {
namespace {

constexpr std::string_view kNoContent = "HTML contains no renderable content";
constexpr std::string_view kImagePagesExceeded = "HTML image blocks exceeded maximum pages";
// The picture data one document may draw in all, as for the word processor's documents.
constexpr std::uint64_t kMaxDocumentPictureBytes = 134217728;
constexpr std::string_view kPictureBudgetNotice =
    "pictures beyond the document's embedding budget of 134217728 bytes were drawn as placeholders";
constexpr std::string_view kBreakPagesExceeded = "HTML page breaks exceeded maximum pages";

// Keep-with-next: a heading is moved to the next page unless its first line, its space after
// and this much of what follows fit below it.
constexpr double kHeadingKeepWithNext = 32;

constexpr double kBodySize = 11;
constexpr double kBodyAdvance = 0.58 * kBodySize;
constexpr double kBaselineFactor = 0.85;
constexpr double kParagraphLineHeight = 16;
constexpr double kParagraphSpaceAfter = 10;
constexpr double kListLineHeight = 15;
constexpr double kListSpaceAfter = 4;
constexpr double kListIndent = 20;

constexpr double kCodeSize = 10;
constexpr double kCodeLineHeight = 14;
constexpr double kCodeBoxPadding = 16;  // 8 above the first line and 8 below the last
constexpr double kCodeMinRoom = 58;     // a box starts on a new page when less room is left
constexpr double kCodeTextInset = 10;
constexpr double kCodeSpaceAfter = 12;
constexpr std::size_t kTabColumns = 4;

constexpr double kImageMaxHeight = 360;
constexpr double kImageSpaceAfter = 12;
// The space between a picture and the text flowing round it, and the narrowest room beside
// it that takes text.
constexpr double kFloatGap = 7.2;
constexpr double kMinTextBeside = 72;

constexpr double kRuleSpace = 10;
constexpr double kRuleSpaceAfter = 12;

struct HeadingMetrics {
  double size, line_height, before, after;
};

HeadingMetrics heading_metrics(std::uint8_t level) {
  switch (level) {
    case 1: return {22, 28, 24, 12};
    case 2: return {17, 22, 20, 10};
    case 3: return {14, 18, 16, 8};
    default: return {12.5, 16, 12, 6};
  }
}

// `owner`, when given, is the block's own text, which the block gives up.
Status layout_heading(BlockLayout& layout, const DocumentBlock::Heading& block, std::string* owner) {
  const PageGeometry& page = layout.geometry();
  const HeadingMetrics m = heading_metrics(block.level);
  if (layout.y > page.top &&
      layout.y + m.before + m.line_height + m.after + kHeadingKeepWithNext > page.content_bottom()) {
    LQ_TRY(layout.break_page());
  } else {
    layout.y += m.before;
  }
  const TextStyle style{kSansSerif, m.size, kHeadingColor, true};
  const std::string role = "heading-" + std::to_string(block.level);
  LineWrapper lines(block.text, page.content_width(), 0.65 * m.size, owner);
  while (std::optional<std::string> line = lines.next()) {
    if (layout.y + m.line_height > page.content_bottom()) LQ_TRY(layout.break_page());
    layout.add_text_line("heading", page.left, layout.y + kBaselineFactor * m.size, std::move(*line), style, role);
    layout.y += m.line_height;
  }
  layout.y += m.after;
  return {};
}

Status layout_paragraph(BlockLayout& layout, std::string_view text, bool keep_spaces, std::string* owner) {
  const PageGeometry& page = layout.geometry();
  const TextStyle style{kSansSerif, kBodySize, kBodyColor, false};
  LineWrapper lines(text, page.content_width(), kBodyAdvance, owner);
  lines.keep_spaces(keep_spaces);
  const auto add = [&](auto&& line) -> Status {
    if (layout.y + kParagraphLineHeight > page.content_bottom()) LQ_TRY(layout.break_page());
    layout.add_text_line("p", page.left, layout.y + kBaselineFactor * kBodySize, std::forward<decltype(line)>(line),
                         style, "paragraph");
    layout.y += kParagraphLineHeight;
    return {};
  };
  if (owner != nullptr) {
    // The block's own text goes to its node whole where it is one line.
    while (std::optional<std::string> line = lines.next()) LQ_TRY(add(std::move(*line)));
  } else {
    // Each line is copied into a spent node's storage.
    while (std::optional<std::string_view> line = lines.next_view()) LQ_TRY(add(*line));
  }
  layout.y += kParagraphSpaceAfter;
  return {};
}

Status layout_list_item(BlockLayout& layout, const DocumentBlock::ListItem& block) {
  const PageGeometry& page = layout.geometry();
  const TextStyle style{kSansSerif, kBodySize, kBodyColor, false};
  if (layout.y + kListLineHeight > page.content_bottom()) LQ_TRY(layout.break_page());
  bool first = true;
  LineWrapper lines(block.text, page.content_width() - kListIndent, kBodyAdvance);
  while (std::optional<std::string> line = lines.next()) {
    if (layout.y + kListLineHeight > page.content_bottom()) LQ_TRY(layout.break_page());
    std::string text = first ? block.marker + *line : std::move(*line);
    const double x = first ? page.left : page.left + kListIndent;
    layout.add_text_line("li", x, layout.y + kBaselineFactor * kBodySize, std::move(text), style, "list-item");
    layout.y += kListLineHeight;
    first = false;
  }
  layout.y += kListSpaceAfter;
  return {};
}

// Tabs become one to four spaces, up to the next column that is a multiple of four;
// columns count characters from the start of the line.
std::string expand_tabs(std::string_view line) {
  if (line.find('\t') == std::string_view::npos) return std::string(line);
  std::string out;
  out.reserve(line.size());
  std::size_t column = 0;
  for (std::size_t i = 0; i < line.size();) {
    const Utf8Step s = decode_utf8_at(line, i);
    if (line[i] == '\t') {
      const std::size_t n = kTabColumns - column % kTabColumns;
      out.append(n, ' ');
      column += n;
    } else {
      out.append(line.substr(i, s.length));
      ++column;
    }
    i += s.length;
  }
  return out;
}

// The lines of a code text, taken in order: split at LF, a CR before the LF removed; a final
// newline adds no empty line. Tab expansion restarts at every line, so lines are expanded
// one at a time as they are drawn.
class CodeLines {
 public:
  explicit CodeLines(std::string_view text) : text_(text) {}

  bool done() const { return next_ >= text_.size(); }

  // How many lines remain, counting no further than `limit`.
  std::size_t count_up_to(std::size_t limit) const {
    std::size_t n = 0;
    for (std::size_t at = next_; n < limit && at < text_.size(); ++n) {
      const std::size_t nl = text_.find('\n', at);
      at = nl == std::string_view::npos ? text_.size() : nl + 1;
    }
    return n;
  }

  // The next line, tabs expanded; only called while !done().
  std::string take() {
    std::size_t nl = text_.find('\n', next_);
    std::string_view line = text_.substr(next_, nl == std::string_view::npos ? std::string_view::npos : nl - next_);
    next_ = nl == std::string_view::npos ? text_.size() : nl + 1;
    if (nl != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    return expand_tabs(line);
  }

 private:
  std::string_view text_;
  std::size_t next_ = 0;
};

Status layout_code_block(BlockLayout& layout, const DocumentBlock::CodeBlock& block) {
  const PageGeometry& page = layout.geometry();
  CodeLines lines(block.text);
  const TextStyle style{kMonospace, kCodeSize, kHeadingColor, false};
  while (!lines.done()) {
    if (layout.y > page.top && page.content_bottom() - layout.y < kCodeMinRoom) LQ_TRY(layout.break_page());
    const double capacity = std::floor((page.content_bottom() - layout.y - kCodeBoxPadding) / kCodeLineHeight);
    const std::size_t fits = capacity >= 1 ? static_cast<std::size_t>(capacity) : 1;
    const std::size_t count = lines.count_up_to(fits);
    const double height = kCodeLineHeight * static_cast<double>(count) + kCodeBoxPadding;
    layout.add_box("code_bg", page.left, layout.y, page.content_width(), height, "#f8fafc", "#e2e8f0", 1);
    for (std::size_t j = 0; j < count; ++j) {
      const double baseline = layout.y + kCodeBoxPadding / 2 + kCodeLineHeight * static_cast<double>(j) + 8.5;
      layout.add_text_line("code", page.left + kCodeTextInset, baseline, lines.take(), style, "code");
    }
    layout.y += height + kCodeSpaceAfter;
    if (!lines.done()) LQ_TRY(layout.break_page());
  }
  return {};
}

// A picture text flows round: drawn where its float puts it (on the next page when it does
// not fit below the current position), and the room beside it kept for the text after it.
Status layout_floating_image(BlockLayout& layout, const DocumentBlock::Image& block, double w, double h) {
  const PageGeometry& page = layout.geometry();
  const ImageFloat& at = *block.float_at;
  layout.clear_beside();
  const double dy = std::isfinite(at.y) ? std::clamp(at.y, 0.0, page.height) : 0.0;
  if (layout.y > page.top && layout.y + dy + h > page.content_bottom()) {
    if (layout.page_no() >= layout.max_pages()) return ConvertError::limit(std::string(kImagePagesExceeded));
    LQ_TRY(layout.break_page());
  }
  const double top = std::max(page.top, std::min(layout.y + dy, page.content_bottom() - h));
  const double x = at.place == ImageFloat::Place::centre
                       ? (page.content_width() - w) / 2
                       : std::clamp(std::isfinite(at.x) ? at.x : 0.0, 0.0, page.content_width() - w);
  draw_image(layout, block, page.left + x, top, w, h);
  if (at.flow == ImageFloat::Flow::through) return {};
  const double left_room = x - kFloatGap;
  const double right_room = page.content_width() - x - w - kFloatGap;
  bool text_left = left_room >= right_room;
  if (at.flow == ImageFloat::Flow::left) text_left = true;
  if (at.flow == ImageFloat::Flow::right) text_left = false;
  const double room = text_left ? left_room : right_room;
  const double bottom = top + h + kFloatGap;
  if (room < kMinTextBeside) {
    // No room for text beside it: the text goes on below the picture.
    layout.y = std::max(layout.y, bottom);
    return {};
  }
  layout.beside = BlockLayout::TextBeside{text_left ? page.left : page.left + x + w + kFloatGap, room, bottom};
  return {};
}

Status layout_image(BlockLayout& layout, const DocumentBlock::Image& block) {
  const PageGeometry& page = layout.geometry();
  const bool shown = block.shown_width > 0 && block.shown_height > 0 && block.shown_width <= kMaxPageSide &&
                     block.shown_height <= kMaxPageSide;
  const double width = shown ? block.shown_width : block.width;
  const double height = shown ? block.shown_height : block.height;
  const double max_height = shown ? page.content_bottom() - page.top : kImageMaxHeight;
  const double scale = std::min({page.content_width() / width, max_height / height, 1.0});
  const double w = width * scale;
  const double h = height * scale;
  if (block.float_at) return layout_floating_image(layout, block, w, h);
  if (layout.y > page.top && layout.y + h > page.content_bottom()) {
    if (layout.page_no() >= layout.max_pages()) return ConvertError::limit(std::string(kImagePagesExceeded));
    LQ_TRY(layout.break_page());
  }
  const double x = page.left + (page.content_width() - w) / 2;
  draw_image(layout, block, x, layout.y, w, h);
  layout.y += h + kImageSpaceAfter;
  return {};
}

// A drawing stands at the left of the text area, as it stands in a page's flow, made smaller
// to fit the text area (or its share of the text area wide); it starts a new page when it
// does not fit below what is there, and is made smaller to fit a page's height.
Status layout_drawing(BlockLayout& layout, const DocumentBlock::Drawing& block) {
  const PageGeometry& page = layout.geometry();
  const Page& drawing = *block.page;
  if (!(drawing.width > 0) || !(drawing.height > 0)) return {};
  double wide = block.width_share > 0 ? block.width_share * page.content_width() / drawing.width
                                      : std::min(page.content_width() / drawing.width, 1.0);
  if (block.line_height) wide = std::min(kParagraphLineHeight / drawing.height, page.content_width() / drawing.width);
  const double scale = std::min(wide, (page.content_bottom() - page.top) / drawing.height);
  const double h = drawing.height * scale;
  if (layout.y > page.top && layout.y + h > page.content_bottom()) {
    if (layout.page_no() >= layout.max_pages()) return ConvertError::limit(std::string(kImagePagesExceeded));
    LQ_TRY(layout.break_page());
  }
  layout.add_drawing("svg", drawing, page.left, layout.y, scale);
  layout.y += h + (block.line_height ? kListSpaceAfter : kImageSpaceAfter);
  return {};
}

Status layout_page_break(BlockLayout& layout) {
  if (layout.page_is_blank()) return {};
  if (layout.page_no() >= layout.max_pages()) return ConvertError::limit(std::string(kBreakPagesExceeded));
  return layout.break_page();
}

Status layout_rule(BlockLayout& layout) {
  const PageGeometry& page = layout.geometry();
  layout.y += kRuleSpace;
  if (layout.y + kRuleSpace > page.content_bottom()) LQ_TRY(layout.break_page());
  layout.add_rule("hr", page.left, layout.y, page.content_width(), "#cbd5e1", 1);
  layout.y += kRuleSpaceAfter;
  return {};
}

// Lays one block out; `counted` is false for a block that was skipped, which is followed by
// no page-limit test. A block given as non-const may hand its text over to its node.
template <typename Block>
Status layout_block(BlockLayout& layout, Block& block, bool& counted) {
  constexpr bool kOwned = !std::is_const_v<Block>;
  counted = true;
  // Only rich text flows round a picture; other blocks, and a new picture, start below it.
  if (layout.beside && (layout.y >= layout.beside->bottom || !std::holds_alternative<DocumentBlock::RichText>(block.v)))
    layout.clear_beside();
  if (auto* b = std::get_if<DocumentBlock::Heading>(&block.v)) {
    std::string* owner = nullptr;
    if constexpr (kOwned) owner = &b->text;
    return layout_heading(layout, *b, owner);
  }
  if (auto* b = std::get_if<DocumentBlock::Paragraph>(&block.v)) {
    std::string* owner = nullptr;
    if constexpr (kOwned) owner = &b->text;
    return layout_paragraph(layout, b->text, b->keep_spaces, owner);
  }
  if (const auto* b = std::get_if<DocumentBlock::ListItem>(&block.v)) return layout_list_item(layout, *b);
  if (const auto* b = std::get_if<DocumentBlock::RichText>(&block.v))
    return layout_rich_text_block(layout, *b, counted);
  if (const auto* b = std::get_if<DocumentBlock::CodeBlock>(&block.v)) return layout_code_block(layout, *b);
  if (const auto* b = std::get_if<DocumentBlock::Image>(&block.v)) {
    if (b->width == 0 || b->height == 0) {
      counted = false;
      return {};
    }
    return layout_image(layout, *b);
  }
  if (const auto* b = std::get_if<DocumentBlock::Table>(&block.v)) {
    if (b->look) return layout_styled_table(layout, b->table, *b->look);
    return layout_table_block(layout, b->table, b->wrap_cells);
  }
  if (std::holds_alternative<DocumentBlock::PageBreak>(block.v)) return layout_page_break(layout);
  if (const auto* b = std::get_if<DocumentBlock::Math>(&block.v)) return layout_math_block(layout, *b);
  if (const auto* b = std::get_if<DocumentBlock::Drawing>(&block.v)) return layout_drawing(layout, *b);
  return layout_rule(layout);
}

// Lays the next block of a document out; past max_pages the layout fails.
template <typename Block>
Status layout_next_block(BlockLayout& layout, Block& block, const ConvertOptions& options) {
  bool counted = true;
  if (block.quote_depth > 0) {
    const double top = layout.y;
    const std::uint64_t first_page = layout.page_no();
    layout.set_quote_depth(block.quote_depth);
    LQ_TRY(layout_block(layout, block, counted));
    layout.add_quote_bars(top, first_page);
    layout.set_quote_depth(0);
  } else {
    LQ_TRY(layout_block(layout, block, counted));
  }
  // Laid-out blocks are given up at once, so the blocks shrink as the pages are made.
  if constexpr (!std::is_const_v<Block>) block.v = DocumentBlock::PageBreak{};
  if (counted && layout.page_no() > options.max_pages) return ConvertError::limit(std::string(kPagesExceeded));
  return {};
}

// Counts the pages a layout emits and drops them.
class PageCounter final : public PageSink {
 public:
  Status emit_page(Page) override {
    ++pages;
    return {};
  }
  std::uint64_t pages = 0;
};

bool shows_page_count(const PageFurniture& furniture) {
  if (furniture.page_count_mark.empty()) return false;
  for (const auto* part : {&furniture.header, &furniture.footer}) {
    for (const std::vector<StyledRun>& paragraph : *part) {
      for (const StyledRun& run : paragraph) {
        if (run.text.find(furniture.page_count_mark) != std::string::npos) return true;
      }
    }
  }
  return false;
}

template <typename Blocks>
Status render_blocks(Blocks& blocks, PageSink& sink, const ConvertOptions& options, const PageGeometry& geometry,
                     const PageFurniture* furniture) {
  if (furniture != nullptr && furniture->empty()) furniture = nullptr;
  // A document of furniture alone is one page showing it.
  if (blocks.empty() && furniture == nullptr) return ConvertError::invalid(std::string(kNoContent));
  std::uint64_t page_count = 1;
  if (furniture != nullptr && !blocks.empty() && shows_page_count(*furniture)) {
    // The furniture takes no room from the text area, so the count of a layout without it
    // is the count of the pages that show it.
    PageCounter counter;
    const std::vector<DocumentBlock>& all = blocks;
    LQ_TRY(render_blocks(all, counter, options, geometry, nullptr));
    page_count = std::max<std::uint64_t>(counter.pages, 1);
  }
  BlockLayout layout(sink, options.max_pages, checked_page_geometry(geometry));
  if (furniture != nullptr) layout.set_furniture(furniture, page_count);
  for (auto& block : blocks) LQ_TRY(layout_next_block(layout, block, options));
  return layout.finish();
}

}  // namespace

// Each picture a document shows is written out again, however often it names the same
// file: past the document's budget the picture's place is kept by a placeholder.
void draw_image(BlockLayout& layout, const DocumentBlock::Image& block, double x, double top, double w, double h) {
  if (block.href.size() > kMaxDocumentPictureBytes - std::min(layout.picture_bytes, kMaxDocumentPictureBytes)) {
    layout.add_box("document_image_placeholder", x, top, w, h, "#F2F2F2", "#BFBFBF", 0.75);
    layout.add_notice(std::string(kPictureBudgetNotice));
  } else {
    layout.picture_bytes += block.href.size();
    layout.add_image("document_image", block, x, top, w, h);
  }
}

}  // namespace html

ConvertError layout_page_limit_error() { return ConvertError::limit(std::string(html::kPagesExceeded)); }

bool is_layout_page_limit(const ConvertError& error) {
  return error.kind == ErrorKind::LimitExceeded &&
         (error.message == html::kPagesExceeded || error.message == html::kImagePagesExceeded ||
          error.message == html::kBreakPagesExceeded);
}

Status render_document_blocks(const std::vector<DocumentBlock>& blocks, PageSink& sink, const ConvertOptions& options,
                              const PageGeometry& geometry, const PageFurniture* furniture) {
  return html::render_blocks(blocks, sink, options, geometry, furniture);
}

Status render_document_blocks(std::vector<DocumentBlock>&& blocks, PageSink& sink, const ConvertOptions& options,
                              const PageGeometry& geometry, const PageFurniture* furniture) {
  return html::render_blocks(blocks, sink, options, geometry, furniture);
}

namespace {

std::string listing_pages_message(std::string_view what, std::uint64_t max_pages) {
  return std::string(what) + " needs more than " + std::to_string(max_pages) +
         " pages (max_pages); raise max_pages to read more";
}

}  // namespace

// A paragraph ends on one page, and after each one that ends on a page but the last, a line
// and the space after it: so many paragraphs, and no more, end on one page.
Status check_listing_page_count(std::uint64_t paragraphs, const ConvertOptions& options, std::string_view what) {
  const PageGeometry page;
  const double room = page.content_bottom() - page.top - html::kParagraphLineHeight;
  const auto per_page =
      static_cast<std::uint64_t>(room / (html::kParagraphLineHeight + html::kParagraphSpaceAfter)) + 1;
  if (paragraphs / per_page + (paragraphs % per_page != 0) > options.max_pages) {
    return ConvertError::limit(listing_pages_message(what, options.max_pages));
  }
  return {};
}

Status check_listing_pages(const std::vector<DocumentBlock>& blocks, const ConvertOptions& options,
                           std::string_view what) {
  std::uint64_t paragraphs = 0;
  for (const DocumentBlock& block : blocks) paragraphs += std::holds_alternative<DocumentBlock::Paragraph>(block.v);
  return check_listing_page_count(paragraphs, options, what);
}

struct ListingStream::State {
  State(PageSink& sink, const ConvertOptions& options)
      : options(options), layout(sink, options.max_pages, checked_page_geometry(PageGeometry{})) {}
  const ConvertOptions& options;
  html::BlockLayout layout;
  bool any = false;
};

ListingStream::ListingStream(PageSink& sink, const ConvertOptions& options)
    : state_(std::make_unique<State>(sink, options)) {}

ListingStream::~ListingStream() = default;

Status ListingStream::add(DocumentBlock&& block) {
  state_->any = true;
  return html::layout_next_block(state_->layout, block, state_->options);
}

Status ListingStream::add_paragraph(std::string_view text, bool keep_spaces) {
  state_->any = true;
  html::BlockLayout& layout = state_->layout;
  // What layout_next_block does for a paragraph out of any quote.
  if (layout.beside) layout.clear_beside();
  LQ_TRY(html::layout_paragraph(layout, text, keep_spaces, nullptr));
  if (layout.page_no() > state_->options.max_pages) return ConvertError::limit(std::string(html::kPagesExceeded));
  return {};
}

Status ListingStream::finish() {
  if (!state_->any) return ConvertError::invalid(std::string(html::kNoContent));
  return state_->layout.finish();
}

ConvertError listing_pages_error(ConvertError error, const ConvertOptions& options, std::string_view what) {
  if (error.kind == ErrorKind::LimitExceeded && error.message == html::kPagesExceeded) {
    error.message = listing_pages_message(what, options.max_pages);
  }
  return error;
}

Status render_document_listing(std::vector<DocumentBlock>&& blocks, PageSink& sink, const ConvertOptions& options,
                               std::string_view what) {
  LQ_TRY(check_listing_pages(blocks, options, what));
  Status status = render_document_blocks(std::move(blocks), sink, options);
  if (!status) return listing_pages_error(std::move(status).error(), options, what);
  return status;
}

}  // namespace lq
