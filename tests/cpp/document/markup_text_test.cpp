// The shared Markdown pieces (image finder, reference definitions and expansion, inline
// text), the legacy text decoder and the subtitle timestamps: the exact texts and offsets
// the block grammars rely on.
#include <gtest/gtest.h>

#include <string>

#include "markup/internal.hpp"
#include "markup/markup_text.hpp"

namespace lq {
namespace {

// An odd backslash before the image escapes it, while two backslashes are an escaped backslash and
// leave it alive. Images inside a code span are skipped, but a span that has closed does not hide
// what follows. In the last row the first opener has no destination of its own, so its alt text
// runs on to the next bracket and parenthesis pair.
TEST(MarkdownImages, MatchesAndRefusals) {
  struct Case {
    const char* text;
    std::size_t count;
    const char* alt;
    const char* source;
  };
  const Case cases[] = {
      {"![a](b.png)", 1, "a", "b.png"},
      {"\\![a](b.png)", 0, "", ""},
      {"\\\\![a](b.png)", 1, "a", "b.png"},
      {"`x ![a](b.png) y`", 0, "", ""},
      {"``a`` ![a](b.png)", 1, "a", "b.png"},
      {"![a](b.png \"a title\")", 1, "a", "b.png"},
      {"![a](<my pic.png>)", 1, "a", "my pic.png"},
      {"![a](<>)", 0, "", ""},
      {"![a](f(1).png)", 0, "", ""},
      {"![x] and ![y](y.png)", 1, "x] and ![y", "y.png"},
  };
  for (const Case& c : cases) {
    const auto matches = find_markdown_images(c.text);
    ASSERT_EQ(matches.size(), c.count) << c.text;
    // Rows that expect no match have nothing at index 0, so their alt and source are only fillers.
    if (c.count == 1) {
      EXPECT_EQ(matches[0].alt, c.alt) << c.text;
      EXPECT_EQ(matches[0].source, c.source) << c.text;
    }
  }
  // Offsets are in bytes and the end is exclusive: the image starts at 2 and is 11 bytes long,
  // which gives 13.
  const auto spans = find_markdown_images("x ![a](b.png) y");
  ASSERT_EQ(spans.size(), 1u);
  EXPECT_EQ(spans[0].start, 2u);
  EXPECT_EQ(spans[0].end, 13u);
}

// All 200000 openers share one tail that never closes. A finder that searched to the end of the
// text again from each of them would take some 40 billion steps, so quadratic work shows as a test
// that hardly ends.
TEST(MarkdownImages, ManyCandidatesStayLinear) {
  std::string text;
  for (int i = 0; i < 200000; ++i) text += "![";
  text += "](";
  EXPECT_TRUE(find_markdown_images(text).empty());
  // Past the cap the finder returns the matches it has instead of failing, so a caller sees no
  // sign that more images followed.
  std::string many;
  for (int i = 0; i < 10005; ++i) many += "![a](b.png)";
  EXPECT_EQ(find_markdown_images(many).size(), kMaxMarkdownImageMatches);
}

TEST(MarkdownReferences, DefinitionsAndExpansion) {
  // Footnote definitions and "[a]:[b]" are not reference definitions: their lines stay.
  EXPECT_EQ(*expand_reference_images("[^1]: x.png\n![^1]", 100), "[^1]: x.png\n![^1]");
  EXPECT_EQ(*expand_reference_images("[a]:[b]\n![a]", 100), "[a]:[b]\n![a]");
  EXPECT_EQ(normalize_reference_label("Foo  Bar"), normalize_reference_label("foo bar"));
  EXPECT_EQ(*expand_reference_images("[Logo]: <img/logo.png> \"t\"\n![x][logo]", 100), "\n![x](<img/logo.png>)");

  // Full, collapsed and shortcut images are replaced, while an unclosed one and one inside a code
  // fence stay. The definition's text goes but its line feed remains, so later lines keep their
  // numbers.
  const std::string text = "[Logo]: <img/logo.png>\n![alt][logo] ![Logo][] ![Logo]\nx ![a\n```\n![Logo]\n```";
  auto expanded = expand_reference_images(text, 1 << 20);
  ASSERT_TRUE(expanded.ok());
  EXPECT_EQ(*expanded,
            "\n![alt](<img/logo.png>) ![Logo](<img/logo.png>) ![Logo](<img/logo.png>)\nx ![a\n```\n![Logo]\n```");
  // This text is 15 bytes long and passes under a cap of 1, because nothing in it is expanded.
  EXPECT_EQ(*expand_reference_images("no definitions\n", 1), "no definitions\n");
  auto over = expand_reference_images(text, 10);
  ASSERT_FALSE(over.ok());
  EXPECT_EQ(over.error().message, "expanded Markdown reference images exceed maximum bytes (10)");
  // Both labels normalize to the same key and the later definition wins, whereas CommonMark keeps
  // the first.
  auto later = expand_reference_images("[a]: one.png\n[A]: two.png\n![a]", 100);
  EXPECT_EQ(*later, "\n\n![a](<two.png>)");
}

TEST(MarkdownReferences, LinksOfEveryForm) {
  // Full, collapsed and shortcut links become inline ones with an empty destination (a
  // link's is never drawn); an undefined label leaves the text as it stands.
  EXPECT_EQ(*expand_reference_images("[a][x] [x][] [X] [y] [b][y] ![i][x]\n\n[x]: /u<v>\n", 1000),
            "[a]() [x]() [X]() [y] [b][y] ![i](</u<v>>)\n\n\n");
  // A label or text may go on to the next line of its paragraph, not past a blank line.
  EXPECT_EQ(*expand_reference_images("[a\nb] [c\n\nd]\n\n[a b]: /u\n", 1000), "[a\nb]() [c\n\nd]\n\n\n");
  // A heading line stands alone: a bracket opened on it does not close on the next line.
  EXPECT_EQ(*expand_reference_images("# [a\nb]\n\n[a b]: /u\n", 1000), "# [a\nb]\n\n\n");
  // The cap holds for what the sources add.
  auto over = expand_reference_images("![x] ![x] ![x] ![x]\n\n[x]: /a-long-destination\n", 40);
  // Each image grows from 4 to 27 bytes, so four of them with the spaces between make 111 bytes
  // against a cap of 40.
  ASSERT_FALSE(over.ok());
}

// The end is the offset just past the closing parenthesis. Balanced parentheses belong to a bare
// destination, and one in angle brackets may hold a lone closing one. A title needs white space
// before it: in the last row the quotes are part of the destination. A blank line inside a title
// refuses the tail.
TEST(MarkdownLinks, TailsAsTheGrammarReadsThem) {
  struct Case {
    const char* text;  // starting with "("
    markup::LinkTail::Kind kind;
    std::size_t end;
  };
  using K = markup::LinkTail::Kind;
  const Case cases[] = {
      {"(/url)", K::Link, 6},
      {"(https://x.org/Foo_(bar)) z", K::Link, 25},
      {"(/url (title)) z", K::Link, 14},
      {"(/my uri)", K::None, 0},
      {"(<b)c>)", K::Link, 7},
      {"(<b)c)", K::None, 0},
      {"(foo(and(bar))", K::None, 0},
      {"(/url \"a \\\" b\")", K::Link, 15},
      {"(/url 'x\n\ny')", K::None, 0},
      {"(  \n  /u  \n \"t\" )", K::Link, 17},
      {"()", K::Link, 2},
      {"(/u\"t\")", K::Link, 7},
  };
  for (const Case& c : cases) {
    std::size_t budget = 1000;
    const markup::LinkTail tail = markup::read_link_tail(c.text, 0, budget);
    EXPECT_EQ(tail.kind, c.kind) << c.text;
    if (c.kind == K::Link) {
      EXPECT_EQ(tail.end, c.end) << c.text;
    }
  }
  // A budget of 3 runs out within the 21 bytes of this tail. The answer is Unknown and not None,
  // since the reader stopped before it could tell whether this is a link.
  std::size_t spent = 3;
  EXPECT_EQ(markup::read_link_tail("(/a-long-destination)", 0, spent).kind, K::Unknown);
}

// An equation yields only its body, while align keeps its begin and end commands. The itemize
// environment is not math, and the equation left open at the end yields nothing.
TEST(MarkdownDisplayMath, DelimitersAndEnvironments) {
  const std::string text =
      "a $$x$$ b \\[y\\] c \\begin{equation}z\\end{equation} \\begin{align}p&q\\end{align} "
      "\\begin{itemize}\\end{itemize} \\begin{equation} open";
  const auto sources = [&](bool dollars, bool brackets) {
    // The two switches govern only the dollar and bracket forms; environments are found with both
    // off.
    markup::DisplayMathFinder finder(text, dollars, brackets);
    std::vector<std::string> found;
    std::size_t p = 0;
    while (const std::optional<markup::DisplayMathSpan> span = finder.next(p)) {
      found.emplace_back(span->source);
      // The search resumes at the end of the last span. Resuming at its start would find the same
      // span for ever.
      p = span->end;
    }
    return found;
  };
  EXPECT_EQ(sources(true, true), (std::vector<std::string>{"x", "y", "z", "\\begin{align}p&q\\end{align}"}));
  EXPECT_EQ(sources(false, false), (std::vector<std::string>{"z", "\\begin{align}p&q\\end{align}"}));
  // Here at looks only at the given offset, where next would go on and find the equation.
  EXPECT_FALSE(markup::DisplayMathFinder(text, false, false).at(0).has_value());
}

// A star between two word characters stays, as in 2*3, but elsewhere it is dropped even without a
// partner, so "a * b" keeps two spaces. Reference links stay as written. A tag ends at the first
// closing angle bracket outside quotes, and character number 0 becomes U+FFFD.
TEST(MarkdownInline, Cases) {
  const std::pair<const char*, const char*> cases[] = {
      {"**bold** and _it_", "bold and it"},
      {"snake_case_name", "snake_case_name"},
      {"a * b", "a  b"},
      {"word*, next", "word, next"},
      {"2*3", "2*3"},
      {"*x*", "x"},
      {"[site](page.html) text", "site text"},
      {"[a][b]", "[a][b]"},
      {"[x](", "[x]("},
      {"![logo](logo.png)", "logo"},
      {"[^note]", "[note]"},
      {"[^", "[^"},
      {"<br>", "\n"},
      {"<BR />", "\n"},
      {"<a.b>", "<a.b>"},
      {"&lt;&gt;&amp;&quot;", "<>&\""},
      {"&nbsp;", " "},
      // Named references beyond the short table and numeric ones decode; "&amp" without
      // its semicolon stays.
      {"&hellip; &amp", "\xE2\x80\xA6 &amp"},
      {"&#35;&#x41;&#0;", "#A\xEF\xBF\xBD"},
      {"<a href=\"https://x.org/a.b\" title='x > y'>t</a>", "t"},
      {"[![b](b.svg)](https://ci)", "b"},
      {"\\*not emphasis\\*", "*not emphasis*"},
      {"\\d", "\\d"},
      {"end\\", "end\\"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(markdown_inline_text(in), out) << in;
}

// The limit of 1048576 bytes is inclusive and holds per line; lines are numbered from 1 in the
// message.
TEST(MarkdownLimits, LinesAndBytes) {
  EXPECT_TRUE(check_markdown_limits(std::string(1048576, 'x')).ok());
  auto long_line = check_markdown_limits("a\n" + std::string(1048577, 'x'));
  ASSERT_FALSE(long_line.ok());
  EXPECT_EQ(long_line.error().message, "Markdown line 2 exceeds 1048576 bytes");
}

// The same accented e is E9, 82 and 8E in the three single-byte encodings. Byte 81, unassigned in
// Windows-1252, becomes U+0081 and not a replacement character.
TEST(LegacyText, Decoders) {
  EXPECT_EQ(decode_legacy_text("\x80\x81\xe9", LegacyEncoding::Windows1252).text, "\xE2\x82\xAC\xC2\x81\xC3\xA9");
  EXPECT_EQ(decode_legacy_text("\x82", LegacyEncoding::Ibm437).text, "\xC3\xA9");
  EXPECT_EQ(decode_legacy_text("\x8e", LegacyEncoding::Macintosh).text, "\xC3\xA9");
  // The length is given because a plain literal would end at its zero byte. The first two bytes
  // make "a"; the third is half a unit and is replaced.
  const LegacyDecode odd = decode_legacy_text(std::string("a\0b", 3), LegacyEncoding::Utf16Le);
  EXPECT_TRUE(odd.replaced);
  EXPECT_EQ(odd.text, "a\xEF\xBF\xBD");
  // 82 A0 is one character, and the final 82 is a lead byte without its second byte.
  const LegacyDecode sjis = decode_legacy_text("\x82\xa0\x82", LegacyEncoding::ShiftJis);
  EXPECT_TRUE(sjis.replaced);
  EXPECT_EQ(sjis.text, "\xE3\x81\x82\xEF\xBF\xBD");
}

// With true, times use a full stop and may omit the hours; with false, this form is refused. One
// hour, one second and 250 milliseconds give 3600000 + 1000 + 250 = 3601250. Written hours have at
// least two digits and grow beyond that.
TEST(SubtitleTimestamps, ReadAndWrite) {
  EXPECT_EQ(parse_subtitle_timestamp("00:01.000", true), 1000u);
  EXPECT_FALSE(parse_subtitle_timestamp("00:01.000", false));
  EXPECT_FALSE(parse_subtitle_timestamp("0:00:01,000", false));
  EXPECT_EQ(parse_subtitle_timestamp("1:00:01.250", true), 3601250u);
  EXPECT_FALSE(parse_subtitle_timestamp("00:60.000", true));
  EXPECT_FALSE(parse_subtitle_timestamp("1:2:3:4.000", true));
  EXPECT_FALSE(parse_subtitle_timestamp("99999999999999999999:00:00.000", true));
  EXPECT_EQ(format_subtitle_timestamp(3601250), "01:00:01.250");
  EXPECT_EQ(format_subtitle_timestamp(360000000), "100:00:00.000");
}

TEST(RtfReader, CodePagesAndDepth) {
  // Byte 82 is an accented e in code page 437 but a low quotation mark in Windows-1252, so
  // ignoring the declared page would show in the text.
  auto r = parse_rtf_blocks("{\\rtf1\\ansicpg437 \\'82}");
  ASSERT_TRUE(r.ok());
  ASSERT_EQ(r->blocks.size(), 1u);
  EXPECT_EQ(std::get<DocumentBlock::Paragraph>(r->blocks[0].v).text, "\xC3\xA9");
  EXPECT_TRUE(r->warnings.empty());
  // The outer group and 255 inner ones make 256 open levels, matched by 256 closing braces.
  std::string deep = "{\\rtf1 " + std::string(255, '{') + "x" + std::string(256, '}');
  EXPECT_TRUE(parse_rtf_blocks(deep).ok());
}

}  // namespace
}  // namespace lq
