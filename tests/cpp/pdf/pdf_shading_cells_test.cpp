// The cell fields of shadings SVG cannot paint: the adaptive cells of function-based
// shadings (flatness, the split direction and its run limit, the size floor, failure) and
// the radial field of circles that do not nest (circle parameters, extension, coverage,
// the cell cap).
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "../pdf_fixture.hpp"
#include "pdf/internal.hpp"
#include "pdf/shadings/shading_cells.hpp"

namespace lq::pdf {
namespace {

// Object 2 is the function under test.
struct Fn {
  explicit Fn(const std::string& body) {
    auto loaded = PdfDocument::load(
        std::make_shared<const Bytes>(pdf_test::bytes_of(pdf_test::build_pdf({"<< /Type /Catalog >>", body}))),
        1 << 20);
    EXPECT_TRUE(loaded.ok());
    doc = std::move(*loaded);
    record = load_pdf_function(*doc, doc->object({2, 0}));
  }
  std::unique_ptr<PdfDocument> doc;
  PdfFunctionPtr record;
};

std::string calculator(const std::string& program, const std::string& domain = "0 1 0 1") {
  return "<< /FunctionType 4 /Domain [" + domain + "] /Length " + std::to_string(program.size()) + " >>\nstream\n" +
         program + "\nendstream";
}

TEST(FunctionShadingCells, ConstantFunctionIsOneCell) {
  Fn f("<< /FunctionType 2 /Domain [0 1] /C0 [0.25 0.5 0.75] /C1 [0.25 0.5 0.75] >>");
  // A two-input call of a one-input function: the Domain has too few numbers.
  std::vector<FunctionShadingCell> cells;
  EXPECT_FALSE(subdivide_function_shading(*f.record, kIdentityMatrix, DomainRect{}, cells));
  Fn g(calculator("{ pop pop 0.25 0.5 0.75 }"));
  cells.clear();
  ASSERT_TRUE(subdivide_function_shading(*g.record, {100, 0, 0, 100, 0, 0}, DomainRect{}, cells));
  ASSERT_EQ(cells.size(), 1u);
  EXPECT_EQ(cells[0].color, (std::vector<double>{0.25, 0.5, 0.75}));
  EXPECT_EQ(cells[0].corners[2].x, 100);
  EXPECT_EQ(cells[0].corners[2].y, 100);
  EXPECT_EQ(cells[0].corners[3].x, 0);
  EXPECT_EQ(cells[0].corners[3].y, 100);
}

TEST(FunctionShadingCells, LinearInXSplitsAcrossXWithRuns) {
  Fn f(calculator("{ pop }"));
  std::vector<FunctionShadingCell> cells;
  ASSERT_TRUE(subdivide_function_shading(*f.record, {1000, 0, 0, 1000, 0, 0}, DomainRect{}, cells));
  // Flat once a cell spans at most 2/255 of x: 2^8 columns would do, and every fifth split
  // goes across y, so cells are narrower in x than in y but not everywhere the same.
  double widest = 0, narrowest = 1e9, tallest = 0;
  for (const auto& c : cells) {
    const double w = c.corners[1].x - c.corners[0].x;
    const double h = c.corners[3].y - c.corners[0].y;
    widest = std::max(widest, w);
    narrowest = std::min(narrowest, w);
    tallest = std::max(tallest, h);
    EXPECT_LE(w / 1000, 2.0 / 255 + 1e-12);
  }
  EXPECT_LT(widest, tallest);
  EXPECT_GE(narrowest, 1000.0 / 512);
  EXPECT_FALSE(cells.empty());
}

TEST(FunctionShadingCells, TiesSplitAcrossXFirstAndSmallDomainsStayWhole) {
  // x + y on the unit square: both variations equal, width equals height.
  Fn f(calculator("{ add 2 div }"));
  std::vector<FunctionShadingCell> cells;
  ASSERT_TRUE(subdivide_function_shading(*f.record, {4, 0, 0, 4, 0, 0}, DomainRect{}, cells));
  // 4 x 4 output units: split until cells are at most 0.75 wide and high.
  for (const auto& c : cells) {
    EXPECT_LE(c.corners[1].x - c.corners[0].x, 0.75);
    EXPECT_LE(c.corners[3].y - c.corners[0].y, 0.75);
  }
  // The first cell comes from the left half first (across x), then its bottom.
  EXPECT_EQ(cells.front().corners[0].x, 0);
  cells.clear();
  ASSERT_TRUE(subdivide_function_shading(*f.record, {0.7, 0, 0, 0.7, 0, 0}, DomainRect{}, cells));
  EXPECT_EQ(cells.size(), 1u);
}

TEST(FunctionShadingCells, FailureAnywhereFailsAll) {
  // True on the right half only: leaves a bool there.
  Fn f(calculator("{ pop 0.5 gt { true } { 0 } ifelse }"));
  std::vector<FunctionShadingCell> cells;
  EXPECT_FALSE(subdivide_function_shading(*f.record, {100, 0, 0, 100, 0, 0}, DomainRect{}, cells));
}

TEST(FunctionShadingCells, CellCapTruncates) {
  // A colour that changes everywhere at the finest level: sin of a huge frequency.
  Fn f(calculator("{ 100000 mul sin exch 100000 mul sin }"));
  std::vector<FunctionShadingCell> cells;
  ASSERT_TRUE(subdivide_function_shading(*f.record, {1e6, 0, 0, 1e6, 0, 0}, DomainRect{}, cells));
  EXPECT_EQ(cells.size(), kMaxFunctionShadingCells);
}

RadialFieldShading field(const PdfFunction& f, double x0, double y0, double r0, double x1, double y1, double r1) {
  RadialFieldShading s;
  s.function = &f;
  s.x0 = x0;
  s.y0 = y0;
  s.r0 = r0;
  s.x1 = x1;
  s.y1 = y1;
  s.r1 = r1;
  return s;
}

TEST(RadialField, CircleParameter) {
  Fn f("<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] >>");
  RadialFieldShading s = field(*f.record, 0, 0, 0, 10, 0, 0);
  EXPECT_NEAR(*radial_circle_parameter(s, 5, 0), 0.5, 1e-12);
  EXPECT_FALSE(radial_circle_parameter(s, 15, 0).has_value());
  s.extend.end = true;
  EXPECT_NEAR(*radial_circle_parameter(s, 15, 0), 1.5, 1e-12);
  s.extend = {true, false};
  EXPECT_LT(*radial_circle_parameter(s, -5, 0), 0);
  // Concentric circles of equal radius: no parameter anywhere.
  RadialFieldShading same = field(*f.record, 0, 0, 5, 0, 0, 5);
  EXPECT_FALSE(radial_circle_parameter(same, 1, 1).has_value());
  std::vector<RadialFieldCell> cells;
  tessellate_radial_cell(same, 0, 0, 10, 10, 0, cells);
  EXPECT_TRUE(cells.empty());
}

TEST(RadialField, CellsCoverageAndCap) {
  Fn f("<< /FunctionType 2 /Domain [0 1] /C0 [0.5] /C1 [0.5] >>");
  // Flat colour: a fully covered rectangle is one cell at its own size (a cylinder of
  // radius 10 along the x axis, extended both ways).
  RadialFieldShading s = field(*f.record, 0, 0, 10, 100, 0, 10);
  s.extend = {true, true};
  std::vector<RadialFieldCell> cells;
  tessellate_radial_cell(s, 10, -5, 20, 10, 0, cells);
  ASSERT_EQ(cells.size(), 1u);
  EXPECT_EQ(cells[0].width, 20);
  EXPECT_EQ(cells[0].coverage, 1);
  EXPECT_EQ(cells[0].color, (std::vector<double>{0.5}));
  // Only the segment's own points have a parameter without extension: a rectangle across
  // the axis keeps splitting; at depth 5 cells take the part of their samples coloured.
  s.extend = {false, false};
  RadialFieldShading wide = field(*f.record, 0, 0, 1, 10, 0, 5);
  cells.clear();
  tessellate_radial_cell(wide, -20, -20, 40, 40, 0, cells);
  bool partial = false;
  for (const auto& c : cells) partial |= c.coverage < 1;
  EXPECT_TRUE(partial);
  // A full list takes nothing more.
  cells.assign(kMaxRadialFieldCells, RadialFieldCell{});
  tessellate_radial_cell(s, 10, -5, 20, 10, 0, cells);
  EXPECT_EQ(cells.size(), kMaxRadialFieldCells);
}

}  // namespace
}  // namespace lq::pdf
