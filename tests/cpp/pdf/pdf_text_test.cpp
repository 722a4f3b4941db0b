// PDF text showing internals: code splitting and values, decoding to Unicode, widths,
// glyph x offsets, family lists, the stroke scale, the text-matrix advance and the emission
// of outline path data, on font records and contexts built here.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "pdf/internal.hpp"

namespace lq::pdf {
namespace {

// Runs the text helpers on fonts and contexts filled in by hand, so no PDF has to be loaded.
// Table-driven tests cover the functions that take a font and a string of raw codes, where the
// codespace lengths, the ToUnicode map and the widths decide the result. The last tests go through
// a render context, which finds its font by name; drawing there changes the text matrix, the
// page's nodes and the pending clips. A fresh context for each mode keeps these changes apart.
std::string b(std::initializer_list<int> bytes) {
  std::string s;
  for (int v : bytes) s.push_back(static_cast<char>(v));
  return s;
}

// With no lengths given, codes are two bytes long.
PdfFont composite_font(std::vector<std::uint8_t> lengths = {}) {
  PdfFont font;
  font.composite = true;
  font.codespace_lengths = std::move(lengths);
  return font;
}

TEST(PdfTextCodes, LengthAndValue) {
  PdfFont simple;
  EXPECT_EQ(pdf_text_code_length(simple), 1u);
  EXPECT_EQ(pdf_text_code_length(composite_font()), 2u);
  EXPECT_EQ(pdf_text_code_length(composite_font({0, 3})), 1u);  // a first length of 0 counts as 1
  // Only the first length counts here, not the shortest or the longest.
  EXPECT_EQ(pdf_text_code_length(composite_font({3, 1})), 3u);
  EXPECT_EQ(pdf_code_value(""), 0u);
  // The first byte is the highest: 1 x 256 + 2 = 258.
  EXPECT_EQ(pdf_code_value(b({0x01, 0x02})), 0x0102u);
  EXPECT_EQ(pdf_code_value(b({0xFF, 0xFF, 0xFF, 0xFF})), 0xFFFFFFFFu);
  // The true value, 0x100000000, needs 33 bits; it is held at the maximum instead of wrapping to
  // 0.
  EXPECT_EQ(pdf_code_value(b({0x01, 0x00, 0x00, 0x00, 0x00})), 0xFFFFFFFFu);  // saturates
}

TEST(PdfTextDecode, Cases) {
  PdfFont mapped;
  mapped.codespace_lengths = {2, 1};
  mapped.to_unicode = {{b({0x00, 0x41}), "A"}, {b({0x42}), "B"}, {b({0x01, 0x02}), "fi"}};
  PdfFont zero_length = mapped;
  zero_length.codespace_lengths = {0, 1};
  // Matching the empty code would use up no bytes, so a length of 0 must be skipped and this text
  // must not appear.
  zero_length.to_unicode[""] = "never";
  PdfFont composite = composite_font();
  PdfFont latin1;
  struct Row {
    const PdfFont* font;
    std::string bytes;
    std::string text;
    bool replaced;
  };
  // Lengths are tried in the listed order: 42 01 is not mapped as two bytes, so 42 alone gives B
  // and 01 02 then gives fi. A failed match skips one byte, which is why B survives after 07.
  // Without a map, composite codes are read as big-endian UTF-16 and simple ones as Latin-1. Some
  // literals are split because a following B would be taken into the hex escape.
  const Row rows[] = {
      {&mapped, b({0x00, 0x41, 0x42, 0x01, 0x02}), "ABfi", false},
      {&mapped, b({0x42, 0x00}), "B\xEF\xBF\xBD", true},  // a lone 00 matches no length
      {&mapped, b({0x07, 0x42}),
       "\xEF\xBF\xBD"
       "B",
       true},
      {&zero_length, b({0x42, 0x43}), "B\xEF\xBF\xBD", true},  // zero lengths never match
      {&composite, b({0x00, 0x41, 0x4E, 0x2D}), "A\xE4\xB8\xAD", false},
      {&composite, b({0xD8, 0x3D, 0xDE, 0x00}), "\xF0\x9F\x98\x80", false},
      {&composite, b({0xDE, 0x00, 0x00, 0x41}),
       "\xEF\xBF\xBD"
       "A",
       true},  // unpaired low surrogate
      {&composite, b({0xD8, 0x3D}), "\xEF\xBF\xBD", true},
      {&composite, b({0x00, 0x41, 0x42}), "A", true},  // odd last byte dropped
      {&latin1, b({0x41, 0xE9, 0x00}), std::string("A\xC3\xA9") + '\0', false},
      {&latin1, "", "", false},
  };
  for (const Row& row : rows) {
    DecodedPdfText got = decode_pdf_text(*row.font, row.bytes);
    EXPECT_EQ(got.text, row.text) << row.text;
    EXPECT_EQ(got.replaced, row.replaced) << row.text;
  }
}

TEST(PdfTextWidth, CodesTakeTheirWidthOrTheDefault) {
  PdfFont simple;
  simple.widths = {{65, 600}, {66, 250}};
  simple.default_width = 100;
  // Widths are in thousandths of an em: 600 + 250 + the default 100 for C = 950.
  EXPECT_DOUBLE_EQ(pdf_text_width(simple, "ABC"), 0.95);
  EXPECT_DOUBLE_EQ(pdf_text_width(simple, ""), 0);
  PdfFont cid = composite_font();
  cid.widths = {{0x0102, 500}, {0x03, 700}};
  cid.default_width = 1000;
  // The last, one-byte code has the value 3.
  EXPECT_DOUBLE_EQ(pdf_text_width(cid, b({0x01, 0x02, 0x00, 0x09, 0x03})), 2.2);
}

TEST(PdfTextOffsets, Cases) {
  PdfFont font;
  font.widths = {{65, 500}, {32, 250}};
  font.default_width = 1000;
  struct Row {
    std::string bytes;
    double tfs, tc, tw, th;
    std::string run_text;
    std::vector<double> offsets;
  };
  // Each offset is where a glyph starts, before horizontal scaling. In "A A" the second starts at
  // 0.5 x 10 + 1 = 6; the space adds 0.25 x 10 + 1 + 2 = 5.5, giving 11.5. With Th 0.5 the spacing
  // of 1 counts as 2, so B starts at 5 + 2 = 7.
  const Row rows[] = {
      {"AA", 10, 0, 0, 1, "AA", {0, 5}},
      {"A A", 10, 1, 2, 1, "A A", {0, 6, 11.5}},
      {"AB", 10, 1, 0, 0.5, "AB", {0, 7}},  // spacing divided by |Th|
      {"AB", 10, 1, 0, -0.5, "AB", {0, 7}},
      {"AB", 10, 0, 0, 1, "ABC", {}},  // count differs from the run's text
      {"", 10, 0, 0, 1, "", {}},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(pdf_glyph_x_offsets(font, row.bytes, row.tfs, row.tc, row.tw, row.th, row.run_text), row.offsets)
        << row.bytes;
  }
  // A code that decodes to two characters, or needs replacement, gives no offsets at all.
  PdfFont mapped;
  mapped.codespace_lengths = {1};
  mapped.to_unicode = {{"A", "A"}, {"f", "fi"}};
  EXPECT_TRUE(pdf_glyph_x_offsets(mapped, "Af", 10, 0, 0, 1, "Afi").empty());
  EXPECT_TRUE(pdf_glyph_x_offsets(mapped, "Ax", 10, 0, 0, 1, "A\xEF\xBF\xBD").empty());
}

TEST(PdfTextFamilies, Rules) {
  const std::string def = kDefaultPdfFontFamily;
  struct Row {
    const char* family;
    const char* text;
    std::string families;
    // Set only where the text is replaced or kept as a symbol; otherwise empty.
    std::optional<std::string> symbol;
  };
  // A comma is checked before the Gothic rule, as "Gothic,Bold" shows. Bold in a Gothic name
  // selects W6 instead of W3. The ideographic space (E3 80 80) counts as white space. A symbol
  // font's name gives way to the default list only when the text is a symbol: "ab" keeps
  // Wingdings.
  const Row rows[] = {
      {"MS-Gothic", "a", "'MS-Gothic', 'Hiragino Sans W3', 'Hiragino Sans', 'Yu Gothic', YuGothic, sans-serif", {}},
      {"Meiryo UI Bold",
       "a",
       "'Meiryo UI Bold', 'Hiragino Sans W6', 'Hiragino Sans', 'Yu Gothic', YuGothic, sans-serif",
       {}},
      {"YU-GOTHIC", "a", "'YU-GOTHIC', 'Hiragino Sans W3', 'Hiragino Sans', 'Yu Gothic', YuGothic, sans-serif", {}},
      {"MS Mincho", "a", "'MS Mincho', 'Hiragino Mincho ProN', 'Yu Mincho', serif", {}},
      {"Arial MT", "a", "'Arial MT', Arial, Verdana, sans-serif", {}},
      {"Trebuchet\xE3\x80\x80MS", "a", "'Trebuchet\xE3\x80\x80MS', Arial, Verdana, sans-serif", {}},
      {"Arial,Bold", "a", "Arial,Bold", {}},  // a comma keeps it unchanged
      {"Gothic,Bold", "a", "Gothic,Bold", {}},
      {"Times", "a", "Times", {}},
      {"Wingdings", "\xE2\x9A\xAB", def, "\xE2\x97\x8F"},  // U+26AB shown as U+25CF
      {"Wing Dings 2", "\xE2\x9C\x93", def, "\xE2\x9C\x93"},
      {"Wingdings", "\xE2\x97\x86", def, "\xE2\x97\x86"},
      {"Wingdings", "\xE2\x9E\xA2", def, "\xE2\x9E\xA2"},
      {"Wingdings", "ab", "Wingdings", {}},
      {"Webdings", "\xE2\x9A\xAB", "Webdings", {}},
      // The symbol family is told by its folded name: upper case and any white space count,
      // a shorter name does not.
      {"WINGDINGS", "\xE2\x9A\xAB", def, "\xE2\x97\x8F"},
      {"Wing\xE3\x80\x80"
       "dings",
       "\xE2\x9A\xAB", def, "\xE2\x97\x8F"},
      {"Wingding", "\xE2\x9A\xAB", "Wingding", {}},
  };
  for (const Row& row : rows) {
    PdfFamilyList got = pdf_font_family_list(row.family, row.text);
    EXPECT_EQ(got.families, row.families) << row.family;
    EXPECT_EQ(got.symbol_text, row.symbol) << row.family;
  }
}

TEST(PdfTextStroke, ScaleIsTheLargerSingularValue) {
  EXPECT_DOUBLE_EQ(pdf_text_stroke_scale(1, 0, 0, -1), 1);
  EXPECT_DOUBLE_EQ(pdf_text_stroke_scale(4, 0, 0, -2), 4);
  EXPECT_NEAR(pdf_text_stroke_scale(0, 3, -3, 0), 3, 1e-12);                                   // a quarter turn
  // About 1.618, more than either axis is stretched alone, so taking the longer column would not
  // do: that gives 1.414.
  EXPECT_NEAR(pdf_text_stroke_scale(1, 0, 1, 1), std::sqrt((3 + std::sqrt(5.0)) / 2), 1e-12);  // a shear
  // A zero matrix gives a tiny positive scale, never 0.
  EXPECT_DOUBLE_EQ(pdf_text_stroke_scale(0, 0, 0, 0), 1e-12);
}

struct TextContext {
  Page page = new_page(3, "pdf", 200, 100);
  PdfRenderContext ctx;
  std::shared_ptr<PdfFont> font = std::make_shared<PdfFont>();
  TextContext() {
    // The context points at this object's own page, so a copied TextContext would still draw on
    // the page of the first.
    ctx.page = &page;
    ctx.font_name = "F1";
    ctx.font_size = 10;
    font->widths = {{65, 600}};
    font->default_width = 400;
    font->family = "Demo";
    // The table shares the font record, so a change made through font is seen by lookups under F1.
    ctx.font_table["F1"] = font;
  }
};

TEST(PdfTextAdvance, WidthsScaleSpacingDoesNot) {
  TextContext t;
  t.ctx.text_matrix = {2, 0, 0, 2, 10, 20};
  t.ctx.horizontal_scale = 0.5;
  t.ctx.char_spacing = 1;
  t.ctx.word_spacing = 3;
  advance_pdf_text(t.ctx, "A A", "A A");
  // (0.6 + 0.4 + 0.6) x 10 x 0.5 + 1 x 3 + 3 x 1 = 14, along Tm's x axis (scale 2).
  EXPECT_DOUBLE_EQ(t.ctx.text_matrix[4], 38);
  EXPECT_DOUBLE_EQ(t.ctx.text_matrix[5], 20);
  // An unknown name must still move the text on. Spacing is cleared so that only the assumed
  // widths count.
  t.ctx.font_name = "missing";
  t.ctx.char_spacing = 0;
  t.ctx.word_spacing = 0;
  advance_pdf_text(t.ctx, "AB", "AB");  // half an em per byte
  // 2 x 0.5 x 10 x 0.5 = 5, doubled by the matrix to 10 and added to 38.
  EXPECT_DOUBLE_EQ(t.ctx.text_matrix[4], 48);
}

TEST(PdfTextOutlineEmission, ModesDecideNodeAndClip) {
  struct Row {
    std::int64_t mode;
    bool node;
    bool clip;
    bool fill;
    bool stroke;
  };
  // Mode 3 still adds a path node, with neither fill nor stroke; modes 4 and up also collect a
  // clip.
  const Row rows[] = {
      {0, true, false, true, false}, {1, true, false, false, true}, {3, true, false, false, false},
      {4, true, true, true, false},  {6, true, true, true, true},   {7, false, true, false, false},
  };
  for (const Row& row : rows) {
    TextContext t;
    t.ctx.text_render_mode = row.mode;
    t.ctx.text_matrix = {1, 0, 0, 1, 20, 30};
    // Becomes the last part of the node's id, after the 3 given to new_page.
    t.ctx.content_node_count = 5;
    emit_pdf_text_outline(t.ctx, *t.font, "M 0 0 L 1 0 Z", std::string("clip-a"), "A", "A");
    // Mode 7 paints nothing but keeps the string's text: its text-layer node alone.
    ASSERT_EQ(t.page.nodes.size(), 1u) << row.mode;
    if (!row.node) {
      EXPECT_EQ(std::get<TextNode>(t.page.nodes[0].v).meta.kind, "text-layer");
    }
    EXPECT_EQ(t.ctx.pending_text_clips.size(), row.clip ? 1u : 0u) << row.mode;
    // 20 + 0.6 x 10 = 26.
    EXPECT_DOUBLE_EQ(t.ctx.text_matrix[4], 26) << row.mode;  // advanced in every mode
    if (row.clip) {
      EXPECT_EQ(t.ctx.pending_text_clips[0].d, "M 0 0 L 1 0 Z");
      // The path stays in units of one em; the matrix carries the font size and the position.
      EXPECT_EQ(t.ctx.pending_text_clips[0].matrix, (Matrix{10, 0, 0, 10, 20, 30}));
    }
    // Must come before the get below, which throws when the node is a text node, as in mode 7.
    if (!row.node) continue;
    const auto& node = std::get<PathNode>(t.page.nodes[0].v);
    EXPECT_EQ(node.id, "pdf-text-outline-3-5");
    EXPECT_EQ(node.meta.kind, "text-outline");
    EXPECT_EQ(node.clip_id, std::optional<std::string>("clip-a"));
    EXPECT_EQ(node.transform, (Transform{10, 0, 0, 10, 20, 30}));
    EXPECT_EQ(!std::holds_alternative<PaintNone>(node.fill), row.fill) << row.mode;
    EXPECT_EQ(!std::holds_alternative<PaintNone>(node.stroke.paint), row.stroke) << row.mode;
    if (row.stroke) {
      // The node's transform enlarges the stroke by 10, so the width is divided by the same amount
      // to keep 1 on the page.
      EXPECT_DOUBLE_EQ(node.stroke.width, 0.1);  // line width 1 over Tfs 10
    }
    EXPECT_TRUE(t.page.warnings.empty());
  }
}

}  // namespace
}  // namespace lq::pdf
