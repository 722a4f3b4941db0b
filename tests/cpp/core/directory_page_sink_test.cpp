// The directory sink keeps its own copy of the output directory: a sink made from a
// temporary path still writes into that directory afterwards.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../scratch_dir.hpp"
#include "core/page_sink.hpp"
#include "core/warning_cap.hpp"
#include "core/writer/page_writer.hpp"

namespace lq {
namespace {

TEST(DirectoryPageSink, KeepsItsOutputDirectoryWhenBuiltFromATemporary) {
  test::ScratchDir dir;
  ASSERT_FALSE(dir.path().empty());
  ConvertOptions options;
  DirectoryPageSink sink(std::string(dir.path()), options);
  // Reuse the storage the temporary had before the sink writes.
  std::string other(dir.path().size(), 'x');
  ASSERT_TRUE(sink.emit_page(new_page(1, "test", 10, 20)).ok());
  ASSERT_TRUE(sink.emit_page(new_page(2, "test", 10, 20)).ok());
  ASSERT_TRUE(sink.finish().ok());
  EXPECT_TRUE(std::filesystem::is_regular_file(dir.file("page-0001.svg")));
  EXPECT_TRUE(std::filesystem::is_regular_file(dir.file("page-0002.svg")));
  ASSERT_EQ(sink.pages().size(), 2u);
  EXPECT_EQ(sink.pages()[1].svg, "page-0002.svg");
  EXPECT_EQ(other, std::string(dir.path().size(), 'x'));
}

// The sink's last answer: success where no message is expected, else the limit named.
void expect_limit_or_ok(const Status& last, const std::string& message) {
  if (message.empty()) {
    EXPECT_TRUE(last.ok());
    return;
  }
  ASSERT_FALSE(last.ok());
  EXPECT_EQ(last.error().kind, ErrorKind::LimitExceeded);
  EXPECT_EQ(last.error().message, message);
}

std::size_t files_in(const std::string& dir) {
  std::size_t n = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) n += entry.is_regular_file() ? 1 : 0;
  return n;
}

// The output budget is checked as bytes are written: a page past the page budget, or the page
// that takes the conversion past its total, fails with a limit error and leaves no file.
TEST(DirectoryPageSink, HoldsPagesToTheOutputBudget) {
  struct Case {
    const char* what;
    OutputBudget budget;
    std::size_t pages_written;
    std::string message;
    bool exhausted;  // the conversion as a whole is out of budget
  };
  const Case cases[] = {
      {"page budget", {600, 1 << 20}, 0, "SVG page 1 exceeds 600 bytes", false},
      {"total budget", {1 << 20, 2500}, 2, "SVG output exceeds 2500 bytes in all at page 3", true},
      {"both roomy", {1 << 20, 1 << 20}, 3, "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::ScratchDir dir;
    ConvertOptions options;
    DirectoryPageSink sink(dir.path(), options, c.budget);
    Status last = ok_status();
    for (std::uint64_t n = 1; n <= 3 && last.ok(); ++n) {
      Page page = new_page(n, "test", 10, 20);
      page.description = std::string(800, 't');  // about a kilobyte of SVG a page
      last = sink.emit_page(std::move(page));
    }
    // A page written by the sink's writer thread fails at the next emit or at finish.
    if (Status done = sink.finish(); last.ok()) last = done;
    EXPECT_EQ(files_in(dir.path()), c.pages_written);
    EXPECT_EQ(sink.pages().size(), c.pages_written);
    EXPECT_EQ(sink.budget_exhausted(), c.exhausted);
    expect_limit_or_ok(last, c.message);
  }
}

// The same budgets down the pipeline, where pages are serialised side by side and held to
// the total in page order: the first page past a budget fails with the message a page
// written in line gives, the pages before it stay, and no page after it is written.
TEST(DirectoryPageSink, HoldsPipelinedPagesToTheOutputBudgetInPageOrder) {
  constexpr std::uint64_t kPages = 60;
  const auto page = [](std::uint64_t n, std::uint64_t big) {
    Page p = new_page(n, "test", 10, 20);
    p.description = std::string(n == big ? 5000 : 800 + n % 7, 't');
    return p;
  };
  ConvertOptions options;
  const auto svg_size = [&](std::uint64_t n, std::uint64_t big) {
    Result<std::string> svg = page_svg_string(page(n, big), options.precision, options.include_metadata);
    return svg.ok() ? svg->size() : 0;
  };
  // The total that page `over` is the first to pass, by half its size.
  const auto total_passed_at = [&](std::uint64_t over) {
    std::uint64_t total = 0;
    for (std::uint64_t n = 1; n < over; ++n) total += svg_size(n, 0);
    return total + svg_size(over, 0) / 2;
  };
  struct Case {
    const char* what;
    OutputBudget budget;
    std::uint64_t big;  // the page with a long description, if any
    std::uint64_t failed;
    std::string message;
    bool exhausted;
  };
  const std::uint64_t total38 = total_passed_at(38);
  const Case cases[] = {
      {"total",
       {1 << 20, total38},
       0,
       38,
       "SVG output exceeds " + std::to_string(total38) + " bytes in all at page 38",
       true},
      {"page", {3000, 1 << 30}, 45, 45, "SVG page 45 exceeds 3000 bytes", false},
      {"total before a long page",
       {1 << 20, total38},
       39,
       38,
       "SVG output exceeds " + std::to_string(total38) + " bytes in all at page 38",
       true},
      {"long page before the total", {3000, total38}, 21, 21, "SVG page 21 exceeds 3000 bytes", false},
      {"both roomy", {1 << 20, 1 << 30}, 0, 0, "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::ScratchDir dir;
    DirectoryPageSink sink(dir.path(), options, c.budget);
    Status last = ok_status();
    for (std::uint64_t n = 1; n <= kPages && last.ok(); ++n) last = sink.emit_page(page(n, c.big));
    if (Status done = sink.finish(); last.ok()) last = done;
    const std::uint64_t written = c.failed == 0 ? kPages : c.failed - 1;
    EXPECT_EQ(files_in(dir.path()), written);
    ASSERT_EQ(sink.pages().size(), written);
    EXPECT_EQ(sink.budget_exhausted(), c.exhausted);
    for (std::uint64_t n = 1; n <= written; ++n) {
      EXPECT_EQ(sink.pages()[n - 1].estimated_ir_bytes, page_json_size(page(n, c.big))) << n;
    }
    expect_limit_or_ok(last, c.message);
  }
}

// Pages after the first are gathered and written in line when a short document ends, or
// placed by the sink's writer thread once a document fills a batch. Either way a page whose
// file cannot be placed (here a second page m) still fails the conversion with the system's
// error, at the next emit or at finish; the pages before it stay, and no later page is
// written.
TEST(DirectoryPageSink, ReportsAFailureOfItsWriterAndWritesNothingAfterIt) {
  for (const std::uint64_t m : {2u, 150u}) {
    SCOPED_TRACE(m);
    test::ScratchDir dir;
    ConvertOptions options;
    DirectoryPageSink sink(dir.path(), options);
    std::vector<std::uint64_t> numbers;
    for (std::uint64_t n = 1; n <= m; ++n) numbers.push_back(n);
    numbers.insert(numbers.end(), {m, m + 1, m + 2});
    Status failed = ok_status();
    for (std::uint64_t n : numbers) {
      failed = sink.emit_page(new_page(n, "test", 10, 20));
      if (!failed.ok()) break;
    }
    if (Status done = sink.finish(); failed.ok()) failed = done;
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error().kind, ErrorKind::Io);
    EXPECT_EQ(files_in(dir.path()), m);
    EXPECT_FALSE(std::filesystem::exists(dir.file(page_file_name(m + 1))));
    ASSERT_EQ(sink.pages().size(), m);
    EXPECT_EQ(sink.pages()[m - 1].svg, page_file_name(m));
    // Once failed, the sink takes no more pages.
    EXPECT_FALSE(sink.emit_page(new_page(m + 3, "test", 10, 20)).ok());
  }
}

// The two steps of the pipeline fail apart: a file that cannot be placed (a second page 2)
// and, after it, a page over the total budget. The conversion fails with the first of them in
// page order, whichever thread met its failure first, and nothing after it is written.
TEST(DirectoryPageSink, ReportsTheFirstFailureInPageOrder) {
  for (int round = 0; round < 20; ++round) {
    test::ScratchDir dir;
    ConvertOptions options;
    DirectoryPageSink sink(dir.path(), options, OutputBudget{1 << 20, 3500});
    Status failed = ok_status();
    for (std::uint64_t n : {1, 2, 2, 3, 4, 5}) {
      Page page = new_page(n, "test", 10, 20);
      page.description = std::string(800, 't');  // about a kilobyte of SVG a page: page 4 is over
      failed = sink.emit_page(std::move(page));
      if (!failed.ok()) break;
    }
    if (Status done = sink.finish(); failed.ok()) failed = done;
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error().kind, ErrorKind::Io);
    EXPECT_EQ(files_in(dir.path()), 2u);
    EXPECT_FALSE(sink.budget_exhausted());
  }
}

// Many small pages go through the writer in batches, their files written side by side; every
// one is placed, in order, under its own name with its own content, and the summaries follow
// the emission order.
TEST(DirectoryPageSink, PlacesEveryPageOfALongRun) {
  test::ScratchDir dir;
  ConvertOptions options;
  DirectoryPageSink sink(dir.path(), options);
  const auto title = [](std::uint64_t n) { return "sheet " + std::to_string(n) + " of the run"; };
  for (std::uint64_t n = 1; n <= 300; ++n) {
    Page page = new_page(n, "test", 10, 20);
    page.title = title(n);
    ASSERT_TRUE(sink.emit_page(std::move(page)).ok());
  }
  ASSERT_TRUE(sink.finish().ok());
  EXPECT_EQ(files_in(dir.path()), 300u);
  ASSERT_EQ(sink.pages().size(), 300u);
  for (std::uint64_t n = 1; n <= 300; ++n) {
    EXPECT_EQ(sink.pages()[n - 1].number, n);
    std::ifstream in(dir.file(page_file_name(n)));
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_NE(text.find("<title>" + title(n) + "</title>"), std::string::npos) << n;
    EXPECT_EQ(text.substr(text.size() - 7), "</svg>\n") << n;
  }
}

// A page of `lines` text nodes numbered for page `n`, made over `nodes` (a spent list or an
// empty one) the way a layout reuses one: each node assigned over the one in its place.
Page numbered_page(std::uint64_t n, std::size_t lines, std::vector<Node> nodes) {
  Page page = new_page(n, "test", 100, 200);
  page.nodes = std::move(nodes);
  page.nodes.resize(std::max(page.nodes.size(), lines));
  for (std::size_t i = 0; i < lines; ++i) {
    TextNode t;
    t.id = "t" + std::to_string(i);
    t.y = static_cast<double>(i);
    TextRun run;
    run.text = "page " + std::to_string(n) + " line " + std::to_string(i) + std::string(n % 40, '.');
    run.font_family = "sans-serif";
    t.runs.push_back(std::move(run));
    page.nodes[i].v = std::move(t);
  }
  page.nodes.resize(lines);
  return page;
}

// Once asked, the sink hands back the node lists of pages it has written; a producer that
// makes its next pages over them (scribbling on them at once) changes no page on its way
// down the pipeline, and the lists come only from small pages.
TEST(DirectoryPageSink, HandsBackTheNodesOfWrittenPagesOnly) {
  test::ScratchDir dir;
  ConvertOptions options;
  DirectoryPageSink sink(dir.path(), options);
  EXPECT_TRUE(sink.take_spent_nodes().empty());
  std::size_t reused = 0;
  constexpr std::uint64_t kPages = 400;
  for (std::uint64_t n = 1; n <= kPages; ++n) {
    std::vector<Node> spent = sink.take_spent_nodes();
    if (!spent.empty()) {
      ++reused;
      // Pages 1-9 carry 2000 lines: more scene than a list is kept for, not more than goes
      // down the pipeline.
      EXPECT_LT(spent.size(), 1000u);
    }
    ASSERT_TRUE(sink.emit_page(numbered_page(n, n < 10 ? 2000 : 1 + n % 30, std::move(spent))).ok());
  }
  ASSERT_TRUE(sink.finish().ok());
  // How many come back in time depends on how fast the fill threads run; the pipeline holds
  // far fewer than these pages, so once it is full every page the producer waits for frees
  // one. Under a loaded machine a little under half came back.
  EXPECT_GT(reused, kPages / 8);
  ASSERT_EQ(files_in(dir.path()), kPages);
  for (std::uint64_t n = 1; n <= kPages; n += 7) {
    SCOPED_TRACE(n);
    Result<std::string> expected =
        page_svg_string(numbered_page(n, n < 10 ? 2000 : 1 + n % 30, {}), options.precision, options.include_metadata);
    ASSERT_TRUE(expected.ok());
    std::ifstream file(dir.file(page_file_name(n)), std::ios::binary);
    const std::string written((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_EQ(written, *expected);
    EXPECT_EQ(sink.pages()[n - 1].estimated_ir_bytes, page_json_size(numbered_page(n, n < 10 ? 2000 : 1 + n % 30, {})));
  }
}

TEST(WarningCap, KeepsTheFirstAndCountsTheRest) {
  std::vector<std::string> list;
  for (int i = 0; i < 250; ++i) list.push_back("w" + std::to_string(i));
  cap_warnings(list, 100);
  ASSERT_EQ(list.size(), 100u);
  EXPECT_EQ(list[98], "w98");
  EXPECT_EQ(list.back(), "151 further warnings were omitted");
  std::vector<std::string> short_list = {"a", "b"};
  cap_warnings(short_list, 2);
  EXPECT_EQ(short_list, (std::vector<std::string>{"a", "b"}));
}

}  // namespace
}  // namespace lq
