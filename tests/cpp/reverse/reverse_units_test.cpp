// Internals of the reverse conversion: page sizes, raster sizes, EMU, the writers' escapes
// and the ZIP writer.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "code/component_code.hpp"
#include "core/out_buffer.hpp"
#include "ooxml/chart/chart_svg_csv.hpp"
#include "reverse/drawio_writer.hpp"
#include "reverse/embedded_images.hpp"
#include "reverse/office_package.hpp"
#include "reverse/page_size.hpp"
#include "reverse/raster_fallback.hpp"
#include "svg/text_writers.hpp"
#include "zip/zip_writer.hpp"

namespace lq {
namespace drawio {
// The tests call this function directly, so the parameter list here has to stay the same as in its
// definition; a difference would show only when the program is linked.
Result<std::string> percent_decode_diagram(std::string_view bytes);
}  // namespace drawio
namespace {

// The element closes itself and so draws nothing. With no size in the attributes it is refused,
// whereas the same attributes given to drawing() yield the default page.
std::string root(const std::string& attrs) { return "<svg xmlns=\"http://www.w3.org/2000/svg\" " + attrs + "/>"; }

// A root holding one square.
std::string drawing(const std::string& attrs) {
  return "<svg xmlns=\"http://www.w3.org/2000/svg\" " + attrs + "><rect width=\"5\" height=\"5\"/></svg>";
}

// A bare number and px are both pixels at 96 to the inch, so 200 becomes 200 * 72 / 96 = 150
// points. Blanks around the text and the unit's letter case do not matter, but a blank inside the
// number does. A negative length is still converted (-5 gives -3.75); refusing it is left to the
// page size reader. A number too large for a double gives no value.
TEST(SvgLengthPoints, UnitsAndRefusals) {
  struct Case {
    const char* text;
    std::optional<double> points;
  } cases[] = {
      {"200", 150},
      {"2in", 144},
      {"3pc", 36},
      {" 12 PT ", 12},
      {"7", 5.25},
      {"12px", 9},
      {".5pt", 0.5},
      {"5.pt", 5},
      {"1e2pt", 100},
      {"-5", -3.75},
      {"12em", std::nullopt},
      {"pt", std::nullopt},
      {"1e400", std::nullopt},
      {"", std::nullopt},
      {"100%", std::nullopt},
      {"1 000", std::nullopt},
  };
  // Optionals are compared whole, so a refused length matches only nullopt and never a zero. Exact
  // equality works because the expected values in the table have exact binary forms; the metric
  // units below do not and are checked apart.
  for (const Case& c : cases) {
    EXPECT_EQ(parse_svg_length_points(c.text), c.points) << c.text;
  }
  EXPECT_NEAR(*parse_svg_length_points("10cm"), 283.4645669, 1e-6);
  EXPECT_DOUBLE_EQ(*parse_svg_length_points("10cm"), 10 * 72 / 2.54);
  EXPECT_DOUBLE_EQ(*parse_svg_length_points("25.4mm"), 72);
}

// Each side is settled separately: its own attribute first, then the matching viewBox side, and
// the pixels are then taken times 0.75. Width 50 with a 400 by 300 viewBox therefore gives 37.5 by
// 225, and the ratio of the viewBox is not kept. A percentage counts as no size, and so does a
// viewBox that does not hold exactly four numbers.
TEST(SvgPageSize, AttributesAndViewBox) {
  struct Case {
    std::string svg;
    double w, h;
  } cases[] = {
      {root("width=\"200\" height=\"100\""), 150, 75},
      {root("width=\"100%\" height=\"100%\" viewBox=\"0 0 400 300\""), 300, 225},
      {root("viewBox=\"0,0,400,300\""), 300, 225},
      {root("viewBox=\"  0 0 400 300 \""), 300, 225},
      {root("width=\"50\" viewBox=\"0 0 400 300\""), 37.5, 225},
      {"<html><svg:svg xmlns:svg=\"http://www.w3.org/2000/svg\" width=\"8pt\" height=\"4pt\"/></html>", 8, 4},
      // No size given at all, for a drawing of something: the forward reader's 800 by 600,
      // in pixels.
      {drawing(""), 600, 450},
      {drawing("width=\"100%\" height=\"100%\""), 600, 450},
      {drawing("viewBox=\"0 0 400\""), 600, 450},
      {drawing("viewBox=\"0 0 4 3 5\""), 600, 450},
      {"<svg xmlns=\"http://www.w3.org/2000/svg\"><text x=\"1\" y=\"9\">a</text></svg>", 600, 450},
  };
  for (const Case& c : cases) {
    auto size = read_svg_page_size(c.svg);
    ASSERT_TRUE(size.ok()) << c.svg << " " << size.error().message;
    EXPECT_DOUBLE_EQ(size->width, c.w) << c.svg;
    EXPECT_DOUBLE_EQ(size->height, c.h) << c.svg;
  }
  // A zero width is an error even when a usable viewBox stands beside it; only a missing or
  // percentage size falls back. A shape inside defs does not count as drawn, so the font file gets
  // no default page although it holds a rect.
  for (const std::string& bad :
       {root("width=\"0\" height=\"10\" viewBox=\"0 0 4 3\""), root("width=\"-5\" height=\"5\""), root("width=\"10\""),
        root("height=\"10\" viewBox=\"0 0 4\""), root("width=\"0\" height=\"0\""),
        // No size and nothing drawn (a file of font definitions): no picture to make.
        root(""), root("width=\"100%\" height=\"100%\""),
        std::string("<svg xmlns=\"http://www.w3.org/2000/svg\"><defs><font horiz-adv-x=\"500\"><font-face "
                    "font-family=\"F\" units-per-em=\"1000\"/><glyph unicode=\"a\" d=\"M0 0h10v10z\"/></font>"
                    "<rect width=\"5\" height=\"5\"/></defs><g><desc>d</desc></g></svg>")}) {
    auto size = read_svg_page_size(bad);
    ASSERT_FALSE(size.ok()) << bad;
    EXPECT_EQ(size.error().message, "SVG root needs positive width/height or viewBox dimensions");
  }
  // Element names are matched by case, so an upper-case SVG is not a root to this reader.
  auto none = read_svg_page_size("<SVG width=\"1\" height=\"1\"/>");
  ASSERT_FALSE(none.ok());
  EXPECT_EQ(none.error().message, "input does not contain an SVG root");
  // Markup that is not well formed is reported as an Xml error and not as a missing root, although
  // this text has no svg element either.
  auto broken = read_svg_page_size("<a><b></a>");
  ASSERT_FALSE(broken.ok());
  EXPECT_EQ(broken.error().kind, ErrorKind::Xml);
}

// Points become pixels times 4/3, rounded: 841.8898 gives 1122.52 and so 1123. When the longer
// side would pass 4096 both shrink by one factor: 4000 by 2000 points would be about 5333 by 2667
// pixels and becomes 4096 by 2048. No side falls below 1, and a side that is not finite becomes 1
// without touching the other one.
TEST(FallbackRasterSize, Limits) {
  struct Case {
    double w, h;
    std::uint32_t rw, rh;
  } cases[] = {
      {612, 792, 816, 1056},    {595.2756, 841.8898, 794, 1123}, {3000, 3000, 4000, 4000},
      {6000, 6000, 4096, 4096}, {4000, 2000, 4096, 2048},        {0.5, 0.5, 1, 1},
      {NAN, 10, 1, 13},         {INFINITY, INFINITY, 1, 1},
  };
  for (const Case& c : cases) {
    const RasterSize size = fallback_raster_size(c.w, c.h);
    EXPECT_EQ(size.width, c.rw) << c.w << "x" << c.h;
    EXPECT_EQ(size.height, c.rh) << c.w << "x" << c.h;
  }
}

// Each colour is taken times 255 and divided by its alpha, to the nearest integer: 64 * 255 / 128
// = 127.5 gives 128, where cutting off would give 127. A pixel with alpha 0 comes out as zeros
// whatever its colour bytes held, which also avoids dividing by zero, and an opaque pixel stays as
// it is.
TEST(FallbackRaster, UnpremultiplyRounds) {
  const std::vector<std::uint8_t> premultiplied = {64, 0, 128, 128, 9, 9, 9, 0, 10, 20, 30, 255};
  const std::vector<std::uint8_t> straight = unpremultiply_rgba(premultiplied);
  EXPECT_EQ(straight, (std::vector<std::uint8_t>{128, 0, 255, 128, 0, 0, 0, 0, 10, 20, 30, 255}));
}

TEST(FallbackRaster, TransparentAndSemiTransparent) {
  // 2.25 points are 3 pixels. Zero in every byte means that no background colour is painted under
  // the drawing.
  auto blank = rasterize_svg_page(root("width=\"3\" height=\"3\""), {}, 2.25, 2.25);
  ASSERT_TRUE(blank.ok());
  EXPECT_EQ(blank->width, 3u);
  for (std::uint8_t b : blank->rgba) EXPECT_EQ(b, 0);
  auto half = rasterize_svg_page(
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"2\" height=\"2\"><rect width=\"2\" height=\"2\" "
      "fill=\"#FF0000\" fill-opacity=\"0.5\"/></svg>",
      {}, 1.5, 1.5);
  ASSERT_TRUE(half.ok());
  EXPECT_NEAR(half->rgba[3], 128, 1);
  // Red near 128 rather than 255 shows that the raster comes back premultiplied, so its bytes need
  // unpremultiply_rgba wherever straight alpha is expected.
  EXPECT_NEAR(half->rgba[0], 128, 1);
  auto bad = rasterize_svg_page("not svg", {}, 10, 10);
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().message.rfind("SVG fallback parse failed: ", 0), 0u);
}

// A point is 12700 EMU, so 595.28 gives 7560056. A tiny or negative length is raised to 1, NaN
// gives 0, and a value beyond the integer's range stops at INT64_MAX instead of overflowing in the
// conversion.
TEST(PointsToEmu, Rounding) {
  EXPECT_EQ(points_to_emu(595.28), 7560056);
  EXPECT_EQ(points_to_emu(841.89), 10692003);
  EXPECT_EQ(points_to_emu(0.00001), 1);
  EXPECT_EQ(points_to_emu(-3), 1);
  EXPECT_EQ(points_to_emu(NAN), 0);
  EXPECT_EQ(points_to_emu(1e300), INT64_MAX);
}

// The writer draws the page's text; whether an embedded source is reused instead is the
// dispatcher's choice, made from the source's format.
TEST(TextWriters, LatexWritesTheDrawnTextOnly) {
  auto text = svg_to_latex("<svg content=\"\\input{x}\"><text>a</text></svg>");
  ASSERT_TRUE(text.ok());
  EXPECT_EQ(*text, "a");
  // The offset counts from the start of the document and not of the text node: 31 bytes come
  // before the bad one.
  auto refused = svg_to_latex("<svg content=\"\\input{x}\"><text>\xff</text></svg>");
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().message, "SVG is not valid UTF-8: 1 byte at offset 31 forms no character");
}

