// The head texts that format detection makes once and its sniffers share.
#include "sniff/sniff_text.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace lq {
namespace {

std::vector<std::uint8_t> bytes_of(const std::string& s) { return {s.begin(), s.end()}; }

TEST(ScopedHeadTexts, AnswersForItsOwnHeadOnly) {
  const std::vector<std::uint8_t> head = bytes_of("Title \xFF ABC");
  const std::vector<std::uint8_t> other = bytes_of("Title \xFF ABC");  // equal bytes, another buffer
  EXPECT_EQ(ScopedHeadTexts::find(head), nullptr);
  {
    const ScopedHeadTexts texts(head);
    EXPECT_EQ(ScopedHeadTexts::find(head), &texts);
    EXPECT_EQ(texts.text(), "Title \xEF\xBF\xBD ABC");
    EXPECT_EQ(texts.lower_text(), "title \xEF\xBF\xBD abc");
    EXPECT_EQ(head_text(head), "Title \xEF\xBF\xBD ABC");
    EXPECT_EQ(head_lower_text(head), "title \xEF\xBF\xBD abc");
    // A prefix of the head, as the text sniffers get it up to a NUL, is decoded anew.
    const std::span<const std::uint8_t> prefix = std::span(head).first(5);
    EXPECT_EQ(ScopedHeadTexts::find(prefix), nullptr);
    EXPECT_EQ(head_text(prefix), "Title");
    EXPECT_EQ(ScopedHeadTexts::find(other), nullptr);
    EXPECT_EQ(head_lower_text(other), "title \xEF\xBF\xBD abc");
  }
  EXPECT_EQ(ScopedHeadTexts::find(head), nullptr);
}

TEST(ScopedHeadTexts, NestedScopesAnswerInnermostFirst) {
  const std::vector<std::uint8_t> outer_head = bytes_of("OUTER");
  const std::vector<std::uint8_t> inner_head = bytes_of("INNER");
  const ScopedHeadTexts outer(outer_head);
  {
    const ScopedHeadTexts inner(inner_head);
    EXPECT_EQ(ScopedHeadTexts::find(inner_head), &inner);
    // Only the innermost answers; the outer head is decoded as usual meanwhile.
    EXPECT_EQ(ScopedHeadTexts::find(outer_head), nullptr);
    EXPECT_EQ(head_lower_text(outer_head), "outer");
  }
  EXPECT_EQ(ScopedHeadTexts::find(outer_head), &outer);
  EXPECT_EQ(ScopedHeadTexts::find(inner_head), nullptr);
}

TEST(ScopedHeadTexts, EmptyHead) {
  const std::vector<std::uint8_t> empty;
  const ScopedHeadTexts texts(empty);
  EXPECT_EQ(head_text(empty), "");
  EXPECT_EQ(head_lower_text(empty), "");
}

}  // namespace
}  // namespace lq
