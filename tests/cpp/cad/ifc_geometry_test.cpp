// The IFC geometry routines on their own: polygon triangulation and its check budget,
// placements, extrusion and the face-set OBJ lines, with the cases where an off-by-one or a
// sign error would change the result.
#include <gtest/gtest.h>

#include <cmath>

#include "models/ifc/ifc_model.hpp"

namespace lq {
namespace {

// Exercises polygon triangulation, placement matrices, profile extrusion, OBJ output and STEP
// parsing, one routine at a time on small hand-built models. This helper numbers the points from 1
// and starts each polygon with a fresh check count. It separates two outcomes: a failed result is
// a test failure, while a successful but empty one means that the polygon was refused. The model
// tests fill maps keyed by entity number, and the placements and extrusions refer to one another
// by those numbers.
std::optional<IfcTriangles> triangulate(const std::vector<IfcPoint>& points, std::uint64_t* checks = nullptr) {
  std::vector<std::uint64_t> indices;
  for (std::size_t i = 0; i < points.size(); ++i) indices.push_back(i + 1);
  std::uint64_t budget = 0;
  auto result = ifc_face_polygons(indices, points, budget);
  EXPECT_TRUE(result.ok());
  if (checks) *checks = budget;
  return result.ok() ? *result : std::nullopt;
}

TEST(IfcTriangulation, UnitSquareIsAFanAndCostsSixChecks) {
  std::uint64_t checks = 0;
  const auto t = triangulate({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, &checks);
  ASSERT_TRUE(t);
  // The convex case fans out from the first vertex. The six checks equal the unordered pairs of
  // four edges, 4 * 3 / 2.
  EXPECT_EQ(*t, (IfcTriangles{{1, 2, 3}, {1, 3, 4}}));
  EXPECT_EQ(checks, 6u);
}

TEST(IfcTriangulation, ConcaveLShapeIsEarClippedWithItsOrientation) {
  const std::vector<IfcPoint> l = {{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {1, 1, 0}, {1, 2, 0}, {0, 2, 0}};
  const auto t = triangulate(l);
  ASSERT_TRUE(t);
  ASSERT_EQ(t->size(), 4u);
  double area = 0;
  for (const auto& [a, b, c] : *t) {
    const IfcPoint& p = l[a - 1];
    const IfcPoint& q = l[b - 1];
    const IfcPoint& r = l[c - 1];
    const double cross = (q[0] - p[0]) * (r[1] - p[1]) - (q[1] - p[1]) * (r[0] - p[0]);
    // The sign is tested per triangle because a flipped one could otherwise hide in the total. The
    // outline runs counter-clockwise, so every cross product must be positive.
    EXPECT_GT(cross, 0);
    area += cross / 2;
  }
  // The L is a 2 by 2 square less a unit square, so its triangles must add up to 4 - 1 = 3. Six
  // vertices give 6 - 2 = 4 triangles.
  EXPECT_DOUBLE_EQ(area, 3);
}

TEST(IfcTriangulation, RefusedPolygons) {
  EXPECT_FALSE(triangulate({{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}, {5, 2, 0}}));  // crossing edges
  EXPECT_FALSE(triangulate({{0, 0, 0}, {1, 1, 0}, {1, 0, 0}, {0, 1, 0}}));             // bow-tie
  EXPECT_FALSE(triangulate({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}));                        // collinear
  EXPECT_FALSE(triangulate({{0, 0, 0}, {1, 0, 0}, {1, 1, 0.5}, {0, 1, 0}}));           // not planar
  // Flatness has a tolerance: a corner lifted by 1e-9 passes, where 0.5 was refused.
  EXPECT_TRUE(triangulate({{0, 0, 0}, {1, 0, 0}, {1, 1, 1e-9}, {0, 1, 0}}));
  EXPECT_FALSE(triangulate({{0, 0, 0}, {1, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}));  // repeated vertex
  // Dropping z here would flatten the square to a line, so the projection has to follow the
  // polygon's own plane.
  EXPECT_TRUE(triangulate({{0, 0, 0}, {0, 1, 0}, {0, 1, 1}, {0, 0, 1}}));              // the x = 0 plane
}

TEST(IfcTriangulation, TheBudgetEndsAtTheCheckBeyondIt) {
  // The counter holds checks already spent, not checks left. From 19999999 one more is allowed,
  // and from 20000000 the next fails.
  std::uint64_t budget = 20000000;
  const auto over = count_ifc_edge_check(budget);
  ASSERT_FALSE(over.ok());
  EXPECT_EQ(over.error().message, "IFC polygon validation exceeds 20000000 edge checks");
  std::uint64_t last = 19999999;
  EXPECT_TRUE(count_ifc_edge_check(last).ok());
}

IfcModel placement_model() {
  IfcModel m;
  m.points[1] = {0, 0, 0};
  m.point_dims[1] = 3;
  m.directions[2] = {0, 0, 2};
  m.direction_dims[2] = 3;
  // This reference direction is neither of unit length nor perpendicular to the axis, so it has to
  // be corrected before use.
  m.directions[3] = {2, 0, 1};
  m.direction_dims[3] = 3;
  m.axis_placements[4] = {1, 2, 3};
  return m;
}

TEST(IfcPlacement, AxisAndRefDirectionAreOrthonormalised) {
  const auto m = ifc_axis_placement_matrix(placement_model(), 4);
  ASSERT_TRUE(m.ok());
  // The axis (0, 0, 2) scales to (0, 0, 1). Taking the part along it from (2, 0, 1) leaves (2, 0,
  // 0), which scales to (1, 0, 0), and the cross product supplies y.
  EXPECT_EQ(*m, kIfcIdentity);
}

TEST(IfcPlacement, ParentTranslationComposesWithTheChild) {
  IfcModel m = placement_model();
  m.points[10] = {10, 0, 0};
  m.point_dims[10] = 3;
  m.points[11] = {0, 5, 0};
  m.point_dims[11] = 3;
  m.axis_placements[12] = {10, std::nullopt, std::nullopt};
  m.axis_placements[13] = {11, std::nullopt, std::nullopt};
  m.local_placements[20] = {std::nullopt, 12};
  // The parent comes first, then the placement's own axes: 21 moves by (0, 5, 0) inside 20, which
  // moves by (10, 0, 0).
  m.local_placements[21] = {20, 13};
  const auto t = resolve_ifc_placement(m, 21);
  ASSERT_TRUE(t.ok());
  EXPECT_EQ(apply_ifc_matrix(*t, {0, 0, 0}), (IfcPoint{10, 5, 0}));
}

TEST(IfcExtrusion, RectangleGivesTheListedBox) {
  IfcModel m;
  m.profiles[1] = IfcRectangleProfile{std::nullopt, 2, 1};
  m.directions[2] = {0, 0, 1};
  m.direction_dims[2] = 3;
  std::uint64_t budget = 0;
  const auto mesh = ifc_profile_outline(5, IfcExtrusion{std::nullopt, 1, 2, 3}, m, budget, 500000);
  ASSERT_TRUE(mesh.ok() && mesh->has_value());
  const IfcSolidMesh& s = **mesh;
  ASSERT_EQ(s.vertices.size(), 8u);
  // The 2 by 1 rectangle is centred on the origin. Its four base corners come first and the four
  // raised by the depth of 3 follow, so vertex 7 lies above vertex 3.
  EXPECT_EQ(s.vertices[0], (IfcPoint{-1, -0.5, 0}));
  EXPECT_EQ(s.vertices[7], (IfcPoint{-1, 0.5, 3}));
  ASSERT_EQ(s.triangles.size(), 12u);
  // Triangles count vertices from 1. The base is wound backwards to face down and alternates with
  // the top, so the sides begin at triangle 4. Two triangles per cap and two per side make 12.
  EXPECT_EQ(s.triangles[0], (std::array<std::uint64_t, 3>{3, 2, 1}));
  EXPECT_EQ(s.triangles[1], (std::array<std::uint64_t, 3>{5, 6, 7}));
  EXPECT_EQ(s.triangles[4], (std::array<std::uint64_t, 3>{1, 2, 6}));
}

TEST(IfcExtrusion, CircleAndAllowance) {
  IfcModel m;
  m.profiles[1] = IfcCircleProfile{std::nullopt, 1};
  m.directions[2] = {0, 0, 1};
  m.direction_dims[2] = 3;
  std::uint64_t budget = 0;
  const auto mesh = ifc_profile_outline(5, IfcExtrusion{std::nullopt, 1, 2, 1}, m, budget, 500000);
  ASSERT_TRUE(mesh.ok() && mesh->has_value());
  // The circle becomes 64 points, doubled for base and top. Two caps of 62 triangles and 64 sides
  // of two give 124 + 128 = 252.
  EXPECT_EQ((*mesh)->vertices.size(), 128u);
  EXPECT_EQ((*mesh)->triangles.size(), 252u);
  EXPECT_EQ((*mesh)->vertices[0], (IfcPoint{1, 0, 0}));
  // An allowance of 100 is below the 128 vertices needed. The message still names 500000, not the
  // argument.
  const auto small = ifc_profile_outline(5, IfcExtrusion{std::nullopt, 1, 2, 1}, m, budget, 100);
  ASSERT_FALSE(small.ok());
  EXPECT_EQ(small.error().message, "IFC generated profile vertices exceed 500000");
}

TEST(IfcObjOutput, OffsetsAndPnIndex) {
  IfcObjOutput out;
  const std::vector<IfcPoint> ten(10, IfcPoint{0.5, 1, -2});
  IfcFaceSet first{1, {{1, 2, 3}}, std::nullopt};
  ASSERT_TRUE(ifc_triangulated_face_set(out, ten, first, kIfcIdentity).ok());
  const std::vector<IfcPoint> four(4, IfcPoint{0, 0, 0});
  IfcFaceSet second{2, {{1, 2, 3}}, std::vector<std::uint64_t>{3, 1, 2}};
  ASSERT_TRUE(ifc_triangulated_face_set(out, four, second, kIfcIdentity).ok());
  EXPECT_TRUE(out.text.starts_with("v 0.5 1 -2\n"));
  EXPECT_NE(out.text.find("f 1 2 3\n"), std::string::npos);
  // Ten vertices are already written, so this set starts at 11. PnIndex sends 1, 2, 3 to 3, 1, 2,
  // which the offset turns into 13, 11, 12.
  EXPECT_NE(out.text.find("f 13 11 12\n"), std::string::npos);
  IfcFaceSet bad{2, {{4, 1, 2}}, std::vector<std::uint64_t>{3, 1, 2}};
  const auto fail = ifc_triangulated_face_set(out, four, bad, kIfcIdentity);
  ASSERT_FALSE(fail.ok());
  EXPECT_EQ(fail.error().message, "IFC PnIndex is shorter than CoordIndex references");
}

TEST(IfcStepReader, ValueSyntax) {
  // The quoted DATA; and the DATA( in the header must not open the section, and the second #12
  // after ENDSEC must not replace the point. The strings also hold a doubled quote and a closing
  // parenthesis.
  const auto ok = read_ifc_step(
      "HEADER;FILE_NAME('DATA;');ENDSEC;DATA('x',('IFC4'));#12 = IFCCARTESIANPOINT ( /* c */ ( 0. , 1.5E1 ) ) ;"
      "#13=IFCDIRECTION((1,2,));#14=IFCPROPERTY('a''b)',IFCLABEL('x'),.T.,$,*,T,inf,-3,1.E-3);ENDSEC;#12=X();");
  ASSERT_TRUE(ok.ok()) << ok.error().message;
  // A point with two coordinates keeps a dimension of 2 and a zero z.
  EXPECT_EQ(ok->points.at(12), (IfcPoint{0, 15, 0}));
  EXPECT_EQ(ok->point_dims.at(12), 2);
  EXPECT_EQ(ok->directions.at(13), (IfcPoint{1, 2, 0}));
  for (const auto& [text, message] : std::vector<std::pair<std::string, std::string>>{
           {"DATA;#0=IFCX(1);", "IFC entity has an invalid instance identity"},
           {"DATA;#1=IFCX((,1));", "empty IFC value token"},
           {"'DATA;'", "IFC file has no DATA section"},
           {"DATA", "IFC DATA section is unterminated"},
           {"DATA;#1=IFCX(1)", "IFC entity #1 is missing ';'"},
       }) {
    const auto r = read_ifc_step(text);
    ASSERT_FALSE(r.ok()) << text;
    EXPECT_EQ(r.error().message, message) << text;
  }
  std::string deep = "DATA;#1=IFCX(";
  for (int i = 0; i < 63; ++i) deep += "(";
  deep += "1";
  for (int i = 0; i < 63; ++i) deep += ")";
  EXPECT_TRUE(read_ifc_step(deep + ");").ok());
  // The prefix is 13 characters, so substr keeps the 63 nested lists and the value. With the
  // argument list itself the first text is 64 deep, and the extra pair here makes 65.
  const auto too_deep = read_ifc_step("DATA;#1=IFCX((" + deep.substr(13) + "));");
  ASSERT_FALSE(too_deep.ok());
  EXPECT_EQ(too_deep.error().message, "IFC argument nesting exceeds 64");
}

}  // namespace
}  // namespace lq