TEST(ChartCsv, InvalidUtf8AnywhereFails) {
  // The bad byte stands after the closing tag, at offset 25, so the encoding check covers the
  // whole input and not just the part that yields texts.
  auto result = svg_to_chart_spec("<svg><text>a</text></svg>\xff");
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().message, "SVG is not valid UTF-8: 1 byte at offset 25 forms no character");
  // A markup fault does not fail the call: the texts read before the mismatched tag are kept as
  // rows with an empty value, and the one after it is lost.
  auto broken = svg_to_chart_spec("<svg><text>a</text><text>b</text><x></y><text>c</text></svg>");
  ASSERT_TRUE(broken.ok());
  EXPECT_EQ(*broken, "Label,Value\n\"a\",\n\"b\",\n");
}

TEST(ComponentCode, StyleValuesCannotLeaveTheirString) {
  // The sanitizer refuses CSS escapes, but the writer does not rely on it.
  auto jsx = svg_to_jsx("<svg>\n<rect style=\"a: x\\'+alert(1)+'\"/>\n</svg>", "A", false);
  ASSERT_TRUE(jsx.ok());
  // The backslash and the quote are each escaped. If only the quote were, the source's own
  // backslash would pair with the added one and the quote would end the string early.
  EXPECT_NE(jsx->find("style={{ a: 'x\\\\\\'+alert(1)+\\'' }}"), std::string::npos) << *jsx;
  auto lines = svg_to_jsx("<svg>\n<rect style=\"a: x\n\u2028y\"/>\n</svg>", "A", false);
  ASSERT_TRUE(lines.ok());
  // A raw line feed cannot stand inside a quoted JavaScript string, and older engines take U+2028
  // as a line end too, so both are written as escapes.
  EXPECT_NE(lines->find("a: 'x\\n\\u2028y'"), std::string::npos) << *lines;
}

