// The finisher every CMMN page passes through on its way to the sink.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../capture_sink.hpp"
#include "core/page_sink.hpp"
#include "diagram/bpmn/cmmn.hpp"

namespace lq {
namespace {

using testing::CapturingSink;

TEST(CmmnPageFinisher, StampsFormatTitleAndWarnings) {
  CapturingSink sink;
  // Starts with another format name, so the check for "cmmn" below proves that the finisher
  // overwrites it; the second page starts with an empty one.
  Page untitled = new_page(1, "bpmn", 595, 842);
  add_warning(untitled, "kept");
  // "kept" is on the page and in the list but must appear once, with "added" after it.
  ASSERT_TRUE(finish_cmmn_page(sink, {"kept", "added"}, std::move(untitled)).ok());
  Page titled = new_page(2, "", 595, 842);
  // A title already set must survive; the default goes to the page without one.
  titled.title = "Claims";
  titled.description = "as set";
  ASSERT_TRUE(finish_cmmn_page(sink, {}, std::move(titled)).ok());
  // Stops the test before the indexing below could run past the end.
  ASSERT_EQ(sink.pages.size(), 2u);
  EXPECT_EQ(sink.pages[0].source_format, "cmmn");
  EXPECT_EQ(sink.pages[0].title, "CMMN case plan");
  EXPECT_EQ(sink.pages[0].warnings, (std::vector<std::string>{"kept", "added"}));
  EXPECT_EQ(sink.pages[1].source_format, "cmmn");
  EXPECT_EQ(sink.pages[1].title, "Claims");
  EXPECT_EQ(sink.pages[1].description, "as set");
}

TEST(CmmnPageFinisher, ReturnsTheSinkError) {
  // The sink is given an error to report, which must come back with its message unchanged.
  CapturingSink sink(0, ConvertError::io("disk full"));
  const Status status = finish_cmmn_page(sink, {}, new_page(1, "cmmn", 595, 842));
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error().message, "disk full");
}

}  // namespace
}  // namespace lq
