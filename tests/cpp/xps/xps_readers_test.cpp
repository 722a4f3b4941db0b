// The XPS helpers that the end-to-end tests reach only through whole pages: text decoding of
// parts, the event budget rule, transforms, colours and the fill-rule prefix.
#include <gtest/gtest.h>

#include "xps/internal.hpp"

namespace lq::xps {
namespace {

std::vector<std::uint8_t> bytes_of(std::initializer_list<int> values) {
  std::vector<std::uint8_t> out;
  for (int v : values) out.push_back(static_cast<std::uint8_t>(v));
  return out;
}

TEST(XpsDecode, ByteOrderMarksAndUnmarkedUtf16) {
  EXPECT_EQ(*decode_xps_xml_part(bytes_of({0xEF, 0xBB, 0xBF, '<', 'a', '/', '>'}), "FixedPage"), "<a/>");
  EXPECT_EQ(*decode_xps_xml_part(bytes_of({0xFF, 0xFE, '<', 0, 'a', 0}), "FixedPage"), "<a");
  EXPECT_EQ(*decode_xps_xml_part(bytes_of({0xFE, 0xFF, 0, '<', 0, 'a'}), "FixedPage"), "<a");
  EXPECT_EQ(*decode_xps_xml_part(bytes_of({'<', 0, 'a', 0}), "FixedPage"), "<a");
  EXPECT_EQ(*decode_xps_xml_part(bytes_of({0, '<', 0, 'a'}), "FixedPage"), "<a");
  // A surrogate pair decodes to one scalar; a lone one is refused.
  EXPECT_EQ(*decode_xps_xml_part(bytes_of({'<', 0, 0x3D, 0xD8, 0x00, 0xDE}), "FixedPage"), "<\xF0\x9F\x98\x80");
  auto lone = decode_xps_xml_part(bytes_of({'<', 0, 0x3D, 0xD8}), "FixedPage");
  ASSERT_FALSE(lone.ok());
  EXPECT_EQ(lone.error().message.rfind("XPS FixedPage contains invalid UTF-16: ", 0), 0u);
  auto bad = decode_xps_xml_part(bytes_of({'<', 0xFF, 'a'}), "FixedDocument");
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().message.rfind("XPS FixedDocument is not valid UTF-8: ", 0), 0u);
}

TEST(XpsEvents, BudgetZeroAndCount) {
  const std::string text = "<FixedDocument><PageContent Source='a'/></FixedDocument>";
  EXPECT_FALSE(parse_xps_fixed_document(text, "d/x.fdoc", 0).ok());
  // Three events; the count reaches the budget plus one after the third.
  EXPECT_FALSE(parse_xps_fixed_document(text, "d/x.fdoc", 3).ok());
  auto ok = parse_xps_fixed_document(text, "d/x.fdoc", 4);
  ASSERT_TRUE(ok.ok());
  EXPECT_EQ(ok->front().source, "d/a");
}

TEST(XpsTransform, ComposeAppliesInnerFirst) {
  const Transform outer = {2, 0, 0, 2, 0, 0};
  const Transform inner = {1, 0, 0, 1, 5, 7};
  const Transform m = compose_xps_transform(outer, inner);
  EXPECT_EQ(m, (Transform{2, 0, 0, 2, 10, 14}));
}

TEST(XpsColor, AcceptedForms) {
  EXPECT_EQ(parse_xps_color("#ff0000")->color, "#ff0000");
  auto alpha = parse_xps_color("#80FF0000");
  ASSERT_TRUE(alpha);
  EXPECT_EQ(alpha->color, "#FF0000");
  EXPECT_DOUBLE_EQ(alpha->opacity, 128.0 / 255.0);
  for (const char* text : {"#F00", "sc#1,0,0", "{StaticResource x}", "red", "#GG0000", "#FF00000"}) {
    EXPECT_FALSE(parse_xps_color(text)) << text;
  }
}

TEST(XpsNumber, ShortestText) {
  EXPECT_EQ(xps_number_text(0.1), "0.1");
  EXPECT_EQ(xps_number_text(1e21), "1000000000000000000000");
  EXPECT_EQ(xps_number_text(-1), "-1");
}

}  // namespace
}  // namespace lq::xps
