// The reverse report's compact JSON, byte for byte, and the names of the output kinds.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "driver/reverse_report_json.hpp"

namespace lq {
namespace {

// Pins the exact text that build_reverse_report_json makes from a filled ReverseReport, and the
// name that reverse_output_kind_name gives each output kind. The report tests compare whole
// strings, so key order, spacing, escaping and number format are all fixed at once. The name test
// casts plain indexes to the enum, so it relies on the kinds being numbered from zero without
// gaps.
TEST(ReverseReportJson, CompactFormInFixedKeyOrder) {
  ReverseReport r;
  r.source = "in/\"a\"\\b.svg";
  r.output = "out/a\tb\n.dxf";
  r.target = ReverseOutputKind::Dxf;
  r.page_count = 3;
  // The largest unsigned 64-bit value must come out digit for digit; a detour through a double
  // would round it to 18446744073709551616.
  r.input_bytes = 18446744073709551615ull;
  r.warnings = {"w\x01", "\xc3\xa9/"};
  EXPECT_EQ(build_reverse_report_json(r),
            "{\"converter\":\"lanternquill\",\"version\":\"2.0.0\",\"source\":\"in/\\\"a\\\"\\\\b.svg\","
            "\"output\":\"out/a\\tb\\n.dxf\",\"output_format\":\"dxf\",\"page_count\":3,"
            "\"input_bytes\":18446744073709551615,\"warnings\":[\"w\\u0001\",\"\xc3\xa9/\"]}");
}

TEST(ReverseReportJson, NoWarningsEndsWithEmptyArray) {
  // Target, page count and input size stay unset here, so the expected text also pins their
  // defaults: pptx, 0 and 0.
  ReverseReport r;
  r.source = "a.svg";
  r.output = "a.pptx";
  EXPECT_EQ(build_reverse_report_json(r),
            "{\"converter\":\"lanternquill\",\"version\":\"2.0.0\",\"source\":\"a.svg\",\"output\":\"a.pptx\","
            "\"output_format\":\"pptx\",\"page_count\":0,\"input_bytes\":0,\"warnings\":[]}");
}

TEST(ReverseOutputKind, NamesByIndex) {
  struct Case {
    ReverseOutputKind kind;
    const char* name;
  };
  const Case cases[] = {
      {ReverseOutputKind::Pptx, "pptx"},         {ReverseOutputKind::Markdown, "markdown"},
      {ReverseOutputKind::DataUri, "datauri"},   {ReverseOutputKind::Gcode, "gcode"},
      {ReverseOutputKind::Excellon, "excellon"}, {ReverseOutputKind::Gmsh, "gmsh"},
      {ReverseOutputKind::ThreeMf, "threemf"},   {ReverseOutputKind::Svelte, "svelte"},
      {ReverseOutputKind::PathData, "pathdata"}, {ReverseOutputKind::Webp, "webp"},
  };
  for (const Case& c : cases) EXPECT_EQ(reverse_output_kind_name(c.kind), c.name);
  // Every index up to 31 has a name of its own; nothing past the table has one.
  std::set<std::string> names;
  for (std::size_t i = 0; i < kReverseOutputKindCount; ++i) {
    const auto name = reverse_output_kind_name(static_cast<ReverseOutputKind>(i));
    EXPECT_FALSE(name.empty()) << i;
    // The set drops repeats, so its size reaches the kind count only if no two kinds share a name.
    names.emplace(name);
  }
  EXPECT_EQ(names.size(), kReverseOutputKindCount);
  EXPECT_EQ(reverse_output_kind_name(static_cast<ReverseOutputKind>(kReverseOutputKindCount)), "");
}

}  // namespace
}  // namespace lq
