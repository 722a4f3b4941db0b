// Annotation internals: text-string decoding, default-appearance styling, the appearance
// matrix, the Rect reader, and the node budgets that end annotation output.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "../pdf_fixture.hpp"
#include "pdf/internal.hpp"

namespace lq::pdf {
namespace {

TEST(PdfTextString, DecodingTable) {
  struct Case {
    std::string bytes;
    std::string text;
  };
  const Case cases[] = {
      {"", ""},
      {"Plain ASCII", "Plain ASCII"},
      // PDFDocEncoding where it differs from Latin-1, and where it agrees.
      {"\x80\x81\x84\x85\x8A\x8D\x8E\x93\x95\x9E", "\u2022\u2020\u2014\u2013\u2212\u201C\u201D\uFB01\u0141\u017E"},
      {"\xA0\xA9\xE9\xFF", "\u20AC\u00A9\u00E9\u00FF"},
      {"\x18\x19\x1F", "\u02D8\u02C7\u02DC"},
      {"\xFE", "\u00FE"},
      // UTF-16 with a byte-order mark, big- and little-endian.
      {std::string("\xFE\xFF\x00"
                   "H\x00"
                   "i",
                   6),
       "Hi"},
      {std::string("\xFF\xFE"
                   "H\x00"
                   "i\x00",
                   6),
       "Hi"},
      {"\xFE\xFF", ""},
      {std::string("\xFE\xFF\xD8\x3D\xDE\x00", 6), "\U0001F600"},
      {std::string("\xFF\xFE\x3D\xD8\x00\xDE", 6), "\U0001F600"},
      // Unpaired surrogates.
      {std::string("\xFE\xFF\xD8\x00", 4), "\uFFFD"},
      {std::string("\xFE\xFF\xDC\x00\x00"
                   "A",
                   6),
       "\uFFFDA"},
      {std::string("\xFE\xFF\xD8\x00\x00"
                   "A",
                   6),
       "\uFFFDA"},
      // An odd byte count after the mark is read as UTF-8.
      {"\xFE\xFF\xC3\xA9!", "\u00E9!"},
      {"\xFE\xFF\xFF", "\uFFFD"},
      // UTF-8 with its byte-order mark.
      {"\xEF\xBB\xBF\xC3\xA9t\xC3\xA9", "\u00E9t\u00E9"},
      {"\xEF\xBB\xBF\xC3", "\uFFFD"},
      {"\xEF\xBB", "\u00EF\u00BB"},
      // Line ends become LF, NUL the replacement character, in every encoding.
      {"a\rb\r\nc", "a\nb\n\nc"},
      {std::string("a\0b", 3), "a\uFFFDb"},
      {std::string("\xFE\xFF\x00\r\x00\x00", 6), "\n\uFFFD"},
  };
  for (const Case& c : cases) EXPECT_EQ(decode_pdf_text_string(c.bytes), c.text) << c.bytes;
}

TEST(PdfTextBoxStyle, DefaultAppearanceTable) {
  const char* sans = "Arial, 'Hiragino Sans', Helvetica, sans-serif";
  const char* serif = "'Times New Roman', Times, serif";
  const char* mono = "'Courier New', Courier, monospace";
  struct Case {
    std::string da;
    double height;
    const char* fill;
    double size;
    const char* family;
    const char* name;
  };
  const Case cases[] = {
      {"", 30, "#000000", 18, sans, "Helvetica"},
      {"", 5, "#000000", 6, sans, "Helvetica"},  // automatic: clamp(0.6 h, 6, 18)
      {"", 20, "#000000", 12, sans, "Helvetica"},
      {"/Helv 0 Tf 0 g", 30, "#000000", 18, sans, "Helv"},
      {"/Cour 10 Tf 1 0 0 rg", 30, "#FF0000", 10, mono, "Cour"},
      {"0 0 0 1 k", 30, "#000000", 18, sans, "Helvetica"},
      {"0.2 0.4 0.6 0 k", 30, "#CC9966", 18, sans, "Helvetica"},
      {"0.5 g", 30, "#808080", 18, sans, "Helvetica"},
      {"0.25 0.5 0.75 rg", 30, "#4080BF", 18, sans, "Helvetica"},
      {"/TiRo 100 Tf", 30, "#000000", 72, serif, "TiRo"},
      {"/Helv 2 Tf", 30, "#000000", 4, sans, "Helv"},
      {"///Courier-Bold 9 Tf", 30, "#000000", 9, mono, "Courier-Bold"},
      {"/ZaDb 9 Tf", 30, "#000000", 9, sans, "ZaDb"},
      {"/Helv 1e1 Tf", 30, "#000000", 10, sans, "Helv"},
      // The last operator of each kind wins; a size of 0 returns to the automatic size.
      {"/Cour 10 Tf 1 0 0 rg /TiRo 0 Tf 0 0 1 rg", 30, "#0000FF", 18, serif, "TiRo"},
      // A size that is no positive number leaves the size; the name still changes.
      {"/F1 12 Tf /F2 x Tf", 30, "#000000", 12, sans, "F2"},
      {"/F1 12 Tf /F2 -4 Tf", 30, "#000000", 12, sans, "F2"},
      // Operators without enough tokens before them, or with non-numbers, change nothing.
      {"g", 30, "#000000", 18, sans, "Helvetica"},
      {"1 0 rg", 30, "#000000", 18, sans, "Helvetica"},
      {"1 0 x rg", 30, "#000000", 18, sans, "Helvetica"},
      {"1 0 nan rg", 30, "#000000", 18, sans, "Helvetica"},
      {"0.5.1 g", 30, "#000000", 18, sans, "Helvetica"},
      {"1,0,0 rg", 30, "#000000", 18, sans, "Helvetica"},
      {"Tf", 30, "#000000", 18, sans, "Helvetica"},
      // Numbers with a sign or a leading point; values clamp to 0..1.
      {"+0.5 g", 30, "#808080", 18, sans, "Helvetica"},
      {".5 g", 30, "#808080", 18, sans, "Helvetica"},
      {"2 -1 0.5 rg", 30, "#FF0080", 18, sans, "Helvetica"},
      // Stroke colours and other operators are ignored.
      {"1 0 0 RG 0.5 G 1 1 1 1 K BT ET", 30, "#000000", 18, sans, "Helvetica"},
      // Tokens split at any Unicode white space (here NO-BREAK SPACE and line ends).
      {"1\u00A00\u00A00 rg", 30, "#FF0000", 18, sans, "Helvetica"},
      {"\t0\n0\r1 rg\n", 30, "#0000FF", 18, sans, "Helvetica"},
      {"\xFF 0.5 g", 30, "#808080", 18, sans, "Helvetica"},
  };
  for (const Case& c : cases) {
    TextBoxStyle style = read_text_box_style(c.da, c.height);
    EXPECT_EQ(style.fill, c.fill) << c.da;
    EXPECT_EQ(style.font_size, c.size) << c.da;
    EXPECT_EQ(style.font_family, c.family) << c.da;
    EXPECT_EQ(style.font_name, c.name) << c.da;
  }
}

TEST(PdfAnnotationAppearance, MatrixTable) {
  using Box = std::optional<std::array<double, 4>>;
  struct Case {
    Box bbox;
    Matrix m;
    std::array<double, 4> rect;
    Matrix expected;
  };
  const Case cases[] = {
      // Half size at (10, 10), whichever way the Rect is written.
      {std::array<double, 4>{0, 0, 100, 50}, kIdentityMatrix, {10, 10, 60, 35}, {0.5, 0, 0, 0.5, 10, 10}},
      {std::array<double, 4>{0, 0, 100, 50}, kIdentityMatrix, {60, 35, 10, 10}, {0.5, 0, 0, 0.5, 10, 10}},
      // A BBox not at the origin is moved onto the Rect.
      {std::array<double, 4>{20, 30, 120, 80}, kIdentityMatrix, {0, 0, 100, 50}, {1, 0, 0, 1, -20, -30}},
      // Matrix first: a quarter turn, then the turned box fitted onto the Rect.
      {std::array<double, 4>{0, 0, 100, 50}, {0, 1, -1, 0, 0, 0}, {10, 10, 60, 110}, {0, 1, -1, 0, 60, 10}},
      // A mirroring Matrix.
      {std::array<double, 4>{0, 0, 100, 50}, {-1, 0, 0, 1, 0, 0}, {0, 0, 50, 50}, {-0.5, 0, 0, 1, 50, 0}},
      // An empty extent keeps the scale 1 on that axis.
      {std::array<double, 4>{0, 0, 0, 50}, kIdentityMatrix, {10, 0, 30, 25}, {1, 0, 0, 0.5, 10, 0}},
      // No usable BBox: Matrix, then a move to the first Rect corner as written.
      {std::nullopt, kIdentityMatrix, {30, 40, 10, 10}, {1, 0, 0, 1, 30, 40}},
      {std::nullopt, {2, 0, 0, 2, 5, 5}, {10, 20, 0, 0}, {2, 0, 0, 2, 15, 25}},
  };
  for (const Case& c : cases) {
    Matrix got = annotation_appearance_matrix(c.bbox, c.m, c.rect);
    for (int i = 0; i < 6; ++i) EXPECT_DOUBLE_EQ(got[i] + 0.0, c.expected[i] + 0.0) << i;
  }
}

PdfObject numbers(std::vector<PdfObject> items) { return PdfObject::array(std::move(items)); }

TEST(PdfAnnotationRect, NeedsFourFiniteNumbers) {
  auto with_rect = [](const PdfObject& rect) {
    PdfObject dict = PdfObject::dictionary();
    dict.set("Rect", rect);
    return read_annotation_rect(dict);
  };
  auto i = [](std::int64_t v) { return PdfObject::integer(v); };
  EXPECT_EQ(with_rect(numbers({i(5), i(6), i(1), i(2)})), (std::array<double, 4>{5, 6, 1, 2}));
  EXPECT_EQ(with_rect(numbers({i(0), i(0), i(1), i(2), PdfObject::name("x")})), (std::array<double, 4>{0, 0, 1, 2}));
  EXPECT_FALSE(with_rect(numbers({i(0), i(0), i(1)})));
  EXPECT_FALSE(with_rect(numbers({i(0), PdfObject::name("x"), i(1), i(2), i(3)})));
  EXPECT_FALSE(with_rect(PdfObject::string("0 0 1 1")));
  EXPECT_FALSE(read_annotation_rect(PdfObject::dictionary()));
}

// A loaded one-page document whose page lists `annots` (direct dictionaries), and a context
// drawing its page with the node counter preset.
struct AnnotatedPage {
  explicit AnnotatedPage(const std::string& annots, const std::string& catalog_extra = "") {
    std::string data = pdf_test::build_pdf(
        {"<< /Type /Catalog /Pages 2 0 R " + catalog_extra + " >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Annots [" + annots + "] >>"});
    auto loaded = PdfDocument::load(std::make_shared<const Bytes>(pdf_test::bytes_of(data)), 1 << 20);
    EXPECT_TRUE(loaded.ok());
    if (loaded.ok()) document = std::move(*loaded);
    page = new_page(1, "pdf", 200, 100);
    ctx.document = document.get();
    ctx.page = &page;
    ctx.page_id = PdfObjectId{3, 0};
    ctx.page_matrix = {1, 0, 0, -1, 0, 100};
    ctx.content_limit = 1 << 20;
  }
  bool has_warning(std::string_view text) const {
    return std::find(page.warnings.begin(), page.warnings.end(), text) != page.warnings.end();
  }
  std::unique_ptr<PdfDocument> document;
  Page page;
  PdfRenderContext ctx;
};

const char* kLink = "<< /Subtype /Link /Rect [0 0 10 10] /Border [0 0 1] /C [0 0 1] >> ";
const char* kAnnotationLimit =
    "PDF page output reached the 250000-node annotation limit; remaining annotations were omitted";

TEST(PdfAnnotationBudget, AnnotationsStopAtTheNodeLimit) {
  AnnotatedPage full(std::string(kLink) + kLink);
  full.ctx.content_node_count = 250000;
  ASSERT_TRUE(render_page_annotations(full.ctx).ok());
  EXPECT_TRUE(full.page.nodes.empty());
  EXPECT_EQ(full.page.warnings, std::vector<std::string>{kAnnotationLimit});

  // One below the limit: one more annotation draws, then the walk stops.
  AnnotatedPage edge(std::string(kLink) + kLink);
  edge.ctx.content_node_count = 249999;
  ASSERT_TRUE(render_page_annotations(edge.ctx).ok());
  ASSERT_EQ(edge.page.nodes.size(), 1u);
  EXPECT_EQ(std::get<PathNode>(edge.page.nodes[0].v).id, "pdf-link-border-1-250000");
  EXPECT_EQ(edge.page.warnings, std::vector<std::string>{kAnnotationLimit});
}

TEST(PdfAnnotationBudget, TextBoxesTakeOnlyTheRoomLeft) {
  AnnotatedPage page("<< /Subtype /FreeText /Rect [0 0 200 100] /Contents (a\\nb\\nc) >>");
  page.ctx.content_node_count = 249998;
  ASSERT_TRUE(render_page_annotations(page.ctx).ok());
  ASSERT_EQ(page.page.nodes.size(), 2u);
  EXPECT_EQ(std::get<TextNode>(page.page.nodes[1].v).id, "pdf-freetext-1-250000");
  EXPECT_TRUE(page.has_warning("PDF annotation text was truncated to fit safety limits or its rectangle"));

  AnnotatedPage none("");
  none.ctx.content_node_count = 250000;
  render_annotation_text_box(none.ctx, {0, 0, 100, 100}, "x", "", 0, "freetext", "done");
  EXPECT_TRUE(none.page.nodes.empty());
  EXPECT_EQ(none.page.warnings,
            std::vector<std::string>{
                "PDF page output reached the 250000-node annotation limit; annotation text was omitted"});
}

TEST(PdfAnnotationBudget, ButtonMarkNeedsRoomOfItsOwn) {
  const std::string check = "<< /Subtype /Widget /FT /Btn /AS /Yes /Rect [0 0 20 10] >>";
  AnnotatedPage edge(check);
  edge.ctx.content_node_count = 249999;
  ASSERT_TRUE(render_widget_annotation(edge.ctx, edge.document->object(PdfObjectId{3, 0}).get("Annots").at(0)).ok());
  ASSERT_EQ(edge.page.nodes.size(), 1u);
  EXPECT_EQ(std::get<PathNode>(edge.page.nodes[0].v).id, "pdf-widget-border-1-250000");
  EXPECT_EQ(edge.page.warnings,
            std::vector<std::string>{
                "PDF page output reached the 250000-node annotation limit; widget state mark was omitted"});

  AnnotatedPage full(check);
  full.ctx.content_node_count = 250000;
  ASSERT_TRUE(render_widget_annotation(full.ctx, full.document->object(PdfObjectId{3, 0}).get("Annots").at(0)).ok());
  EXPECT_TRUE(full.page.nodes.empty());
  EXPECT_TRUE(full.page.warnings.empty());
}

TEST(PdfAnnotationBudget, AppearanceStopsAtTheContentBudget) {
  // An appearance stream as an indirect object (4) after the page.
  std::string data = pdf_test::build_pdf(
      {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Annots [<< /Subtype /Stamp /Rect [0 0 10 10] "
       "/AP << /N 4 0 R >> >>] >>",
       pdf_test::stream_object("Q", "/BBox [0 0 10 10]")});
  auto loaded = PdfDocument::load(std::make_shared<const Bytes>(pdf_test::bytes_of(data)), 1 << 20);
  ASSERT_TRUE(loaded.ok());
  Page page = new_page(1, "pdf", 200, 100);
  PdfRenderContext ctx;
  ctx.document = loaded->get();
  ctx.page = &page;
  ctx.page_id = PdfObjectId{3, 0};
  ctx.content_limit = 1 << 20;
  ctx.content_node_count = 200000;
  ASSERT_TRUE(render_page_annotations(ctx).ok());
  // The stream's single operator (an unmatched Q) never ran.
  EXPECT_EQ(page.warnings, std::vector<std::string>{kContentBudgetWarning});
}

TEST(PdfAnnotationState, AppearanceRestoresEverythingItChanged) {
  std::string data = pdf_test::build_pdf(
      {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Annots [<< /Subtype /Stamp /Rect [0 0 10 10] "
       "/AP << /N 4 0 R >> >>] >>",
       pdf_test::stream_object("q q", "/BBox [0 0 10 10] /Resources << /Font << >> >>")});
  auto loaded = PdfDocument::load(std::make_shared<const Bytes>(pdf_test::bytes_of(data)), 1 << 20);
  ASSERT_TRUE(loaded.ok());
  Page page = new_page(1, "pdf", 200, 100);
  PdfRenderContext ctx;
  ctx.document = loaded->get();
  ctx.page = &page;
  ctx.page_id = PdfObjectId{3, 0};
  ctx.content_limit = 1 << 20;
  ctx.gs.ctm = {2, 0, 0, 2, 0, 0};
  ctx.base_matrix = {3, 0, 0, 3, 0, 0};
  ctx.font_name = "F9";
  ctx.saved_states.emplace_back();
  ASSERT_TRUE(render_page_annotations(ctx).ok());
  EXPECT_EQ(ctx.gs.ctm, (Matrix{2, 0, 0, 2, 0, 0}));
  EXPECT_EQ(ctx.base_matrix, (Matrix{3, 0, 0, 3, 0, 0}));
  EXPECT_EQ(ctx.font_name, "F9");
  EXPECT_EQ(ctx.saved_states.size(), 1u);
  EXPECT_TRUE(ctx.resource_stack.empty());
}

}  // namespace
}  // namespace lq::pdf
