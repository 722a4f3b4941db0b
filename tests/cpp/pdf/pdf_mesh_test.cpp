// Mesh shadings: the bit reader, vertices, free-form and lattice meshes, patch meshes with
// their reuse flags, patch evaluation and subdivision, and the cell emitter's budgets.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "pdf/shadings/mesh_shading.hpp"

namespace lq::pdf {
namespace {

// Packs fields most significant bit first, without padding.
class Bits {
 public:
  // Writes the low n bits of value, highest first. A zero byte is appended whenever the count
  // reaches a byte boundary, so unused bits at the end stay 0: put(5, 3) on an empty object gives
  // 0xA0. Returning the object allows chained calls.
  Bits& put(std::uint64_t value, unsigned n) {
    // The test runs before the decrement, so i goes from n - 1 down to 0 without the unsigned
    // value wrapping inside the loop, and n = 0 writes nothing.
    for (unsigned i = n; i-- > 0;) {
      if (count_ % 8 == 0) bytes_.push_back(0);
      if ((value >> i) & 1) bytes_.back() |= static_cast<std::uint8_t>(0x80u >> (count_ % 8));
      ++count_;
    }
    return *this;
  }
  // The reference is good only while this object lives, so tests keep the Bits in a local variable
  // next to its reader.
  const std::vector<std::uint8_t>& bytes() const { return bytes_; }

