// The STEP entity reader on its own: the byte budget at the exact limit, the instance
// decoding table and the '' escape inside names.
#include <gtest/gtest.h>

#include <string>

#include "models/step/step_entities.hpp"

namespace lq {
namespace {

// The default budget is 512 MiB (512 * 1024 * 1024), far above these texts, so only a test that
// passes its own limit can reach it.
Result<StepEntityTable> read(std::string_view text, std::uint64_t max_bytes = 536870912) {
  ConvertOptions options;
  options.max_input_bytes = max_bytes;
  return read_step_entities_bytes(text, options);
}

TEST(StepEntities, ByteBudgetAcceptsExactlyTheLimit) {
  const std::string text = "DATA;#1=CARTESIAN_POINT('',(1.,2.));ENDSEC;";
  ASSERT_TRUE(read(text, text.size()).ok());
  // The text is now one byte over the budget but still passes, because reading stops at ENDSEC;
  // before the extra space.
  const auto over = read(text + " ", text.size());
  ASSERT_TRUE(over.ok()) << "bytes after the data section are never read";
  // Here the budget ends one byte short of the section's last semicolon. The message gives the
  // limit, not the size of the text.
  const auto cut = read(text, text.size() - 1);
  ASSERT_FALSE(cut.ok());
  EXPECT_EQ(cut.error().kind, ErrorKind::LimitExceeded);
  EXPECT_EQ(cut.error().message, "STEP file size exceeds maximum limit of " + std::to_string(text.size() - 1));
}

TEST(StepEntities, DecodesTheKeptKinds) {
  // References are kept as numbers and not resolved: #3 names #9 before it is defined, and #9
  // lists the vertex #7 among its points. The text has no ENDSEC;, so its end closes the section
  // as well.
  const auto table = read(
      "DATA;#1=CARTESIAN_POINT('',(1.,2.));#2=CARTESIAN_POINT('',(1.));#3=VECTOR('',#9,$);"
      "#4=CIRCLE('',#5,'r');#5=AXIS2_PLACEMENT_3D('',#1,$,$);#6=AXIS2_PLACEMENT_3D('',#1);"
      "#7=VERTEX_POINT('it''s, (odd)',#1);#8=EDGE_CURVE('',#7,#7,#4,.F.);#9=POLYLINE('',(#1,$,#7));"
      "#10=(NAMED_UNIT(*)SI_UNIT($,.METRE.));");
  ASSERT_TRUE(table.ok());
  const auto& e = table->entries;
  // Two coordinates are enough and z becomes 0, while #2 with a single one gets no entry.
  EXPECT_EQ(std::get<StepPoint>(e.at(1)).z, 0);
  EXPECT_FALSE(e.contains(2));
  // An unset magnitude falls back to 1, but the radius of #4, a string where a number belongs,
  // becomes 0.
  EXPECT_EQ(std::get<StepVector>(e.at(3)).magnitude, 1.0);
  EXPECT_EQ(std::get<StepCircle>(e.at(4)).radius, 0.0);
  EXPECT_FALSE(std::get<StepPlacement>(e.at(5)).axis.has_value());
  // Leaving out the trailing arguments works like writing $ for them.
  EXPECT_FALSE(std::get<StepPlacement>(e.at(6)).ref_direction.has_value());
  // The name holds an escaped quote, a comma and brackets. Splitting at that comma would shift the
  // arguments, and the point would not be 1.
  EXPECT_EQ(std::get<StepVertex>(e.at(7)).point, 1u);
  EXPECT_FALSE(std::get<StepEdge>(e.at(8)).same_sense);
  // The $ between the two references is dropped and leaves no gap.
  EXPECT_EQ(std::get<StepPolyline>(e.at(9)).points, (std::vector<StepRef>{1, 7}));
  EXPECT_TRUE(std::holds_alternative<StepOther>(e.at(10)));
}

TEST(StepEntities, ALaterInstanceReplacesAnEarlierOne) {
  // The second #1 has another type, so the whole entry is replaced and nothing of the point
  // remains.
  const auto table = read("DATA;#1=CARTESIAN_POINT('',(1.,2.,3.));#1=DIRECTION('',(0.,0.,1.));");
  ASSERT_TRUE(table.ok());
  EXPECT_TRUE(std::holds_alternative<StepDirection>(table->entries.at(1)));
  EXPECT_EQ(table->entries.size(), 1u);
}

}  // namespace
}  // namespace lq
