// The arrays whose values the VTK XML store reads, told apart before they are decoded: an
// array said to be left is decoded only as far as its faults show, so the prediction must
// agree with the store itself. Three bytes that no number type fills are given to the store:
// it refuses them exactly when it reads the values.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "simulation/vtk_xml.hpp"

namespace lq {
namespace {

TEST(VtkXmlValuesUsed, AgreesWithTheStore) {
  const std::vector<std::string> containers = {"Points", "Coordinates", "Cells",     "Verts",    "Lines",
                                               "Strips", "Polys",       "PointData", "CellData", "FieldData"};
  const std::vector<std::optional<std::string>> names = {std::nullopt, "connectivity", "Offsets", "TYPES", "p", "q"};
  const std::vector<std::optional<std::string>> actives = {std::nullopt, "p"};
  const std::uint8_t odd[3] = {1, 2, 3};
  int tried = 0;
  for (const std::string& container : containers) {
    for (const std::optional<std::string>& name : names) {
      for (const std::uint64_t components : {1, 3}) {
        for (const std::optional<std::string>& active : actives) {
          for (const bool stored : {false, true}) {
            VtkXmlPiece piece;
            piece.point_scalars_name = active;
            piece.cell_scalars_name = active;
            if (stored) {
              piece.point_scalars = std::vector<double>{1.0};
              piece.cell_scalars = std::vector<double>{1.0};
            }
            VtkDataArray array;
            array.container = container;
            array.name = name;
            array.components = components;
            array.number_type = VtkNumberType::Float64;
            const bool used = vtk_array_values_used(piece, array);
            const Result<std::uint64_t> stored_values =
                store_data_array(piece, array, std::span<const std::uint8_t>(odd, 3), false);
            EXPECT_EQ(used, !stored_values.ok()) << container << " " << name.value_or("(none)") << " " << components
                                                 << " " << active.value_or("(none)") << " " << stored;
            ++tried;
          }
        }
      }
    }
  }
  EXPECT_EQ(tried, 10 * 6 * 2 * 2 * 2);
}

}  // namespace
}  // namespace lq
