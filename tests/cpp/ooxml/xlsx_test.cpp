// The XLSX readers' small parts: A1 references, break spans, the workbook part, criteria
// and wildcards, the formula evaluator's limits, layout and pagination.
#include <gtest/gtest.h>

#include <string>

#include "../capture_sink.hpp"
#include "ooxml/xlsx/internal.hpp"
#include "ooxml/xlsx/spreadsheet_entries.hpp"

namespace lq::xlsx {
namespace {

// Rows and columns count from one, so AA is 27 and XFD is 24 x 676 + 6 x 26 + 4 = 16384. Dollar
// signs, even doubled, letter case and leading zeros in the row do not change the position.
TEST(XlsxReference, ParsesA1Texts) {
  struct Case {
    const char* text;
    std::uint64_t row, col;
  };
  for (const Case& c : {Case{"A1", 1, 1}, Case{"$B$3", 3, 2}, Case{"b3", 3, 2}, Case{"B$3", 3, 2}, Case{"AA10", 10, 27},
                        Case{"XFD1", 1, 16384}, Case{"A01", 1, 1}, Case{"A$$1", 1, 1}}) {
    auto pos = parse_cell_reference(c.text);
    ASSERT_TRUE(pos) << c.text;
    EXPECT_EQ(pos->row, c.row) << c.text;
    EXPECT_EQ(pos->col, c.col) << c.text;
  }
  // A row of 0, text after the row and a row number too large to hold are refused, not wrapped or
  // clipped.
  for (const char* bad : {"A0", "1A", "A", "12", "A1B", "A-1", "A1.5", "A99999999999999999999", ""}) {
    EXPECT_FALSE(parse_cell_reference(bad)) << bad;
  }
  EXPECT_EQ(cell_reference_text(3, 28), "AB3");
  EXPECT_EQ(cell_reference_text(1, 16384), "XFD1");
  EXPECT_EQ(column_letters(703), "AAA");
  auto range = parse_cell_range("C3:A1");
  ASSERT_TRUE(range);
  EXPECT_EQ(range_reference_text(*range), "A1:C3");
}

// The one-pass reading of cell references agrees with the general parser, malformed
// references included.
TEST(XlsxReference, CellAttributeReferencesReadAsGeneralParser) {
  // Some entries lie past a worksheet's limits; what counts is that both parsers agree on them.
  // The entry with the bytes C3 A9 is written as two literals because a digit right after the
  // second escape would be read as part of it.
  for (const char* text : {"A1",
                           "Z9",
                           "AA10",
                           "XFD1048576",
                           "XFD1048577",
                           "ZZZ999999999",
                           "ZZZ1000000000",
                           "AAAA1",
                           "A0",
                           "A00",
                           "A01",
                           "a1",
                           "Ab1",
                           "$A$1",
                           "A$1",
                           "1A",
                           "A",
                           "1",
                           "",
                           "A1B",
                           "A-1",
                           "A1.5",
                           "A 1",
                           "A\xC3\xA9"
                           "1",
                           "A99999999999999999999",
                           "XFD0",
                           "B0001",
                           "AB012345678"}) {
    const auto quick = parse_cell_attr_reference(text);
    const auto general = parse_cell_reference(text);
    // Both must agree on having a value before the positions are compared: stopping here keeps
    // general from being read while empty.
    ASSERT_EQ(quick.has_value(), general.has_value()) << text;
    if (quick) {
      EXPECT_EQ(quick->row, general->row) << text;
      EXPECT_EQ(quick->col, general->col) << text;
    }
  }
  const auto far = parse_cell_attr_reference("XFD1048576");
  ASSERT_TRUE(far);
  EXPECT_EQ(far->row, 1048576u);
  EXPECT_EQ(far->col, 16384u);
}

TEST(XlsxReference, SplitsSpansAtBreaks) {
  using Spans = std::vector<std::pair<std::uint64_t, std::uint64_t>>;
  // A break is the last index of its piece, so 3 and 7 give 1-3, 4-7 and 8-10. A break at the very
  // end adds no empty piece, and breaks outside the span are ignored.
  EXPECT_EQ(split_span_at_breaks(1, 10, {3, 7}), (Spans{{1, 3}, {4, 7}, {8, 10}}));
  EXPECT_EQ(split_span_at_breaks(1, 10, {10}), (Spans{{1, 10}}));
  EXPECT_EQ(split_span_at_breaks(1, 10, {0, 12}), (Spans{{1, 10}}));
  EXPECT_TRUE(split_span_at_breaks(5, 4, {}).empty());
  EXPECT_EQ(parse_rgb_hex("1F4E79"), (std::array<std::uint8_t, 3>{31, 78, 121}));
  EXPECT_EQ(parse_rgb_hex("ZZ4E79"), (std::array<std::uint8_t, 3>{0, 78, 121}));
  EXPECT_EQ(parse_argb_color("FF1F4E79"), "#1F4E79");
  EXPECT_EQ(parse_argb_color("#FF00FF00"), "#00FF00");
  EXPECT_EQ(parse_argb_color("red"), "#000000");
}

TEST(XlsxWorkbook, ReadsSheetsPrintSettingsAndDefinedNames) {
  const std::string xml =
      "<workbook xmlns:r=\"r\"><workbookPr date1904=\"true\"/><sheets><sheet name=\"My Sheet\" r:id=\"rId1\"/>"
      "<sheet r:id=\"rId2\"/><sheet name=\"Dropped\"/></sheets><definedNames>"
      "<definedName name=\"_xlnm.Print_Area\" localSheetId=\"0\">'My Sheet'!$A$1:$D$20,'My "
      "Sheet'!$F$1:$G$5</definedName>"
      "<definedName name=\"_xlnm.Print_Area\" localSheetId=\"1\">Sheet2!$A:$C</definedName>"
      "<definedName name=\"_xlnm.Print_Titles\" localSheetId=\"0\">'My Sheet'!$A:$B,'My Sheet'!$1:$1</definedName>"
      "<definedName name=\"Rate\">'Q''s'!$B$4</definedName><definedName name=\"Block\">Sheet1!$A$1:$B$2</definedName>"
      "<definedName name=\"Lost\">Sheet1!#REF!</definedName><definedName "
      "name=\"_xlnm._FilterDatabase\">S!$A$1</definedName>"
      "</definedNames></workbook>";
  auto wb = read_workbook_xml(xml, 1000);
  ASSERT_TRUE(wb.ok());
  // The sheet without an r:id is dropped, and the one without a name is called after its position.
  // localSheetId counts the sheets from zero.
  ASSERT_EQ(wb->sheets.size(), 2u);
  EXPECT_EQ(wb->sheets[1].name, "Sheet2");
  EXPECT_TRUE(wb->date1904);
  ASSERT_EQ(wb->print_areas["My Sheet"].size(), 2u);
  EXPECT_EQ(range_reference_text(wb->print_areas["My Sheet"][1]), "F1:G5");
  // A whole-column print area leaves no entry. count() is used because operator[] would insert an
  // empty one.
  EXPECT_EQ(wb->print_areas.count("Sheet2"), 0u);
  const PrintTitles& titles = wb->print_titles["My Sheet"];
  EXPECT_EQ(titles.cols, (std::make_pair<std::uint64_t, std::uint64_t>(1, 2)));
  EXPECT_EQ(titles.rows, (std::make_pair<std::uint64_t, std::uint64_t>(1, 1)));
  // Of the names here, just the one that points at a single cell is kept: Block is a range, Lost a
  // broken reference, and the _xlnm names are built in. Doubled quotes in the sheet name come out
  // single.
  ASSERT_EQ(wb->defined_names.size(), 1u);
  EXPECT_EQ(wb->defined_names["Rate"].sheet, "Q's");
  EXPECT_EQ(wb->defined_names["Rate"].row, 4u);
  auto over = read_workbook_xml(xml, 5);
  ASSERT_FALSE(over.ok());
  EXPECT_EQ(over.error().message, "workbook.xml event limit exceeded");
}

TEST(XlsxCriteria, MatchesNumbersTextsAndWildcards) {
  // A leading operator applies to the rest of the criterion, and <>5 holds for a text because it
  // does not equal 5. Plain text criteria ignore case, with * and ? as wildcards and ~ making the
  // next one literal.
  EXPECT_TRUE(criteria_matches(CellScalar(5.0), FormulaValue(std::string(">=5"))));
  EXPECT_TRUE(criteria_matches(CellScalar(std::string("x")), FormulaValue(std::string("<>5"))));
  EXPECT_TRUE(criteria_matches(CellScalar(std::string("Apple")), FormulaValue(std::string("a*"))));
  EXPECT_TRUE(criteria_matches(CellScalar(std::string("*")), FormulaValue(std::string("~*"))));
  EXPECT_FALSE(criteria_matches(CellScalar(std::string("x")), FormulaValue(std::string("~*"))));
  EXPECT_TRUE(criteria_matches(CellScalar(CellEmpty{}), FormulaValue(std::string(""))));
  EXPECT_TRUE(criteria_matches(CellScalar(std::string("10")), FormulaValue(10.0)));
  EXPECT_FALSE(criteria_matches(CellScalar(1.0), FormulaValue(RangeValue{})));
  EXPECT_TRUE(wildcard_match("ab", "a?"));
  EXPECT_FALSE(wildcard_match("abc", "a?"));
  EXPECT_TRUE(wildcard_match("ÄPFEL", "äpf*"));
  EXPECT_FALSE(wildcard_match("a", std::string(300, '?')));
  EXPECT_EQ(compare_values(FormulaValue(std::string("10")), FormulaValue(10.0), "="), CompareOutcome::True);
  EXPECT_EQ(compare_values(FormulaValue(std::string("abc")), FormulaValue(std::string("ABC")), "="),
            CompareOutcome::True);
  EXPECT_EQ(compare_values(FormulaValue(std::string("a")), FormulaValue(std::string("b")), "<"), CompareOutcome::True);
  // A range gives NotComparable, kept apart from a false comparison so that a caller can tell the
  // two.
  EXPECT_EQ(compare_values(FormulaValue(RangeValue{}), FormulaValue(1.0), "="), CompareOutcome::NotComparable);
}

TEST(XlsxCriteria, CollectsSheetReferences) {
  auto refs = collect_sheet_references("='My Sheet'!$B$2+Data!C3:D9+'It''s'!A1");
  // One entry per reference, as sheet, row and column. For C3:D9 only the first corner is listed.
  ASSERT_EQ(refs.size(), 3u);
  EXPECT_EQ(refs[0], std::make_tuple(std::string("My Sheet"), 2u, 2u));
  EXPECT_EQ(refs[1], std::make_tuple(std::string("Data"), 3u, 3u));
  EXPECT_EQ(std::get<0>(refs[2]), "It's");
}

// Holds what an evaluation points into. Put all cells first: eval() calls finish() on the map and
// then builds a new EvalRun. The memo lives as long as the object, so later calls can see results
// cached earlier.
struct Evaluator {
  CellMap cells;
  FormulaContext context;
  std::unordered_map<std::uint64_t, CellScalar> memo;

