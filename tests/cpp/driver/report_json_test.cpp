// The report's two JSON forms, byte for byte.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/page_sink.hpp"
#include "driver/report_json.hpp"

namespace lq {
namespace {

// The second page is a copy of the first with its own name and number and no warnings. Together
// they cover a filled and an empty warning list, a quote that needs escaping, and sizes with and
// without a fraction.
ConversionReport sample_report() {
  ConversionReport r;
  r.source = "in/a.csv";
  r.source_format = *format_tag_from_id("csv");
  r.output_directory = "out";
  r.elapsed_ms = 7;
  r.input_bytes = 42;
  PageSummary p;
  p.svg = "page-0001.svg";
  p.number = 1;
  p.width_points = 595;
  p.height_points = 841.89;
  p.node_count = 3;
  p.warning_count = 1;
  p.warnings = {"w \"1\""};
  p.estimated_ir_bytes = 30;
  PageSummary q = p;
  q.svg = "page-0002.svg";
  q.number = 2;
  q.warnings = {};
  q.warning_count = 0;
  r.pages = {p, q};
  r.page_count = 2;
  r.largest_page_ir_bytes = 30;
  return r;
}

// Keys keep a fixed order that is not alphabetical, so reordering the writer's calls fails this
// test. A whole size is written as 595.0, while counts have no decimal point.
TEST(ReportJson, CompactForm) {
  EXPECT_EQ(build_report_json(sample_report()),
            "{\"converter\":\"lanternquill\",\"version\":\"2.0.0\",\"source\":\"in/a.csv\",\"source_format\":\"csv\","
            "\"output_directory\":\"out\",\"elapsed_ms\":7,\"input_bytes\":42,\"page_count\":2,"
            "\"largest_page_ir_bytes\":30,\"pages\":[{\"number\":1,\"svg\":\"page-0001.svg\",\"width_points\":595.0,"
            "\"height_points\":841.89,\"node_count\":3,\"warning_count\":1,\"warnings\":[\"w \\\"1\\\"\"],"
            "\"estimated_ir_bytes\":30},{\"number\":2,\"svg\":\"page-0002.svg\",\"width_points\":595.0,"
            "\"height_points\":841.89,\"node_count\":3,\"warning_count\":0,\"warnings\":[],\"estimated_ir_bytes\":30}],"
            "\"warnings\":[]}");
}

TEST(ReportJson, IndentedForm) {
  std::string text;
  StringTarget target(text);
  {
    // The size of 16 is far below the length of the text, so the output must not depend on where
    // the buffer is emptied. The flush has to come before the text is compared, or its tail could
    // still be in the buffer.
    OutBuffer out(target, 16);
    ASSERT_TRUE(write_report_json(sample_report(), out).ok());
    ASSERT_TRUE(out.flush().ok());
  }
  // Each level is indented by two spaces, empty lists stay on one line as [], and no line break
  // follows the last brace.
  EXPECT_EQ(text,
            "{\n"
            "  \"converter\": \"lanternquill\",\n"
            "  \"version\": \"2.0.0\",\n"
            "  \"source\": \"in/a.csv\",\n"
            "  \"source_format\": \"csv\",\n"
            "  \"output_directory\": \"out\",\n"
            "  \"elapsed_ms\": 7,\n"
            "  \"input_bytes\": 42,\n"
            "  \"page_count\": 2,\n"
            "  \"largest_page_ir_bytes\": 30,\n"
            "  \"pages\": [\n"
            "    {\n"
            "      \"number\": 1,\n"
            "      \"svg\": \"page-0001.svg\",\n"
            "      \"width_points\": 595.0,\n"
            "      \"height_points\": 841.89,\n"
            "      \"node_count\": 3,\n"
            "      \"warning_count\": 1,\n"
            "      \"warnings\": [\n"
            "        \"w \\\"1\\\"\"\n"
            "      ],\n"
            "      \"estimated_ir_bytes\": 30\n"
            "    },\n"
            "    {\n"
            "      \"number\": 2,\n"
            "      \"svg\": \"page-0002.svg\",\n"
            "      \"width_points\": 595.0,\n"
            "      \"height_points\": 841.89,\n"
            "      \"node_count\": 3,\n"
            "      \"warning_count\": 0,\n"
            "      \"warnings\": [],\n"
            "      \"estimated_ir_bytes\": 30\n"
            "    }\n"
            "  ],\n"
            "  \"warnings\": []\n"
            "}");
}

// A report far longer than the pieces the indented form is written in (a few hundred KiB)
// holds every page once, in order: read without its line breaks and indents, it is the
// compact form.
TEST(ReportJson, LongIndentedFormIsWholeAcrossItsPieces) {
  ConversionReport r = sample_report();
  // This has to be a copy, since clearing the list destroys the page it came from.
  const PageSummary first = r.pages.front();
  r.pages.clear();
  for (std::uint64_t n = 1; n <= 6000; ++n) {
    PageSummary p = first;
    p.number = n;
    p.svg = page_file_name(n);
    // Number, file name and warning differ from page to page, so a piece that is lost, repeated or
    // out of order changes the text.
    p.warnings = {"warning-" + std::to_string(n)};
    r.pages.push_back(std::move(p));
  }
  // The count is a field of its own and does not follow the list.
  r.page_count = r.pages.size();
  std::string text;
  StringTarget target(text);
  {
    OutBuffer out(target, 8192);
    ASSERT_TRUE(write_report_json(r, out).ok());
    ASSERT_TRUE(out.flush().ok());
  }
  // The text must pass 1 MiB, or the test could succeed without crossing from one piece to the
  // next.
  ASSERT_GT(text.size(), 4u * 262144);
  std::string compact;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Dropping each line break with the spaces after it, and the space after each colon, undoes
    // the indentation. This works because no text in this report holds a colon followed by a
    // space, and a line break inside a string would be escaped.
    if (text[i] == '\n') {
      while (i + 1 < text.size() && text[i + 1] == ' ') ++i;
    } else if (text[i] == ':' && i + 1 < text.size() && text[i + 1] == ' ') {
      compact += ':';
      ++i;
    } else {
      compact += text[i];
    }
  }
  EXPECT_EQ(compact, build_report_json(r));
}

TEST(ReportJson, PathsBecomeUtf8Text) {
  EXPECT_EQ(path_to_text("plain/\xc3\xa9.csv"), "plain/\xc3\xa9.csv");
  // Invalid bytes become U+FFFD. A sequence that begins correctly and is cut short gives one mark
  // for all its bytes, as in the next line. In the surrogate the second byte is already not
  // allowed after the first, so each of the three bytes gets its own mark.
  EXPECT_EQ(path_to_text("bad\xff.csv"), "bad\xef\xbf\xbd.csv");
  EXPECT_EQ(path_to_text("trunc\xe2\x82"), "trunc\xef\xbf\xbd");
  EXPECT_EQ(path_to_text("\xed\xa0\x80"), "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd");  // surrogate: invalid
  EXPECT_EQ(path_to_text("\xf0\x9f\x98\x80"), "\xf0\x9f\x98\x80");
}

TEST(ReportJson, ElapsedIs128BitDecimal) {
  ConversionReport r = sample_report();
  // The cast comes before the shift, since shifting a plain int by 70 is undefined. The result, 2
  // to the power 70, does not fit in 64 bits, so a writer that narrows the value fails.
  r.elapsed_ms = static_cast<unsigned __int128>(1) << 70;
  std::string text = build_report_json(r);
  // The comma in the searched text makes sure the number ends there.
  EXPECT_NE(text.find("\"elapsed_ms\":1180591620717411303424,"), std::string::npos);
}

}  // namespace
}  // namespace lq
