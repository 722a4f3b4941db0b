// The table model, pipe tables, the grid renderer and the pager.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../capture_sink.hpp"
#include "table/internal.hpp"
#include "table/table.hpp"

namespace lq {
namespace {

using testing::CapturingSink;

// Node positions are part of what these tests pin. `at` throws when the index is past the end and
// `std::get` throws when the node is of the other kind, so a changed drawing order ends the test
// with an exception instead of comparing the wrong node. The returned reference points into
// `page`, which must outlive it.
const PathNode& path_at(const Page& page, std::size_t i) { return std::get<PathNode>(page.nodes.at(i).v); }
const TextNode& text_at(const Page& page, std::size_t i) { return std::get<TextNode>(page.nodes.at(i).v); }

std::string repeat(std::string_view unit, std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += unit;
  return out;
}

// ---- is_numeric_cell ---------------------------------------------------------------

TEST(TableNumericCell, AcceptsAndRefuses) {
  // The rows come in near pairs that mark the edges of the rule. A sign may follow the currency
  // mark but not precede it ("$-5" against "-$5"), the won sign counts in front but not behind,
  // one percent sign passes and two fail, and an exponent needs digits. Commas are not checked for
  // grouping, so "1,2,3" passes. Blank cells count as numeric.
  struct Case {
    const char* text;
    bool numeric;
  } cases[] = {
      {"", true},          {"   ", true},          {"(1,234.50)", true},   {"$-5", true},
      {"12 %", true},      {"\u20AC 12", true},    {"1,2,3", true},        {"1e3", true},
      {".5", true},        {"\u20A9100", true},    {"\u20B9 7", true},     {"-3.", true},
      {"+4E-2", true},     {"\u00A0 42 \u3000", true}, {"( 7 )", true},    {"12\u00A5", true},
      {"$", false},        {"%", false},           {"-$5", false},         {"1 234", false},
      {"1e", false},       {"0x10", false},        {"100\u20A9", false},   {"abc", false},
      {".", false},        {"()", false},          {"inf", false},         {"nan", false},
      {"1.2.3", false},    {"--1", false},         {"$5%", true},          {"5%%", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_numeric_cell(c.text), c.numeric) << "'" << c.text << "'";
}

// ---- split_pipe_row ----------------------------------------------------------------

TEST(TablePipeRow, SplitsCells) {
  // The outer pipes are optional and make no cells of their own: "|" gives none, while "||"
  // encloses one empty cell. A backslash is dropped only in front of a pipe and stays elsewhere.
  // Pipes inside backticks do not split, and a backtick left open takes in the rest of the line,
  // its closing pipe included. Trimming also removes the ideographic space U+3000.
  struct Case {
    const char* line;
    std::vector<std::string> cells;
  } cases[] = {
      {"| a | b |", {"a", "b"}},
      {"a || b", {"a", "", "b"}},
      {"|", {}},
      {"", {}},
      {"  | x |", {"x"}},
      {"| `x|y` | z |", {"`x|y`", "z"}},
      {"| a \\| b | c", {"a | b", "c"}},
      {"| back\\slash |", {"back\\slash"}},
      {"| trailing\\", {"trailing\\"}},
      {"| `open | b |", {"`open | b |"}},
      {"a|", {"a"}},
      {"||", {""}},
      {"| \u00E9t\u00E9 |\u3000\u65E5\u672C\u3000|", {"\u00E9t\u00E9", "\u65E5\u672C"}},
  };
  for (const auto& c : cases) EXPECT_EQ(split_pipe_row(c.line), c.cells) << c.line;
}

// ---- parse_pipe_table --------------------------------------------------------------

using A = ColumnAlignment;

TEST(TablePipeTable, DelimiterRowGivesAlignmentsAndNumbersTurnRight) {
  // The first two lines end in CR LF and the others in LF, so both endings are covered in one
  // input. The last row has four cells for five columns.
  const std::string text = "| L | C | R | N | x |\r\n|:--|:-:|--:|:--|---|\r\n| a | b | c | 1 | 2 |\n| d | e | f | (3) |\n";
  auto table = parse_pipe_table(text);
  ASSERT_TRUE(table.ok());
  EXPECT_EQ(table->header, (std::vector<std::string>{"L", "C", "R", "N", "x"}));
  ASSERT_EQ(table->rows.size(), 2u);
  // The parser leaves a short row short. Filling rows up to the full column count happens in
  // `paginate_table`, so code that reads `rows` directly must not index by header position.
  EXPECT_EQ(table->rows[1], (std::vector<std::string>{"d", "e", "f", "(3)"}));
  // Column 3 is left by its colon but numeric; column 4 is reached by one numeric row only.
  EXPECT_EQ(table->alignments, (std::vector<A>{A::Left, A::Center, A::Right, A::Right, A::Right}));
  // The source is kept exactly as given, mixed line endings included.
  EXPECT_EQ(table->source_text, text);
}

TEST(TablePipeTable, ShapesOfInput) {
  // Without a delimiter row the second line is data and alignment comes from content only.
  auto plain = parse_pipe_table("| name | qty |\n| pear | 3 |\n| fig | 12 |");
  ASSERT_TRUE(plain.ok());
  EXPECT_EQ(plain->rows.size(), 2u);
  // "pear" and "fig" keep the first column left, while 3 and 12 turn the second one right.
  EXPECT_EQ(plain->alignments, (std::vector<A>{A::Left, A::Right}));

  // Header only: no rows, no alignment entries.
  auto header_only = parse_pipe_table("intro\n| a | b |\n");
  ASSERT_TRUE(header_only.ok());
  EXPECT_TRUE(header_only->rows.empty());
  EXPECT_TRUE(header_only->alignments.empty());

  // A delimiter row shorter than the header is padded with left; a longer one keeps extras.
  auto short_delim = parse_pipe_table("|a|b|c|\n|--:|\n|x|y|z|");
  ASSERT_TRUE(short_delim.ok());
  // The letters x, y and z are not numeric, so content changes nothing here and the padding is
  // seen on its own.
  EXPECT_EQ(short_delim->alignments, (std::vector<A>{A::Right, A::Left, A::Left}));
  auto long_delim = parse_pipe_table("|a|\n|-|:-:|");
  ASSERT_TRUE(long_delim.ok());
  // With a delimiter row the alignments are filled even though there are no data rows, unlike the
  // header-only case above.
  EXPECT_EQ(long_delim->alignments, (std::vector<A>{A::Left, A::Center}));
  EXPECT_TRUE(long_delim->rows.empty());

  // Two tables with prose between them are read as one table.
  auto two = parse_pipe_table("|h1|h2|\n|--|--|\n|a|b|\n\nSome prose.\n\n|k|v|\n|--|--|\n|c|d|\n");
  ASSERT_TRUE(two.ok());
  // The four rows are a b, k v, the second delimiter line and c d. Only the delimiter below the
  // first header is consumed; the later one stays as data with the cells "--" and "--".
  ASSERT_EQ(two->rows.size(), 4u);
  EXPECT_EQ(two->rows[1], (std::vector<std::string>{"k", "v"}));
  EXPECT_EQ(two->rows[2], (std::vector<std::string>{"--", "--"}));
}

TEST(TablePipeTable, NoPipeLineFails) {
  // The third text does have pipe lines, but each splits into no cells, so it fails in the same
  // way as text without pipes.
  for (const char* text : {"", "just prose\nand more", "|\n  |  \n"}) {
    auto table = parse_pipe_table(text);
    ASSERT_FALSE(table.ok()) << text;
    EXPECT_EQ(table.error().kind, ErrorKind::InvalidInput);
    EXPECT_EQ(table.error().message, "no table content found in markdown");
  }
}

// ---- text helpers --------------------------------------------------------------------

TEST(TableText, NormalizeAndFixedDecimals) {
  // CR LF becomes one space, while a lone CR, a lone LF and a tab become one space each. The final
  // CR CR LF therefore gives two spaces, and these are not trimmed.
  EXPECT_EQ(normalize_cell_text("a\r\nb\tc\nd\re\r\r\n"), "a b c d e  ");
  // Rounding works on the exact binary value. 120.125 and 120.375 are exact ties and go to the
  // even digit, giving .12 and .38. The double nearest 0.005 lies slightly above it and so rounds
  // up. Negative zero loses its sign, and large values are written out without an exponent.
  struct Case {
    double value;
    const char* text;
  } cases[] = {{120.125, "120.12"}, {120.375, "120.38"}, {32, "32.00"},    {0.005, "0.01"},
               {-0.0, "0.00"},      {1e20, "100000000000000000000.00"}, {166.375, "166.38"}};
  for (const auto& c : cases) {
    std::string out;
    table::append_fixed2(out, c.value);
    EXPECT_EQ(out, c.text) << c.value;
  }
}

// ---- render_table_grid ---------------------------------------------------------------

TEST(TableGrid, SmallTableGeometryAndNodes) {
  Table table;
  table.header = {"Name", "Qty"};
  table.rows = {{"apple", "3"}, {"kiwi", "12"}, {"fig", "7"}};
  table.alignments = {A::Left, A::Right};
  table.source_text = "src";
  const Page page = render_table_grid(table);

  EXPECT_EQ(page.number, 1u);
  EXPECT_EQ(page.source_format, "markdown_table");
  // Two columns at the minimum of 80 plus a margin of 32 on each side give 224. The height is 32 +
  // 40 for the header + 3 * 36 for the rows + 32 = 212.
  EXPECT_DOUBLE_EQ(page.width, 224);
  EXPECT_DOUBLE_EQ(page.height, 212);
  EXPECT_EQ(page.title, "");
  EXPECT_EQ(page.description, "");
  EXPECT_EQ(page.embedded_source, std::optional<std::string>("src"));
  EXPECT_TRUE(page.warnings.empty());
  // The nodes are the band, one stripe, the grid, two header texts and six cell texts, in that
  // drawing order. Fills come first so that lines and text lie on top of them.
  ASSERT_EQ(page.nodes.size(), 1u + 1 + 1 + 2 + 6);

  const PathNode& band = path_at(page, 0);
  EXPECT_EQ(band.d, "M 32.00,32.00 L 192.00,32.00 L 192.00,72.00 L 32.00,72.00 Z");
  EXPECT_EQ(std::get<PaintSolid>(band.fill).color, "#f8fafc");
  EXPECT_EQ(band.fill_rule, "");
  EXPECT_TRUE(std::holds_alternative<PaintNone>(band.stroke.paint));
  EXPECT_EQ(band.transform, kIdentity);

  // Stripes lie behind every second data row. The header ends at 72 and the first row at 108, so
  // the stripe covers 108 to 144; the third row has none.
  const PathNode& zebra = path_at(page, 1);
  EXPECT_EQ(zebra.d, "M 32.00,108.00 L 192.00,108.00 L 192.00,144.00 L 32.00,144.00 Z");
  EXPECT_EQ(std::get<PaintSolid>(zebra.fill).color, "#f1f5f9");

  const PathNode& grid = path_at(page, 2);
  // All grid lines share one path: first the horizontal ones from top to bottom, then the vertical
  // ones from left to right. Each segment is followed by a space, the last one too, so the string
  // ends in a space.
  EXPECT_EQ(grid.d,
            "M 32.00,32.00 L 192.00,32.00 M 32.00,72.00 L 192.00,72.00 M 32.00,108.00 L 192.00,108.00 "
            "M 32.00,144.00 L 192.00,144.00 M 32.00,180.00 L 192.00,180.00 M 32.00,32.00 L 32.00,180.00 "
            "M 112.00,32.00 L 112.00,180.00 M 192.00,32.00 L 192.00,180.00 ");
  EXPECT_TRUE(std::holds_alternative<PaintNone>(grid.fill));
  EXPECT_EQ(std::get<PaintSolid>(grid.stroke.paint).color, "#e2e8f0");
  EXPECT_DOUBLE_EQ(grid.stroke.width, 1);
  EXPECT_DOUBLE_EQ(grid.stroke.miter_limit, 0);
  EXPECT_EQ(grid.stroke.line_cap, LineCap::Butt);
  EXPECT_EQ(grid.stroke.line_join, LineJoin::Miter);
  EXPECT_TRUE(grid.stroke.dash_array.empty());

  // Text is inset 16 from the cell edge: 32 + 16 = 48 at the left and 192 - 16 = 176 at the right.
  // The baseline lies 4.5 below the middle of the header (52) and 4 below the middle of a data row
  // (90, 126, 162).
  struct Expected {
    const char* text;
    double x, y;
    TextAnchor anchor;
    bool header;
  } expected[] = {
      {"Name", 48, 56.5, TextAnchor::Start, true}, {"Qty", 176, 56.5, TextAnchor::End, true},
      {"apple", 48, 94, TextAnchor::Start, false}, {"3", 176, 94, TextAnchor::End, false},
      {"kiwi", 48, 130, TextAnchor::Start, false}, {"12", 176, 130, TextAnchor::End, false},
      {"fig", 48, 166, TextAnchor::Start, false},  {"7", 176, 166, TextAnchor::End, false},
  };
  // Texts start at index 3, after band, stripe and grid, and run row by row from the header down.
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    const TextNode& node = text_at(page, 3 + i);
    const Expected& e = expected[i];
    EXPECT_EQ(node.id, "");
    EXPECT_DOUBLE_EQ(node.x, e.x) << e.text;
    EXPECT_DOUBLE_EQ(node.y, e.y) << e.text;
    EXPECT_EQ(node.anchor, e.anchor) << e.text;
    EXPECT_DOUBLE_EQ(node.opacity, 1);
    EXPECT_TRUE(std::holds_alternative<PaintNone>(node.stroke.paint));
    ASSERT_EQ(node.runs.size(), 1u);
    const TextRun& run = node.runs[0];
    EXPECT_EQ(run.text, e.text);
    EXPECT_EQ(run.font_family, "Helvetica, Arial, sans-serif");
    EXPECT_DOUBLE_EQ(run.font_size, e.header ? 12.5 : 12);
    EXPECT_EQ(run.bold, e.header);
    EXPECT_FALSE(run.italic);
    EXPECT_EQ(std::get<PaintSolid>(run.fill).color, e.header ? "#0f172a" : "#334155");
    EXPECT_TRUE(run.glyph_x_offsets.empty());
    EXPECT_FALSE(run.target_advance.has_value());
  }
}

TEST(TableGrid, ColumnWidthsFollowCharacterClasses) {
  Table table;
  // 7 wide header characters: 32 + 7 * 14.625 = 134.375; 16 narrow data characters:
  // 32 + 16 * 7.44 = 151.04; a short column keeps the minimum of 80.
  table.header = {"\u65E5\u672C\u8A9E\u30C6\u30AD\u30B9\u30C8", "h", "abc"};
  table.rows = {{"x", "abcdefghijklmnop", "1"}};
  table.alignments = {A::Center, A::Center};
  const Page page = render_table_grid(table);
  const double w0 = 134.375, w1 = 32 + 16 * 7.44, w2 = 80;
  // The sum 64 + 365.415 has no exact double, hence the tolerance. The checks with exact
  // comparison use values that binary holds exactly, such as 134.375 / 2.
  EXPECT_NEAR(page.width, w0 + w1 + w2 + 64, 1e-9);
  EXPECT_DOUBLE_EQ(page.height, 140);
  // The right edge is 397.415 in decimal but its double lies just below, so it rounds
  // down; the first column edge 166.375 is an exact tie and rounds to the even digit.
  EXPECT_EQ(path_at(page, 0).d, "M 32.00,32.00 L 397.41,32.00 L 397.41,72.00 L 32.00,72.00 Z");
  // A single data row has no stripe, so the grid is node 1 and the texts begin at node 2.
  EXPECT_EQ(path_at(page, 1).d,
            "M 32.00,32.00 L 397.41,32.00 M 32.00,72.00 L 397.41,72.00 M 32.00,108.00 L 397.41,108.00 "
            "M 32.00,32.00 L 32.00,108.00 M 166.38,32.00 L 166.38,108.00 M 317.41,32.00 L 317.41,108.00 "
            "M 397.41,32.00 L 397.41,108.00 ");
  EXPECT_DOUBLE_EQ(text_at(page, 2).x, 32 + w0 / 2);
  EXPECT_EQ(text_at(page, 2).anchor, TextAnchor::Middle);
  EXPECT_NEAR(text_at(page, 3).x, 32 + w0 + w1 / 2, 1e-9);
  // A missing alignment entry means left.
  EXPECT_NEAR(text_at(page, 4).x, 32 + w0 + w1 + 16, 1e-9);
  EXPECT_EQ(text_at(page, 4).anchor, TextAnchor::Start);
}

TEST(TableGrid, LongCellsAreCutAndNotedOnce) {
  Table table;
  table.header = {repeat("x", 600), "b"};
  // The accented cell is just one character over the limit. Together with the header it makes two
  // cut cells, yet one warning is expected.
  table.rows = {{"short", repeat("\u00E9", 513)}, {"a\tb\r\nc", "\u65E5"}};
  const Page page = render_table_grid(table);
  // The header column is as wide as the uncut header; the data column as its cut text.
  EXPECT_NEAR(page.width, (32 + 600 * 8.125) + (32 + 513 * 7.44) + 64, 1e-6);
  EXPECT_EQ(page.warnings,
            std::vector<std::string>{"table cell text longer than 512 characters was truncated in the visual preview"});
  EXPECT_EQ(text_at(page, 3).runs[0].text, repeat("x", 512) + "\u2026");
  // The limit counts characters, not bytes: 512 two-byte letters are kept whole before the
  // ellipsis.
  EXPECT_EQ(text_at(page, 6).runs[0].text, repeat("\u00E9", 512) + "\u2026");
  EXPECT_EQ(text_at(page, 7).runs[0].text, "a b c");

  // 512 characters after normalising fit, also when CR LF made one of them from two.
  Table exact;
  // The second header has 513 characters as given and 512 once CR LF is one space, so normalising
  // has to come before the length check.
  exact.header = {repeat("y", 512), repeat("z", 511) + "\r\n"};
  const Page fits = render_table_grid(exact);
  EXPECT_TRUE(fits.warnings.empty());
  EXPECT_EQ(text_at(fits, 2).runs[0].text, repeat("y", 512));
  EXPECT_EQ(text_at(fits, 3).runs[0].text, repeat("z", 511) + " ");
}

TEST(TableGrid, HeaderOnlyAndEmptyTables) {
  Table header_only;
  header_only.header = {"a", "b"};
  const Page page = render_table_grid(header_only);
  EXPECT_DOUBLE_EQ(page.width, 224);
  EXPECT_DOUBLE_EQ(page.height, 104);
  // `source_text` was not set here, and the page then carries no embedded source at all rather
  // than an empty one.
  EXPECT_FALSE(page.embedded_source.has_value());
  ASSERT_EQ(page.nodes.size(), 4u);  // band, grid, two header texts: no stripe
  EXPECT_EQ(path_at(page, 1).d,
            "M 32.00,32.00 L 192.00,32.00 M 32.00,72.00 L 192.00,72.00 M 32.00,32.00 L 32.00,72.00 "
            "M 112.00,32.00 L 112.00,72.00 M 192.00,32.00 L 192.00,72.00 ");

  const Page empty = render_table_grid(Table{});
  // A table without columns is still drawn 80 wide, as if it had one column of minimum width: 80 +
  // 64 = 144.
  EXPECT_DOUBLE_EQ(empty.width, 144);
  EXPECT_DOUBLE_EQ(empty.height, 104);
  EXPECT_EQ(empty.nodes.size(), 2u);

  // Only the cells present get text nodes; empty cells are drawn too.
  Table ragged;
  ragged.header = {"h"};
  ragged.rows = {{"", "x", "y"}, {}};
  const Page r = render_table_grid(ragged);
  // The widest row sets the column count to three. The second row has no cells but still gets its
  // stripe, so the sum is band, stripe, grid, one header text and three cell texts.
  EXPECT_EQ(r.nodes.size(), 1u + 1 + 1 + 1 + 3);
  EXPECT_DOUBLE_EQ(r.width, 3 * 80 + 64);
}

// ---- paginate_table ------------------------------------------------------------------

Table numbered_table(std::size_t rows, std::size_t columns) {
  Table table;
  for (std::size_t c = 0; c < columns; ++c) table.header.push_back("h" + std::to_string(c + 1));
  for (std::size_t r = 0; r < rows; ++r) {
    std::vector<std::string> row;
    for (std::size_t c = 0; c < columns; ++c) row.push_back(std::to_string(r + 1) + ":" + std::to_string(c + 1));
    table.rows.push_back(std::move(row));
  }
  table.source_text = "the source";
  return table;
}

TEST(TablePager, FullPageStaysOnePage) {
  CapturingSink sink;
  // 100 rows by 32 columns is the largest piece that fits one page; the next test goes one over in
  // both directions.
  ASSERT_TRUE(paginate_table(numbered_table(100, 32), "csv", ConvertOptions{}, sink).ok());
  ASSERT_EQ(sink.pages.size(), 1u);
  const Page& page = sink.pages[0];
  EXPECT_EQ(page.number, 1u);
  EXPECT_EQ(page.source_format, "csv");
  // With a single block of columns the title leaves out the column range, which the description
  // still gives.
  EXPECT_EQ(page.title, "CSV Table");
  EXPECT_EQ(page.description, "CSV table rows 1\u2013100 of 100, columns 1\u201332");
  EXPECT_EQ(page.embedded_source, std::optional<std::string>("the source"));
  EXPECT_EQ(page.nodes.size(), 1u + 50 + 1 + 32 + 3200);
  EXPECT_DOUBLE_EQ(page.height, 3704);
}

TEST(TablePager, SplitsRowsOutsideColumnsInside) {
  CapturingSink sink;
  // 101 rows make two row blocks and 33 columns make two column blocks, so there are 2 * 2 = 4
  // pages. Both column blocks of a row block come before the next rows.
  ASSERT_TRUE(paginate_table(numbered_table(101, 33), "tsv", ConvertOptions{}, sink).ok());
  ASSERT_EQ(sink.pages.size(), 4u);
  struct Expected {
    const char* title;
    const char* description;
    std::size_t data_rows, columns;
    const char* first_cell;
    const char* first_header;
  } expected[] = {
      {"TSV Table \u2014 columns 1\u201332", "TSV table rows 1\u2013100 of 101, columns 1\u201332", 100, 32, "1:1", "h1"},
      {"TSV Table \u2014 columns 33\u201333", "TSV table rows 1\u2013100 of 101, columns 33\u201333", 100, 1, "1:33",
       "h33"},
      {"TSV Table \u2014 columns 1\u201332", "TSV table rows 101\u2013101 of 101, columns 1\u201332", 1, 32, "101:1",
       "h1"},
      {"TSV Table \u2014 columns 33\u201333", "TSV table rows 101\u2013101 of 101, columns 33\u201333", 1, 1, "101:33",
       "h33"},
  };
  for (std::size_t i = 0; i < 4; ++i) {
    const Page& page = sink.pages[i];
    const Expected& e = expected[i];
    EXPECT_EQ(page.number, i + 1);
    EXPECT_EQ(page.source_format, "tsv");
    EXPECT_EQ(page.title, e.title);
    EXPECT_EQ(page.description, e.description);
    // The source text is attached to the first page only, so it is not repeated in each piece.
    EXPECT_EQ(page.embedded_source.has_value(), i == 0);
    // Integer division matches the striping of every second row: 100 rows give 50 stripes, a
    // single row gives none.
    const std::size_t stripes = e.data_rows / 2;
    ASSERT_EQ(page.nodes.size(), 1 + stripes + 1 + e.columns + e.data_rows * e.columns);
    EXPECT_EQ(text_at(page, 2 + stripes + e.columns).runs[0].text, e.first_cell);
    // Every page repeats the header of its columns, the pages of later rows too.
    EXPECT_EQ(text_at(page, 2 + stripes).runs[0].text, e.first_header);
  }
}

TEST(TablePager, PiecesArePaddedAndAligned) {
  Table table;
  table.header = {"a"};
  table.rows = {{"1", "x", "y"}, {"2"}};
  table.alignments = {A::Right, A::Center};
  CapturingSink sink;
  ASSERT_TRUE(paginate_table(std::move(table), "vcf", ConvertOptions{}, sink).ok());
  ASSERT_EQ(sink.pages.size(), 1u);
  const Page& page = sink.pages[0];
  EXPECT_EQ(page.title, "VCF Table");
  EXPECT_EQ(page.description, "VCF table rows 1\u20132 of 2, columns 1\u20133");
  // Every row and the header have three cells: band, one stripe, grid, 3 + 2 * 3 texts.
  ASSERT_EQ(page.nodes.size(), 3u + 9);
  EXPECT_EQ(text_at(page, 4).runs[0].text, "");
  EXPECT_EQ(text_at(page, 3).anchor, TextAnchor::End);
  EXPECT_EQ(text_at(page, 4).anchor, TextAnchor::Middle);
  EXPECT_EQ(text_at(page, 5).anchor, TextAnchor::Start);
  EXPECT_EQ(text_at(page, 11).runs[0].text, "");
}

TEST(TablePager, HeadersOnlyAndLabels) {
  Table table;
  table.header = {"only", "headers"};
  CapturingSink sink;
  // The format name is kept as given in `source_format` and upper-cased, letters only, for the
  // title and description.
  ASSERT_TRUE(paginate_table(std::move(table), "gen-Bank_x", ConvertOptions{}, sink).ok());
  ASSERT_EQ(sink.pages.size(), 1u);
  EXPECT_EQ(sink.pages[0].source_format, "gen-Bank_x");
  EXPECT_EQ(sink.pages[0].title, "GEN-BANK_X Table");
  EXPECT_EQ(sink.pages[0].description, "GEN-BANK_X table with headers and no data rows");
}

TEST(TablePager, PageLimitIsCheckedBeforeDrawing) {
  struct Case {
    std::size_t rows, columns;
    std::uint64_t max_pages;
    const char* message;  // nullptr: succeeds
  } cases[] = {
      {101, 33, 3, "delimited table requires 4 pages; maximum is 3"},
      {101, 33, 4, nullptr},
      {0, 0, 10000, "delimited table requires 0 pages; maximum is 10000"},
      {1, 1, 0, "delimited table requires 1 pages; maximum is 0"},
  };
  for (const auto& c : cases) {
    ConvertOptions options;
    options.max_pages = c.max_pages;
    CapturingSink sink;
    const Status status = paginate_table(numbered_table(c.rows, c.columns), "csv", options, sink);
    if (c.message == nullptr) {
      EXPECT_TRUE(status.ok());
      continue;
    }
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error().kind, ErrorKind::LimitExceeded);
    EXPECT_EQ(status.error().message, c.message);
    // The page count is worked out before the first page is delivered, so a refused table leaves
    // the sink untouched.
    EXPECT_TRUE(sink.pages.empty());
  }
}

TEST(TablePager, SinkErrorStopsAndKeepsEarlierPages) {
  // 250 rows by 40 columns need 3 * 2 = 6 pages. The sink takes two and fails on the third, which
  // would start at row 101. Its error comes back unchanged, and the pages already delivered stay.
  CapturingSink sink(2, ConvertError::io("sink is full"));
  const Status status = paginate_table(numbered_table(250, 40), "csv", ConvertOptions{}, sink);
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error().kind, ErrorKind::Io);
  EXPECT_EQ(status.error().message, "sink is full");
  ASSERT_EQ(sink.pages.size(), 2u);
  EXPECT_EQ(sink.pages[1].description, "CSV table rows 1\u2013100 of 250, columns 33\u201340");
}

}  // namespace
}  // namespace lq
