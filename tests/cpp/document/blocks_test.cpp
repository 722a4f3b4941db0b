// The block renderer: geometry, ids, roles and paging of every kind of block, the page
// limit messages, and the table and rich-text layouts.
#include <gtest/gtest.h>

#include "../layout_capture.hpp"
#include "blocks_html/document_blocks.hpp"
#include "core/writer/page_writer.hpp"

namespace lq {
namespace {

using testing::CapturingSink;
using testing::image_at;
using testing::node_text;
using testing::path_at;
using testing::solid_color;
using testing::text_at;

// Level is not range-checked here, so a test can pass values such as 0 or 5 straight to the
// renderer.
DocumentBlock heading(std::string text, std::uint8_t level) { return {DocumentBlock::Heading{std::move(text), level}}; }
DocumentBlock para(std::string text) { return {DocumentBlock::Paragraph{std::move(text)}}; }
DocumentBlock item(std::string marker, std::string text) {
  return {DocumentBlock::ListItem{std::move(marker), std::move(text)}};
}
DocumentBlock code(std::string text) { return {DocumentBlock::CodeBlock{std::move(text)}}; }
DocumentBlock image(std::uint32_t w, std::uint32_t h) {
  return {DocumentBlock::Image{"data:image/png;base64,AA", "alt", w, h}};
}
DocumentBlock page_break() { return {DocumentBlock::PageBreak{}}; }
DocumentBlock rule() { return {DocumentBlock::Rule{}}; }
// Rows may be longer than the header and align may be shorter than the rows; nothing is padded
// here, so the renderer settles the number of columns itself.
DocumentBlock table(std::vector<std::string> header, std::vector<std::vector<std::string>> rows,
                    std::vector<ColumnAlignment> align = {}) {
  Table t;
  t.header = std::move(header);
  t.rows = std::move(rows);
  t.alignments = std::move(align);
  return {DocumentBlock::Table{std::move(t)}};
}

struct Rendered {
  Status status;
  std::vector<Page> pages;
};

// Renders into a capturing sink and returns the status along with the pages the sink received.
// Pages delivered before an error are kept, which lets the limit tests check what had already gone
// out. The default of 10000 pages keeps the limit out of the way of tests that don't pass one.
Rendered render(const std::vector<DocumentBlock>& blocks, std::uint64_t max_pages = 10000) {
  CapturingSink sink;
  ConvertOptions options;
  options.max_pages = max_pages;
  Status s = render_document_blocks(blocks, sink, options);
  return {std::move(s), std::move(sink.pages)};
}

// An empty list is an error, but a list holding just a page break is not: it succeeds and still
// sends no page, because a break alone never starts one.
TEST(BlocksRenderer, EmptyListAndLonePageBreak) {
  Rendered empty = render({});
  ASSERT_FALSE(empty.status.ok());
  EXPECT_EQ(empty.status.error().kind, ErrorKind::InvalidInput);
  EXPECT_EQ(empty.status.error().message, "HTML contains no renderable content");
  EXPECT_TRUE(empty.pages.empty());

  Rendered lone = render({page_break()});
  EXPECT_TRUE(lone.status.ok());
  EXPECT_TRUE(lone.pages.empty());
}

// The background is node 0 of the page, so content begins at node 1. The other tests count their
// node indexes from there.
TEST(BlocksRenderer, PageAndBackground) {
  Rendered r = render({para("x")});
  ASSERT_TRUE(r.status.ok());
  ASSERT_EQ(r.pages.size(), 1u);
  const Page& p = r.pages[0];
  EXPECT_EQ(p.number, 1u);
  EXPECT_EQ(p.width, 595);
  EXPECT_EQ(p.height, 842);
  EXPECT_EQ(p.source_format, "html-page");
  EXPECT_TRUE(p.title.empty());
  const PathNode& bg = path_at(p, 0);
  EXPECT_EQ(bg.id, "page_bg_1");
  EXPECT_EQ(bg.d, "M 0,0 h 595.00 v 842.00 h -595.00 Z");
  EXPECT_EQ(bg.fill_rule, "evenodd");
  EXPECT_EQ(solid_color(bg.fill), "#ffffff");
  EXPECT_TRUE(std::holds_alternative<PaintNone>(bg.stroke.paint));
}

// The top margin of 54 plus 24 before a level 1 heading puts its line at y = 78, and the baseline
// lies 0.85 of the font size lower, at 96.7. The line takes 28 and the space after it 12, so the
// paragraph starts at 118 and its baseline adds 0.85 * 11 = 9.35.
TEST(BlocksRenderer, HeadingThenParagraph) {
  Rendered r = render({heading("Title", 1), para("Body")});
  ASSERT_TRUE(r.status.ok());
  const Page& p = r.pages.at(0);
  const TextNode& h = text_at(p, 1);
  // Ids join a prefix, the page number and the index of the node on that page. The background
  // takes index 0, so the first block is heading_1_1 and the next p_1_2.
  EXPECT_EQ(h.id, "heading_1_1");
  EXPECT_EQ(h.x, 54);
  EXPECT_DOUBLE_EQ(h.y, 78 + 0.85 * 22);
  EXPECT_EQ(h.meta.semantic_role, "heading-1");
  ASSERT_EQ(h.runs.size(), 1u);
  EXPECT_EQ(h.runs[0].font_family, "sans-serif");
  EXPECT_EQ(h.runs[0].font_size, 22);
  EXPECT_TRUE(h.runs[0].bold);
  EXPECT_EQ(solid_color(h.runs[0].fill), "#0f172a");
  EXPECT_TRUE(std::holds_alternative<PaintNone>(h.stroke.paint));
  EXPECT_EQ(h.stroke.width, 0);

  const TextNode& b = text_at(p, 2);
  EXPECT_EQ(b.id, "p_1_2");
  EXPECT_DOUBLE_EQ(b.y, 118 + 9.35);
  EXPECT_EQ(b.meta.semantic_role, "paragraph");
  EXPECT_EQ(b.runs[0].font_size, 11);
  EXPECT_FALSE(b.runs[0].bold);
  EXPECT_EQ(solid_color(b.runs[0].fill), "#334155");
}

// Levels 5 and 0 share one set of measures: size 12.5, 12 before, a line of 16 and 6 after. The
// role still carries the level as it was given, so the fallback in size must not rewrite the
// number.
TEST(BlocksRenderer, HeadingLevelsKeepTheirRoleNumber) {
  Rendered r = render({heading("a", 5), heading("b", 0)});
  const Page& p = r.pages.at(0);
  EXPECT_EQ(text_at(p, 1).meta.semantic_role, "heading-5");
  EXPECT_EQ(text_at(p, 1).runs[0].font_size, 12.5);
  EXPECT_DOUBLE_EQ(text_at(p, 1).y, 54 + 12 + 0.85 * 12.5);
  EXPECT_EQ(text_at(p, 2).meta.semantic_role, "heading-0");
  // The second heading adds up the whole first one: 54 + 12 + 16 + 6 = 88 is where it ends, then
  // come its own 12 before and the baseline offset of 10.625, which gives 110.625.
  EXPECT_DOUBLE_EQ(text_at(p, 2).y, 54 + 12 + 16 + 6 + 12 + 0.85 * 12.5);
}

TEST(BlocksRenderer, HeadingKeepsWithNext) {
  // A code block of 40 lines puts y at a known place: a box of 576, then 12, so y = 642.
  std::string forty;
  // The newline after the last "x" does not open a 41st line; the box height of 40 * 14 + 16 = 576
  // depends on that.
  for (int i = 0; i < 40; ++i) forty += "x\n";
  Rendered r = render({code(forty), heading("H", 1)});
  ASSERT_TRUE(r.status.ok());
  // y = 642; 642 + 24 + 28 + 12 + 32 = 738 fits: the heading stays on page 1.
  ASSERT_EQ(r.pages.size(), 1u);
  // Index 42 comes after the page background, the code box and its 40 lines of text.
  EXPECT_DOUBLE_EQ(text_at(r.pages[0], 42).y, 642 + 24 + 18.7);

  std::string fortyfour;
  for (int i = 0; i < 44; ++i) fortyfour += "x\n";
  // y = 54 + 632 + 12 = 698; 698 + 96 > 788: the heading moves without its space before.
  Rendered moved = render({code(fortyfour), heading("H", 1)});
  // The sum of 96 is the space before (24), the line (28), the space after (12) and 32 kept free
  // for what follows. Here 698 + 96 = 794 passes the bottom edge of 788, although the heading line
  // alone would end at 750. At the top of the new page the 24 before it is dropped, so the
  // baseline is 54 + 18.7.
  ASSERT_EQ(moved.pages.size(), 2u);
  EXPECT_EQ(text_at(moved.pages[1], 1).id, "heading_2_1");
  EXPECT_DOUBLE_EQ(text_at(moved.pages[1], 1).y, 54 + 18.7);
}

// A one-line paragraph moves y by 26, a line of 16 and 10 after it, giving 54, 80 and 106. A list
// item moves it by 19, from 106 to 125, which is 4 more than the 15 between two lines of the same
// item.
TEST(BlocksRenderer, ParagraphAndListSpacing) {
  Rendered r = render({para("a"), para("b"), item("\u2022 ", "c"), item("1. ", "d")});
  const Page& p = r.pages.at(0);
  EXPECT_DOUBLE_EQ(text_at(p, 1).y, 54 + 9.35);
  EXPECT_DOUBLE_EQ(text_at(p, 2).y, 80 + 9.35);
  EXPECT_DOUBLE_EQ(text_at(p, 3).y, 106 + 9.35);
  EXPECT_EQ(text_at(p, 3).id, "li_1_3");
  EXPECT_EQ(node_text(text_at(p, 3)), "\u2022 c");
  EXPECT_EQ(text_at(p, 3).meta.semantic_role, "list-item");
  EXPECT_DOUBLE_EQ(text_at(p, 4).y, 125 + 9.35);
}

// The marker belongs to the text of the first line, which starts at the margin. Wrapped lines
// start 20 further right, at 74, and carry no marker. The 40 words are there to force at least one
// wrap.
TEST(BlocksRenderer, ListItemContinuationLinesAreIndented) {
  std::string words;
  for (int i = 0; i < 40; ++i) words += "word ";
  Rendered r = render({item("\u2022 ", words)});
  const Page& p = r.pages.at(0);
  ASSERT_GE(p.nodes.size(), 3u);
  EXPECT_EQ(text_at(p, 1).x, 54);
  EXPECT_EQ(node_text(text_at(p, 1)).rfind("\u2022 word", 0), 0u);
  EXPECT_EQ(text_at(p, 2).x, 74);
  EXPECT_EQ(node_text(text_at(p, 2)).rfind("word", 0), 0u);
  EXPECT_DOUBLE_EQ(text_at(p, 2).y - text_at(p, 1).y, 15);
}

// A box is 14 per line plus 8 of padding above and below. From 54 to 788 there is room for 734, so
// (734 - 16) / 14 gives 51 whole lines and a box of 51 * 14 + 16 = 730. The other 49 lines need 49
// * 14 + 16 = 702 on page 2.
TEST(BlocksRenderer, CodeBlockSplitsIntoBoxesOfWholeLines) {
  std::string text;
  for (int i = 0; i < 100; ++i) text += "line " + std::to_string(i) + "\n";
  Rendered r = render({code(text)});
  ASSERT_TRUE(r.status.ok());
  ASSERT_EQ(r.pages.size(), 2u);
  const PathNode& box = path_at(r.pages[0], 1);
  EXPECT_EQ(box.id, "code_bg_1_1");
  EXPECT_EQ(box.d, "M 54.00,54.00 h 487.00 v 730.00 h -487.00 Z");
  EXPECT_EQ(solid_color(box.fill), "#f8fafc");
  EXPECT_EQ(solid_color(box.stroke.paint), "#e2e8f0");
  EXPECT_EQ(box.stroke.width, 1);
  EXPECT_EQ(box.stroke.miter_limit, 0);
  // The 2 stands for the page background and the code box; each source line adds one text node.
  EXPECT_EQ(r.pages[0].nodes.size(), 2u + 51u);
  const TextNode& first = text_at(r.pages[0], 2);
  EXPECT_EQ(first.id, "code_1_2");
  EXPECT_EQ(first.x, 64);
  // The padding of 8 comes first, then 0.85 * 10 for the baseline. Sideways the text is inset by
  // 10, from 54 to 64.
  EXPECT_DOUBLE_EQ(first.y, 54 + 8 + 8.5);
  EXPECT_EQ(first.runs[0].font_family, "monospace");
  EXPECT_EQ(first.runs[0].font_size, 10);
  EXPECT_EQ(first.meta.semantic_role, "code");
  EXPECT_DOUBLE_EQ(text_at(r.pages[0], 3).y, 54 + 8 + 14 + 8.5);
  // The remaining 49 lines continue in a new box on page 2.
  EXPECT_EQ(path_at(r.pages[1], 1).d, "M 54.00,54.00 h 487.00 v 702.00 h -487.00 Z");
  EXPECT_EQ(node_text(text_at(r.pages[1], 2)), "line 51");
}

// Tabs run to the next multiple of four columns: after "abc" that is one space, at the start of a
// line it is four. The carriage return before a newline is dropped from the text.
TEST(BlocksRenderer, CodeTabsLinesAndEmptyBlocks) {
  Rendered r = render({code("abc\tx\n\ty\r\nz"), code(""), para("after")});
  const Page& p = r.pages.at(0);
  EXPECT_EQ(node_text(text_at(p, 2)), "abc x");
  EXPECT_EQ(node_text(text_at(p, 3)), "    y");
  EXPECT_EQ(node_text(text_at(p, 4)), "z");
  // Three lines: box 58 high, then 12; the empty block adds nothing.
  EXPECT_DOUBLE_EQ(text_at(p, 5).y, 54 + 58 + 12 + 9.35);
}

// The 1000 wide image shrinks by 0.487 to the content width of 487, and its height follows to
// 243.5. The 100 wide one keeps its size and is centred: 54 + (487 - 100) / 2 = 247.5. An image
// with a zero side adds no node, hence three nodes in all.
TEST(BlocksRenderer, ImagesScaleCentreAndSkip) {
  Rendered r = render({image(1000, 500), image(100, 50), image(0, 10)});
  ASSERT_TRUE(r.status.ok());
  const Page& p = r.pages.at(0);
  ASSERT_EQ(p.nodes.size(), 3u);
  const ImageNode& big = image_at(p, 1);
  EXPECT_EQ(big.id, "document_image_1_1");
  EXPECT_EQ(big.x, 54);
  EXPECT_EQ(big.y, 54);
  EXPECT_EQ(big.width, 487);
  EXPECT_EQ(big.height, 243.5);
  EXPECT_EQ(big.href, "data:image/png;base64,AA");
  EXPECT_EQ(big.meta.semantic_role, "document:image");
  EXPECT_EQ(big.meta.alt_text, "alt");
  const ImageNode& small = image_at(p, 2);
  EXPECT_EQ(small.x, 247.5);
  EXPECT_EQ(small.y, 54 + 243.5 + 12);
  EXPECT_EQ(small.width, 100);
}

// The height is held to 360 however tall the source is, so the image fits on the first page and
// the paragraph after it needs no second one.
TEST(BlocksRenderer, TallImageAtTheTopIsPlacedAnyway) {
  Rendered r = render({image(100, 100000), para("x")});
  ASSERT_EQ(r.pages.size(), 1u);
  EXPECT_EQ(image_at(r.pages[0], 1).height, 360);
}

// A break closes a page that has content and does nothing otherwise. The second break in a row and
// the one at the end therefore add no page, and node numbering starts again on page 2.
TEST(BlocksRenderer, PageBreaksNeverMakeEmptyPages) {
  Rendered r = render({para("a"), page_break(), page_break(), para("b"), page_break()});
  ASSERT_TRUE(r.status.ok());
  ASSERT_EQ(r.pages.size(), 2u);
  EXPECT_EQ(text_at(r.pages[1], 1).id, "p_2_1");
  EXPECT_EQ(r.pages[1].number, 2u);
  EXPECT_EQ(path_at(r.pages[1], 0).id, "page_bg_2");
}

// The line is drawn 10 below the current y, at 64, and the next block starts 12 below the line, at
// 76. The path is open and has no fill, so it shows through its stroke alone.
TEST(BlocksRenderer, RuleGeometry) {
  Rendered r = render({rule(), para("x")});
  const PathNode& hr = path_at(r.pages.at(0), 1);
  EXPECT_EQ(hr.id, "hr_1_1");
  EXPECT_EQ(hr.d, "M 54.00,64.00 h 487.00");
  EXPECT_TRUE(std::holds_alternative<PaintNone>(hr.fill));
  EXPECT_EQ(solid_color(hr.stroke.paint), "#cbd5e1");
  EXPECT_DOUBLE_EQ(text_at(r.pages[0], 2).y, 76 + 9.35);
}

// Each text is short enough for one line, so each block takes 26 and 28 of them fill a page. The
// limit and pagination tests rely on that count.
std::vector<DocumentBlock> paragraphs(int n) {
  std::vector<DocumentBlock> blocks;
  for (int i = 0; i < n; ++i) blocks.push_back(para("p" + std::to_string(i)));
  return blocks;
}

// The message tells which step asked for one page too many: flowing text, an image or a page
// break. Each has its own wording, so a change that merges these paths would show up here.
TEST(BlocksRenderer, PageLimits) {
  // 29 paragraphs fill page 1 (54 + 28 * 26 + 16 = 798 > 788 for the 29th).
  Rendered spill = render(paragraphs(29), 1);
  ASSERT_FALSE(spill.status.ok());
  EXPECT_EQ(spill.status.error().kind, ErrorKind::LimitExceeded);
  EXPECT_EQ(spill.status.error().message, "HTML pagination exceeded maximum pages");
  // Page 1 was full and had already gone to the sink when the limit was met, so the caller holds
  // that page along with the error.
  ASSERT_EQ(spill.pages.size(), 1u);
  EXPECT_EQ(spill.pages[0].nodes.size(), 1u + 28u);

  // Exactly 28 paragraphs end at 54 + 27 * 26 + 16 = 772. Reaching the page limit is allowed;
  // needing a page beyond it is the error.
  Rendered fits = render(paragraphs(28), 1);
  EXPECT_TRUE(fits.status.ok());
  EXPECT_EQ(fits.pages.size(), 1u);

  // Twenty paragraphs leave y at 54 + 20 * 26 = 574. The image, held to a height of 360, would end
  // at 934 and needs a new page. Unlike the text case, the error comes before the current page is
  // handed over, so the sink has none.
  std::vector<DocumentBlock> imgs = paragraphs(20);
  imgs.push_back(image(100, 400));
  Rendered img = render(imgs, 1);
  ASSERT_FALSE(img.status.ok());
  EXPECT_EQ(img.status.error().message, "HTML image blocks exceeded maximum pages");
  EXPECT_TRUE(img.pages.empty());

  Rendered br = render({para("a"), page_break(), para("b")}, 1);
  ASSERT_FALSE(br.status.ok());
  EXPECT_EQ(br.status.error().message, "HTML page breaks exceeded maximum pages");
}

// The sink takes one page and then fails. Eighty paragraphs need three pages at 28 each, so the
// test shows that the sink's own error is returned and that no further page is stored after it.
TEST(BlocksRenderer, SinkErrorStopsTheRender) {
  CapturingSink sink(1);
  ConvertOptions options;
  Status s = render_document_blocks(paragraphs(80), sink, options);
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error().kind, ErrorKind::Io);
  EXPECT_EQ(sink.pages.size(), 1u);
}

// Passing the list as an rvalue must give the same output as passing it as const. The list mixes
// short, wrapped and unbreakable text, a list item, code with a tab and a carriage return, a
// table, a rule and a break, so that a difference in any of these layouts shows.
TEST(BlocksRenderer, GivenUpBlocksRenderTheSamePages) {
  const std::vector<DocumentBlock> blocks = {
      heading("Title", 1),
      para("one line"),
      para(std::string(2000, 'y')),
      para("several words that make more than one line of text when they are wrapped to the content width of a page"),
      item("1. ", "item"),
      code("a\tb\r\nc"),
      table({"h"}, {{"1"}}),
      rule(),
      page_break(),
      heading(std::string(300, 'h'), 2),
  };
  Rendered kept = render(blocks);
  ASSERT_TRUE(kept.status.ok());
  CapturingSink sink;
  // The move needs a list of its own, since blocks is const and has already been rendered for the
  // comparison.
  std::vector<DocumentBlock> copy = blocks;
  ASSERT_TRUE(render_document_blocks(std::move(copy), sink, ConvertOptions{}).ok());
  // Equal page counts are asserted first because the loop uses one index for both lists.
  ASSERT_EQ(sink.pages.size(), kept.pages.size());
  // Pages are compared as SVG text, which covers ids, positions and text at once without a
  // comparison for each node type.
  for (std::size_t i = 0; i < kept.pages.size(); ++i) {
    Result<std::string> a = page_svg_string(kept.pages[i], 2, true);
    Result<std::string> b = page_svg_string(sink.pages[i], 2, true);
    ASSERT_TRUE(a.ok() && b.ok());
    EXPECT_EQ(a.value(), b.value()) << "page " << i + 1;
  }
}

// 140 paragraphs are exactly five full pages of 28. The last one must not leave an empty sixth
// page behind, and each page has 28 text nodes plus its background.
TEST(BlocksRenderer, LongDocumentPagination) {
  Rendered r = render(paragraphs(28 * 5));
  ASSERT_TRUE(r.status.ok());
  ASSERT_EQ(r.pages.size(), 5u);
  for (std::size_t i = 0; i < r.pages.size(); ++i) {
    EXPECT_EQ(r.pages[i].number, i + 1);
    EXPECT_EQ(r.pages[i].nodes.size(), 29u);
  }
  EXPECT_EQ(text_at(r.pages[4], 28).id, "p_5_28");
}

// ---- tables --------------------------------------------------------------------------

TEST(BlocksTable, HeaderOnly) {
  // A table starts 8 below the current y, at 62, and its header row is 26 high with the baseline
  // at 0.65 of that, 16.9. With no body rows the next block starts 12 below the header, at 100.
  // Nodes 2 and 3 are the two header texts, so the paragraph is node 4.
  Rendered r = render({table({"a", "b"}, {}), para("after")});
  const Page& p = r.pages.at(0);
  const PathNode& bg = path_at(p, 1);
  EXPECT_EQ(bg.id, "tbl_hdr_bg_1_1");
  EXPECT_EQ(bg.d, "M 54.00,62.00 h 487.00 v 26.00 h -487.00 Z");
  EXPECT_EQ(solid_color(bg.fill), "#f1f5f9");
  EXPECT_EQ(solid_color(bg.stroke.paint), "#cbd5e1");
  const TextNode& h = text_at(p, 2);
  EXPECT_EQ(h.id, "tbl_hdr_txt_1_2");
  EXPECT_DOUBLE_EQ(h.y, 62 + 16.9);
  EXPECT_EQ(h.meta.semantic_role, "table-header");
  EXPECT_TRUE(h.runs[0].bold);
  EXPECT_EQ(h.runs[0].font_size, 10);
  EXPECT_DOUBLE_EQ(text_at(p, 4).y, 54 + 8 + 26 + 12 + 9.35);
}

// Each column gets a share of the 487 according to its longest text. The counts are 4 and 12, so
// the first column is 4 / 16 * 487 = 121.75 wide. Cell text is inset by 8 from the column's left
// edge.
TEST(BlocksTable, ColumnWidthsFollowCharacterCounts) {
  Rendered r = render({table({"abcd", "abcdefghijkl"}, {{"1", "2"}})});
  const Page& p = r.pages.at(0);
  EXPECT_DOUBLE_EQ(text_at(p, 2).x, 62);
  EXPECT_DOUBLE_EQ(text_at(p, 3).x, 54 + 121.75 + 8);
  const PathNode& row = path_at(p, 4);
  EXPECT_EQ(row.id, "tbl_row_bg_1_4");
  EXPECT_EQ(row.d, "M 54.00,88.00 h 487.00 v 24.00 h -487.00 Z");
  EXPECT_EQ(row.stroke.width, 0.75);
  const TextNode& cell = text_at(p, 5);
  EXPECT_EQ(cell.id, "tbl_cell_1_5");
  // Body rows are 24 high and use the same 0.65 for the baseline as the header: 0.65 * 24 = 15.6.
  EXPECT_DOUBLE_EQ(cell.y, 88 + 15.6);
  EXPECT_EQ(cell.runs[0].font_size, 9.5);
  EXPECT_EQ(cell.meta.semantic_role, "table-cell");
}

// Twenty equal columns get 487 / 20 = 24.35 each. They must share the content width and not run
// past the right margin through some larger minimum.
TEST(BlocksTable, ManyColumnsShareTheWidth) {
  std::vector<std::string> header(20, "a");
  Rendered r = render({table(header, {})});
  EXPECT_NEAR(text_at(r.pages.at(0), 3).x - text_at(r.pages[0], 2).x, 24.35, 1e-9);
}

TEST(BlocksTable, AlignmentsOfColumnsThatFit) {
  Rendered r = render({table({"left", "right", "centre"}, {{"a", "r", "c", "extra"}},
                             {ColumnAlignment::Left, ColumnAlignment::Right, ColumnAlignment::Center})});
  const Page& p = r.pages.at(0);
  // Four columns because the row is longer than the header; counts 4, 5, 6, 5 of 20.
  const double raw[] = {4.0 / 20 * 487, 5.0 / 20 * 487, 6.0 / 20 * 487, 5.0 / 20 * 487};
  // Nodes 2 to 4 are the three header texts, since the missing fourth header draws nothing. Node 5
  // is the row background, and the cells follow from 6, so 7 is the right-aligned one.
  const TextNode& right = text_at(p, 7);
  EXPECT_EQ(right.anchor, TextAnchor::End);
  // The anchor sits at the end of the text, so x is the column's right edge less the inset of 8:
  // 54 + 97.4 + 121.75 - 8 = 265.15. The centred cell uses the middle of its column with no inset,
  // at 346.2.
  EXPECT_NEAR(right.x, 54 + raw[0] + raw[1] - 8, 1e-9);
  const TextNode& centre = text_at(p, 8);
  EXPECT_EQ(centre.anchor, TextAnchor::Middle);
  EXPECT_NEAR(centre.x, 54 + raw[0] + raw[1] + raw[2] / 2, 1e-9);
  EXPECT_EQ(node_text(text_at(p, 9)), "extra");
}

TEST(BlocksTable, TextsThatDoNotFitWrapWholeInsteadOfBeingCut) {
  // A long text wraps at its spaces, the short columns keep their words whole, and
  // nothing is cut with an ellipsis.
  std::string words;
  for (int i = 0; i < 40; ++i) words += (i ? " word" : "word") + std::to_string(i);
  Rendered r = render({table({"Parameter", "Description"}, {{"ipiv:", words}})});
  std::string joined;
  for (const auto& n : r.pages.at(0).nodes) {
    if (const auto* t = std::get_if<TextNode>(&n.v)) {
      const std::string text = node_text(*t);
      EXPECT_EQ(text.find("\u2026"), std::string::npos) << text;
      // Wrapping drops the space at each break, so joining the lines with one space must give back
      // the whole text. The first column's cell is left out, as it would land among the words.
      if (t->meta.semantic_role == "table-cell" && text != "ipiv:") joined += (joined.empty() ? "" : " ") + text;
      if (t->meta.semantic_role == "table-header") {
        EXPECT_TRUE(text == "Parameter" || text == "Description");
      }
    }
  }
  EXPECT_EQ(joined, words);
}

// With no space to wrap at, the word is split between characters, so the pieces are joined here
// without a separator. The split is reported in one warning on the page, however many lines it
// makes, and tables are counted from 1.
TEST(BlocksTable, AWordWiderThanThePageIsBrokenWithANotice) {
  Rendered r = render({table({"h"}, {{std::string(300, 'x')}})});
  std::string joined;
  for (const auto& n : r.pages.at(0).nodes) {
    if (const auto* t = std::get_if<TextNode>(&n.v); t && t->meta.semantic_role == "table-cell")
      joined += node_text(*t);
  }
  EXPECT_EQ(joined, std::string(300, 'x'));
  EXPECT_EQ(r.pages[0].warnings,
            std::vector<std::string>{"table 1: a word wider than the page was broken across lines"});
}

// The header is drawn again at the top of page 2, this time without the 8 before it, so it stands
// at 54 and the rows go on from 54 + 26 = 80.
TEST(BlocksTable, RowsContinueWithTheHeaderRepeated) {
  std::vector<std::vector<std::string>> rows;
  for (int i = 0; i < 40; ++i) rows.push_back({"r" + std::to_string(i)});
  Rendered r = render({table({"H"}, rows)});
  ASSERT_EQ(r.pages.size(), 2u);
  // Page 1: header at 62, rows from 88 while y + 24 <= 788: 29 rows (88 + 29 * 24 = 784).
  EXPECT_EQ(r.pages[0].nodes.size(), 1u + 2u + 29u * 2u);
  const PathNode& hdr = path_at(r.pages[1], 1);
  EXPECT_EQ(hdr.id, "tbl_hdr_bg_2_1");
  EXPECT_EQ(hdr.d, "M 54.00,54.00 h 487.00 v 26.00 h -487.00 Z");
  const PathNode& row29 = path_at(r.pages[1], 3);
  EXPECT_EQ(row29.d, "M 54.00,80.00 h 487.00 v 24.00 h -487.00 Z");
  // Shading follows the row's index in the table and does not start again on a new page: row 0 is
  // white, and row 29 is shaded though it comes first on its page.
  EXPECT_EQ(solid_color(row29.fill), "#f8fafc");  // row 29 is odd
  EXPECT_EQ(solid_color(path_at(r.pages[0], 3).fill), "#ffffff");
}

// Without a header the rows begin at 62 and 30 fit, as 62 + 30 * 24 = 782. The other ten go to
// page 2, where the first node after the background is a row and not an empty header band.
TEST(BlocksTable, NoHeaderMeansNoHeaderRowAnywhere) {
  std::vector<std::vector<std::string>> rows(40, {"x"});
  Rendered r = render({table({}, rows)});
  ASSERT_EQ(r.pages.size(), 2u);
  EXPECT_EQ(path_at(r.pages[0], 1).id, "tbl_row_bg_1_1");
  EXPECT_EQ(path_at(r.pages[0], 1).d, "M 54.00,62.00 h 487.00 v 24.00 h -487.00 Z");
  EXPECT_EQ(path_at(r.pages[1], 1).id, "tbl_row_bg_2_1");
}

// ---- rich text -----------------------------------------------------------------------

StyledRun srun(std::string text, std::optional<bool> bold = std::nullopt, std::optional<double> size = std::nullopt) {
  // Unset bold and size stay empty in the run, so the renderer fills in the defaults of the
  // block's kind. An explicit false is different from unset, as the heading test shows.
  StyledRun r;
  r.text = std::move(text);
  r.bold = bold;
  r.font_size = size;
  return r;
}

DocumentBlock rich(std::vector<StyledRun> runs, RichTextKind kind = {RichTextKind::Paragraph{}}) {
  DocumentBlock::RichText block;
  block.runs = std::move(runs);
  block.kind = std::move(kind);
  return {std::move(block)};
}

// Runs differ in style but sit on one line, so they become one node with two runs, and the space
// at the end of "Hello " is kept. An unset bold in a paragraph means regular weight.
TEST(BlocksRichText, RunsOfALineShareOneNode) {
  Rendered r = render({rich({srun("Hello ", true), srun("world")})});
  const TextNode& t = text_at(r.pages.at(0), 1);
  EXPECT_EQ(t.id, "odf_text_1_1");
  EXPECT_EQ(t.meta.semantic_role, "paragraph");
  ASSERT_EQ(t.runs.size(), 2u);
  EXPECT_EQ(t.runs[0].text, "Hello ");
  EXPECT_TRUE(t.runs[0].bold);
  EXPECT_EQ(t.runs[1].text, "world");
  EXPECT_FALSE(t.runs[1].bold);
  EXPECT_EQ(t.runs[1].font_family, "sans-serif");
  EXPECT_EQ(solid_color(t.runs[1].fill), "#334155");
  EXPECT_DOUBLE_EQ(t.y, 54 + 0.85 * 11);
}

// The default size of 11 is the floor: a run of size 8 still gets the baseline offset of 9.35 and
// a line of 16. A larger run raises both, to 0.85 * 22 = 18.7 and 1.35 * 22 = 29.7.
TEST(BlocksRichText, LineHeightFollowsTheLargestRun) {
  Rendered r = render({rich({srun("small", std::nullopt, 8)}), rich({srun("big", std::nullopt, 22)}), para("x")});
  const Page& p = r.pages.at(0);
  EXPECT_DOUBLE_EQ(text_at(p, 1).y, 54 + 0.85 * 11);
  // 16 + 10 after the small paragraph; 29.7 + 10 after the big one.
  EXPECT_DOUBLE_EQ(text_at(p, 2).y, 80 + 0.85 * 22);
  EXPECT_DOUBLE_EQ(text_at(p, 3).y, 80 + 29.7 + 10 + 9.35);
}

// The marker is a run of its own in front of the text, unlike in a plain list item, where the test
// reads the text as a whole. Wrapped lines hold one run, start at 74 and are 15 apart, the same as
// for plain items.
TEST(BlocksRichText, ListItemMarkerAndIndent) {
  std::string words;
  for (int i = 0; i < 40; ++i) words += "word ";
  Rendered r = render({rich({srun(words)}, {RichTextKind::ListItem{"1. "}})});
  const Page& p = r.pages.at(0);
  const TextNode& first = text_at(p, 1);
  EXPECT_EQ(first.x, 54);
  ASSERT_GE(first.runs.size(), 2u);
  EXPECT_EQ(first.runs[0].text, "1. ");
  EXPECT_EQ(first.meta.semantic_role, "list-item");
  const TextNode& second = text_at(p, 2);
  EXPECT_EQ(second.x, 74);
  EXPECT_EQ(second.runs.size(), 1u);
  EXPECT_DOUBLE_EQ(second.y - first.y, 15);
}

// After 28 paragraphs y is 782, so even one line of 16 would pass 788 and ask for a second page,
// which the limit of 1 forbids. The block must be found blank before room is checked.
TEST(BlocksRichText, BlankRunsDisappearWithoutPageTest) {
  // A blank block after a full page does not trip the page limit.
  std::vector<DocumentBlock> blocks = paragraphs(28);
  blocks.push_back(rich({srun(" \t\n ")}));
  Rendered r = render(blocks, 1);
  EXPECT_TRUE(r.status.ok());
  EXPECT_EQ(r.pages.size(), 1u);
}

// The explicit false on the second run wins over the heading's bold. The baseline comes from 20
// before a level 2 heading and 0.85 * 17 = 14.45.
TEST(BlocksRichText, HeadingDefaultsToBold) {
  Rendered r = render({rich({srun("a"), srun("b", false)}, {RichTextKind::Heading{2}})});
  const TextNode& t = text_at(r.pages.at(0), 1);
  EXPECT_EQ(t.meta.semantic_role, "heading-2");
  EXPECT_DOUBLE_EQ(t.y, 54 + 20 + 0.85 * 17);
  ASSERT_EQ(t.runs.size(), 2u);
  EXPECT_TRUE(t.runs[0].bold);
  EXPECT_FALSE(t.runs[1].bold);
  EXPECT_EQ(solid_color(t.runs[0].fill), "#0f172a");
}

}  // namespace
}  // namespace lq