  void put(std::uint64_t r, std::uint64_t c, std::string value, std::string formula = {}) {
    XlsxCell cell;
    cell.row = static_cast<std::uint32_t>(r);
    cell.col = static_cast<std::uint32_t>(c);
    cell.value_text = value;
    cell.display_text = value;
    cell.formula_text = std::move(formula);
    cells.append(std::move(cell));
  }
  std::optional<FormulaValue> eval(std::string_view formula) {
    cells.finish();
    EvalRun run;
    run.cells = &cells;
    run.context = &context;
    run.memo = &memo;
    return evaluate_formula_text(run, formula, 0);
  }
};

TEST(XlsxFormula, BoundsWorkAndRanges) {
  Evaluator e;
  // 100000 additions are the most one evaluation allows; the value equals their number, and one
  // more gives no value.
  std::string sum = "0";
  for (int i = 0; i < 100000; ++i) sum += "+1";
  auto ok = e.eval(sum);
  ASSERT_TRUE(ok);
  EXPECT_EQ(std::get<double>(*ok), 100000);
  EXPECT_FALSE(e.eval(sum + "+1"));
  EXPECT_TRUE(e.eval("COUNT(A1:A100000)"));
  // Ranges are limited by cells, not rows: 100000 are accepted, and A1:B50001 has 2 x 50001 =
  // 100002.
  EXPECT_FALSE(e.eval("COUNT(A1:A100001)"));
  EXPECT_FALSE(e.eval("COUNT(A1:B50001)"));
  // Deep nesting, chained comparisons, a second percent sign and an empty argument in the middle
  // give no value. A semicolon separates like a comma, and a trailing separator is ignored: 1 + 2
  // = 3.
  EXPECT_FALSE(e.eval(std::string(1000, '-') + "1"));
  EXPECT_FALSE(e.eval("1<2<3"));
  EXPECT_FALSE(e.eval("5%%"));
  EXPECT_FALSE(e.eval("SUM(1,,2)"));
  auto trailing = e.eval("SUM(1;2,)");
  ASSERT_TRUE(trailing);
  EXPECT_EQ(std::get<double>(*trailing), 3);
}

TEST(XlsxFormula, ReferencedFormulaCellsAndCycles) {
  Evaluator e;
  e.put(1, 1, "", "B1*2");
  e.put(1, 2, "21");
  e.put(2, 1, "", "A2+1");  // refers to itself
  e.put(3, 1, "", "1/0");
  auto a1 = e.eval("A1+0");
  ASSERT_TRUE(a1);
  EXPECT_EQ(std::get<double>(*a1), 42);
  // Met again inside its own evaluation, A2 reads as its stored (empty) text, so A2+1 fails.
  auto a2 = e.eval("A2");
  ASSERT_TRUE(a2);
  EXPECT_EQ(std::get<std::string>(*a2), "");
  EXPECT_FALSE(e.eval("A3+1"));
  // This run is built by hand and relies on the earlier eval() calls having finished the cell map.
  EvalRun run;
  run.cells = &e.cells;
  run.context = &e.context;
  run.memo = &e.memo;
  // The arguments are row, then column. Evaluated directly, the division by zero comes back as the
  // error text, whereas A3+1 above has no value at all.
  auto div = evaluate_cell_cached(run, 3, 1, 0);
  ASSERT_TRUE(div);
  EXPECT_EQ(std::get<std::string>(*div), "#DIV/0!");
  EXPECT_FALSE(evaluate_cell_cached(run, 2, 1, 0));
  EXPECT_FALSE(evaluate_cell_cached(run, 1, 2, 65));
}

TEST(XlsxLayout, PaginatesByBreaksAndSize) {
  XlsxWorksheet sheet;
  sheet.used_rows = 60;
  sheet.used_columns = 40;
  auto regions = paginate_sheet(sheet, {});
  ASSERT_EQ(regions.size(), 2u);
  EXPECT_EQ(range_reference_text(regions[0]), "A1:AN50");
  // Without a page setup just the rows were cut, at 50. Now the width counts too: 25 default
  // columns go ten to a region, in pieces of 10, 10 and 5. Fitting to one page wide joins them
  // again.
  sheet.page_setup.present = true;
  sheet.used_rows = 1;
  sheet.used_columns = 25;
  regions = paginate_sheet(sheet, {});
  ASSERT_EQ(regions.size(), 3u);
  EXPECT_EQ(range_reference_text(regions[0]), "A1:J1");
  sheet.page_setup.fit_to_width = 1;
  EXPECT_EQ(paginate_sheet(sheet, {}).size(), 1u);
  XlsxWorksheet empty;
  SheetLayout layout = build_sheet_layout(empty, {});
  // Columns count from one, so the edges have an extra zero in front: column 1 runs from edges[1]
  // = 0 to edges[2] = 48. An empty sheet is still laid out as one cell.
  EXPECT_EQ(layout.column_edges, (std::vector<double>{0, 0, 48}));
  EXPECT_EQ(layout.row_edges, (std::vector<double>{0, 0, 15}));
}

TEST(XlsxNumbers, ShortestTextWithoutExponent) {
  EXPECT_EQ(number_text(3), "3");
  EXPECT_EQ(number_text(1e21), "1000000000000000000000");
  EXPECT_EQ(number_text(1e-7), "0.0000001");
  EXPECT_EQ(number_text(-0.0), "-0");
  EXPECT_EQ(number_text(0.1 + 0.2), "0.30000000000000004");
  // In binary 2.675 is slightly below its decimal text, so rounding the exact double would give
  // 2.67; the rounding has to go by the decimal digits. Halves move away from zero, and a negative
  // count of places rounds left of the point.
  EXPECT_EQ(round_decimal_half_away(2.675, 2), 2.68);
  EXPECT_EQ(round_decimal_half_away(-2.5, 0), -3);
  EXPECT_EQ(round_decimal_half_away(1234.5, -2), 1200);
}

// A value text past the range of a double reads as an infinity; every kind of number code
// shows it as its plain text instead of laying out digits it does not have.
TEST(XlsxNumbers, ValuesBeyondTheRangeShowAsTheirText) {
  XlsxStyles styles = default_styles();
  styles.number_formats[164] = "#,##0.00";
  styles.number_formats[165] = "0.0%";
  styles.number_formats[166] = "0.00E+00";
  styles.number_formats[167] = "yyyy-mm-dd";
  for (std::uint32_t id : {0u, 2u, 4u, 9u, 11u, 164u, 165u, 166u, 167u}) {
    EXPECT_EQ(format_number(styles, "1e616", id), "inf") << id;
    EXPECT_EQ(format_number(styles, "-1e616", id), "-inf") << id;
  }
}

// Plain decimal texts are formatted from their own digits; the same value written with an
// exponent takes the reading through binary, and both must show the same text.
TEST(XlsxNumbers, PlainDecimalTextsFormatAsTheirValue) {
  XlsxStyles styles = default_styles();
  styles.number_formats[164] = "\u20AC#,##0.000";
  styles.number_formats[165] = " general ";
  styles.number_formats[166] = "0.0;(0.0)";
  std::vector<std::string> texts = {"0",
                                    "-0",
                                    "7",
                                    "007",
                                    "-12",
                                    "0.5",
                                    "-0.05",
                                    "2.675",
                                    "1234.5",
                                    "999999999999999",
                                    "-999999999999999",
                                    "100000000000000",
                                    "1000000000000000",
                                    "0.1234567890123456",
                                    "0.0000000000000000000001",
                                    "0.00000000000000000000001",
                                    "123456789012345.6",
                                    "1.500",
                                    "0.30000000000000004",
                                    "99999.9999999999",
                                    "0.00009999999999999995"};
  // Digits with the point and leading or trailing zeros in varied places.
  std::uint64_t state = 0x9E3779B97F4A7C15ull;
  // The fixed seed repeats the same texts in each run, so a failure can be reproduced. The state
  // must not be zero, as shifts and xors would keep it there, and bound must not be zero either.
  auto next = [&state](std::uint64_t bound) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state % bound;
  };
  for (int i = 0; i < 20000; ++i) {
    std::string t = next(4) == 0 ? "-" : "";
    const std::uint64_t integer = 1 + next(18);
    // Up to 18 digits before the point and 20 after exceed the 15 to 17 that a double holds, so
    // texts that do not survive the trip through binary are included.
    const std::uint64_t fraction = next(3) == 0 ? 0 : 1 + next(20);
    for (std::uint64_t k = 0; k < integer; ++k) t += static_cast<char>('0' + (next(3) == 0 ? 0 : next(10)));
    if (fraction > 0) t += '.';
    for (std::uint64_t k = 0; k < fraction; ++k) t += static_cast<char>('0' + (next(3) == 0 ? 9 : next(10)));
    texts.push_back(t);
  }
  for (const std::string& text : texts) {
    for (std::uint32_t id : {0u, 1u, 2u, 3u, 4u, 5u, 9u, 10u, 11u, 14u, 40u, 164u, 165u, 166u}) {
      ASSERT_EQ(format_number(styles, text, id), format_number(styles, text + "e0", id)) << text << " format " << id;
    }
  }
  // Agreement alone would also hold if both readings were wrong alike, so a few results are fixed.
  // For -2.25 the negative section supplies parentheses in place of the sign, and the half rounds
  // away from zero to 2.3.
  EXPECT_EQ(format_number(styles, "1234.5", 4), "1,234.50");
  EXPECT_EQ(format_number(styles, "-2.5", 1), "-3");
  EXPECT_EQ(format_number(styles, "-2.25", 166), "(2.3)");
  EXPECT_EQ(format_number(styles, "0.30000000000000004", 0), "0.3");
  EXPECT_EQ(format_number(styles, "1e3", 0), "1000");
}

TEST(XlsxPackage, InMemoryEntryRefusesCompoundFilesAndNonArchives) {
  testing::CapturingSink sink;
  ConvertOptions options;
  // The compound file is recognized by its first eight bytes and gets its own error kind and
  // message instead of being reported as a bad zip.
  std::vector<std::uint8_t> ole(kCompoundFileSignature, kCompoundFileSignature + 8);
  ole.resize(512, 0);
  auto refused = convert_xlsx_package(ole, options, sink);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().kind, ErrorKind::Unsupported);
  EXPECT_EQ(refused.error().message, kCompoundFileMessage);
  auto not_zip = convert_xlsx_package(std::vector<std::uint8_t>{'P', 'K', 3, 4, 0}, options, sink);
  ASSERT_FALSE(not_zip.ok());
  EXPECT_EQ(not_zip.error().kind, ErrorKind::Zip);
}

}  // namespace
}  // namespace lq::xlsx