TEST(ComponentCode, LinesAndComments) {
  EXPECT_EQ(strip_xml_comments("a<!--x-->b<!--y"), "ab");
  // The search for the end starts after the four opening characters, so the short form is not a
  // whole comment and the text up to the next end mark goes with it. An unclosed comment runs to
  // the end of the input.
  EXPECT_EQ(strip_xml_comments("a<!-->b-->c"), "ac");
  EXPECT_EQ(strip_xml_comments("a<!---->b"), "ab");
  // Lines holding the XML declaration or the document type are dropped even when indented. A
  // carriage return is removed only before a line feed; a lone one stays inside its line, and
  // blank lines are kept.
  const auto lines = svg_markup_lines("  <?xml v?>\r\nx\r\n\ny\rz\n <!DOCTYPE svg>\nlast");
  EXPECT_EQ(lines, (std::vector<std::string_view>{"x", "", "y\rz", "last"}));
  // A character cut short by another byte is reported with the count of its bytes; one cut short
  // by the end of the input, as below, gets the other wording.
  auto invalid = svg_to_vue("<svg>\xe2\x82</svg>");
  ASSERT_FALSE(invalid.ok());
  EXPECT_EQ(invalid.error().message, "SVG is not valid UTF-8: 2 bytes at offset 5 form no character");
  auto cut = svg_to_svelte("<svg>\xe2\x82");
  ASSERT_FALSE(cut.ok());
  EXPECT_EQ(cut.error().message, "SVG is not valid UTF-8: the text ends inside a character begun at offset 5");
  EXPECT_EQ(svg_to_data_uri(""), "data:image/svg+xml;base64,");
  EXPECT_EQ(svg_to_path_data("<<<"), "");
}

