// The standard font data: the generated tables, the standard 14 widths by base name, and
// glyph names to text.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "fonts/font_tables.hpp"
#include "fonts/standard_fonts.hpp"

namespace lq::fonts {
namespace {

// ---------------------------------------------------------------------------------------
// Generated tables

TEST(FontTables, EncodingRows) {
  struct Row {
    BaseEncoding encoding;
    int code;
    const char* name;
  };
  // Many rows take codes on which the encodings disagree: 39 is quoteright in Standard but
  // quotesingle in WinAnsi, and 160 is space in WinAnsi but Euro in Symbol. Codes without a glyph
  // give ".notdef", not an empty name.
  const Row rows[] = {
      {BaseEncoding::Standard, 39, "quoteright"},   {BaseEncoding::Standard, 96, "quoteleft"},
      {BaseEncoding::Standard, 164, "fraction"},    {BaseEncoding::Standard, 168, "currency"},
      {BaseEncoding::Standard, 169, "quotesingle"}, {BaseEncoding::Standard, 65, "A"},
      {BaseEncoding::Standard, 0, ".notdef"},       {BaseEncoding::Standard, 255, ".notdef"},
      {BaseEncoding::WinAnsi, 39, "quotesingle"},   {BaseEncoding::WinAnsi, 128, "Euro"},
      {BaseEncoding::WinAnsi, 160, "space"},        {BaseEncoding::WinAnsi, 173, "hyphen"},
      {BaseEncoding::WinAnsi, 127, ".notdef"},      {BaseEncoding::WinAnsi, 129, ".notdef"},
      {BaseEncoding::WinAnsi, 10, ".notdef"},       {BaseEncoding::WinAnsi, 233, "eacute"},
      {BaseEncoding::MacRoman, 202, "space"},       {BaseEncoding::MacRoman, 219, "currency"},
      {BaseEncoding::MacRoman, 240, "apple"},       {BaseEncoding::MacRoman, 128, "Adieresis"},
      {BaseEncoding::MacRoman, 189, "Omega"},       {BaseEncoding::Symbol, 160, "Euro"},
      {BaseEncoding::Symbol, 65, "Alpha"},          {BaseEncoding::ZapfDingbats, 33, "a1"},
      {BaseEncoding::ZapfDingbats, 254, "a191"},    {BaseEncoding::ZapfDingbats, 32, "space"},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(base_encoding_glyph(r.encoding, static_cast<std::uint8_t>(r.code)), r.name)
        << static_cast<int>(r.encoding) << " code " << r.code;
  }
}

TEST(FontTables, MetricSetsAreSortedWithTheirSizes) {
  struct Row {
    StandardMetricSet set;
    std::size_t size;
  };
  const Row rows[] = {{StandardMetricSet::Helvetica, 315},   {StandardMetricSet::HelveticaBold, 315},
                      {StandardMetricSet::TimesRoman, 315},  {StandardMetricSet::TimesBold, 315},
                      {StandardMetricSet::TimesItalic, 315}, {StandardMetricSet::TimesBoldItalic, 315},
                      {StandardMetricSet::Symbol, 190},      {StandardMetricSet::ZapfDingbats, 202}};
  for (const Row& r : rows) {
    auto m = standard_metrics(r.set);
    EXPECT_EQ(m.size(), r.size);
    // The strict comparison rules out duplicate names as well as wrong order, so a name can match
    // one entry at most.
    for (std::size_t i = 1; i < m.size(); ++i) EXPECT_LT(m[i - 1].name, m[i].name);
  }
  auto list = glyph_list();
  ASSERT_GT(list.size(), 4000u);
  // ASSERT stops at the first misplaced entry; EXPECT could print thousands of failures for one
  // shifted block.
  for (std::size_t i = 1; i < list.size(); ++i) ASSERT_LT(list[i - 1].name, list[i].name);
}

TEST(FontTables, StandardWidthRows) {
  struct Row {
    const char* base;
    int code;
    // Widths are in thousandths of an em, so 667 is 0.667 em. The oblique Helvetica is expected to
    // have the same A as the upright one.
    double width;
  };
  // Codes through the Standard encoding: 65 A, 225 AE, 48 zero, 32 space.
  const Row rows[] = {
      {"Helvetica", 65, 667},         {"Helvetica", 225, 1000},  {"Helvetica", 48, 556},
      {"Helvetica-Bold", 65, 722},    {"Times-Roman", 65, 722},  {"Times-Roman", 225, 889},
      {"Times-Roman", 48, 500},       {"Times-Italic", 65, 611}, {"Times-BoldItalic", 225, 944},
      {"Helvetica-Oblique", 65, 667}, {"Courier-Bold", 65, 600}, {"Courier", 32, 600},
  };
  for (const Row& r : rows) {
    WidthMap w = standard_font_widths(r.base, {});
    auto it = w.find(static_cast<std::uint32_t>(r.code));
    // The test must stop here if the code is missing, because the next line dereferences the
    // iterator.
    ASSERT_NE(it, w.end()) << r.base << " " << r.code;
    EXPECT_EQ(it->second, r.width) << r.base << " " << r.code;
  }
  // Standard calls code 65 "A", which the Symbol metrics do not hold. The map has to supply the
  // font's own name, Alpha, before a width can be found.
  GlyphNameMap symbol_names = {{65, "Alpha"}};
  EXPECT_EQ(standard_font_widths("Symbol", symbol_names).at(65), 722);
  GlyphNameMap dingbats = {{33, "a1"}, {32, "space"}};
  WidthMap z = standard_font_widths("ZapfDingbats", dingbats);
  EXPECT_EQ(z.at(33), 974);
  EXPECT_EQ(z.at(32), 278);
}

// ---------------------------------------------------------------------------------------
// Standard widths by base name

TEST(StandardWidths, BaseNameKeys) {
  // (base name, code 65 'A' width or 0 for none, code 32 'space' width or 0)
  struct Row {
    const char* base;
    // Zero marks a base name that matches no standard font. The whole map must then be empty, not
    // just lack this code.
    double a;
    double space;
  };
  // The width of A tells which style was picked: in Times it is 722 upright, 611 italic and 667
  // bold italic; in Helvetica it is 667 regular and 722 bold. That is how Arial-Black at 667 shows
  // that it was not taken as bold.
  const Row rows[] = {
      {"ABCDEF+TimesNewRomanPS-BoldItalicMT", 667, 250},  // Times-BoldItalic
      {"Arial,Bold", 722, 278},                           // Helvetica-Bold
      {"ArialMT", 667, 278},                              // Helvetica
      {"CourierNewPSMT", 600, 600},
      {"Times New Roman", 722, 250},
      {"TimesNewRoman,Italic", 611, 250},
      {"Arial-Black", 667, 278},   // black is not bold
      {"abcdef+Helvetica", 0, 0},  // a lower-case tag stays: no match
      {"ABCDE+Helvetica", 0, 0},   // a five-letter tag stays
      {"Verdana", 0, 0},
      {"", 0, 0},
  };
  for (const Row& r : rows) {
    WidthMap w = standard_font_widths(r.base, {});
    if (r.a == 0) {
      EXPECT_TRUE(w.empty()) << r.base;
      continue;
    }
    // Looking up a missing code with at() would throw and end the test without naming the row.
    // Reading it as 0 gives an ordinary failure with the base name.
    EXPECT_EQ(w.count(65) ? w.at(65) : 0, r.a) << r.base;
    EXPECT_EQ(w.count(32) ? w.at(32) : 0, r.space) << r.base;
  }
}

TEST(StandardWidths, GlyphNamesOverStandardAndNotdef) {
  // Symbol without an encoding: only Standard names the Symbol metrics also hold.
  WidthMap symbol = standard_font_widths("Symbol", {});
  EXPECT_EQ(symbol.at(32), 250);    // space
  EXPECT_EQ(symbol.at(33), 333);    // exclam
  EXPECT_EQ(symbol.count(65), 0u);  // Standard "A" is not a Symbol glyph
  // Standard has .notdef at code 0, and .notdef gets no width.
  EXPECT_EQ(symbol.count(0), 0u);
  // A glyph-name map entry replaces the Standard name; unknown names give nothing.
  GlyphNameMap names = {{65, "B"}, {66, "nosuchglyph"}, {67, ".notdef"}};
  WidthMap h = standard_font_widths("Helvetica", names);
  EXPECT_EQ(h.at(65), 667);  // B
  // An unknown name in the map still hides the Standard one: code 66 does not fall back to "B".
  EXPECT_EQ(h.count(66), 0u);
  EXPECT_EQ(h.count(67), 0u);
  // Even in Courier, where the letters share one width, a code named .notdef stays out of the map.
  EXPECT_EQ(standard_font_widths("Courier", names).count(67), 0u);
}

// standard_font_widths reads codes through Standard even for Symbol, so the font's own encoding
// has to be asked for separately. Through it code 65 is named Alpha, and passing that name in the
// glyph map gives the width 722.
TEST(StandardWidths, BuiltInEncodingByBaseName) {
  struct Row {
    const char* base;
    BaseEncoding encoding;
  };
  // A subset tag of six capitals is dropped before the name is matched. A name that is not
  // recognised, the empty one included, gets Standard.
  const Row rows[] = {
      {"Symbol", BaseEncoding::Symbol},
      {"ABCDEF+SymbolMT", BaseEncoding::Symbol},
      {"ZapfDingbats", BaseEncoding::ZapfDingbats},
      {"ITC Zapf-Dingbats", BaseEncoding::Standard},  // the key starts with "itc"
      {"Dingbats", BaseEncoding::ZapfDingbats},
      {"Helvetica", BaseEncoding::Standard},
      {"abcdef+Symbol", BaseEncoding::Standard},  // a lower-case tag stays
      {"", BaseEncoding::Standard},
  };
  for (const Row& r : rows) EXPECT_EQ(standard_font_built_in_encoding(r.base), r.encoding) << r.base;
}

TEST(GlyphNames, ToUnicode) {
  struct Row {
    const char* name;
    // nullopt says that the name stands for no text, which differs from an empty string.
    std::optional<std::string> text;
  };
  // After "uni" come groups of four hex digits, one character each, so 00410042 reads as AB and
  // the three digits of 00E as nothing. Surrogates such as D800 and values above 10FFFF are
  // refused. A suffix after a dot is dropped, and parts joined by an underscore are read one by
  // one and put together, so f_i gives "fi". The name a1 is a dingbat, U+2701, and not the letter
  // a with a number.
  const Row rows[] = {
      {"A", "A"},
      {"Euro", "\xe2\x82\xac"},
      {"eacute", "\xc3\xa9"},
      {"uni00E9", "\xc3\xa9"},
      {"uni00410042", "AB"},
      {"uniD800", std::nullopt},
      {"uni00E", std::nullopt},
      {"u1F600", "\xf0\x9f\x98\x80"},
      {"u110000", std::nullopt},
      {"a.sc", "a"},
      {"f_i", "fi"},
      {"a1", "\xe2\x9c\x81"},
      {"g123", std::nullopt},
      {".notdef", std::nullopt},
      {"", std::nullopt},
  };
  for (const Row& r : rows) EXPECT_EQ(glyph_name_to_unicode(r.name), r.text) << r.name;
}

}  // namespace
}  // namespace lq::fonts