namespace lq::xlsx {
namespace {

// General numbers in a width: the stored digits, fewer decimals, scientific notation, or
// '#'s, whichever keeps the most significant digits and fits at the face's widths (Arial's
// figures here, 0.556 em).
TEST(XlsxGeneralFit, RoundsToTheDigitsThatFit) {
  struct Case {
    const char* value;
    double width;
    const char* shown;
  };
  // At size 11 a figure takes 0.556 x 11 = 6.116 points. 20.01667 has seven, 42.8 points, which
  // leaves 3.2 of the 46 for the point. 1234.5 shows as 1235 in 28, since four figures need 24.5,
  // but as # marks in 24. 99.96 rounds to 100, whose three figures do not fit in 18. A small
  // negative that rounds to zero loses its sign, and text comes back unchanged.
  for (const Case& c : {Case{"20.0166666666667", 46, "20.01667"}, Case{"20.0166666666667", 200, "20.0166666666667"},
                        Case{"0.30000000000000004", 46, "0.3"}, Case{"123456789012345", 46, "1.2E+14"},
                        Case{"0.0000123456789", 46, "1.23E-05"}, Case{"-0.5", 46, "-0.5"}, Case{"99.96", 22, "100"},
                        Case{"99.96", 18, "#"}, Case{"-0.000123456789", 19, "0"}, Case{"1234.5", 28, "1235"},
                        Case{"1234.5", 24, "##"}, Case{"123456", 3, "#"}, Case{"abc", 10, "abc"}}) {
    EXPECT_EQ(fit_general_number(c.value, c.width, 11, "Arial", false), c.shown) << c.value << " in " << c.width;
  }
}

// In the default face (Calibri, 0.507 em figures) a default column (48 points, 46 of them
// for the text) shows the digit that Arial's wider figures lose; a bold face's figures
// are as wide, a serif face's narrower.
TEST(XlsxGeneralFit, MeasuresAtTheCellsFace) {
  struct Case {
    const char* value;
    double width;
    const char* family;
    bool bold;
    const char* shown;
  };
  // 1.23E+14 has five figures: 5 x 5.577 = 27.9 points in Calibri but 30.6 in Arial, and with the
  // point, E and plus added only the first fits in 46. Arial needs the 49 of the last row. The
  // family list goes by Calibri, its first name, and Carlito is measured like it.
  for (const Case& c :
       {Case{"-123456789012345", 46, "Calibri, Arial, sans-serif", false, "-1.23E+14"},
        Case{"123456789012345", 46, "Calibri", false, "1.23E+14"},
        Case{"-0.000123456789", 46, "Carlito", false, "-0.000123"}, Case{"123.456", 19, "Calibri", false, "123"},
        Case{"-123456789012345", 46, "Arial", false, "-1.2E+14"},
        Case{"123456789012345", 46, "Calibri", true, "1.23E+14"},
        Case{"123456789012345", 49, "Times New Roman", false, "1.235E+14"},
        Case{"123456789012345", 49, "Arial", false, "1.23E+14"}}) {
    EXPECT_EQ(fit_general_number(c.value, c.width, 11, c.family, c.bold), c.shown) << c.value << " in " << c.family;
  }
}

TEST(XlsxChartSources, ParsesSeriesReferences) {
  // Quotes around the sheet name are removed and doubled ones made single. A leading = is
  // accepted, a missing sheet gives an empty name, and reversed corners are put in order.
  auto a = parse_series_source("Sheet1!$B$2:$B$5");
  ASSERT_TRUE(a);
  EXPECT_EQ(a->sheet, "Sheet1");
  EXPECT_EQ(range_reference_text(a->range), "B2:B5");
  auto b = parse_series_source("'It''s data'!$A$1:$C$1");
  ASSERT_TRUE(b);
  EXPECT_EQ(b->sheet, "It's data");
  EXPECT_EQ(range_reference_text(b->range), "A1:C1");
  auto c = parse_series_source("=$C$9:$C$2");
  ASSERT_TRUE(c);
  EXPECT_EQ(c->sheet, "");
  EXPECT_EQ(range_reference_text(c->range), "C2:C9");
  // Unions, whole columns and ranges too large to read are not drawn from cells.
  for (const char* bad : {"(Sheet1!$A$1,Sheet1!$A$3)", "Sheet1!$A:$A", "Sheet1!$A$1:$Z$100000", "", "Sheet1!"}) {
    // The range $A$1:$Z$100000 covers 26 x 100000 = 2600000 cells.
    EXPECT_FALSE(parse_series_source(bad)) << bad;
  }
}

}  // namespace
}  // namespace lq::xlsx
