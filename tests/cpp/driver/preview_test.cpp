// The preview's JSON and budgets over hand-made reports and page files, and the private
// directory's lifetime.
#include <gtest/gtest.h>

#include <dirent.h>
#include <stdlib.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "../scratch_dir.hpp"
#include "core/format_tag.hpp"
#include "core/page_sink.hpp"
#include "driver/preview.hpp"

namespace lq {
namespace {

// The file name comes from the page number, so a test must write its page files under the same
// names. The size estimate is ten times the number, which makes the last page the largest, and the
// warnings are w0, w1 and so on.
PageSummary page(std::uint64_t number, std::uint64_t warning_count = 0) {
  PageSummary p;
  p.svg = page_file_name(number);
  p.number = number;
  p.width_points = 595;
  p.height_points = 842;
  p.node_count = 2;
  p.warning_count = warning_count;
  for (std::uint64_t i = 0; i < warning_count; ++i) p.warnings.push_back("w" + std::to_string(i));
  p.estimated_ir_bytes = 10 * number;
  return p;
}

// The totals are worked out from the pages, so they agree with the list, and this has to happen
// before the pages are moved into the report. The output directory is a dummy: the JSON builder is
// handed the directory to read from separately.
ConversionReport report_with(std::vector<PageSummary> pages) {
  ConversionReport r;
  r.source = "in/a.csv";
  r.source_format = *format_tag_from_id("csv");
  r.output_directory = "ignored";
  r.elapsed_ms = 4;
  r.input_bytes = 12;
  r.page_count = pages.size();
  for (const auto& p : pages) r.largest_page_ir_bytes = std::max(r.largest_page_ir_bytes, p.estimated_ir_bytes);
  r.pages = std::move(pages);
  return r;
}

// Entries are counted without "." and "..", so an empty directory gives 0. A directory that cannot
// be opened gives 0 as well.
std::size_t entry_count(const std::string& dir) {
  std::size_t n = 0;
  if (DIR* d = ::opendir(dir.c_str())) {
    while (dirent* e = ::readdir(d)) {
      if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) ++n;
    }
    ::closedir(d);
  }
  return n;
}

TEST(PreviewJson, KeysSortedAndPageTextsEscaped) {
  test::ScratchDir dir;
  dir.write("page-0001.svg", "<?xml version=\"1.0\"?>\n<svg/>\n");
  dir.write("page-0002.svg", "<svg>\t\xc3\xa9</svg>");
  std::vector<PageSummary> pages = {page(1), page(2, 1)};
  // JSON has no NaN, so this width must come out as null. It is set before the pages are moved
  // into the report.
  pages[1].width_points = std::nan("");
  pages[1].height_points = 841.89;
  ConversionReport r = report_with(std::move(pages));
  r.warnings = {"top"};
  auto json = build_preview_json(r, dir.path(), PreviewBudgets{});
  ASSERT_TRUE(json.ok()) << json.error().message;
  // Keys are in alphabetical order at both levels, unlike in the written report. Quotes, tabs and
  // line ends in a page are escaped, the two bytes of the accented letter pass through unchanged,
  // and whole sizes keep a ".0". The largest estimate is 20, from page 2.
  EXPECT_EQ(*json,
            "{\"converter\":\"lanternquill\",\"elapsed_ms\":4,\"input_bytes\":12,\"largest_page_ir_bytes\":20,"
            "\"needs_review\":true,\"page_count\":2,\"pages\":["
            "{\"estimated_ir_bytes\":10,\"height_points\":842.0,\"node_count\":2,\"number\":1,"
            "\"svg\":\"<?xml version=\\\"1.0\\\"?>\\n<svg/>\\n\",\"warning_count\":0,\"warnings\":[],"
            "\"width_points\":595.0},"
            "{\"estimated_ir_bytes\":20,\"height_points\":841.89,\"node_count\":2,\"number\":2,"
            "\"svg\":\"<svg>\\t\xc3\xa9</svg>\",\"warning_count\":1,\"warnings\":[\"w0\"],\"width_points\":null}],"
            "\"source\":\"in/a.csv\",\"source_format\":\"csv\",\"version\":\"2.0.0\",\"warnings\":[\"top\"]}");
}

TEST(PreviewJson, NeedsReviewFromAnyWarning) {
  struct Case {
    const char* label;
    std::vector<std::string> converter_warnings;
    std::uint64_t second_page_warnings;
    bool expected;
  };
  // Warnings of the converter and of single pages are tried apart, so dropping either source from
  // the decision fails one row.
  const Case cases[] = {
      {"no warnings anywhere", {}, 0, false},
      {"one page warning", {}, 1, true},
      {"converter warning only", {"c"}, 0, true},
  };
  test::ScratchDir dir;
  dir.write("page-0001.svg", "<svg/>");
  dir.write("page-0002.svg", "<svg/>");
  for (const Case& c : cases) {
    ConversionReport r = report_with({page(1), page(2, c.second_page_warnings)});
    r.warnings = c.converter_warnings;
    auto json = build_preview_json(r, dir.path(), PreviewBudgets{});
    ASSERT_TRUE(json.ok()) << c.label;
    const std::string expected = std::string("\"needs_review\":") + (c.expected ? "true" : "false");
    EXPECT_NE(json->find(expected), std::string::npos) << c.label;
  }
}

// The limit is inclusive: a page of 100 bytes passes at 100 and fails at 99. Page 1 has 6 bytes
// and fits both, so the message must name page 2.
TEST(PreviewJson, PerPageBudgetAtItsEdge) {
  test::ScratchDir dir;
  const std::string text(100, 'x');
  dir.write("page-0001.svg", "<svg/>");
  dir.write("page-0002.svg", text);
  const ConversionReport r = report_with({page(1), page(2)});

  EXPECT_TRUE(build_preview_json(r, dir.path(), PreviewBudgets{100, 1000}).ok());

  auto over = build_preview_json(r, dir.path(), PreviewBudgets{99, 1000});
  ASSERT_FALSE(over.ok());
  EXPECT_EQ(over.error().kind, ErrorKind::LimitExceeded);
  EXPECT_EQ(convert_error_message(over.error()),
            "safety limit exceeded: preview page 2 is 100 bytes; maximum is 99 bytes");

  // Zero is a real limit and does not mean unlimited. Pages are checked in order, so page 1 is the
  // one reported.
  auto zero = build_preview_json(r, dir.path(), PreviewBudgets{0, 1000});
  ASSERT_FALSE(zero.ok());
  EXPECT_EQ(zero.error().message, "preview page 1 is 6 bytes; maximum is 0 bytes");
}

TEST(PreviewJson, TotalBudgetCountsEveryPage) {
  test::ScratchDir dir;
  dir.write("page-0001.svg", std::string(600, 'a'));
  dir.write("page-0002.svg", std::string(600, 'b'));
  const ConversionReport r = report_with({page(1), page(2)});

  // Each page of 600 bytes is within its own limit of 1000; it is the sum of 1200 that fails. The
  // message gives that full sum.
  auto over = build_preview_json(r, dir.path(), PreviewBudgets{1000, 1000});
  ASSERT_FALSE(over.ok());
  EXPECT_EQ(convert_error_message(over.error()),
            "safety limit exceeded: preview SVG output is 1200 bytes; maximum is 1000 bytes");
  // Both limits are met exactly here, and both allow it.
  EXPECT_TRUE(build_preview_json(r, dir.path(), PreviewBudgets{600, 1200}).ok());
}

TEST(PreviewJson, OverBudgetPageIsNeverRead) {
  // The page is not UTF-8, but its size fails first: the budget check comes from the file
  // status before any byte is read.
  test::ScratchDir dir;
  dir.write("page-0001.svg", std::vector<std::uint8_t>{0xff, 0xfe, 0xfd});
  auto result = build_preview_json(report_with({page(1)}), dir.path(), PreviewBudgets{2, 1000});
  ASSERT_FALSE(result.ok());
  // The kind tells which check ran first, because bad UTF-8 would have been reported as an I/O
  // error.
  EXPECT_EQ(result.error().kind, ErrorKind::LimitExceeded);
}

TEST(PreviewJson, PageTextMustBeUtf8) {
  struct Case {
    const char* label;
    std::vector<std::uint8_t> bytes;
    bool valid;
  };
  // The overlong, surrogate and out-of-range rows have well-formed lead and continuation bytes, so
  // a check that just counts continuation bytes would wrongly accept them.
  const Case cases[] = {
      {"ascii", {'<', 's', '/', '>'}, true},
      {"two, three and four byte forms", {0xc3, 0xa9, 0xe2, 0x82, 0xac, 0xf0, 0x9f, 0x98, 0x80}, true},
      {"overlong two-byte form", {0xc0, 0x80}, false},
      {"overlong three-byte form", {0xe0, 0x80, 0x80}, false},
      {"surrogate", {0xed, 0xa0, 0x80}, false},
      {"above U+10FFFF", {0xf4, 0x90, 0x80, 0x80}, false},
      {"truncated sequence at the end", {'a', 0xe2, 0x82}, false},
      {"stray continuation byte", {0x80}, false},
  };
  for (const Case& c : cases) {
    // A fresh directory for each row keeps the page of one row from being read by the next.
    test::ScratchDir dir;
    dir.write("page-0001.svg", c.bytes);
    auto result = build_preview_json(report_with({page(1)}), dir.path(), PreviewBudgets{});
    EXPECT_EQ(result.ok(), c.valid) << c.label;
    // The error is looked at just when there is one; a bad page that was accepted has already
    // failed the line above.
    if (!c.valid && !result.ok()) {
      EXPECT_EQ(convert_error_message(result.error()), "I/O error: stream did not contain valid UTF-8") << c.label;
    }
  }
}

TEST(PreviewJson, MissingPageFileIsAnIoError) {
  test::ScratchDir dir;
  auto result = build_preview_json(report_with({page(1)}), dir.path(), PreviewBudgets{});
  ASSERT_FALSE(result.ok());
  // The text carries the system's message and number for a missing file, 2 being ENOENT.
  EXPECT_EQ(convert_error_message(result.error()), "I/O error: No such file or directory (os error 2)");
}

TEST(PreviewSettings, AbsentOptionsTakeDefaults) {
  // An argument left out takes its default. The byte limits are 64 MiB a page, 256 MiB for all
  // pages, 512 MiB of input and 128 MiB a zip entry.
  const PreviewSettings d = settle_preview_arguments({});
  EXPECT_EQ(d.budgets.max_svg_bytes, 67108864u);
  EXPECT_EQ(d.budgets.max_total_svg_bytes, 268435456u);
  EXPECT_EQ(d.options.max_input_bytes, 536870912u);
  EXPECT_EQ(d.options.max_zip_entry_bytes, 134217728u);
  EXPECT_EQ(d.options.max_pages, 10000u);
  EXPECT_EQ(d.options.max_xml_events, 5000000u);
  EXPECT_EQ(d.options.precision, 5u);
  EXPECT_EQ(d.options.jobs, 1u);
  EXPECT_TRUE(d.options.include_metadata);
  EXPECT_FALSE(d.options.outline_embedded_pdf_text);
  EXPECT_FALSE(d.options.embed_drawio_source);
  EXPECT_TRUE(d.options.stencil_paths.empty());

  // A value that is given is kept even when it is 0 or false, so absence has to be told apart from
  // zero. Here max_pages and jobs stay 0 and are not turned back into 10000 and 1.
  PreviewArguments given;
  given.max_svg_bytes = 1;
  given.max_total_svg_bytes = 2;
  given.max_pages = 0;
  given.include_metadata = false;
  given.jobs = 0;
  given.embed_drawio_source = true;
  given.stencil_paths = std::vector<Path>{"s.xml"};
  const PreviewSettings s = settle_preview_arguments(given);
  EXPECT_EQ(s.budgets.max_svg_bytes, 1u);
  EXPECT_EQ(s.budgets.max_total_svg_bytes, 2u);
  EXPECT_EQ(s.options.max_pages, 0u);
  EXPECT_FALSE(s.options.include_metadata);
  EXPECT_EQ(s.options.jobs, 0u);
  EXPECT_TRUE(s.options.embed_drawio_source);
  EXPECT_EQ(s.options.stencil_paths, std::vector<Path>{"s.xml"});
  // Giving some arguments leaves the others at their defaults.
  EXPECT_EQ(s.options.max_input_bytes, 536870912u);
}

// Points TMPDIR at a directory for the life of the object.
class TmpdirOverride {
 public:
  // The old value is copied before setenv runs, because the pointer from getenv may no longer be
  // valid once the variable changes.
  explicit TmpdirOverride(const std::string& dir) {
    if (const char* old = std::getenv("TMPDIR")) old_ = old;
    ::setenv("TMPDIR", dir.c_str(), 1);
  }
  // The environment belongs to the whole process, so it is put back here, which also covers a test
  // that returns early from a failed ASSERT.
  ~TmpdirOverride() {
    if (old_.empty()) ::unsetenv("TMPDIR");
    else ::setenv("TMPDIR", old_.c_str(), 1);
  }