 private:
  std::vector<std::uint8_t> bytes_;
  // Total bits written so far; modulo 8 it is the position of the next bit within the last byte.
  std::uint64_t count_ = 0;
};

// 8-bit flags, coordinates and components; coordinates 0..255 and one component 0..1.
MeshLayout byte_layout(unsigned flag_bits = 8, std::size_t components = 1) {
  MeshLayout layout;
  layout.flag_bits = flag_bits;
  layout.coordinate_bits = 8;
  layout.component_bits = 8;
  layout.components = components;
  // Pairs of minimum and maximum, x first and then y. With 0..255 a coordinate byte decodes to its
  // own value, so tests can compare against the numbers they wrote.
  layout.decode = {0, 255, 0, 255};
  // Each component adds its own pair after the coordinates; a colour byte c decodes to c / 255.
  for (std::size_t i = 0; i < components; ++i) layout.decode.insert(layout.decode.end(), {0, 1});
  return layout;
}

// flag_bits must equal the layout's value, or later fields are read at the wrong offset. With 0 no
// flag is written at all, the form the lattice test needs.
void vertex(Bits& bits, unsigned flag, unsigned x, unsigned y, unsigned c, unsigned flag_bits = 8) {
  if (flag_bits > 0) bits.put(flag, flag_bits);
  bits.put(x, 8).put(y, 8).put(c, 8);
}

TEST(PdfMesh, BitReader) {
  const std::vector<std::uint8_t> data = {0xA5, 0xFF, 0x01};
  MeshBitReader reader(data);
  // A read of zero bits succeeds with 0 and moves nothing.
  EXPECT_EQ(reader.read(0), 0u);
  EXPECT_EQ(reader.read(3), 5u);     // 101
  EXPECT_EQ(reader.read(7), 0x17u);  // 00101 11
  // 24 bits minus the 3 and 7 already read.
  EXPECT_EQ(reader.remaining(), 14u);
  // A read longer than the rest fails as a whole and leaves the position alone, so the 14-bit read
  // below still gets every remaining bit.
  EXPECT_FALSE(reader.read(15));
  EXPECT_EQ(reader.remaining(), 14u);
  EXPECT_EQ(reader.read(14), 0x3F01u);
  const std::vector<std::uint8_t> wide(8, 0xFF);
  MeshBitReader all(wide);
  // A full 64-bit value is the widest result that fits, and it must come through without losing
  // its top bits.
  EXPECT_EQ(all.read(64), UINT64_MAX);
  EXPECT_FALSE(all.read(65));
}

TEST(PdfMesh, VertexDecodeRanges) {
  MeshLayout layout = byte_layout();
  // x = -10 + 255 / 255 * 20 = 10, y = 1 / 255 * 510 = 2, and colour byte 0 gives the lower bound
  // 0.5. The flag is returned undecoded.
  layout.decode = {-10, 10, 0, 510, 0.5, 1};
  Bits bits;
  vertex(bits, 3, 255, 1, 0);
  MeshBitReader reader(bits.bytes());
  auto v = read_mesh_vertex(reader, layout);
  ASSERT_TRUE(v);
  EXPECT_EQ(v->flag, 3u);
  EXPECT_DOUBLE_EQ(v->vertex.x, 10);
  EXPECT_DOUBLE_EQ(v->vertex.y, 2);
  EXPECT_DOUBLE_EQ(v->vertex.color.at(0), 0.5);
  // A partial vertex is dropped without consuming anything.
  Bits partial;
  // Flag and x only: 16 of the 32 bits a vertex needs.
  partial.put(0, 8).put(1, 8);
  MeshBitReader short_reader(partial.bytes());
  EXPECT_FALSE(read_mesh_vertex(short_reader, layout));
  EXPECT_EQ(short_reader.remaining(), 16u);
}

TEST(PdfMesh, FreeFormFlags) {
  Bits bits;
  vertex(bits, 0, 0, 0, 0);
  vertex(bits, 9, 10, 0, 0);  // flags of the 2nd and 3rd vertex are ignored
  vertex(bits, 9, 0, 10, 0);
  // The first triangle is (0, 0), (10, 0), (0, 10). Flag 1 shares its edge b-c, giving (10, 0),
  // (0, 10), (10, 10).
  vertex(bits, 1, 10, 10, 255);  // (b, c, new)
  // Reuse refers to the triangle just before, not to the first one, so a and c are now (10, 0) and
  // (10, 10).
  vertex(bits, 2, 20, 20, 255);  // (a, c, new)
  auto triangles = decode_triangle_mesh(bits.bytes(), 4, byte_layout(), 0);
  ASSERT_EQ(triangles.size(), 3u);
  EXPECT_EQ(triangles[1].a.x, 10);
  EXPECT_EQ(triangles[1].b.y, 10);
  EXPECT_EQ(triangles[1].c.x, 10);
  EXPECT_EQ(triangles[2].a.x, 10);  // a of triangle 1 is its b vertex (10, 0)
  EXPECT_EQ(triangles[2].b.x, 10);
  EXPECT_EQ(triangles[2].b.y, 10);
  EXPECT_EQ(triangles[2].c.x, 20);

  // Two vertices never complete the first triangle, so nothing is emitted.
  Bits two;
  vertex(two, 0, 0, 0, 0);
  vertex(two, 0, 1, 1, 0);
  EXPECT_TRUE(decode_triangle_mesh(two.bytes(), 4, byte_layout(), 0).empty());
}

TEST(PdfMesh, Lattice) {
  Bits bits;
  // Vertex i lies at (i, i), so an x value in the checks below tells which vertex was used. No
  // flags are written.
  for (unsigned i = 0; i < 5; ++i) vertex(bits, 0, i, i, 0, 0);
  const std::vector<std::uint8_t>& data = bits.bytes();
  // The last argument is the number of vertices per row. One or zero per row cannot form a cell
  // and gives no triangles.
  EXPECT_TRUE(decode_triangle_mesh(data, 5, byte_layout(0), 1).empty());
  EXPECT_TRUE(decode_triangle_mesh(data, 5, byte_layout(0), 0).empty());
  auto triangles = decode_triangle_mesh(data, 5, byte_layout(0), 2);
  ASSERT_EQ(triangles.size(), 2u);
  // (v00, v01, v10) then (v01, v11, v10); the fifth vertex is ignored.
  EXPECT_EQ(triangles[0].a.x, 0);
  EXPECT_EQ(triangles[0].b.x, 1);
  EXPECT_EQ(triangles[0].c.x, 2);
  EXPECT_EQ(triangles[1].a.x, 1);
  EXPECT_EQ(triangles[1].b.x, 3);
  EXPECT_EQ(triangles[1].c.x, 2);
}

// Point i is (base + i, base + i), so a coordinate shows both the patch and the stream position it
// came from. Colours are 0, 40, 80 and 120. A patch with flag 0 carries all its points and 4
// colours; one that reuses an edge leaves out 4 points and 2 colours.
void patch(Bits& bits, unsigned flag, std::size_t points, std::size_t colors, unsigned base) {
  bits.put(flag, 8);
  for (std::size_t i = 0; i < points; ++i) bits.put(base + i, 8).put(base + i, 8);
  for (std::size_t i = 0; i < colors; ++i) bits.put(40 * i, 8);
}

TEST(PdfMesh, PatchFlags) {
  Bits bits;
  patch(bits, 0, 12, 4, 0);
  patch(bits, 1, 8, 2, 100);
  patch(bits, 5, 8, 2, 100);
  // Flag 5 is outside 0..3. Decoding stops there and reports it, but keeps the two patches already
  // read.
  PatchDecode decoded = decode_patch_mesh(bits.bytes(), 6, byte_layout());
  EXPECT_TRUE(decoded.unusable_flag);
  ASSERT_EQ(decoded.patches.size(), 2u);
  const MeshPatch& second = decoded.patches[1];
  ASSERT_EQ(second.points.size(), 12u);
  EXPECT_EQ(second.points[0].x, 3);  // p[3..6] of the first patch
  EXPECT_EQ(second.points[3].x, 6);
  EXPECT_EQ(second.points[4].x, 100);
  EXPECT_NEAR(second.colors[0].at(0), 40 / 255.0, 1e-12);  // c[1], c[2] of the first
  EXPECT_NEAR(second.colors[1].at(0), 80 / 255.0, 1e-12);
  // The first colour the second patch stores itself, placed after the two inherited ones.
  EXPECT_NEAR(second.colors[2].at(0), 0, 1e-12);

  // Flag 2 asks for an edge of a previous patch, and the first patch has none.
  Bits first_reuses;
  patch(first_reuses, 2, 8, 2, 0);
  PatchDecode refused = decode_patch_mesh(first_reuses.bytes(), 6, byte_layout());
  EXPECT_TRUE(refused.unusable_flag);
  EXPECT_TRUE(refused.patches.empty());

  // A patch cut short is dropped without the flag condition.
  Bits cut;
  patch(cut, 0, 16, 4, 0);
  // Only 10 of the 16 points and no colours, so the data runs out inside the patch.
  patch(cut, 0, 10, 0, 0);
  PatchDecode tensor = decode_patch_mesh(cut.bytes(), 7, byte_layout());
  EXPECT_FALSE(tensor.unusable_flag);
  ASSERT_EQ(tensor.patches.size(), 1u);
  EXPECT_EQ(tensor.patches[0].points.size(), 16u);
}

MeshPatch square_coons() {
  MeshPatch p;
  p.type = 6;
  // The boundary of the unit square, counter-clockwise from (0, 0) up the left side.
  p.points = {{0, 0}, {0, 1.0 / 3}, {0, 2.0 / 3}, {0, 1}, {1.0 / 3, 1}, {2.0 / 3, 1},
              {1, 1}, {1, 2.0 / 3}, {1, 1.0 / 3}, {1, 0}, {2.0 / 3, 0}, {1.0 / 3, 0}};
  // Each colour equals its corner number: 0 at (0, 0), 1 at (0, 1), 2 at (1, 1) and 3 at (1, 0). A
  // blended value therefore shows which corners were weighted.
  p.colors[0] = {0};
  p.colors[1] = {1};
  p.colors[2] = {2};
  p.colors[3] = {3};
  return p;
}

TEST(PdfMesh, PatchEvaluation) {
  const MeshPatch coons = square_coons();
  // The edges are straight with evenly spaced control points, so the surface maps (u, v) to
  // itself. Unequal u and v would reveal swapped axes.
  const MeshVertex mid = eval_mesh_patch(coons, 0.25, 0.75);
  EXPECT_NEAR(mid.x, 0.25, 1e-12);
  EXPECT_NEAR(mid.y, 0.75, 1e-12);
  // (1-u)v c1 + uv c2 + u(1-v) c3
  EXPECT_NEAR(mid.color[0], 0.75 * 0.75 * 1 + 0.25 * 0.75 * 2 + 0.25 * 0.25 * 3, 1e-12);

  MeshPatch tensor;
  tensor.type = 7;
  const double third = 1.0 / 3;
  // Grid P(i, j) = (i/3, j/3) in stream order.
  const int order[16][2] = {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {1, 3}, {2, 3}, {3, 3}, {3, 2},
                            {3, 1}, {3, 0}, {2, 0}, {1, 0}, {1, 1}, {1, 2}, {2, 2}, {2, 1}};
  for (const auto& ij : order) tensor.points.push_back({ij[0] * third, ij[1] * third});
  // The other three corners stay empty, yet the result below must still have 3 components.
  tensor.colors[0] = {1, 1, 1};
  const MeshVertex t = eval_mesh_patch(tensor, 0.3, 0.6);
  EXPECT_NEAR(t.x, 0.3, 1e-12);
  EXPECT_NEAR(t.y, 0.6, 1e-12);
  EXPECT_EQ(t.color.size(), 3u);

  // Without control points the evaluation has to return the origin and not index into an empty
  // list.
  MeshPatch empty;
  const MeshVertex none = eval_mesh_patch(empty, 0.5, 0.5);
  EXPECT_EQ(none.x, 0);
  EXPECT_EQ(none.y, 0);
}

TEST(PdfMesh, PatchSubdivision) {
  const MeshPatch coons = square_coons();
  // Level 1 is a single grid cell split into two triangles; level n gives 2 * n * n, so level 3
  // below gives 18.
  auto one = collect_mesh_triangles(std::span<const MeshPatch>(&coons, 1), 1);
  ASSERT_EQ(one.size(), 2u);
  EXPECT_NEAR(one[0].b.x, 1, 1e-12);  // P(1, 0)
  EXPECT_NEAR(one[0].c.y, 1, 1e-12);  // P(0, 1)
  EXPECT_NEAR(one[1].b.x, 1, 1e-12);  // P(1, 1)
  EXPECT_NEAR(one[1].b.y, 1, 1e-12);
  EXPECT_EQ(collect_mesh_triangles(std::span<const MeshPatch>(&coons, 1), 3).size(), 18u);
  EXPECT_TRUE(collect_mesh_triangles({}, 4).empty());
}

MeshShading one_triangle(std::uint32_t level) {
  MeshShading mesh;
  mesh.level = level;
  // The corners have 3, 2 and 1 colour components on purpose, to exercise the handling of missing
  // ones.
  mesh.triangles.push_back({{0, 0, {1, 0, 0}}, {10, 0, {0, 1}}, {0, 10, {0}}});
  return mesh;
}

ShadingCellContext cell_context(std::uint64_t& counter) {
  ShadingCellContext context;
  context.page_number = 3;
  context.id_prefix = "pdf-mesh";
  context.shading_name = "Sh1";
  // The context keeps a pointer to the caller's counter, which must outlive it. Calls sharing one
  // counter also share one budget.
  context.cell_counter = &counter;
  context.blend_mode = "multiply";
  return context;
}

TEST(PdfMesh, CellsAndBudget) {
  std::uint64_t counter = 0;
  // The single cell gets the mean of the corners: red and green are 1 / 3 each, 85 or 0x55, and
  // blue is 0.
  auto cells = emit_mesh_cells(nullptr, one_triangle(1), 0.5, cell_context(counter));
  ASSERT_EQ(cells.size(), 1u);
  EXPECT_EQ(counter, 1u);
  const auto& node = std::get<PathNode>(cells[0].v);
  // The id ends in the counter after its increment, so a continuing counter keeps ids distinct.
  EXPECT_EQ(node.id, "pdf-mesh-3-0-1");
  EXPECT_EQ(node.d, "M 0 0 L 10 0 L 0 10 Z");
  const auto& fill = std::get<PaintSolid>(node.fill);
  // Mean over 3 components of the first corner; missing ones count 0.
  EXPECT_EQ(fill.color, "#555500");
  EXPECT_EQ(fill.opacity, 0.5);
  EXPECT_EQ(node.meta.kind, "mesh-triangle");
  EXPECT_EQ(node.meta.source_id, "page:3:shading:Sh1");
  EXPECT_EQ(node.meta.shape_rendering, "crispEdges");
  EXPECT_EQ(node.meta.blend_mode, "multiply");

  counter = 0;
  // Level n yields n * n cells: 54 gives 2916, under the limit of 3000, while 64 would give 4096
  // and is cut off.
  EXPECT_EQ(emit_mesh_cells(nullptr, one_triangle(54), 1, cell_context(counter)).size(), 2916u);
  EXPECT_EQ(counter, 2916u);
  counter = 0;
  EXPECT_EQ(emit_mesh_cells(nullptr, one_triangle(64), 1, cell_context(counter)).size(), 3000u);
  // Ten cells remain before the shared limit of 50000, so only 10 of the 64 are emitted. At the
  // limit, the next call emits none.
  counter = 49990;
  EXPECT_EQ(emit_mesh_cells(nullptr, one_triangle(8), 1, cell_context(counter)).size(), 10u);
  EXPECT_EQ(counter, 50000u);
  EXPECT_TRUE(emit_mesh_cells(nullptr, one_triangle(8), 1, cell_context(counter)).empty());

  // Level 2: four cells in grid order (0,0) up, (0,0) down, (0,1) up, (1,0) up.
  counter = 0;
  // The edges of length 10 are halved, so cells have legs of 5. The second grid index advances
  // first, and the id numbers follow that order.
  auto four = emit_mesh_cells(nullptr, one_triangle(2), 1, cell_context(counter));
  ASSERT_EQ(four.size(), 4u);
  EXPECT_EQ(std::get<PathNode>(four[0].v).d, "M 0 0 L 5 0 L 0 5 Z");
  EXPECT_EQ(std::get<PathNode>(four[1].v).d, "M 5 0 L 5 5 L 0 5 Z");
  EXPECT_EQ(std::get<PathNode>(four[2].v).d, "M 0 5 L 5 5 L 0 10 Z");
  EXPECT_EQ(std::get<PathNode>(four[3].v).d, "M 5 0 L 10 0 L 5 5 Z");
  EXPECT_EQ(std::get<PathNode>(four[3].v).id, "pdf-mesh-3-0-4");
}

}  // namespace
}  // namespace lq::pdf
