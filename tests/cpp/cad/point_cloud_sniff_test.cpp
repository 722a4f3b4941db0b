// The content sniffers of the point-cloud and simulation field formats, each against heads
// that must match and near misses that must not; the shared point-text parsers.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "../sniff_cases.hpp"
#include "point_clouds/point_cloud_sniff.hpp"
#include "point_clouds/point_cloud_text.hpp"
#include "simulation/mesh_sniff.hpp"

namespace lq {
namespace {

// Four lines of three numbers and then four of four, each ended by a newline, so a case can add a
// point record straight after it or stop there. The cases that break this shape on purpose spell
// their lines out instead.
const std::string kPtxTransforms =
    "0 0 0\n1 0 0\n0 1 0\n0 0 1\n"
    "1 0 0 0\n0 1 0 0\n0 0 1 0\n0 0 0 1\n";

// The brace stays open: each case that uses this adds its class line and then the closing brace,
// so the class stands inside the header dictionary.
const std::string kFoamHeader = "FoamFile\n{\n    version 2.0;\n    format ascii;\n";

// The table is built on the first call and lives until the program ends, so the returned reference
// stays valid. It copies the two strings above while it is built, so they must be initialised
// before that call.
const std::vector<test::SniffCase>& cases() {
  // Several rows stand in pairs around a limit. For PTS, 5000000 points pass and 5000001 do not.
  // For PTX, 4294967296 times 4294967296 is 2^64, which overflows 64 bits, while 4294967296 times
  // 4294967295 is 2^64 - 2^32 and still fits. The lone \xC3 at the end of a PTS and an XYZ head
  // starts a UTF-8 character that never ends, which is enough to refuse lines that would otherwise
  // match. Four bare columns are refused as XYZ, since without a header only three columns count.
  static const std::vector<test::SniffCase> table = {
      // PCD: FIELDS with VERSION, or with WIDTH, HEIGHT and POINTS, before a DATA line.
      {"pcd", sniff_pcd, "# .PCD v0.7\nVERSION 0.7\nFIELDS x y z\nSIZE 4 4 4\nDATA ascii\n1 2 3\n", true},
      {"pcd", sniff_pcd, "fields x y z\nwidth 3\nheight 1\npoints 3\ndata binary_compressed\n", true},
      {"pcd", sniff_pcd, "VERSION .7\r\nFIELDS x y z\r\nDATA Binary\r\n", true},
      {"pcd", sniff_pcd, "VERSION 0.7\nFIELDS x y z\nDATA bogus\nDATA ascii\n", true},
      {"pcd", sniff_pcd, "FIELDS x y z\nWIDTH 3\nHEIGHT 1\nDATA ascii\n", false},
      {"pcd", sniff_pcd, "VERSION 0.7\nFIELDS\nDATA ascii\nFIELDS x y z\n", false},
      {"pcd", sniff_pcd, "VERSION 0.7\nDATA ascii\nFIELDS x y z\n", false},
      {"pcd", sniff_pcd, "VERSION 0.7\nFIELDS x y z\nDATA\n", false},
      {"pcd", sniff_pcd, "VERSION 0.7\nFIELDS x y z\n# DATA ascii\n", false},

      // PTS: a point count, then a record of 4 or 7 numbers.
      {"pts", sniff_pts, "3\n1.0 2.0 3.0 -120\n4 5 6 0\n", true},
      {"pts", sniff_pts, "\xEF\xBB\xBF 2 \r\n\r\n  \n1,5 2,5 3,5 10 255 0 0\r\n", true},
      {"pts", sniff_pts, "+5000000\n.5 -2. 3e2 nan\n", true},
      {"pts", sniff_pts, "0\n1 2 3 4\n", false},
      {"pts", sniff_pts, "5000001\n1 2 3 4\n", false},
      {"pts", sniff_pts, "3 points\n1 2 3 4\n", false},
      {"pts", sniff_pts, "3\n1 2 3 4 5\n", false},
      {"pts", sniff_pts, "3\n1 2 3\n", false},
      {"pts", sniff_pts, "3\n1 2 3 x\n", false},
      {"pts", sniff_pts, "3\n\n\n", false},
      {"pts", sniff_pts, "3\n1 2 3 4 \xC3", false},

      // PTX: two counts, four lines of three numbers, four lines of four.
      {"ptx", sniff_ptx, "2\n3\n" + kPtxTransforms + "1 2 3 0.5\n", true},
      {"ptx", sniff_ptx,
       "\xEF\xBB\xBF"
       "2\r\n3\r\n" +
           kPtxTransforms,
       true},
      {"ptx", sniff_ptx, "2\n0\n" + kPtxTransforms, false},
      {"ptx", sniff_ptx, "4294967296\n4294967296\n" + kPtxTransforms, false},
      {"ptx", sniff_ptx, "4294967296\n4294967295\n" + kPtxTransforms, true},
      {"ptx", sniff_ptx, "2\n3\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n1 0 0\n0 1 0 0\n0 0 1 0\n0 0 0 1\n", false},
      {"ptx", sniff_ptx, "2\n3\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n1 0 0 0\n0 1 0 0\n0 0 1 0\n", false},
      {"ptx", sniff_ptx, "2\n\n3\n" + kPtxTransforms, false},
      {"ptx", sniff_ptx, "2\n3\n0 0 1e13\n1 0 0\n0 1 0\n0 0 1\n1 0 0 0\n0 1 0 0\n0 0 1 0\n0 0 0 1\n", false},

      // XYZ: three numeric columns on two lines, or a header and two matching lines.
      {"xyz", sniff_xyz, "1 2 3\n4 5 6\n", true},
      {"xyz", sniff_xyz, "\xEF\xBB\xBF# scan\n// tool\n1.5,2.5,3.5\n\n4,5,6\n", true},
      {"xyz", sniff_xyz, "X Y Z Intensity\n1 2 3 0.5\n4 5 6 0.7\n", true},
      {"xyz", sniff_xyz, "\"x\",\"y\",\"z\",\"r\",\"g\",\"b\"\n1,2,3,255,0,0\n4,5,6,0,255,0\n", true},
      {"xyz", sniff_xyz, "1 2 3\n", false},
      {"xyz", sniff_xyz, "1 2 3 4\n5 6 7 8\n", false},
      {"xyz", sniff_xyz, "1 2 3\n4 5\n", false},
      {"xyz", sniff_xyz, "1 2 3\n4 5 1e13\n", false},
      {"xyz", sniff_xyz, "1 2 3\n4 5 inf\n", false},
      {"xyz", sniff_xyz, "x y z\n1 2 3\n", false},
      {"xyz", sniff_xyz, "x y q\n1 2 3\n4 5 6\n", false},
      {"xyz", sniff_xyz, "x y z r g\n1 2 3 4 5\n4 5 6 7 8\n", false},
      {"xyz", sniff_xyz, "x y z\n1 2 3\n4 5 6 7\n", false},
      {"xyz", sniff_xyz, "1 2 z\n1 2 3\n4 5 6\n", false},
      {"xyz", sniff_xyz, "1 2 3\n4 5 6\n\xC3", false},

      // OpenFOAM fields: the header, internalField and a field class of any value kind.
      {"openfoam", sniff_openfoam_field, kFoamHeader + "    class volVectorField;\n}\ninternalField uniform (0 0 0);",
       true},
      {"openfoam", sniff_openfoam_field, kFoamHeader + "    class surfaceScalarField;\n}\ninternalField uniform 0;",
       true},
      {"openfoam", sniff_openfoam_field, kFoamHeader + "    class volTensorField;\n}\ninternalField uniform 0;", true},
      {"openfoam", sniff_openfoam_field, kFoamHeader + "    class pointTensorField;\n}\nboundary {}", false},
      {"openfoam", sniff_openfoam_field, kFoamHeader + "    class volScalarField;\n}\nboundaryField {}", false},
      {"openfoam", sniff_openfoam_field, "foamfile\nclass volScalarField;\ninternalField uniform 0;", false},
  };
  return table;
}

TEST(CadSniffPointCloud, CaseTable) {
  test::expect_sniff_cases(cases());
}

TEST(CadSniffPointCloud, EmptyHeadIsNeverRecognised) {
  // The list holds the same five sniffers as the table, so a sniffer added there belongs here too.
  for (test::HeadSniffer fn : {sniff_pcd, sniff_pts, sniff_ptx, sniff_xyz, sniff_openfoam_field}) {
    EXPECT_FALSE(fn({}));
  }
}

TEST(CadSniffPointCloud, PointCountAndNumberParsers) {
  // A count may carry a plus sign and spaces around it.
  EXPECT_EQ(parse_point_count(" +12 "), std::optional<std::uint64_t>(12));
  // Repeated byte order marks are skipped too. The literal is split before the 0 because a hex
  // escape takes in every hex digit that follows, so \xBF0 would be read as one escape.
  EXPECT_EQ(parse_point_count("\xEF\xBB\xBF\xEF\xBB\xBF" "0"), std::optional<std::uint64_t>(0));
  // This is 2^64, one more than the largest 64-bit value, so it must fail and not wrap round to 0.
  EXPECT_EQ(parse_point_count("18446744073709551616"), std::nullopt);
  EXPECT_EQ(parse_point_count("-1"), std::nullopt);
  EXPECT_EQ(parse_point_count("1 2"), std::nullopt);
  EXPECT_EQ(parse_point_count(""), std::nullopt);
  // Without its spaces this would be a plain 1. The padding makes the text one byte longer than
  // kPointLineMaxBytes, so the limit applies to the text as given and not to what is left after
  // trimming.
  EXPECT_EQ(parse_point_count(std::string(kPointLineMaxBytes, ' ') + "1"), std::nullopt);

  // A single comma is a decimal comma, so this is 1.5. Next to a point, as in the following check,
  // it is not taken as a thousands separator and the text is refused.
  EXPECT_EQ(parse_point_number("1,5"), std::optional<double>(1.5));
  EXPECT_EQ(parse_point_number("1,234.5"), std::nullopt);
  EXPECT_EQ(parse_point_number("-.5e1"), std::optional<double>(-5.0));
  // Unlike parse_point_count, this parser trims nothing: the caller has to pass the bare field.
  EXPECT_EQ(parse_point_number(" 1"), std::nullopt);
  EXPECT_EQ(parse_point_number("0x10"), std::nullopt);

  EXPECT_TRUE(parse_number_line("1 2 3", 3));
  // The second argument is an exact column count, so a line with too few numbers fails just like
  // one with too many.
  EXPECT_FALSE(parse_number_line("1 2 3", 4));
  EXPECT_FALSE(parse_number_line("1 2 3 4", 3));
  // The PTS row with nan as its fourth number is accepted, but a number line takes finite values
  // only.
  EXPECT_FALSE(parse_number_line("1 2 nan", 3));
  // The size limit holds for negative values as well: this one lies 1 beyond -10^12.
  EXPECT_FALSE(parse_number_line("1 2 -1000000000001", 3));
}

TEST(CadSniffPointCloud, XyzHeaderMapping) {
  // Names match whatever their case and with either kind of quote, and short and long colour names
  // may be mixed. Positions count from 0, so Z is 2, intensity 3 and B 6.
  auto map = map_xyz_columns({"'X'", "\"y\"", "Z", "intensity", "Red", "g", "B", "nx", "ny", "nz", "extra"});
  ASSERT_TRUE(map.ok());
  EXPECT_EQ(map->column_count, 11u);
  EXPECT_EQ(map->z, 2u);
  EXPECT_EQ(map->intensity, std::optional<std::size_t>(3));
  EXPECT_TRUE(map->has_rgb);
  EXPECT_EQ(map->blue, 6u);
  EXPECT_TRUE(map->has_normals);
  // An unknown name such as extra is counted and does not make the header fail.
  EXPECT_EQ(map->unmapped_count, 1u);

  auto missing = map_xyz_columns({"x", "z"});
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().message, "XYZ header must identify a Y column");
  // Both i and scalar stand for intensity, so the clash is found by meaning and not by equal
  // spelling.
  auto duplicate = map_xyz_columns({"x", "y", "z", "i", "scalar"});
  ASSERT_FALSE(duplicate.ok());
  EXPECT_EQ(duplicate.error().message, "XYZ header has duplicate intensity columns");
  // Normals are all or nothing: two of the three are an error, not a header without normals.
  auto partial = map_xyz_columns({"x", "y", "z", "nx", "ny"});
  ASSERT_FALSE(partial.ok());
  EXPECT_EQ(partial.error().message, "XYZ header must contain all three normal columns");
  // One field more than the limit of 128. The names are also all duplicates and Y is missing, so
  // the expected message shows that the width is checked first.
  const std::vector<std::string_view> wide(129, "x");
  auto too_wide = map_xyz_columns(wide);
  ASSERT_FALSE(too_wide.ok());
  EXPECT_EQ(too_wide.error().message, "XYZ column header exceeds 128 fields");
}

}  // namespace
}  // namespace lq
