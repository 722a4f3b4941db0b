// The content sniffers of the second group of simulation meshes, each against heads taken
// from the formats' own layouts and near misses that lack one required marker.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../sniff_cases.hpp"
#include "simulation/mesh2_sniff.hpp"

namespace lq {
namespace {

using test::repeat_text;

std::string unv_with_padding(int blank_pairs, const std::string& number) {
  return repeat_text("x\n", blank_pairs) + "    -1\n" + number + "\n";
}

const std::vector<test::SniffCase>& cases() {
  static const std::vector<test::SniffCase> table = {
      // ANSYS CDB: a node block and an element block, in either order, any case.
      {"cdb", sniff_cdb, "/PREP7\nNBLOCK,6,SOLID\n(3i9,6e21.13e3)\nEBLOCK,19,SOLID\n", true},
      {"cdb", sniff_cdb, "  eblock,19,solid\n\tnblock,6\n", true},
      {"cdb", sniff_cdb, "NBLOCK,6,SOLID\n(3i9,6e21.13e3)\n", false},
      {"cdb", sniff_cdb, "EBLOCK,19\n", false},
      {"cdb", sniff_cdb, "! NBLOCK EBLOCK in a comment\n", false},
      {"cdb", sniff_cdb, "", false},
      // EnSight: valid UTF-8, a "part" line, "coordinates" and "node id" anywhere.
      {"ensight", sniff_ensight, "EnSight Model\ndesc\nnode id given\nelement id given\npart\n1\nmesh\ncoordinates\n", true},
      {"ensight", sniff_ensight, "Geometry\nNODE ID off\r\n  PART  \r\nCOORDINATES\r\n", true},
      {"ensight", sniff_ensight, "Geometry\nnode id off\npart 1\ncoordinates\n", false},
      {"ensight", sniff_ensight, "Geometry\nnode id off\npart\n", false},
      {"ensight", sniff_ensight, "Geometry\npart\ncoordinates\n", false},
      {"ensight", sniff_ensight, std::string("node id\npart\ncoordinates\n\xFF"), false},
      // PLOT3D: two or three dimensions from 2 to 100000, then a line of numbers.
      {"plot3d", sniff_plot3d, "3 2\n0 1 2 0 1 2\n", true},
      {"plot3d", sniff_plot3d, "# grid\n\n 4 3 2 # dims\r\n0.0 .5 -1e3 2.\n", true},
      {"plot3d", sniff_plot3d, "2.0 2 2\n1\n", true},
      {"plot3d", sniff_plot3d, "1\n3 2 2\n0 1\n", false},
      {"plot3d", sniff_plot3d, "3 2 1\n0 1\n", false},
      {"plot3d", sniff_plot3d, "3 2 2 2\n0 1\n", false},
      {"plot3d", sniff_plot3d, "3 100001\n0 1\n", false},
      {"plot3d", sniff_plot3d, "3 2.5\n0 1\n", false},
      {"plot3d", sniff_plot3d, "3 2\n", false},
      {"plot3d", sniff_plot3d, "3 2\n0 x\n", false},
      {"plot3d", sniff_plot3d, std::string("3 2\n0 1\n\xC3"), false},
      // SU2: the three section markers, upper-cased.
      {"su2", sniff_su2, "NDIME= 2\nNELEM= 1\n5 0 1 2 0\nNPOIN= 3\n", true},
      {"su2", sniff_su2, "ndime=2\nnpoin=3\nnelem=1\n", true},
      {"su2", sniff_su2, "NDIME= 2\nNELEM= 1\n", false},
      {"su2", sniff_su2, "NDIME = 2\nNELEM= 1\nNPOIN= 3\n", false},
      // Tecplot: a TITLE or VARIABLES line and a ZONE line with N= or I=.
      {"tecplot", sniff_tecplot, "TITLE = \"t\"\nVARIABLES = \"X\", \"Y\"\nZONE N=4, E=1, F=FEPOINT\n", true},
      {"tecplot", sniff_tecplot, "  variables = x y\n  zone i=3, j=2\n", true},
      {"tecplot", sniff_tecplot, "VARIABLES = X Y\nZONE T=\"a\"\n", false},
      {"tecplot", sniff_tecplot, "ZONE N=4\n", false},
      {"tecplot", sniff_tecplot, "TITLE = t\nX ZONE N=4\n", false},
      {"tecplot", sniff_tecplot, std::string("TITLE = t\nZONE N=4\n\xFF"), false},
      // UNV: a delimiter directly followed by node dataset 15 or 2411.
      {"unv", sniff_unv, "    -1\n  2411\n         1         0         0        11\n", true},
      {"unv", sniff_unv, "-1\r\n15\r\n", true},
      {"unv", sniff_unv, "    -1\n  2412\n", false},
      {"unv", sniff_unv, "    -1\n\n  2411\n", false},
      {"unv", sniff_unv, "    -1\n  164\n    -1\n", false},
      {"unv", sniff_unv, unv_with_padding(511, "2411"), true},
      {"unv", sniff_unv, unv_with_padding(512, "2411"), false},
  };
  return table;
}

TEST(MeshSniff, TableOfHeads) {
  test::expect_sniff_cases(cases());
}

TEST(MeshSniff, EmptyHeadsAnswerNo) {
  for (const test::HeadSniffer fn : {sniff_cdb, sniff_ensight, sniff_plot3d, sniff_su2, sniff_tecplot, sniff_unv}) {
    EXPECT_FALSE(fn({}));
  }
}

}  // namespace
}  // namespace lq
