// The HTML normalisation passes and the reader's text helpers: void elements, comments and
// CDATA, stray ampersands, the reference table, reference decoding, attribute lookup,
// white-space collapsing and image source choice.
#include <gtest/gtest.h>

#include "blocks_html/internal.hpp"

namespace lq::html {
namespace {

// Folds the result and its error into one string, so a table row can hold either outcome and a
// failure is compared by its exact message.
std::string normalized(std::string_view text, std::uint64_t limit = 1 << 20) {
  Result<std::string> r = normalize_html_tags(text, limit);
  if (!r.ok()) return "error: " + r.error().message;
  return r.value();
}

std::string escaped(std::string_view text, std::uint64_t limit = 1 << 20) {
  Result<std::string> r = escape_stray_ampersands(text, limit);
  if (!r.ok()) return "error: " + r.error().message;
  return r.value();
}

TEST(HtmlNormalize, VoidElementsGainTheirSlash) {
  // The slash goes directly before the closing ">", so "<br >" keeps its space. A ">" inside a
  // quoted value does not end the tag, an unfinished tag is copied as it stands, and a prefixed
  // name such as x:br does not count as void.
  const std::pair<const char*, const char*> cases[] = {
      {"<br>", "<br/>"},
      {"<br >", "<br />"},
      {"<br />", "<br />"},
      {"<img src=\"a\"/>", "<img src=\"a\"/>"},
      {"<IMG SRC=\"a\">", "<img src=\"a\"/>"},
      {"<p>x</p>", "<p>x</p>"},
      {"<img alt=\"a>b\">", "<img alt=\"a>b\"/>"},
      {"<img alt='a\"b'>", "<img alt='a\"b'/>"},
      {"a < b", "a < b"},
      {"text <br", "text <br"},
      {"<!DOCTYPE html><hr>", "<!DOCTYPE html><hr/>"},
      {"<!-- <br> --><br>", "<!-- <br> --><br/>"},
      {"<!----><br>", "<!----><br/>"},
      {"<![CDATA[<br>]]><br>", "<![CDATA[<br>]]><br/>"},
      {"<?pi <br>?><br>", "<?pi <br>?><br/>"},
      {"<x:br>", "<x:br>"},
      {"<brx>", "<brx>"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(normalized(in), out) << in;
}

TEST(HtmlNormalize, NamesAreLoweredAndValuesKept) {
  // Element and attribute names are lowered, prefixes included, while values keep their case even
  // without quotes. Spaces around "=" survive, and an attribute without a value gets none.
  const std::pair<const char*, const char*> cases[] = {
      {"<P ALIGN=Center>x</P>", "<p align=Center>x</p>"},
      {"<A HREF=\"Page.HTML\" Title='It Is'>l</A >", "<a href=\"Page.HTML\" title='It Is'>l</a >"},
      {"<IMG SRC=A.PNG ALT=\"B C\">", "<img src=A.PNG alt=\"B C\"/>"},
      {"<TD NOWRAP COLSPAN = \"2\">", "<td nowrap colspan = \"2\">"},
      {"<O:P>", "<o:p>"},
      {"<p class=\"A\">", "<p class=\"A\">"},
      {"<!-- <P> --><!DOCTYPE HTML>", "<!-- <P> --><!DOCTYPE HTML>"},
      {"<![CDATA[<B>]]>", "<![CDATA[<B>]]>"},
      {"<INPUT VALUE=\"a\" CHECKED>", "<input value=\"a\" checked/>"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(normalized(in), out) << in;
}

TEST(HtmlNormalize, Failures) {
  EXPECT_EQ(normalized("<!--"), "error: HTML comment is not terminated");
  // The closing "-->" must follow the whole "<!--"; the two may not share dashes. The shortest
  // complete comment is therefore "<!---->", which the void element cases accept.
  EXPECT_EQ(normalized("<!-->"), "error: HTML comment is not terminated");
  EXPECT_EQ(normalized("a<!-- b"), "error: HTML comment is not terminated");
  EXPECT_EQ(normalized("<![CDATA[x]]"), "error: HTML CDATA block is not terminated");
  // The 12 input bytes are already over the limit, which gives a different message from output
  // that grows too large.
  EXPECT_EQ(normalized("<p>12345</p>", 5), "error: HTML input exceeds normalized size limit of 5 bytes");
  // Four input bytes fit, but the added slash makes five. With a limit of 5 the same text passes,
  // so the limit is inclusive.
  EXPECT_EQ(normalized("<br>", 4), "error: HTML tag normalization exceeds 4 bytes");
  EXPECT_EQ(normalized("<br>", 5), "<br/>");
  EXPECT_EQ(normalized("a\xC3"), "error: HTML normalization produced invalid UTF-8");
  // Called directly because the helper keeps just the message and loses the error kind.
  Result<std::string> r = normalize_html_tags("<br>", 4);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().kind, ErrorKind::LimitExceeded);
}

TEST(HtmlNormalize, EndTagsOfVoidElementsAreDropped) {
  // A void element is already closed by its slash, so its end tag would be unmatched in XML. White
  // space may follow the name, but "</br x>" stays, as does an end tag inside a comment.
  const std::pair<const char*, const char*> cases[] = {
      {"<br></br>", "<br/>"},
      {"a</br >b", "ab"},
      {"<IMG src=\"a\"></IMG>", "<img src=\"a\"/>"},
      {"<p>x<hr></hr></p>", "<p>x<hr/></p>"},
      {"</p>", "</p>"},
      {"</brx>", "</brx>"},
      {"</br x>", "</br x>"},
      {"<!-- </br> --></br>", "<!-- </br> -->"},
      {"text </br", "text </br"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(normalized(in), out) << in;
}

TEST(HtmlNormalize, StrayAmpersands) {
  // An ampersand is kept when a well-formed reference with its semicolon follows, whether or not
  // the name is known: "&foo;" stays. In "&&amp;" the first one is escaped and the second belongs
  // to a reference.
  const std::pair<const char*, const char*> cases[] = {
      {"AT&T", "AT&amp;T"},     {"a & b", "a &amp; b"}, {"&#;", "&amp;#;"},     {"&#x;", "&amp;#x;"},
      {"&#xZZ;", "&amp;#xZZ;"}, {"&copy;", "&copy;"},   {"&#169;", "&#169;"},   {"&#xA9;", "&#xA9;"},
      {"&#XA9;", "&#XA9;"},     {"&foo;", "&foo;"},     {"&a_1;", "&a_1;"},     {"&", "&amp;"},
      {"&&amp;", "&amp;&amp;"}, {"&;", "&amp;;"},       {"&a b;", "&amp;a b;"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(escaped(in), out) << in;
  EXPECT_EQ(escaped("a&b", 2), "error: HTML input exceeds normalized size limit of 2 bytes");
  // Three input bytes pass the first check, but "a&amp;b" needs seven, so 5 fails on output and 7
  // just fits.
  EXPECT_EQ(escaped("a&b", 5), "error: HTML entity normalization exceeds 5 bytes");
  EXPECT_EQ(escaped("a&b", 7), "a&amp;b");
}

TEST(HtmlEntities, Lookup) {
  // Names come without "&" and ";". Numbers may carry a plus sign and leading zeros; surrogates,
  // values above 10FFFF and trailing junk give nullopt. 4294967296 is 2 to the 32nd, which would
  // wrap to 0 in 32 bits. Named references are case-sensitive, as eacute and Eacute show.
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"#65", "A"},
      {"#x41", "A"},
      {"#X41", "A"},
      {"#+65", "A"},
      {"#0065", "A"},
      {"#-65", std::nullopt},
      {"#xD800", std::nullopt},
      {"#x110000", std::nullopt},
      {"#4294967296", std::nullopt},
      {"#x10FFFF", "\U0010FFFF"},
      {"#", std::nullopt},
      {"#x", std::nullopt},
      {"#+", std::nullopt},
      {"#6a", std::nullopt},
      {"AMP", "&"},  // HTML keeps the old upper-case name
      {"Amp", std::nullopt},
      {"eacute", "\u00E9"},
      {"Eacute", "\u00C9"},
      {"rArr", "\u21D2"},
      {"CounterClockwiseContourIntegral", "\u2233"},
      {"amp", "&"},
      {"nbsp", "\u00A0"},
      {"rarr", "\u2192"},
      {"hellip", "\u2026"},
      {"", std::nullopt},
  };
  for (const auto& [name, expected] : cases) EXPECT_EQ(lookup_html_entity(name), expected) << name;
}

TEST(HtmlEntities, DecodeTextReferences) {
  // What cannot be decoded stays as written, including a known name without its semicolon. In
  // "&a&lt;" the second ampersand starts a new reference, so the unfinished first one does not
  // swallow it.
  const std::pair<const char*, const char*> cases[] = {
      {"&copy; 2024", "\u00A9 2024"},
      {"&copy", "&copy"},
      {"&foo;", "&foo;"},
      {"&abcdefghijkl;", "&abcdefghijkl;"},
      {"&abcdefghij;", "&abcdefghij;"},
      {"&amp;&lt;", "&<"},
      {"&a&lt;", "&a<"},
      {"&#65;&#x42;", "AB"},
      {"& x", "& x"},
      {"&é;", "&é;"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(decode_text_references(in), out) << in;
}

// The first tag of a snippet as the pull parser delivers it.
class TagFixture {
 public:
  explicit TagFixture(std::string text) : text_(std::move(text)), reader_(text_) {
    Result<xml::XmlEvent> e = reader_.next();
    EXPECT_TRUE(e.ok());
    // The value is read after a successful parse alone; otherwise the expectation above has failed
    // the test and the tag stays default-constructed.
    if (e.ok()) tag_ = e.value().tag;
  }
  const xml::XmlTag& tag() const { return tag_; }

 private:
  // Members are initialised in declaration order, so the text must stay declared before the reader
  // that is built from it.
  std::string text_;
  xml::XmlReader reader_;
  xml::XmlTag tag_;
};

TEST(HtmlAttributes, CaseInsensitiveLocalNames) {
  // Lookup ignores case and any prefix, so "src" finds SRC and "href" finds xlink:href. The
  // value's &amp; is decoded while &nbsp; comes back as written, and an attribute without a value
  // counts as absent.
  TagFixture t("<img SRC=\"a.png\" xlink:href=\"b\" bad alt='x &amp; y' title=\"&nbsp;\"/>");
  EXPECT_EQ(html_attr_value(t.tag(), "src"), "a.png");
  EXPECT_EQ(html_attr_value(t.tag(), "href"), "b");
  EXPECT_EQ(html_attr_value(t.tag(), "alt"), "x & y");
  EXPECT_EQ(html_attr_value(t.tag(), "title"), "&nbsp;");
  EXPECT_EQ(html_attr_value(t.tag(), "bad"), std::nullopt);
  EXPECT_EQ(html_attr_value(t.tag(), "width"), std::nullopt);
}

TEST(HtmlAttributes, PickImageSource) {
  struct Case {
    const char* tag;
    // The flag is true when the address came from srcset. A src with visible text wins and is
    // returned untrimmed; a blank one gives way to the first non-empty srcset candidate, without
    // its descriptor.
    std::optional<std::pair<std::string, bool>> expected;
  };
  const Case cases[] = {
      {"<img src=\"a.png\" srcset=\"b.png\"/>", std::make_pair(std::string("a.png"), false)},
      {"<img src=\" a.png \"/>", std::make_pair(std::string(" a.png "), false)},
      {"<img src=\"\"/>", std::nullopt},
      {"<img/>", std::nullopt},
      {"<img src=\"  \" srcset=\"b.png 1x, c.png 2x\"/>", std::make_pair(std::string("b.png"), true)},
      {"<img srcset=\" , c.png 2x\"/>", std::make_pair(std::string("c.png"), true)},
      {"<img srcset=\" , \"/>", std::nullopt},
  };
  for (const auto& c : cases) {
    TagFixture t(c.tag);
    EXPECT_EQ(pick_image_source(t.tag()), c.expected) << c.tag;
  }
}

TEST(HtmlText, TakeTrimmedMovesTheTextOut) {
  struct Case {
    std::string buffer;
    std::string expected;
  };
  // Trimming works on whole characters: in the last row U+4E00 also ends in byte 0x80, yet just
  // the U+3000 after it goes.
  const Case cases[] = {
      {"", ""},
      {" \t\n ", ""},
      {"plain", "plain"},
      {"  two words \n", "two words"},
      {"\u00A0\u3000wide\u2000\u202F\u0085", "wide"},
      // Ill-formed bytes are no white space: they stop the trimming from either side.
      {" \xE2\x80 x \xE2\x80", "\xE2\x80 x \xE2\x80"},
      {" \xC2\xA0", ""},
      {"x\xE2\xC2\xA0", "x\xE2"},
      {"\xE4\xB8\x80\xE3\x80\x80", "\xE4\xB8\x80"},
  };
  for (const Case& c : cases) {
    // Works on a copy, since the call empties its argument and the cases are const.
    std::string buffer = c.buffer;
    EXPECT_EQ(take_trimmed(buffer), c.expected);
    EXPECT_TRUE(buffer.empty());
  }

  // Long enough to live on the heap rather than in a small-string buffer, so an equal data pointer
  // shows that the text was moved and not copied.
  std::string long_text(4098, 'y');
  long_text[4096] = ' ';
  long_text[4097] = ' ';
  const char* storage = long_text.data();
  const std::string taken = take_trimmed(long_text);
  EXPECT_EQ(taken, std::string(4096, 'y'));
  EXPECT_EQ(taken.data(), storage) << "the text keeps its storage";
}

TEST(HtmlText, CollapsingAcrossRuns) {
  std::string b;
  // White space collapses across calls: the buffer's last character decides whether a run's
  // leading space is added.
  append_html_text(b, "a ", false);
  append_html_text(b, "b", false);
  append_html_text(b, "   c", false);
  EXPECT_EQ(b, "a b c");

  std::string joined;
  append_html_text(joined, "a", false);
  append_html_text(joined, "b", false);
  EXPECT_EQ(joined, "ab");

  // A line feed at the end of the buffer already counts as white space, so neither later run adds
  // a space after it.
  std::string lf = "x\n";
  append_html_text(lf, "   ", false);
  append_html_text(lf, "  y", false);
  EXPECT_EQ(lf, "x\ny");

  std::string leading;
  append_html_text(leading, "  \t a \n b  ", false);
  EXPECT_EQ(leading, "a b ");

  std::string nbsp;
  append_html_text(nbsp, "a\u00A0\u00A0b", false);
  EXPECT_EQ(nbsp, "a b");

  std::string pre = "x";
  // With the flag set, the run is appended unchanged, line feed and double spaces included.
  append_html_text(pre, "  a \n b  ", true);
  EXPECT_EQ(pre, "x  a \n b  ");
}

TEST(HtmlText, VoidElementsAndNames) {
  for (const char* v : {"area", "base", "br", "col", "embed", "hr", "img", "input", "link", "meta", "param", "source",
                        "track", "wbr"}) {
    EXPECT_TRUE(is_void_element(v)) << v;
  }
  // The match is case-sensitive, so names have to be lowered before they are asked about.
  EXPECT_FALSE(is_void_element("BR"));
  EXPECT_FALSE(is_void_element("p"));
  EXPECT_EQ(local_name("svg:title"), "title");
  // With several colons, the part after the last one is the local name.
  EXPECT_EQ(local_name("a:b:c"), "c");
  EXPECT_EQ(local_name("p"), "p");
}

}  // namespace
}  // namespace lq::html
