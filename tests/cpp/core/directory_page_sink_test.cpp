// The directory sink keeps its own copy of the output directory: a sink made from a
// temporary path still writes into that directory afterwards.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "../scratch_dir.hpp"
#include "core/page_sink.hpp"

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
  EXPECT_TRUE(std::filesystem::is_regular_file(dir.file("page-0001.svg")));
  EXPECT_TRUE(std::filesystem::is_regular_file(dir.file("page-0002.svg")));
  ASSERT_EQ(sink.pages().size(), 2u);
  EXPECT_EQ(sink.pages()[1].svg, "page-0002.svg");
  EXPECT_EQ(other, std::string(dir.path().size(), 'x'));
}

}  // namespace
}  // namespace lq
