// The walk of a Word main story into blocks, the code-page decoder behind 8-bit text and the
// Outlook attachment count, at the level where the page renderer cannot hide a difference
// (empty paragraphs, runs of spaces, a no-break space).
#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "../compound_fixture.hpp"
#include "base/legacy_text.hpp"
#include "input/compound_check.hpp"
#include "legacy_office/internal.hpp"

namespace lq {
namespace {

using legacy_office::word_text_to_blocks;

// Each block as text: a paragraph's text, "<break>" for a page break.
std::vector<std::string> shown(const std::vector<DocumentBlock>& blocks) {
  std::vector<std::string> out;
  for (const DocumentBlock& b : blocks) {
    if (const auto* p = std::get_if<DocumentBlock::Paragraph>(&b.v)) {
      out.push_back(p->text);
    } else if (std::holds_alternative<DocumentBlock::PageBreak>(b.v)) {
      out.push_back("<break>");
    } else {
      out.push_back("<other>");
    }
  }
  return out;
}

std::vector<std::string> walk(const std::string& text, std::vector<std::string>* warnings_out = nullptr) {
  std::vector<std::string> warnings;
  auto blocks = word_text_to_blocks(text, warnings);
  EXPECT_TRUE(blocks.ok()) << (blocks.ok() ? "" : blocks.error().message);
  if (warnings_out) *warnings_out = warnings;
  return blocks.ok() ? shown(*blocks) : std::vector<std::string>{};
}

TEST(Word97Blocks, SeparatorsTabsAndMarksAsWritten) {
  // A row of cells is a table block; the paragraph mark after its row-end mark is an empty
  // paragraph of its own.
  EXPECT_EQ(walk("A\x07"
                 "B\x07\x07\r"),
            (std::vector<std::string>{"<other>", ""}));
  EXPECT_EQ(walk("a\tb\r"), (std::vector<std::string>{"a    b"}));
  EXPECT_EQ(walk("a\r\rb\r"), (std::vector<std::string>{"a", "", "b"}));
  EXPECT_EQ(walk("x\x0cy"), (std::vector<std::string>{"x", "<break>", "y"}));
  EXPECT_EQ(walk("a\xC2\xA0"
                 "b"),
            (std::vector<std::string>{"a\xC2\xA0"
                                      "b"}));
}

TEST(Word97Blocks, CellMarksMakeTableRows) {
  std::vector<std::string> warnings;
  auto blocks = word_text_to_blocks(
      "A\x07"
      "B\x07\x07"
      "C\x07\x07\rafter\r",
      warnings);
  ASSERT_TRUE(blocks.ok());
  ASSERT_EQ(blocks->size(), 3u);
  const auto* table = std::get_if<DocumentBlock::Table>(&(*blocks)[0].v);
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->table.header, (std::vector<std::string>{"A", "B"}));
  ASSERT_EQ(table->table.rows.size(), 1u);
  EXPECT_EQ(table->table.rows[0], (std::vector<std::string>{"C"}));
  ASSERT_NE(table->look, nullptr);
  EXPECT_EQ(table->look->header, (std::vector<std::uint32_t>{0x0F, 0x0F}));
  EXPECT_EQ(shown(*blocks)[2], "after");
}

TEST(Word97Blocks, ControlsWarnOnce) {
  std::vector<std::string> warnings;
  EXPECT_EQ(walk("a\x1e"
                 "b\x1f"
                 "c\x1e\r",
                 &warnings),
            (std::vector<std::string>{"abc"}));
  EXPECT_EQ(warnings, (std::vector<std::string>{
                          "legacy Word object anchors or nonprinting controls were omitted or shown as placeholders"}));
}

TEST(Word97Blocks, BlockLimit) {
  std::vector<std::string> warnings;
  EXPECT_TRUE(word_text_to_blocks(std::string(200000, '\r'), warnings).ok());
  auto over = word_text_to_blocks(std::string(200000, '\r') + "x", warnings);
  ASSERT_FALSE(over.ok());
  EXPECT_EQ(over.error().message, "legacy Word document exceeds 200000 text blocks");
  // A page break after the 200000th block also counts.
  auto page = word_text_to_blocks(std::string(199999, '\r') + "\x0c", warnings);
  ASSERT_FALSE(page.ok());
  EXPECT_EQ(page.error().kind, ErrorKind::LimitExceeded);
}

TEST(LegacyText, SingleByteTablesFollowTheWebIndexes) {
  const auto decode = [](std::string_view label, std::string bytes, bool* replaced) {
    std::string out;
    *replaced = LegacyTextDecoder::open(label)->decode_append(
        std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), out);
    return out;
  };
  bool replaced = true;
  EXPECT_EQ(decode("windows-1252", "\x80\x81\xE9", &replaced), "\xE2\x82\xAC\xC2\x81\xC3\xA9");
  EXPECT_FALSE(replaced);  // 0x81 is unassigned and reads as U+0081
  EXPECT_EQ(decode("windows-1253", "\xAA", &replaced), "\xEF\xBF\xBD");
  EXPECT_TRUE(replaced);
  // No composition in code page 1258: a base letter and a combining mark stay two characters.
  EXPECT_EQ(decode("windows-1258", "a\xEC", &replaced), "a\xCC\x81");
  EXPECT_EQ(decode("shift_jis", "\x93\xfa\x82", &replaced), "\xE6\x97\xA5\xEF\xBF\xBD");  // cut-off lead byte
  EXPECT_TRUE(replaced);
  EXPECT_FALSE(LegacyTextDecoder::open("utf-7").has_value());
}

TEST(CompoundCheck, CountsAttachmentStoragesOnly) {
  test::CompoundFixture fx;
  fx.storage("__ATTACH_VERSION1.0_#0000000A");
  const int nested = fx.storage("__attach_version1.0_#00000001");
  fx.storage("__attach_version1.0_#00000002", nested);
  fx.stream("__attach_version1.0_#00000003", "x");
  fx.storage("__attach_version1.0_00000004");
  const std::vector<std::uint8_t> bytes = fx.build();
  auto file = CompoundFile::open_bytes(bytes);
  ASSERT_TRUE(file.ok());
  EXPECT_EQ(count_msg_attachments(*file), 3u);
  EXPECT_TRUE(check_compound_directory(*file, bytes.size(), CompoundMember::OutlookMsg).ok());
}

}  // namespace
}  // namespace lq