TEST(DrawioSource, PercentDecoding) {
  // A percent sign without two hex digits after it is copied as it stands, and a plus sign is not
  // turned into a blank.
  EXPECT_EQ(*drawio::percent_decode_diagram("%3Cmx%3e%2"), "<mx>%2");
  EXPECT_EQ(*drawio::percent_decode_diagram("100%"), "100%");
  EXPECT_EQ(*drawio::percent_decode_diagram("a+b%zz"), "a+b%zz");
  // UTF-8 is checked after decoding, so the offset counts decoded bytes: the three characters
  // become one lead byte at offset 0.
  auto bad = drawio::percent_decode_diagram("%C3");
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().message,
            "drawio diagram is not UTF-8 after decoding: the text ends inside a character begun at offset 0");
}

TEST(DrawioSource, NestedDiagramsCapturedOnce) {
  // The attribute's entities are resolved first. The outer diagram is then taken whole with the
  // inner one as part of its content, so the inner one is not listed a second time.
  auto diagrams = read_embedded_diagram_source(
      "<svg content=\"&lt;mxfile&gt;&lt;diagram id='a'&gt;&lt;diagram&gt;x&lt;/diagram&gt;&lt;/diagram&gt;"
      "&lt;/mxfile&gt;\"/>");
  ASSERT_TRUE(diagrams.ok());
  ASSERT_EQ(diagrams->size(), 1u);
  EXPECT_EQ((*diagrams)[0], "<diagram id='a'><diagram>x</diagram></diagram>");
  auto none = read_embedded_diagram_source("<html><svg content=\"x\"/></html>");
  ASSERT_TRUE(none.ok());
  EXPECT_TRUE(none->empty());
}

