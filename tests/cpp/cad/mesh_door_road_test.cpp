// The CAD front door's road to the universal-file and MEDIT readers: the same frame as their
// own entries, the universal-file page stamped "unv", the MEDIT page left as drawn.
#include <gtest/gtest.h>

#include <string>

#include "../capture_sink.hpp"
#include "../scratch_dir.hpp"
#include "cad/cad_entries.hpp"

namespace lq {
namespace {

// Feeds a three-node, one-triangle universal file and a small MEDIT text through convert_cad and
// checks what reaches the capturing sink. Every test writes its input to its own scratch directory
// and has its own sink, so page counts start at zero.
const char* const kUnvQuad =
    "    -1\n  2411\n         1         0         1        11\n0.0 0.0 0.0\n"
    "         2         0         1        11\n1.0 0.0 0.0\n         3         0         1        11\n1.0 1.0 0.0\n"
    "    -1\n    -1\n  2412\n         1        91         2         1         7         3\n1 2 3\n    -1\n";

TEST(MeshDoorRoad, UniversalFileIsStampedAndNamed) {
  test::ScratchDir dir;
  testing::CapturingSink sink;
  ConvertResult result = convert_cad(dir.write("m.unv", kUnvQuad), ConvertOptions{}, sink);
  ASSERT_TRUE(result) << result.error().message;
  ASSERT_EQ(sink.pages.size(), 1u);
  EXPECT_EQ(sink.pages[0].source_format, "unv");
  EXPECT_EQ(sink.pages[0].title, "UNV Universal FEA mesh");
}

TEST(MeshDoorRoad, UniversalFileByContentAndItsLimit) {
  test::ScratchDir dir;
  testing::CapturingSink sink;
  // With no extension in the name, the text itself is all that can lead to the reader.
  const std::string path = dir.write("noext", kUnvQuad);
  ASSERT_TRUE(convert_cad(path, ConvertOptions{}, sink));
  ConvertOptions small;
  // The first two lines of kUnvQuad alone take 14 bytes, so a limit of 10 must refuse the file,
  // and the message must name that limit.
  small.max_input_bytes = 10;
  ConvertResult refused = convert_cad(dir.write("m.unv", kUnvQuad), small, sink);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, "UNV input exceeds maximum size of 10 bytes");
}

TEST(MeshDoorRoad, MeditKeepsTheSimulationStamp) {
  test::ScratchDir dir;
  testing::CapturingSink sink;
  const std::string text =
      "MeshVersionFormatted 2\nDimension 2\nVertices\n3\n0 0 0\n1 0 0\n0 1 0\nTriangles\n1\n1 2 3 0\nEnd\n";
  // The name ends in .meshb while the content is plain text, and the conversion must still
  // succeed.
  ConvertResult result = convert_cad(dir.write("m.meshb", text), ConvertOptions{}, sink);
  ASSERT_TRUE(result) << result.error().message;
  ASSERT_EQ(sink.pages.size(), 1u);
  EXPECT_EQ(sink.pages[0].source_format, "simulation");
}

}  // namespace
}  // namespace lq
