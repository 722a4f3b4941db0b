// Text measuring and line breaking of the block renderer: plain wrapping, fitting with an
// ellipsis, styled advances and the styled line builder.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "blocks_html/document_blocks.hpp"

namespace lq {
namespace {

using Lines = std::vector<std::string>;

struct WrapCase {
  const char* name;
  std::string text;
  double width;
  double advance;
  Lines expected;
};

TEST(LayoutWrapText, Cases) {
  const WrapCase cases[] = {
      {"empty text is one line", "", 487, 6.38, {""}},
      {"blank text comes back unchanged", "   ", 487, 6.38, {"   "}},
      {"blank pieces yield no line", "a\n\nb", 487, 6.38, {"a", "b"}},
      {"white space collapses to one space", "  a  \t  b   ", 487, 6.38, {"a b"}},
      {"a line takes what fits exactly", "ab cd", 5, 1, {"ab cd"}},
      {"the next word moves down", "ab cd", 4.9, 1, {"ab", "cd"}},
      {"a long word is not split", "abcdefgh ij", 3, 1, {"abcdefgh", "ij"}},
      {"wide characters break anywhere", "一二三四", 3.6, 1, {"一二", "三四"}},
      {"closing punctuation stays with its character", "漢。字", 4, 1, {"漢。", "字"}},
      // A space written beside a wide character is kept; none is added where there was none.
      {"a written space after a wide character is kept", "一二 abc", 100, 1, {"一二 abc"}},
      {"a written space before a wide character is kept", "abc 一", 100, 1, {"abc 一"}},
      {"wide characters and words that touch stay touching", "abc一二def", 100, 1, {"abc一二def"}},
      {"a run of spaces beside a wide character is one space", "世界よ,   こんにちは", 100, 1, {"世界よ, こんにちは"}},
      {"wide text still breaks between any two characters", "一二三 ab", 2.5, 1, {"一", "二", "三", "ab"}},
      {"Latin words keep their space", "ab  cd", 100, 1, {"ab cd"}},
      {"an ideographic space is white space", "a\u3000b", 100, 1, {"a b"}},
      {"an ellipsis after a wide character is narrow", "一… a", 100, 1, {"一… a"}},
      {"newlines always break", "a b\nc", 100, 1, {"a b", "c"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(wrap_text(c.text, c.width, c.advance), c.expected) << c.name;
  }
}

TEST(LayoutWrapText, WideCharactersCountOnePointEightAdvances) {
  // Two wide characters measure 3.6 advances: they fit 3.6 but not 3.5.
  EXPECT_EQ(wrap_text("一二", 3.6, 1), (Lines{"一二"}));
  EXPECT_EQ(wrap_text("一二", 3.5, 1), (Lines{"一", "二"}));
}

TEST(LayoutWrapTextBreakingWords, Cases) {
  const WrapCase cases[] = {
      {"words that fit wrap as usual", "ab cd", 4.9, 1, {"ab", "cd"}},
      {"a word wider than the line is cut between characters", "abcdefgh ij", 3, 1, {"abc", "def", "gh", "ij"}},
      {"a cut piece holds one character even when none fits", "abc", 0.5, 1, {"a", "b", "c"}},
      {"a wide character counts 1.8 in a cut", "a一二b", 3, 1, {"a一", "二b"}},
      {"a cut never splits a multibyte character", "ééééé", 2, 1, {"éé", "éé", "é"}},
      {"newlines still break", "abcd\nef", 2, 1, {"ab", "cd", "ef"}},
      {"empty text is one line", "", 10, 1, {""}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(wrap_text_breaking_words(c.text, c.width, c.advance), c.expected) << c.name;
  }
}

Lines wrapped_one_at_a_time(std::string_view text, double width, double advance, std::string* owner = nullptr) {
  Lines lines;
  LineWrapper wrapper(text, width, advance, owner);
  while (std::optional<std::string> line = wrapper.next()) lines.push_back(std::move(*line));
  EXPECT_FALSE(wrapper.next().has_value()) << "a finished wrapper stays finished";
  return lines;
}

TEST(LayoutLineWrapper, LinesComeOneAtATime) {
  // Lines whose words keep the piece's own spacing are slices of it; others are rebuilt
  // with single spaces; both read the same as from wrap_text.
  const std::string texts[] = {"",
                               "   ",
                               "ab cd ef gh",
                               " ab  cd\tef \n\n gh ij ",
                               "一二三四 ab",
                               "漢。字 x\u3000y",
                               "ab\xff cd \xe4\xb8",
                               "abcdefgh ij"};
  for (const std::string& text : texts) {
    for (const double width : {0.5, 3.0, 4.0, 5.0, 100.0}) {
      EXPECT_EQ(wrapped_one_at_a_time(text, width, 1), wrap_text(text, width, 1)) << text << " at " << width;
    }
  }
  EXPECT_EQ(wrapped_one_at_a_time(" ab  cd\tef ", 100, 1), (Lines{"ab cd ef"}));
  EXPECT_EQ(wrapped_one_at_a_time("ab cd\nef", 100, 1), (Lines{"ab cd", "ef"}));
}

TEST(LayoutLineWrapper, AWholeTextLineMovesOutOfItsOwner) {
  std::string one(1000, 'y');
  const char* storage = one.data();
  LineWrapper wrapper(one, 10, 1, &one);
  std::optional<std::string> line = wrapper.next();
  ASSERT_TRUE(line.has_value());
  EXPECT_EQ(*line, std::string(1000, 'y'));
  EXPECT_EQ(line->data(), storage) << "the line took the owner's storage";
  EXPECT_FALSE(wrapper.next().has_value());

  // Text that breaks, or is trimmed, is copied line by line and its owner keeps it.
  std::string two = "ab cd";
  EXPECT_EQ(wrapped_one_at_a_time(two, 2, 1, &two), (Lines{"ab", "cd"}));
  EXPECT_EQ(two, "ab cd");
  std::string padded(" " + std::string(100, 'z') + " ");
  EXPECT_EQ(wrapped_one_at_a_time(padded, 10, 1, &padded), (Lines{std::string(100, 'z')}));
  EXPECT_EQ(padded.size(), 102u);

  // An owner that does not hold the text is not touched.
  std::string other(1000, 'q');
  const std::string text(1000, 'y');
  EXPECT_EQ(wrapped_one_at_a_time(text, 10, 1, &other), (Lines{text}));
  EXPECT_EQ(other, std::string(1000, 'q'));
}

// A text that is one line as it stands comes back whole, and one that only looks so (white
// space to drop or join, a width at the edge, a character that is not printable ASCII) reads
// as the token scan makes it.
TEST(LayoutLineWrapper, WholeLinesAsTheyStand) {
  struct Case {
    const char* name;
    std::string text;
    double width;
    bool keep_spaces;
    Lines expected;
  };
  // "ab cd ef" at the advance 0.1: each word's characters added one by one, then the line's
  // space and word widths added to it in turn.
  const double word = 0.0 + 0.1 + 0.1;
  double eight = word;
  eight += 0.1 + word;
  eight += 0.1 + word;
  const Case cases[] = {
      {"printable words and single spaces", "ab cd ef", 100, false, {"ab cd ef"}},
      {"exactly as wide as the line", "ab cd ef", 8, false, {"ab cd ef"}},
      {"one hair too wide", "ab cd ef", std::nextafter(8.0, 0.0), false, {"ab cd", "ef"}},
      {"runs of spaces joined", "ab  cd", 100, false, {"ab cd"}},
      {"runs of spaces kept", "ab  cd", 100, true, {"ab  cd"}},
      {"a kept run where the line breaks is dropped", "ab   cd", 4, true, {"ab", "cd"}},
      {"a tab is white space", "ab\tcd", 100, true, {"ab cd"}},
      {"leading and trailing spaces trimmed", " ab cd ", 100, true, {"ab cd"}},
      {"a newline breaks", "ab\ncd", 100, false, {"ab", "cd"}},
      {"a wide character", "ab 一二", 100, false, {"ab 一二"}},
      {"no-break space is white space", "ab\u00a0cd", 100, false, {"ab cd"}},
      {"ill-formed bytes pass", "ab\xff", 100, false, {"ab\xff"}},
  };
  for (const Case& c : cases) {
    Lines lines;
    LineWrapper wrapper(c.text, c.width, 1);
    wrapper.keep_spaces(c.keep_spaces);
    while (std::optional<std::string> line = wrapper.next()) lines.push_back(std::move(*line));
    EXPECT_EQ(lines, c.expected) << c.name;
  }
  EXPECT_EQ(wrap_text("ab cd ef", eight, 0.1), (Lines{"ab cd ef"}));
  EXPECT_EQ(wrap_text("ab cd ef", std::nextafter(eight, 0.0), 0.1), (Lines{"ab cd", "ef"}));
  // A whole line moves out of its owner.
  std::string owned = "abcdefgh ijklmnop qrstu";
  const char* storage = owned.data();
  LineWrapper wrapper(owned, 100, 1, &owned);
  std::optional<std::string> line = wrapper.next();
  ASSERT_TRUE(line.has_value());
  EXPECT_EQ(*line, "abcdefgh ijklmnop qrstu");
  EXPECT_EQ(line->data(), storage) << "the line took the owner's storage";
  EXPECT_FALSE(wrapper.next().has_value());
}

// next_view gives the lines one at a time, each still whole when it is read: also a line
// made of words joined again, after which the next line is begun in the wrapper's buffer
// before the caller reads it.
TEST(LayoutLineWrapper, ViewsAreWholeLines) {
  struct Case {
    std::string text;
    double width;
    bool keep_spaces;
    Lines expected;
  };
  const Case cases[] = {
      {"", 10, false, {""}},
      {"   ", 10, false, {"   "}},
      {"ab cd ef", 100, false, {"ab cd ef"}},
      {"ab  cd   ef  gh", 5, false, {"ab cd", "ef gh"}},
      {"  a  b  c  d  e  f  ", 3, false, {"a b", "c d", "e f"}},
      {"ab   cd   ef", 7, true, {"ab   cd", "ef"}},
      {"one\ttwo\tthree four", 7, false, {"one two", "three", "four"}},
      {"abcdefgh ij kl\n\nmn  op", 3, false, {"abcdefgh", "ij", "kl", "mn", "op"}},
      {"x\u00a0y\u00a0z w", 5, false, {"x y z", "w"}},
  };
  for (const Case& c : cases) {
    LineWrapper by_view(c.text, c.width, 1);
    by_view.keep_spaces(c.keep_spaces);
    Lines got;
    while (std::optional<std::string_view> line = by_view.next_view()) got.emplace_back(*line);
    EXPECT_EQ(got, c.expected) << c.text;
    LineWrapper by_copy(c.text, c.width, 1);
    by_copy.keep_spaces(c.keep_spaces);
    Lines copied;
    while (std::optional<std::string> line = by_copy.next()) copied.push_back(std::move(*line));
    EXPECT_EQ(copied, c.expected) << c.text;
  }
}

struct FitCase {
  const char* name;
  std::string text;
  double width;
  double advance;
  std::string expected;
};

// A word's width is its advances added one by one, which for 0.1 is not the product (eight
// of them sum to 0.7999999999999999): a line exactly as wide as that sum holds the word, one
// a hair narrower does not. This holds for short and very long words, and for any number of
// advances used on one thread, including wrappers of different advances alive together.
TEST(LayoutLineWrapper, WordWidthIsTheCharacterByCharacterSum) {
  const auto summed = [](std::size_t chars, double advance) {
    double width = 0;
    for (std::size_t i = 0; i < chars; ++i) width += advance;
    return width;
  };
  for (const std::size_t chars : {std::size_t{8}, std::size_t{1024}, std::size_t{1025}, std::size_t{3000}}) {
    const std::string word(chars, 'y');
    const std::string text = "x " + word;
    for (int k = 0; k < 20; ++k) {
      const double advance = 0.1 + 0.01 * k;
      const double exact = summed(1, advance) + advance + summed(chars, advance);
      std::string other_text = "p q";
      LineWrapper other(other_text, 1e9, 7.25);  // another advance on the same thread
      EXPECT_EQ(wrap_text(text, exact, advance), (Lines{text})) << chars << " at " << advance;
      EXPECT_EQ(wrap_text(text, std::nextafter(exact, 0.0), advance), (Lines{"x", word})) << chars << " at " << advance;
      EXPECT_EQ(other.next(), std::optional<std::string>("p q"));
    }
  }
}

TEST(LayoutFitText, Cases) {
  const FitCase cases[] = {
      {"a text that just fits is unchanged", "abcd", 4, 1, "abcd"},
      {"one advance narrower cuts with an ellipsis", "abcd", 3, 1, "ab…"},
      {"less than one advance leaves the ellipsis", "abcd", 0.5, 1, "…"},
      {"a wide character counts 1.8", "一", 1.8, 1, "一"},
      {"a wide character that does not fit", "一a", 2.7, 1, "…"},
      {"the empty text with room", "", 0, 1, ""},
      {"the empty text without room", "", -1, 1, "…"},
  };
  for (const auto& c : cases) EXPECT_EQ(fit_text(c.text, c.width, c.advance), c.expected) << c.name;
}

TEST(LayoutStyledAdvance, SizeClampWideAndBold) {
  StyledRun plain;
  EXPECT_DOUBLE_EQ(styled_advance(U'a', plain, 10), 5.5);
  EXPECT_DOUBLE_EQ(styled_advance(U'一', plain, 10), 9.9);
  StyledRun tiny;
  tiny.font_size = 0;
  EXPECT_DOUBLE_EQ(styled_advance(U'a', tiny, 10), 0.55);
  StyledRun huge;
  huge.font_size = 2000;
  EXPECT_DOUBLE_EQ(styled_advance(U'a', huge, 10), 512 * 0.55);
  StyledRun bold;
  bold.bold = true;
  EXPECT_DOUBLE_EQ(styled_advance(U'a', bold, 10), 5.5 * 1.05);
  StyledRun not_bold;
  not_bold.bold = false;
  EXPECT_DOUBLE_EQ(styled_advance(U'a', not_bold, 10), 5.5);
}

StyledRun run(std::string text, std::optional<bool> bold = std::nullopt, std::optional<double> size = std::nullopt) {
  StyledRun r;
  r.text = std::move(text);
  r.bold = bold;
  r.font_size = size;
  return r;
}

// The lines of a builder as texts, one text per run, runs joined by '|'.
std::vector<std::string> line_texts(const std::vector<std::vector<StyledRun>>& lines) {
  std::vector<std::string> out;
  for (const auto& line : lines) {
    std::string s;
    for (std::size_t i = 0; i < line.size(); ++i) s += (i ? "|" : "") + line[i].text;
    out.push_back(s);
  }
  return out;
}

std::vector<std::string> build(double width, double size, const std::vector<StyledRun>& runs) {
  RichLineBuilder b(width, size);
  for (const auto& r : runs) b.push_run(r);
  return line_texts(b.finish_lines());
}

TEST(LayoutRichLines, SpacesCollapseAndNeverEdgeALine) {
  EXPECT_EQ(build(100, 10, {run("a  b")}), (std::vector<std::string>{"a b"}));
  EXPECT_EQ(build(100, 10, {run("  a  ")}), (std::vector<std::string>{"a"}));
  EXPECT_EQ(build(100, 10, {run("a\n\n\nb")}), (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(build(100, 10, {run(" \t\n ")}).empty());
}

TEST(LayoutRichLines, SpaceTakesTheStyleOfItsRun) {
  RichLineBuilder b(487, 11);
  b.push_run(run("Hello ", true));
  b.push_run(run("world"));
  const auto lines = b.finish_lines();
  ASSERT_EQ(lines.size(), 1u);
  ASSERT_EQ(lines[0].size(), 2u);
  EXPECT_EQ(lines[0][0].text, "Hello ");
  EXPECT_EQ(lines[0][0].bold, std::optional<bool>(true));
  EXPECT_EQ(lines[0][1].text, "world");
  EXPECT_FALSE(lines[0][1].bold.has_value());
}

TEST(LayoutRichLines, BreaksBetweenWordsAtTheWidth) {
  // At size 10 a narrow character is 5.5 wide: "ab cd" is 27.5, "ab" 11.
  EXPECT_EQ(build(27.5, 10, {run("ab cd")}), (std::vector<std::string>{"ab cd"}));
  EXPECT_EQ(build(27, 10, {run("ab cd")}), (std::vector<std::string>{"ab", "cd"}));
}

TEST(LayoutRichLines, ClosingPunctuationNeverStartsALine) {
  // "一" fills a 10-point line at size 10 (9.9); "。" alone stays after it.
  EXPECT_EQ(build(10, 10, {run("一。")}), (std::vector<std::string>{"一。"}));
  // A word wider than the line breaks by character, but not before "…".
  EXPECT_EQ(build(12, 10, {run("abc…")}), (std::vector<std::string>{"ab", "c…"}));
  EXPECT_EQ(build(12, 10, {run("ab…")}), (std::vector<std::string>{"ab…"}));
}

TEST(LayoutRichLines, EqualStylesMergeAndUnsetDiffersFromFalse) {
  EXPECT_EQ(build(487, 11, {run("a"), run("b")}), (std::vector<std::string>{"ab"}));
  EXPECT_EQ(build(487, 11, {run("a", false), run("b")}), (std::vector<std::string>{"a|b"}));
}

TEST(LayoutRichLines, NanSizeNeverEqualsItself) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  StyledRun a = run("a", std::nullopt, nan);
  StyledRun b = run("b", std::nullopt, nan);
  EXPECT_FALSE(same_style(a, b));
  std::vector<StyledRun> runs;
  append_styled_text(runs, "a", a);
  append_styled_text(runs, "b", b);
  EXPECT_EQ(runs.size(), 2u);
}

}  // namespace
}  // namespace lq
