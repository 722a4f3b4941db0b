// The delimited-text parser with its limits, and the CSV/TSV converter end to end into a
// capturing sink.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "../capture_sink.hpp"
#include "core/temp_file.hpp"
#include "table/internal.hpp"
#include "table/table_entries.hpp"

namespace lq {
namespace {

using Rows = std::vector<std::vector<std::string>>;

using testing::CapturingSink;

// Reserving the full size first keeps the texts of a megabyte or more used by the limit tests from
// being reallocated while they grow.
std::string repeat(std::string_view unit, std::size_t n) {
  std::string out;
  out.reserve(unit.size() * n);
  for (std::size_t i = 0; i < n; ++i) out += unit;
  return out;
}

// A private directory for input files, removed with its contents.
class InputDir {
 public:
  InputDir() : path_(create_temp_dir(system_temp_dir()).value()) {}
  ~InputDir() { remove_tree(path_); }
  // Binary mode keeps CR LF and lone CR bytes as the test wrote them on every platform. The
  // temporary stream is closed at the end of its statement, so the data is in the file before the
  // path is returned.
  Path write(const std::string& name, const std::string& data) const {
    Path p = join_path(path_, name);
    std::ofstream(p, std::ios::binary) << data;
    return p;
  }

 private:
  Path path_;
};

// Keeps the pages next to the result because a test needs both: warnings or the error come from
// the result, the drawn content from the pages.
struct Converted {
  ConvertResult result;
  std::vector<Page> pages;
};

// The file name matters as much as the data, since its extension can choose the delimiter. The
// input directory lives only for this call and is deleted on return, after the result and pages
// have been moved out.
Converted convert_text(const std::string& name, const std::string& data, ConvertOptions options = {}) {
  InputDir dir;
  CapturingSink sink;
  ConvertResult result = convert_csv(dir.write(name, data), options, sink);
  return {std::move(result), std::move(sink.pages)};
}

// ---- parser: accepted shapes ---------------------------------------------------------

TEST(CsvParser, ReadsRecordsAndFields) {
  // skipped counts blank lines, which produce no row. In the row with the comma line, "," is a
  // record of two empty fields and a quoted empty field is a record of one, while the three line
  // endings after them are all skipped.
  struct Case {
    const char* name;
    std::string text;
    char delimiter;
    Rows rows;
    std::uint64_t skipped;
  } cases[] = {
      {"plain", "a,b\n1,2\n", ',', {{"a", "b"}, {"1", "2"}}, 0},
      {"quoted delimiter and doubled quote", "\"x,y\",\"he said \"\"hi\"\"\"\n", ',', {{"x,y", "he said \"hi\""}}, 0},
      {"line breaks and tab inside quotes", "\"l1\nl2\",\"c\r\nd\",\"t\tt\"\nz,w", ',',
       {{"l1\nl2", "c\r\nd", "t\tt"}, {"z", "w"}}, 0},
      {"CR LF and lone CR", "a,b\r\n1,2\r3,4\r", ',', {{"a", "b"}, {"1", "2"}, {"3", "4"}}, 0},
      {"byte-order mark", "\xEF\xBB\xBFh,i\n", ',', {{"h", "i"}}, 0},
      {"ragged rows are kept as they are", "a,b\n1,2,3\n4\n", ',', {{"a", "b"}, {"1", "2", "3"}, {"4"}}, 0},
      {"comma line, empty quotes, blank lines", "h\n,\n\"\"\n\n\r\n\n", ',', {{"h"}, {"", ""}, {""}}, 3},
      {"last line without line ending", "a\nb", ',', {{"a"}, {"b"}}, 0},
      {"spaces are kept", " a , b \n", ',', {{" a ", " b "}}, 0},
      {"tab delimiter", "a\tb,c\n", '\t', {{"a", "b,c"}}, 0},
      {"tab is content with commas", "a\tb,c\n", ',', {{"a\tb", "c"}}, 0},
      {"quoted field then delimiter at end", "\"q\",\n", ',', {{"q", ""}}, 0},
      {"multi-byte text", "\u00E9,\u65E5\u672C\n", ',', {{"\u00E9", "\u65E5\u672C"}}, 0},
      {"only blank lines", "\n\n", ',', {}, 2},
      {"empty", "", ',', {}, 0},
  };
  for (const auto& c : cases) {
    auto parsed = table::parse_delimited(c.text, c.delimiter);
    // ASSERT stops the test before parsed-> is used on a failed result. The streamed error() is
    // evaluated only when the check fails, so a good result is not asked for its error.
    ASSERT_TRUE(parsed.ok()) << c.name << ": " << parsed.error().message;
    EXPECT_EQ(parsed->rows, c.rows) << c.name;
    EXPECT_EQ(parsed->skipped, c.skipped) << c.name;
  }
}

// ---- parser: refused shapes ----------------------------------------------------------

TEST(CsvParser, RefusesMalformedText) {
  // The control character rows cover quoted and unquoted fields. U+009F arrives as the two bytes
  // C2 9F, so the check has to work on decoded characters and not on single bytes.
  struct Case {
    std::string text;
    const char* message;
  } cases[] = {
      {"a\"b\n", "a quote may only start at the beginning of a CSV/TSV field"},
      {" \"a\",b\n", "a quote may only start at the beginning of a CSV/TSV field"},
      {"\"a\" ,b\n", "unexpected character after a closing CSV/TSV quote"},
      {"\"a\"b\n", "unexpected character after a closing CSV/TSV quote"},
      {"a,\"abc\n", "CSV/TSV input ended inside a quoted field"},
      {"a\x01z\n", "delimited table contains a forbidden control character U+0001"},
      {"\"\x1B\"\n", "delimited table contains a forbidden control character U+001B"},
      {"x\x7F", "delimited table contains a forbidden control character U+007F"},
      {"\xC2\x9F", "delimited table contains a forbidden control character U+009F"},
      {"ok,\xEF\xBF\xBE", "delimited table contains a forbidden control character U+FFFE"},
      {"\"\xEF\xBF\xBF\"", "delimited table contains a forbidden control character U+FFFF"},
  };
  for (const auto& c : cases) {
    auto parsed = table::parse_delimited(c.text, ',');
    ASSERT_FALSE(parsed.ok()) << c.text;
    // Malformed text must be told apart from text that is merely too large, which reports
    // LimitExceeded in the tests below.
    EXPECT_EQ(parsed.error().kind, ErrorKind::InvalidInput) << c.text;
    EXPECT_EQ(parsed.error().message, c.message) << c.text;
  }
}

// ---- parser: every limit at its edge -------------------------------------------------

// `fields` fields of `width` bytes joined by commas, ending with `ending`.
std::string record_of(std::size_t fields, std::size_t width, std::string_view ending = "\n") {
  // The length is fields * width + (fields - 1) + the ending, so record_of(3, 2) is "aa,aa,aa" and
  // a line feed, 9 bytes. A width of 0 leaves only the commas, which makes many cells out of few
  // bytes.
  std::string out;
  for (std::size_t i = 0; i < fields; ++i) {
    if (i > 0) out += ',';
    out += std::string(width, 'a');
  }
  out += ending;
  return out;
}

TEST(CsvParser, LimitsHoldAtTheirEdges) {
  // Accepted and refused rows stand in pairs one step apart. Field size is counted after
  // unquoting: 65534 letters and two doubled quotes make 65536 bytes. Record size is counted on
  // the raw text: the row "quotes count for the record" would fit at exactly 1048576 bytes without
  // its two quotes.
  struct Case {
    const char* name;
    std::string text;
    const char* message;  // nullptr: accepted
  } cases[] = {
      {"field of 65536 bytes", record_of(1, 65536), nullptr},
      {"field of 65537 bytes", record_of(1, 65537), "delimited table field exceeds 65536 bytes"},
      {"two-byte character past the field edge", std::string(65535, 'a') + "\u00E9\n",
       "delimited table field exceeds 65536 bytes"},
      {"quoted field with doubled quotes at the edge", "\"" + std::string(65534, 'a') + "\"\"\"\"\"\n", nullptr},
      {"quoted field one doubled quote over", "\"" + std::string(65535, 'a') + "\"\"\"\"\"\n",
       "delimited table field exceeds 65536 bytes"},
      // 16 fields of 65535 bytes, 15 commas and the line feed: exactly 1048576 bytes.
      {"record of 1048576 bytes", record_of(16, 65535), nullptr},
      {"record of 1048577 bytes", "a" + record_of(16, 65535), "delimited table record exceeds 1048576 bytes"},
      {"CR LF counts two bytes", record_of(16, 65535, "\r\n"), "delimited table record exceeds 1048576 bytes"},
      {"quotes count for the record", "\"" + std::string(65535, 'a') + "\"," + record_of(15, 65535),
       "delimited table record exceeds 1048576 bytes"},
      {"256 columns", record_of(256, 1), nullptr},
      {"257 columns", record_of(257, 1), "delimited table exceeds 256 columns"},
      {"257 empty columns", record_of(257, 0), "delimited table exceeds 256 columns"},
      {"50000 records with blank lines", repeat("a\n", 25000) + repeat("\n", 25000), nullptr},
      {"50001 records with blank lines", repeat("a\n", 25000) + repeat("\n", 25001),
       "delimited table exceeds 50000 records including blank lines"},
      {"50001st record without line ending", repeat("a\n", 50000) + "b",
       "delimited table exceeds 50000 records including blank lines"},
      // 4000 records of 250 empty fields: exactly 1000000 cells.
      {"1000000 cells", repeat(record_of(250, 0), 4000), nullptr},
      {"1000001 cells", repeat(record_of(250, 0), 4000) + "x\n", "delimited table exceeds 1000000 cells"},
  };
  for (const auto& c : cases) {
    auto parsed = table::parse_delimited(c.text, ',');
    // An accepted row has no message to compare, and its result has no error to inspect, so it
    // leaves the loop here.
    if (c.message == nullptr) {
      EXPECT_TRUE(parsed.ok()) << c.name << ": " << parsed.error().message;
      continue;
    }
    ASSERT_FALSE(parsed.ok()) << c.name;
    EXPECT_EQ(parsed.error().kind, ErrorKind::LimitExceeded) << c.name;
    EXPECT_EQ(parsed.error().message, c.message) << c.name;
  }
}

TEST(CsvParser, FieldAndRecordHelpers) {
  // One byte below the limit: the first push fills the field to exactly 65536 bytes and the second
  // must fail.
  std::string field(65535, 'a');
  EXPECT_TRUE(table::push_field_char("b", field).ok());
  const Status over = table::push_field_char("c", field);
  ASSERT_FALSE(over.ok());
  EXPECT_EQ(over.error().message, "delimited table field exceeds 65536 bytes");
  // The refused character was not appended, so a failed push leaves the field as it was.
  EXPECT_EQ(field.size(), 65536u);

  // The counters and rows are shared by both calls below, so the totals checked at the end are
  // sums over the two records.
  table::DelimitedCounters counters;
  std::vector<table::Record> rows;
  table::Record blank{""};
  ASSERT_TRUE(table::finish_delimited_record(blank, false, counters, rows).ok());
  // The content equals that of the blank record; only the flag passed next, true for a quoted
  // field, turns it into a row instead of a skipped line.
  table::Record quoted_empty{""};
  ASSERT_TRUE(table::finish_delimited_record(quoted_empty, true, counters, rows).ok());
  // Both records count towards the record limit, but the skipped one adds no cell and no row.
  EXPECT_EQ(counters.records_seen, 2u);
  EXPECT_EQ(counters.skipped, 1u);
  EXPECT_EQ(counters.cells, 1u);
  EXPECT_EQ(rows, (Rows{{""}}));
}

// ---- converter: modes ----------------------------------------------------------------

TEST(CsvConvert, ExtensionChoosesDelimiterAndLabel) {
  // The extension is matched in any case and only its last part counts, so archive.csv.bak is
  // judged by its content. The name .csv has no extension either: its text holds one comma and one
  // tab, and the tab is chosen.
  struct Case {
    const char* name;
    const char* text;
    const char* source_format;
    std::vector<std::string> header;
  } cases[] = {
      {"data.csv", "a|b,c\n", "csv", {"a|b", "c"}},
      {"DATA.TSV", "a\tb,c\n", "tsv", {"a", "b,c"}},
      {"x.tab", "a\tb\tc\n", "tsv", {"a", "b", "c"}},
      {"noext", "a\tb,c\n", "tsv", {"a", "b,c"}},
      {"notes.txt", "a,b,c\n", "csv", {"a", "b", "c"}},
      {"archive.csv.bak", "a;b,c\n", "csv", {"a;b", "c"}},
      {".csv", "a,b\tc\n", "tsv", {"a,b", "c"}},
  };
  for (const auto& c : cases) {
    Converted out = convert_text(c.name, c.text);
    ASSERT_TRUE(out.result.ok()) << c.name << ": " << out.result.error().message;
    ASSERT_EQ(out.pages.size(), 1u) << c.name;
    const Page& page = out.pages[0];
    EXPECT_EQ(page.source_format, c.source_format) << c.name;
    // The literal is wrapped in std::string because comparing two const char pointers would
    // compare addresses, not text.
    EXPECT_EQ(page.title, std::string(c.source_format) == "csv" ? "CSV Table" : "TSV Table") << c.name;
    // Band, grid and one text per header cell.
    ASSERT_EQ(page.nodes.size(), 2 + c.header.size()) << c.name;
    // Header texts start at index 2, after the band and the grid. These inputs have no data rows,
    // so no stripe shifts the positions.
    for (std::size_t i = 0; i < c.header.size(); ++i) {
      EXPECT_EQ(std::get<TextNode>(page.nodes[2 + i].v).runs[0].text, c.header[i]) << c.name;
    }
  }
}

TEST(CsvConvert, PipeTextWithoutDelimiterExtensionIsOnePipeTable) {
  // With no comma or tab in the text and no telling extension, the pipes decide, and the text is
  // read as a Markdown table.
  const std::string text = "| item | cost |\n|---|---|\n| tea | 3 |\n";
  Converted out = convert_text("prices.txt", text);
  ASSERT_TRUE(out.result.ok()) << out.result.error().message;
  EXPECT_TRUE(out.result->empty());
  ASSERT_EQ(out.pages.size(), 1u);
  const Page& page = out.pages[0];
  EXPECT_EQ(page.number, 1u);
  EXPECT_EQ(page.source_format, "markdown_table");
  EXPECT_EQ(page.title, "");
  EXPECT_EQ(page.description, "");
  // The source is embedded byte for byte, including the separator line that is not drawn as a row.
  EXPECT_EQ(page.embedded_source, std::optional<std::string>(text));
  // The last node is the cell holding 3; a column of numbers is aligned to its end.
  EXPECT_EQ(std::get<TextNode>(page.nodes.back().v).anchor, TextAnchor::End);

  Converted none = convert_text("words.txt", "no separators here\n");
  ASSERT_FALSE(none.result.ok());
  EXPECT_EQ(none.result.error().message, "no table content found in markdown");
}

TEST(CsvConvert, PipeTableModeIsBoundedLikeDelimitedText) {
  // Pipe tables share the messages of the delimited parser. The line of over 1 MiB also holds a
  // cell far above 64 KiB, so its message shows that the line is measured before its cells. In the
  // last row 251 pipes enclose 250 empty cells, 4000 such lines make 1000000, and |x| adds one
  // more.
  struct Case {
    const char* name;
    std::string text;
    const char* message;
  } cases[] = {
      {"50001 lines", "|h|\n" + repeat("\n", 50000), "delimited table exceeds 50000 records including blank lines"},
      {"line over 1 MiB", "|" + std::string(1048576, 'a') + "\n", "delimited table record exceeds 1048576 bytes"},
      {"257 cells", repeat("|a", 257) + "|\n", "delimited table exceeds 256 columns"},
      {"cell over 64 KiB", "|" + std::string(65537, 'a') + "|\n", "delimited table field exceeds 65536 bytes"},
      {"over 1000000 cells", repeat(repeat("|", 251) + "\n", 4000) + "|x|\n", "delimited table exceeds 1000000 cells"},
  };
  for (const auto& c : cases) {
    Converted out = convert_text("t.md", c.text);
    ASSERT_FALSE(out.result.ok()) << c.name;
    EXPECT_EQ(out.result.error().kind, ErrorKind::LimitExceeded) << c.name;
    EXPECT_EQ(out.result.error().message, c.message) << c.name;
    // A limit failure must be found before any page reaches the sink, so that no partial output is
    // left.
    EXPECT_TRUE(out.pages.empty());
  }
  // At the edges the same shapes convert.
  EXPECT_TRUE(convert_text("t.md", "|h|\n" + repeat("\n", 49999)).result.ok());
  EXPECT_TRUE(convert_text("t.md", repeat("|a", 256) + "|\n").result.ok());

  // A pipe table larger than 8 MiB is drawn without its source, and the report says so.
  const std::string big = "|h|\n" + repeat("|" + std::string(500, 'x') + "|\n", 16800);
  // Each row takes 503 bytes, so 16800 rows and the 4-byte header come to 8450404 bytes, above the
  // 8388608 allowed. Every single cell and line stays within its own limit.
  Converted out = convert_text("big.md", big);
  ASSERT_TRUE(out.result.ok()) << out.result.error().message;
  ASSERT_EQ(out.pages.size(), 1u);
  EXPECT_FALSE(out.pages[0].embedded_source.has_value());
  EXPECT_EQ(*out.result, Warnings{"the full CSV/TSV source was not embedded because it spans multiple preview pages "
                                  "or exceeds 8 MiB"});
}

// ---- converter: table building and warnings ----------------------------------------

TEST(CsvConvert, WarningsAlignmentAndEmbeddedSource) {
  // The header has three fields, record y has two and record z has four, which gives the two
  // mismatches of the second warning. The widest record sets the column count to four.
  const std::string text = "\xEF\xBB\xBFname,amount,note\n\n\n\nx,\"1,234\",a\ny,(5.50)\nz,,b,7\n";
  Converted out = convert_text("t.csv", text);
  ASSERT_TRUE(out.result.ok()) << out.result.error().message;
  EXPECT_EQ(*out.result,
            (Warnings{"3 empty CSV/TSV record(s) were skipped",
                      "2 CSV/TSV record(s) have a different field count than the header; missing cells are blank and "
                      "extra columns have empty headers"}));
  ASSERT_EQ(out.pages.size(), 1u);
  const Page& page = out.pages[0];
  // Warnings about the whole table are returned with the result and are not repeated on the page.
  EXPECT_TRUE(page.warnings.empty());
  // The embedded text still starts with the byte-order mark, although the parser drops it from the
  // first header.
  EXPECT_EQ(page.embedded_source, std::optional<std::string>(text));
  EXPECT_EQ(page.description, "CSV table rows 1\u20133 of 3, columns 1\u20134");
  // Nodes: band, one stripe, grid, 4 header texts (the 4th empty), then every row padded
  // to four cells.
  ASSERT_EQ(page.nodes.size(), 3u + 4 + 12);
  auto text_node = [&](std::size_t i) { return std::get<TextNode>(page.nodes[i].v); };
  EXPECT_EQ(text_node(3).runs[0].text, "name");  // the mark is not part of the header
  EXPECT_EQ(text_node(6).runs[0].text, "");
  // The amount column counts as numeric with a thousands comma, with an amount in parentheses and
  // with a blank cell. The fourth column holds a single 7 and blanks, which is enough to align it
  // to the end as well.
  const TextAnchor expected[] = {TextAnchor::Start, TextAnchor::End, TextAnchor::Start, TextAnchor::End};
  for (std::size_t c = 0; c < 4; ++c) EXPECT_EQ(text_node(3 + c).anchor, expected[c]) << c;
}

// A table of several pages carries its source on the first page only; a text above 8 MiB
// is not embedded.
TEST(CsvConvert, SourceIsEmbeddedOnTheFirstPageUnlessTheTextIsLarge) {
  std::string rows = "n\n";
  // A page takes 100 data rows, so 101 rows put exactly one on the second page.
  for (int i = 0; i < 101; ++i) rows += std::to_string(i) + "\n";
  Converted paged = convert_text("t.csv", rows);
  ASSERT_TRUE(paged.result.ok());
  ASSERT_EQ(paged.pages.size(), 2u);
  EXPECT_EQ(paged.pages[0].embedded_source, std::optional<std::string>(rows));
  EXPECT_FALSE(paged.pages[1].embedded_source.has_value());
  EXPECT_EQ(paged.pages[1].description, "CSV table rows 101\u2013101 of 101, columns 1\u20131");
  // Being split over pages brings no warning as long as the first page carries the source.
  EXPECT_TRUE(paged.result->empty());
  const Warnings not_embedded{
      "the full CSV/TSV source was not embedded because it spans multiple preview pages or exceeds 8 MiB"};

  // One page of 100 rows from a text of 8388608 + extra bytes.
  auto sized_text = [](std::size_t extra) {
    // The header is 4 bytes, 99 rows take 83886 bytes each and the last row 83890, together
    // 8388608 when extra is 0. The row count stays at 100 to fill one page, and the fields stay
    // below 65536 bytes, so only the embedding limit is tested.
    std::string text = "h,i\n";
    for (int i = 0; i < 99; ++i) text += std::string(41942, 'a') + "," + std::string(41942, 'b') + "\n";
    text += std::string(41944, 'a') + "," + std::string(41944 + extra, 'b') + "\n";
    return text;
  };
  const std::string at_cap = sized_text(0);
  ASSERT_EQ(at_cap.size(), 8388608u);
  Converted fits = convert_text("t.csv", at_cap);
  ASSERT_TRUE(fits.result.ok()) << fits.result.error().message;
  ASSERT_EQ(fits.pages.size(), 1u);
  EXPECT_EQ(fits.pages[0].embedded_source, std::optional<std::string>(at_cap));
  EXPECT_TRUE(fits.result->empty());

  // One byte more loses the embedded source but not the table, so this is a warning and not an
  // error.
  Converted big = convert_text("t.csv", sized_text(1));
  ASSERT_TRUE(big.result.ok()) << big.result.error().message;
  ASSERT_EQ(big.pages.size(), 1u);
  EXPECT_FALSE(big.pages[0].embedded_source.has_value());
  EXPECT_EQ(*big.result, not_embedded);
}

TEST(CsvConvert, InputErrors) {
  // Offsets in the UTF-8 messages count bytes from 0: in "ab\xE2\x82" the incomplete character
  // begins at 2. A file with nothing but a byte-order mark or blank lines fails in the same way as
  // an empty one.
  struct Case {
    const char* name;
    std::string text;
    std::uint64_t max_input_bytes;
    ErrorKind kind;
    const char* message;
  } cases[] = {
      {"t.csv", "a,\xFF\n", 536870912, ErrorKind::InvalidInput,
       "table file is not valid UTF-8: 1 byte at offset 2 forms no character"},
      {"t.csv", "ab\xE2\x82", 536870912, ErrorKind::InvalidInput,
       "table file is not valid UTF-8: the text ends inside a character begun at offset 2"},
      {"t.csv", "abcdef", 5, ErrorKind::LimitExceeded, "table input exceeds maximum bytes (5)"},
      {"t.csv", "", 536870912, ErrorKind::InvalidInput, "no rows found in delimited table"},
      {"t.tsv", "\xEF\xBB\xBF", 536870912, ErrorKind::InvalidInput, "no rows found in delimited table"},
      {"t.csv", "\n\r\n\n", 536870912, ErrorKind::InvalidInput, "no rows found in delimited table"},
  };
  for (const auto& c : cases) {
    ConvertOptions options;
    options.max_input_bytes = c.max_input_bytes;
    Converted out = convert_text(c.name, c.text, options);
    ASSERT_FALSE(out.result.ok()) << c.message;
    EXPECT_EQ(out.result.error().kind, c.kind) << c.message;
    EXPECT_EQ(out.result.error().message, c.message);
    EXPECT_TRUE(out.pages.empty());
  }
  // The read cap never exceeds 64 MiB, whatever the option says.
  InputDir dir;
  CapturingSink sink;
  // 64 MiB is 67108864 bytes, and the file is one byte larger. It is written through a directory
  // object of its own because the sink and path are needed outside convert_text.
  const Path big = dir.write("big.csv", std::string(67108865, 'a'));
  ConvertResult result = convert_csv(big, ConvertOptions{}, sink);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().message, "table input exceeds maximum bytes (67108864)");
}

TEST(CsvConvert, PageLimitOfTheOptions) {
  // One header line of 33 columns. Pages are split by columns as well as by rows, so this single
  // record already needs two.
  std::string text = std::string("a") + repeat(",a", 32) + "\n";
  ConvertOptions options;
  options.max_pages = 1;
  Converted out = convert_text("wide.csv", text, options);
  ASSERT_FALSE(out.result.ok());
  EXPECT_EQ(out.result.error().message, "delimited table requires 2 pages; maximum is 1");
  // The page count is checked before drawing, so not even the one permitted page is sent to the
  // sink.
  EXPECT_TRUE(out.pages.empty());
}

}  // namespace
}  // namespace lq
