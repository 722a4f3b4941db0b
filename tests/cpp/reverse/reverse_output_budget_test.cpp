// The output budget of a reverse call: the file is held to a page's worth of bytes for each
// page it holds (one for the one-drawing targets) and to the total, as it is written; past
// it the call fails with the limit's message and leaves no file, not even a temporary one.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "../scratch_dir.hpp"
#include "detect/detect.hpp"
#include "reverse/reverse.hpp"

namespace lq {
namespace {

std::string long_path_svg(int segments) {
  std::string d = "M0 0";
  for (int i = 0; i < segments; ++i) d += " l1 1";
  return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100\" height=\"100\"><path d=\"" + d + "\"/></svg>";
}

std::size_t files_in(const std::string& dir) {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir)) ++n;
  return n;
}

TEST(ReverseOutputBudget, AFileOverItsBudgetFailsAndLeavesNothing) {
  struct Case {
    const char* name;
    std::uint64_t page_bytes, total_bytes;
    std::string message;
  } cases[] = {
      {"out.stl", 20000, 1 << 30, "reverse stl output exceeds 20000 bytes"},
      {"out.dxf", 3000, 1 << 30, "reverse dxf output exceeds 3000 bytes"},
      {"out.dxf", 1 << 30, 2500, "reverse dxf output exceeds 2500 bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.message);
    test::ScratchDir dir;
    const std::string input = dir.write("in/page.svg", long_path_svg(2000));
    const std::string out_dir = dir.file("out");
    std::filesystem::create_directories(out_dir);
    auto r = reverse_svg(input, out_dir + "/" + c.name, ReverseOptions{}, detect_format_bytes,
                         OutputBudget{c.page_bytes, c.total_bytes});
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().kind, ErrorKind::LimitExceeded);
    EXPECT_EQ(r.error().message, c.message);
    EXPECT_EQ(files_in(out_dir), 0u);
  }
}

TEST(ReverseOutputBudget, AFileWithinItsBudgetIsWritten) {
  test::ScratchDir dir;
  const std::string input = dir.write("in/page.svg", long_path_svg(20));
  const std::string output = dir.file("out.dxf");
  auto r = reverse_svg(input, output, ReverseOptions{}, detect_format_bytes, OutputBudget{1 << 20, 1 << 20});
  ASSERT_TRUE(r.ok()) << r.error().message;
  EXPECT_GT(std::filesystem::file_size(output), 0u);
}

}  // namespace
}  // namespace lq