 private:
  // Stays empty when TMPDIR was not set, which tells the destructor to remove the variable.
  std::string old_;
};

// The temporary parent and the inputs are separate directories, so whatever is counted in the
// parent after a failure can only have been left by the preview itself.
TEST(PreviewToJson, PrivateDirectoryRemovedAfterFailure) {
  test::ScratchDir tmp;
  test::ScratchDir inputs;
  const std::string dir_input = inputs.path();  // a directory is refused by the driver
  // Declared after the scratch directories and so destroyed first: TMPDIR is restored before the
  // directory it names goes away.
  const TmpdirOverride override(tmp.path());
  const struct {
    const char* label;
    std::string input;
  } cases[] = {
      {"missing input", inputs.file("missing.csv")},
      {"directory input", dir_input},
  };
  for (const auto& c : cases) {
    auto result = preview_to_json(c.input, settle_preview_arguments({}));
    EXPECT_FALSE(result.ok()) << c.label;
    EXPECT_EQ(entry_count(tmp.path()), 0u) << c.label;
  }
}

// The input does not exist either, yet the error is about the temporary parent, so the private
// directory is made before a missing input is reported. The message ends with the parent's path
// and not with that of the directory to be made in it.
TEST(PreviewToJson, MissingTemporaryParentNamesIt) {
  test::ScratchDir tmp;
  const std::string parent = tmp.file("absent");
  const TmpdirOverride override(parent);
  auto result = preview_to_json(tmp.file("in.csv"), settle_preview_arguments({}));
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(convert_error_message(result.error()),
            "I/O error: No such file or directory (os error 2) at path " + parent);
}

}  // namespace
}  // namespace lq
