// The Word formatting readers at the level where a page cannot show a difference: the
// operation walk's sizes, the style chain's order and its loops, the formatted pages' runs
// and their mapping onto character positions through 8-bit and 16-bit pieces.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "legacy_office/word97_format.hpp"

namespace lq {
namespace {

using legacy_office::Bytes;
using legacy_office::WordCpRun;
using legacy_office::WordFcRun;
using legacy_office::WordPieceSpan;
using legacy_office::WordSprm;
using legacy_office::WordSprmReader;

void put16(std::vector<std::uint8_t>& out, std::uint16_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void put32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v) {
  for (int k = 0; k < 4; ++k) out[at + k] = static_cast<std::uint8_t>(v >> (8 * k));
}

TEST(WordSprms, OperandSizesFollowTheSpraBitsAndTheSpecialForms) {
  std::vector<std::uint8_t> g;
  put16(g, 0x0835), g.push_back(1);                             // one byte
  put16(g, 0x4A43), put16(g, 24);                               // two bytes
  put16(g, 0x6870), g.insert(g.end(), {1, 2, 3, 0});            // four bytes
  put16(g, 0xC615), g.push_back(2), g.insert(g.end(), {9, 9});  // variable: its size byte
  put16(g, 0xD608), put16(g, 4), g.insert(g.end(), {7, 7, 7});  // table definition: two size bytes, less one
  put16(g, 0x4A43), g.push_back(1);                             // runs past the end: the walk stops
  WordSprmReader reader(g);
  WordSprm sprm;
  std::vector<std::pair<std::uint16_t, std::size_t>> seen;
  while (reader.next(sprm)) seen.emplace_back(sprm.code, sprm.operand.size());
  const std::vector<std::pair<std::uint16_t, std::size_t>> expected = {
      {0x0835, 1}, {0x4A43, 2}, {0x6870, 4}, {0xC615, 2}, {0xD608, 3}};
  EXPECT_EQ(seen, expected);
}

TEST(WordSprms, TogglesTakeTheStylesValue) {
  legacy_office::WordCharProps style;
  style.bold = true;
  for (const auto& [operand, bold] :
       std::vector<std::pair<std::uint8_t, bool>>{{0, false}, {1, true}, {0x80, true}, {0x81, false}}) {
    std::vector<std::uint8_t> g;
    put16(g, 0x0835), g.push_back(operand);
    legacy_office::WordCharProps props;
    legacy_office::apply_word_char_sprms(g, props, style);
    ASSERT_TRUE(props.bold.has_value());
    EXPECT_EQ(*props.bold, bold) << int(operand);
  }
}

// An STSH of paragraph styles: each (base, size in half-points) or none for an empty slot.
std::vector<std::uint8_t> style_sheet(const std::vector<std::pair<std::uint16_t, std::uint16_t>>& styles) {
  std::vector<std::uint8_t> out;
  put16(out, 18);
  put16(out, static_cast<std::uint16_t>(styles.size())), put16(out, 10);
  for (int k = 0; k < 7; ++k) put16(out, 0);
  for (std::size_t istd = 0; istd < styles.size(); ++istd) {
    std::vector<std::uint8_t> std_bytes;
    put16(std_bytes, 0x0FFE), put16(std_bytes, static_cast<std::uint16_t>(1 | (styles[istd].first << 4)));
    put16(std_bytes, 2), put16(std_bytes, 0), put16(std_bytes, 0);
    put16(std_bytes, 1), put16(std_bytes, 'S'), put16(std_bytes, 0);          // the name "S"
    put16(std_bytes, 2), put16(std_bytes, static_cast<std::uint16_t>(istd));  // PAPX: the istd alone
    std::vector<std::uint8_t> chpx;
    if (styles[istd].second) put16(chpx, 0x4A43), put16(chpx, styles[istd].second);
    put16(std_bytes, static_cast<std::uint16_t>(chpx.size()));
    std_bytes.insert(std_bytes.end(), chpx.begin(), chpx.end());
    put16(out, static_cast<std::uint16_t>(std_bytes.size()));
    out.insert(out.end(), std_bytes.begin(), std_bytes.end());
  }
  return out;
}

TEST(WordStyleSheet, StylesInheritAlongTheirBasesAndLoopsEndTheChain) {
  // 0: 12 pt; 1 on 0 without a size; 2 on 1 at 9 pt; 3 and 4 based on each other; 5 on itself.
  const auto sheet =
      legacy_office::read_word_style_sheet(style_sheet({{0x0FFF, 24}, {0, 0}, {1, 18}, {4, 20}, {3, 0}, {5, 0}}));
  ASSERT_TRUE(sheet.read);
  ASSERT_EQ(sheet.styles.size(), 6u);
  EXPECT_EQ(sheet.styles[0].chars.size, 12.0);
  EXPECT_EQ(sheet.styles[1].chars.size, 12.0);
  EXPECT_EQ(sheet.styles[2].chars.size, 9.0);
  EXPECT_EQ(sheet.styles[3].chars.size, 10.0);
  EXPECT_EQ(sheet.styles[4].chars.size, 10.0);
  EXPECT_FALSE(sheet.styles[5].chars.size.has_value());
}

TEST(WordStyleSheet, ATruncatedSheetKeepsTheStylesBeforeTheFault) {
  std::vector<std::uint8_t> bytes = style_sheet({{0x0FFF, 24}, {0, 18}});
  bytes.resize(bytes.size() - 3);
  const auto sheet = legacy_office::read_word_style_sheet(bytes);
  ASSERT_EQ(sheet.styles.size(), 2u);
  EXPECT_EQ(sheet.styles[0].chars.size, 12.0);
  EXPECT_FALSE(sheet.styles[1].paragraph);
}

// A WordDocument of one character FKP at page 1 with the given runs (no properties), and its bin table.
struct Fkp {
  std::vector<std::uint8_t> stream = std::vector<std::uint8_t>(1024);
  std::vector<std::uint8_t> bte = std::vector<std::uint8_t>(12);
};

Fkp chpx_fkp(const std::vector<std::uint32_t>& fcs) {
  Fkp f;
  for (std::size_t i = 0; i < fcs.size(); ++i) put32(f.stream, 512 + 4 * i, fcs[i]);
  f.stream[1023] = static_cast<std::uint8_t>(fcs.size() - 1);
  put32(f.bte, 0, fcs.front()), put32(f.bte, 4, fcs.back()), put32(f.bte, 8, 1);
  return f;
}

TEST(WordFkp, RunsAreReadInFileOrderAndOverlapsAreCut) {
  Fkp f = chpx_fkp({100, 110, 120, 130});
  std::vector<WordFcRun> runs = legacy_office::read_word_fkp_runs(f.stream, f.bte, false);
  ASSERT_EQ(runs.size(), 3u);
  EXPECT_EQ(runs[1].fc_begin, 110u);
  EXPECT_EQ(runs[2].fc_end, 130u);
  // The same page listed twice: its runs are kept once.
  std::vector<std::uint8_t> twice(20);
  put32(twice, 0, 100), put32(twice, 4, 130), put32(twice, 8, 130), put32(twice, 12, 1), put32(twice, 16, 1);
  runs = legacy_office::read_word_fkp_runs(f.stream, twice, false);
  EXPECT_EQ(runs.size(), 3u);
  // A page past the stream ends the walk.
  put32(f.bte, 8, 9);
  EXPECT_TRUE(legacy_office::read_word_fkp_runs(f.stream, f.bte, false).empty());
}

TEST(WordFkp, RunsLieOverCharactersThroughEightAndSixteenBitPieces) {
  const std::vector<WordFcRun> runs = {
      {1000, 1004, {}, 0}, {1004, 1010, {}, 0}, {2000, 2003, {}, 0}, {2003, 2010, {}, 0}};
  // CPs 0..10 as bytes from 1000; CPs 10..15 as UTF-16 from 2000 (the run boundary at 2003
  // falls inside the character at 2002..2004).
  const std::vector<WordPieceSpan> pieces = {{0, 10, 1000, true}, {10, 15, 2000, false}};
  const std::vector<WordCpRun> cps = legacy_office::word_cp_runs(pieces, runs, 14);
  ASSERT_EQ(cps.size(), 4u);
  EXPECT_EQ(cps[0].cp_begin, 0u);
  EXPECT_EQ(cps[0].cp_end, 4u);
  EXPECT_EQ(cps[1].cp_begin, 4u);
  EXPECT_EQ(cps[1].cp_end, 10u);
  EXPECT_EQ(cps[2].cp_begin, 10u);
  EXPECT_EQ(cps[2].cp_end, 12u);
  EXPECT_EQ(cps[3].cp_begin, 11u);
  EXPECT_EQ(cps[3].cp_end, 14u);  // clipped to the story
  EXPECT_EQ(cps[3].run, 3u);
}

}  // namespace
}  // namespace lq