TEST(EmbeddedImages, HeaderSizes) {
  // GIF stores the sizes little-endian after its six-byte signature: bytes 10 27 are 0x2710 =
  // 10000.
  const std::string gif = std::string("GIF89a\x10\x27\x20\x4e", 10);
  EXPECT_EQ(probe_image_extent(gif)->width, 10000u);
  EXPECT_EQ(probe_image_extent(gif)->height, 20000u);
  // JPEG: an APP0 segment, then a baseline frame of 300 x 200.
  const std::string jpeg = std::string(
      "\xFF\xD8\xFF\xE0\x00\x04"
      "ab"
      "\xFF\xC0\x00\x11\x08\x00\xC8\x01\x2C",
      17);
  // JPEG sizes are big-endian with the height first: 00 C8 is 200 and 01 2C is 300. To reach them
  // the probe must step over the APP0 segment, whose length of 4 includes its own two bytes. The
  // data ends right after the width, so nothing later in the frame may be needed.
  ASSERT_TRUE(probe_image_extent(jpeg));
  EXPECT_EQ(probe_image_extent(jpeg)->width, 300u);
  EXPECT_EQ(probe_image_extent(jpeg)->height, 200u);
  // The explicit length of 16 keeps the zero bytes in the literal, which would otherwise end it
  // after RIFF.
  std::string vp8x = std::string("RIFF\0\0\0\0WEBPVP8X", 16) + std::string(14, '\0');
  vp8x[24] = static_cast<char>(0xFF);  // width - 1 = 255
  vp8x[27] = 0x01;                     // height - 1 = 1
  EXPECT_EQ(probe_image_extent(vp8x)->width, 256u);
  EXPECT_EQ(probe_image_extent(vp8x)->height, 2u);
  // A header cut off before the sizes gives no value, not a size of zero.
  EXPECT_FALSE(probe_image_extent("\xFF\xD8\xFF"));
  EXPECT_FALSE(probe_image_extent("BM"));
}

TEST(ZipWriter, StoredLayoutAndRefusals) {
  std::string out;
  StringTarget target(out);
  ZipWriter zip(target);
  ASSERT_TRUE(zip.add_entry("a.txt", "hello hello hello").ok());
  ASSERT_TRUE(zip.add_entry("b/c.xml", "").ok());
  ASSERT_TRUE(zip.finish().ok());
  // The closing record of an archive without a comment is 22 bytes long, which is why the check
  // below can take it from the end.
  ASSERT_GE(out.size(), 22u);
  EXPECT_EQ(out.substr(0, 4), std::string("PK\x03\x04", 4));
  // Local header: version 20, no flags, DEFLATE, 00:00:00 on 1980-01-01.
  EXPECT_EQ(out.substr(4, 10), std::string("\x14\0\0\0\x08\0\0\0\x21\0", 10));
  const std::string end = out.substr(out.size() - 22);
  EXPECT_EQ(end.substr(0, 4), std::string("PK\x05\x06", 4));
  EXPECT_EQ(static_cast<unsigned char>(end[8]), 2);  // entries
  // finish() has already written the directory, so a later entry could not be listed and has to be
  // refused.
  EXPECT_FALSE(zip.add_entry("late", "x").ok());
}

}  // namespace
}  // namespace lq
