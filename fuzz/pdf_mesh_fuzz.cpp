// Runs arbitrary bytes through the mesh shading reader and the cell emitter. The first
// bytes choose the shading type, the bit widths, the colour space, the Decode array and
// VerticesPerRow; the rest is the packed mesh data. Every input must end in cells within
// the budgets or in nothing, without faults.
#include <cstddef>
#include <cstdint>

#include "fuzz_support.hpp"
#include "pdf/shadings/mesh_shading.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace lq::pdf;
  if (size < 6) return 0;
  lq::fuzz::FuzzCursor cursor({data, 6});
  const int type = 4 + static_cast<int>(cursor.below(4));
  const std::uint8_t widths = cursor.byte();
  const std::uint8_t shape = cursor.byte();
  const std::uint8_t decode_count = cursor.byte();
  const std::uint8_t per_row = cursor.byte();
  const std::uint8_t counter_choice = cursor.byte();

  PdfObject dict = PdfObject::dictionary();
  dict.set("ShadingType", PdfObject::integer(type));
  // Mostly valid widths, sometimes out of range.
  static constexpr std::int64_t kCoordinateBits[] = {8, 16, 32, 1, 3, 24, 0, 33};
  static constexpr std::int64_t kComponentBits[] = {8, 16, 1, 2, 4, 12, 0, 17};
  static constexpr std::int64_t kFlagBits[] = {8, 2, 0, 1, 4, 64, 65, -1};
  dict.set("BitsPerCoordinate", PdfObject::integer(kCoordinateBits[widths & 7]));
  dict.set("BitsPerComponent", PdfObject::integer(kComponentBits[(widths >> 3) & 7]));
  dict.set("BitsPerFlag", PdfObject::integer(kFlagBits[(shape >> 5) & 7]));
  static constexpr const char* kSpaces[] = {"DeviceRGB", "DeviceGray", "DeviceCMYK", nullptr};
  if (const char* space = kSpaces[shape & 3]) dict.set("ColorSpace", PdfObject::name(space));
  std::vector<PdfObject> decode;
  for (std::size_t i = 0; i < decode_count % 16; ++i) {
    decode.push_back(PdfObject::real(i % 2 == 0 ? -1.0 * static_cast<double>(i) : 100.0 + static_cast<double>(i)));
  }
  dict.set("Decode", PdfObject::array(std::move(decode)));
  dict.set("VerticesPerRow", PdfObject::integer(per_row % 8));

  const PdfObject stream = PdfObject::stream(dict, Bytes(data + 6, data + size));
  lq::Page page = lq::new_page(1, "pdf", 100, 100);
  std::uint64_t counter = counter_choice < 200 ? 0 : 49000 + (counter_choice - 200) * 25;
  auto loaded = load_mesh_shading(nullptr, stream, dict, type, 1u << 20, counter, "Sh", page);
  if (!loaded.ok() || !loaded.value()) return 0;
  const MeshShading& mesh = *loaded.value();
  lq::fuzz::check(!mesh.triangles.empty() && mesh.triangles.size() <= kMaxMeshTriangles);
  lq::fuzz::check(mesh.level >= 1 && mesh.level <= kMaxMeshLevel);
  ShadingCellContext context;
  context.id_prefix = "pdf-mesh";
  context.shading_name = "Sh";
  context.cell_counter = &counter;
  const std::uint64_t before = counter;
  auto nodes = emit_mesh_cells(nullptr, mesh, 1, context);
  lq::fuzz::check(nodes.size() <= kMeshCellsPerCall);
  lq::fuzz::check(counter == before + nodes.size() && counter <= kMeshCellsPerPage);
  return 0;
}
