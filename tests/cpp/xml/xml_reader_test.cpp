// The pull parser: event sequences, raw slices, syntax errors with positions, namespace
// resolution, attribute iteration with its duplicate check, unescaping and UTF-8 checks.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/text_utf8.hpp"
#include "xml/xml_escape.hpp"
#include "xml/xml_reader.hpp"

namespace lq::xml {
namespace {

// One letter per kind and the content, e.g. "S(a b='1')" or "R(amp)".
std::string event_code(const XmlEvent& ev) {
  // Indexed by the numeric value of the event kind, so the order must follow the enum. A new kind
  // needs its letter at the matching place, or the later ones shift.
  static constexpr std::string_view kCodes[] = {"S", "M", "E", "T", "X", "R", "C", "D", "P", "Y", "$"};
  std::string out(kCodes[static_cast<int>(ev.kind)]);
  // The end event has no content and is written without parentheses.
  if (ev.kind != XmlEventKind::Eof) out += "(" + std::string(ev.content) + ")";
  return out;
}

// All events as one string, or "error: " and the message.
std::string read_all(std::string_view input, XmlReaderOptions options = {}) {
  XmlReader reader(input, options);
  std::string out;
  // The bound ends the test with "(no end)" if the reader stops making progress, where an open
  // loop would hang.
  for (int guard = 0; guard < 1000; ++guard) {
    auto ev = reader.next();
    if (!ev.ok()) {
      EXPECT_EQ(ev.error().kind, ErrorKind::Xml);
      // The events read before the fault stay in front of the message, so a case also fixes how
      // far the reader got.
      return out + (out.empty() ? "" : " ") + "error: " + ev.error().message;
    }
    if (!out.empty()) out += ' ';
    out += event_code(*ev);
    if (ev->kind == XmlEventKind::Eof) return out;
  }
  return out + " (no end)";
}

// Shared by the tests below. The expected text may be an event string, an iteration trace, decoded
// text or an error message, depending on the function under test.
struct EventCase {
  std::string_view input;
  std::string_view expected;
};

TEST(XmlReader, EventSequencesOfWellFormedInput) {
  // The reader checks markup, not document structure: empty input, text without a root element and
  // elements left open all end normally. A '>' inside quotes, or inside a comment in the DOCTYPE's
  // brackets, does not end the construct. The byte order mark and the blank in "</a >" do not show
  // up in the events.
  const EventCase cases[] = {
      {"", "$"},
      {"<a/>", "M(a) $"},
      {"<a></a>", "S(a) E(a) $"},
      {"<a b=\"1\" c='2'>x</a>", "S(a b=\"1\" c='2') T(x) E(a) $"},
      {"<a>x<b/>y</a>", "S(a) T(x) M(b) T(y) E(a) $"},
      {"<a>&amp;&#65;t&#x41;</a>", "S(a) R(amp) R(#65) T(t) R(#x41) E(a) $"},
      {"<a> \n </a>", "S(a) T( \n ) E(a) $"},
      {"<a><![CDATA[<b>&amp;]]></a>", "S(a) X(<b>&amp;) E(a) $"},
      {"<!-- c -- d --><a/>", "C( c -- d ) M(a) $"},
      {"<!----><a/>", "C() M(a) $"},
      {"<?xml version=\"1.0\"?><a/>", "D(xml version=\"1.0\") M(a) $"},
      {"<?xml-stylesheet href='s'?><a/>", "P(xml-stylesheet href='s') M(a) $"},
      {"<!DOCTYPE a><a/>", "Y( a) M(a) $"},
      {"<!doctype html><a/>", "Y( html) M(a) $"},
      {"<!DOCTYPE a [<!ENTITY x \"a>b\"> <!-- ] > --> ]><a/>", "Y( a [<!ENTITY x \"a>b\"> <!-- ] > --> ]) M(a) $"},
      {"<a b='x>y'/>", "M(a b='x>y') $"},
      {"<a></a >", "S(a) E(a) $"},
      {"<p:a xmlns:p='u'></p:a>", "S(p:a xmlns:p='u') E(p:a) $"},
      {"\xEF\xBB\xBF<a/>", "M(a) $"},
      {"text only", "T(text only) $"},
      // Text runs end at the next '&' as well as at the next '<', with or without markup
      // after them.
      {"x&amp;y&lt;z", "T(x) R(amp) T(y) R(lt) T(z) $"},
      {"<a>x&amp;&amp;y<b/>&#65;</a>z", "S(a) T(x) R(amp) R(amp) T(y) M(b) R(#65) E(a) T(z) $"},
      {"<a>]]> > </a>", "S(a) T(]]> > ) E(a) $"},
      // Elements still open at the end are the consumer's concern.
      {"<a><b>", "S(a) S(b) $"},
  };
  for (const auto& c : cases) EXPECT_EQ(read_all(c.input), c.expected) << c.input;
}

TEST(XmlReader, SyntaxErrorsCarryLineAndColumn) {
  // An unterminated construct is placed at its start, not where the input ran out. Columns count
  // characters: in the fourth case the two-byte letter is column 4, so the '<' after it is column
  // 5. "<!-->" is unterminated because the dashes that open a comment cannot also close it.
  const EventCase cases[] = {
      {"<a></b>", "S(a) error: mismatched end tag: expected </a>, found </b> at line 1 column 4"},
      {"</a>", "error: end tag </a> has no open element at line 1 column 1"},
      {"<a>\n  <b></a>", "S(a) T(\n  ) S(b) error: mismatched end tag: expected </b>, found </a> at line 2 column 6"},
      {"<a>\xC3\xA9<", "S(a) T(\xC3\xA9) error: unexpected end of input after '<' at line 1 column 5"},
      {"<a>x & y</a>",
       "S(a) T(x ) error: '&' does not begin an entity or character reference ('&name;') at line 1 column 6"},
      {"<a>&amp</a>", "S(a) error: '&' does not begin an entity or character reference ('&name;') at line 1 column 4"},
      {"<a>&;</a>", "S(a) error: empty entity reference '&;' at line 1 column 4"},
      {"<a b='1'", "error: unterminated start tag 'a' at line 1 column 1"},
      {"<a b='1>", "error: unterminated start tag 'a' at line 1 column 1"},
      {"< a/>", "error: '<' is not followed by a tag name at line 1 column 1"},
      {"<a\"b/>", "error: invalid character in tag name at line 1 column 3"},
      {"<a></a", "S(a) error: unterminated end tag at line 1 column 4"},
      {"<a></a b>", "S(a) error: malformed end tag at line 1 column 4"},
      {"<a></>", "S(a) error: malformed end tag at line 1 column 4"},
      {"<!-- x", "error: unterminated comment at line 1 column 1"},
      {"<!-->", "error: unterminated comment at line 1 column 1"},
      {"<a><![CDATA[x]]</a>", "S(a) error: unterminated CDATA section at line 1 column 4"},
      {"<!DOCTYPE a [ >", "error: unterminated document type declaration at line 1 column 1"},
      {"<!ELEMENT a>", "error: unknown markup after '<!' at line 1 column 1"},
      {"<?xml version='1.0'", "error: unterminated processing instruction at line 1 column 1"},
      {"<? x?>", "error: processing instruction without a target at line 1 column 1"},
  };
  for (const auto& c : cases) EXPECT_EQ(read_all(c.input), c.expected) << c.input;
}

// After a failure the reader does not go on to the <b/> that follows but returns the same error
// again, so a caller that ignores the first error cannot pick up events from the middle of broken
// input.
TEST(XmlReader, ErrorsAreSticky) {
  XmlReader reader("</a><b/>");
  auto first = reader.next();
  ASSERT_FALSE(first.ok());
  auto second = reader.next();
  ASSERT_FALSE(second.ok());
  EXPECT_EQ(second.error().message, first.error().message);
}

TEST(XmlReader, OptionsTrimTextAndEndNameCheck) {
  XmlReaderOptions trim;
  // Trimming works on each run by itself, and a run of white space alone gives no event. The blank
  // between "&amp;" and "y" is lost as well, so a consumer that joins the pieces gets "&y".
  trim.trim_text = true;
  EXPECT_EQ(read_all("<a> x <b/>\n\t<c> &amp; y </c></a>", trim), "S(a) T(x) M(b) S(c) R(amp) T(y) E(c) E(a) $");

  XmlReaderOptions loose;
  // Without the name check an end tag closes whatever is innermost and is reported under its own
  // name. The open elements are still counted, as the next case shows.
  loose.check_end_names = false;
  EXPECT_EQ(read_all("<a><b></a></b>", loose), "S(a) S(b) E(a) E(b) $");
  // An end tag with nothing open stays an error.
  EXPECT_EQ(read_all("<a></a></a>", loose), "S(a) E(a) error: end tag </a> has no open element at line 1 column 8");
}

TEST(XmlReader, RawSlicesOffsetsAndTags) {
  // Blanks around '=', both kinds of quote and a reference in a value are there so that raw and
  // decoded forms differ.
  const std::string_view input = "<?xml version='1.0' encoding=\"UTF-8\"?>\n<r:a x:y = 'v&amp;' z=\"2\"/>&#65;";
  XmlReader reader(input);
  auto decl = reader.next();
  ASSERT_TRUE(decl.ok());
  EXPECT_EQ(decl->kind, XmlEventKind::Declaration);
  EXPECT_EQ(decl->raw, "<?xml version='1.0' encoding=\"UTF-8\"?>");
  EXPECT_EQ(decl->tag.name, "xml");
  // The declaration's pseudo-attributes are read with the same iterator as those of an element.
  auto pseudo = decl->tag.attrs();
  auto version = pseudo.next();
  ASSERT_TRUE(version && version->ok());
  EXPECT_EQ(version->attr.key, "version");
  auto encoding = pseudo.next();
  ASSERT_TRUE(encoding && encoding->ok());
  EXPECT_EQ(encoding->attr.raw_value, "UTF-8");

  ASSERT_TRUE(reader.next().ok());  // the line feed
  auto tag = reader.next();
  ASSERT_TRUE(tag.ok());
  EXPECT_EQ(tag->kind, XmlEventKind::Empty);
  EXPECT_EQ(tag->raw, "<r:a x:y = 'v&amp;' z=\"2\"/>");
  EXPECT_EQ(tag->offset, input.find("<r:a"));
  // The raw text is a slice of the input, so its offset can be recovered from the slice alone.
  EXPECT_EQ(reader.offset_of(tag->raw), tag->offset);
  EXPECT_EQ(tag->tag.name, "r:a");
  EXPECT_EQ(tag->tag.local_name(), "a");
  auto attrs = tag->tag.attrs();
  auto first = attrs.next();
  ASSERT_TRUE(first && first->ok());
  EXPECT_EQ(first->attr.key, "x:y");
  EXPECT_EQ(first->attr.local_name(), "y");
  EXPECT_EQ(first->attr.raw_value, "v&amp;");
  EXPECT_EQ(first->attr.raw, "x:y = 'v&amp;'");
  EXPECT_EQ(first->attr.quote, '\'');
  EXPECT_EQ(first->attr.offset, input.find("x:y"));
  // The raw value keeps "&amp;" as written, and decoding happens only when value() is called.
  EXPECT_EQ(first->attr.value().value(), "v&");
  auto second = attrs.next();
  ASSERT_TRUE(second && second->ok());
  EXPECT_EQ(second->attr.quote, '"');
  // An empty result marks the end of the attributes, whereas a fault is an item that is not ok.
  EXPECT_FALSE(attrs.next());

  auto ref = reader.next();
  ASSERT_TRUE(ref.ok());
  EXPECT_EQ(ref->raw, "&#65;");
  EXPECT_EQ(ref->content, "#65");
  auto eof = reader.next();
  ASSERT_TRUE(eof.ok());
  EXPECT_EQ(eof->kind, XmlEventKind::Eof);
  EXPECT_EQ(eof->offset, input.size());
  // Reading past the end is allowed and gives the end event again.
  EXPECT_EQ(reader.next()->kind, XmlEventKind::Eof);
}

TEST(XmlReader, LocationCountsCharactersAndLines) {
  const std::string_view input = "ab\n\xC3\xA9\xE2\x82\xACz";
  EXPECT_EQ(xml_location(input, 0).column, 1u);
  EXPECT_EQ(xml_location(input, 3).line, 2u);
  // Two characters (five bytes) before 'z' on line 2.
  const XmlLocation z = xml_location(input, input.find('z'));
  EXPECT_EQ(z.line, 2u);
  EXPECT_EQ(z.column, 3u);
  // The text starts with a blank so that it can be appended directly to a message.
  EXPECT_EQ(xml_location_text(input, 1), " at line 1 column 2");
}

// Attribute iteration: each step's key or fault.
std::string iterate(std::string_view text, bool check_duplicates = true) {
  // Offsets count from the base given here, which is 0, so those in the expected texts are
  // positions in the attribute text itself.
  XmlAttrIter it(text, 0, check_duplicates);
  std::string out;
  for (int guard = 0; guard < 100; ++guard) {
    auto item = it.next();
    if (!item) return out;
    if (!out.empty()) out += ' ';
    // A good item is written as key=value, a fault as '!', its description and '@' with its
    // offset.
    out += item->ok() ? std::string(item->attr.key) + "=" + std::string(item->attr.raw_value)
                      : "!" + xml_attr_fault_text(*item) + "@" + std::to_string(item->attr.offset);
  }
  return out + " (no end)";
}

TEST(XmlAttributes, FaultsAreReportedAndIterationResumes) {
  // One bad attribute does not hide those after it. In " a='1'b='2'" the missing blank is reported
  // at offset 6, and then b is still delivered with its value. After " =" the quoted text is
  // skipped as a whole, so the b inside it is not taken for an attribute. Duplicates are judged by
  // the whole key: p:a and q:a are two attributes.
  const EventCase cases[] = {
      {"", ""},
      {"  a='1'  b = \"2\" ", "a=1 b=2"},
      {" x y='2'", "!attribute 'x' has no value@1 y=2"},
      {" x= y='2'", "!value of attribute 'x' is not quoted@1"},  // y='2' is taken as the bad value
      {" x=1 val='3'", "!value of attribute 'x' is not quoted@1 val=3"},
      {" a='1'b='2'", "a=1 !attribute 'b' is not separated from the previous one by white space@6 b=2"},
      {" / val='3'", "!malformed attribute name@1 val=3"},
      {" =\"a b\" c='1'", "!malformed attribute name@1 c=1"},
      {" a='1", "!value of attribute 'a' has no closing quote@1"},
      {" a='1' a='2'", "a=1 !duplicate attribute 'a'@7"},
      {" p:a='1' q:a='2'", "p:a=1 q:a=2"},
  };
  for (const auto& c : cases) EXPECT_EQ(iterate(c.input), c.expected) << c.input;
  // With the check off, the repeated key is delivered like any other.
  EXPECT_EQ(iterate(" a='1' a='2'", false), "a=1 a=2");
}

TEST(XmlAttributes, DuplicateCheckAboveTheInlineThreshold) {
  // Keys a0..aN: the duplicate is found whether it repeats an early key (after the switch
  // to the hash set) or one added after the switch.
  for (std::size_t n : {kInlineAttributeKeys - 1, kInlineAttributeKeys, kInlineAttributeKeys + 1, std::size_t{200}}) {
    std::string text;
    for (std::size_t i = 0; i < n; ++i) text += " a" + std::to_string(i) + "='v'";
    // The repeated key is once the first and once the last of the n keys.
    for (std::size_t repeat : {std::size_t{0}, n - 1}) {
      const std::string with_dup = text + " a" + std::to_string(repeat) + "='w'";
      XmlAttrIter it(with_dup, 0, true);
      std::size_t good = 0;
      std::size_t duplicates = 0;
      while (auto item = it.next()) {
        if (item->ok()) ++good;
        if (item->fault == XmlAttrFault::Duplicate) ++duplicates;
      }
      // The repeat is reported only as a fault, so the count of good items stays at n.
      EXPECT_EQ(good, n) << n;
      EXPECT_EQ(duplicates, 1u) << n << " repeat " << repeat;
    }
  }
}

// Namespace resolution of every start, empty and end tag as "name->uri", "name-" for no
// namespace or "name?prefix" for an undeclared prefix.
std::string resolve_all(std::string_view input) {
  XmlReaderOptions options;
  options.resolve_namespaces = true;
  XmlReader reader(input, options);
  std::string out;
  for (;;) {
    auto ev = reader.next();
    if (!ev.ok()) return out + "error: " + ev.error().message;
    if (ev->kind == XmlEventKind::Eof) return out;
    if (ev->kind != XmlEventKind::Start && ev->kind != XmlEventKind::Empty && ev->kind != XmlEventKind::End) continue;
    // The element is resolved right after its event and before the next call to next(). At that
    // point its own declarations are in scope, also for an empty element and for an end tag.
    const XmlNsResolution r = reader.resolve_element(ev->tag.name);
    if (!out.empty()) out += ' ';
    out += std::string(ev->tag.name);
    if (r.state == XmlNsState::Bound) out += "->" + std::string(r.uri);
    if (r.state == XmlNsState::Unbound) out += "-";
    if (r.state == XmlNsState::Unknown) out += "?" + std::string(r.prefix);
  }
}

TEST(XmlNamespaces, ResolutionFollowsScopes) {
  // Declarations hold for their element and its content, so p is unknown again once p:b has ended.
  // An empty URI removes a binding: the default then gives no namespace, a prefix becomes unknown.
  // The name is split at its last colon, which makes "a:b" the prefix of a:b:c. The prefix xml is
  // bound from the start and may be declared again only with the same URI.
  const EventCase cases[] = {
      {"<a/>", "a-"},
      {"<a xmlns='u'><b/></a>", "a->u b->u a->u"},
      {"<a xmlns='u'><b xmlns=''/><c/></a>", "a->u b- c->u a->u"},
      {"<p:a xmlns:p='u'><p:b xmlns:p='v'/><p:c/></p:a>", "p:a->u p:b->v p:c->u p:a->u"},
      {"<a><p:b xmlns:p='u'></p:b><p:c/></a>", "a- p:b->u p:b->u p:c?p a-"},
      {"<p:a xmlns:p='u'><p:b xmlns:p=''/></p:a>", "p:a->u p:b?p p:a->u"},
      {"<xml:a/>", "xml:a->http://www.w3.org/XML/1998/namespace"},
      {"<a xmlns:xml='http://www.w3.org/XML/1998/namespace'/>", "a-"},
      {"<p:a xmlns:p='a&amp;b'/>", "p:a->a&b"},
      {"<:a/>", ":a?"},
      {"<a:b:c xmlns:a:b='u'/>", "a:b:c->u"},
      {"<a xmlns:p='1' xmlns:q='2'><p:b/><q:c xmlns:p='3'><p:d/></q:c><p:e/></a>",
       "a- p:b->1 q:c->2 p:d->3 q:c->2 p:e->1 a-"},
      {"<a xmlns:xmlns='u'/>", "error: the prefix 'xmlns' cannot be declared at line 1 column 4"},
      {"<a xmlns:xml='u'/>", "error: the prefix 'xml' cannot be bound to another namespace at line 1 column 4"},
      {"<a xmlns:='u'/>", "error: namespace declaration 'xmlns:' has no prefix at line 1 column 4"},
      {"<a xmlns:p='&bad;'/>", "error: invalid namespace URI: unknown entity reference '&bad;' at line 1 column 4"},
  };
  for (const auto& c : cases) EXPECT_EQ(resolve_all(c.input), c.expected) << c.input;
}

// The default namespace applies to elements but not to attributes, so k has none although
// xmlns='d' is in force. The name xmlns itself resolves to its reserved URI.
TEST(XmlNamespaces, AttributesAreUnprefixedOrResolvedByPrefix) {
  XmlReaderOptions options;
  options.resolve_namespaces = true;
  XmlReader reader("<a xmlns='d' xmlns:x='u' x:k='1' k='2'/>", options);
  ASSERT_TRUE(reader.next().ok());
  EXPECT_EQ(reader.resolve_attribute("x:k").uri, "u");
  EXPECT_EQ(reader.resolve_attribute("k").state, XmlNsState::Unbound);
  EXPECT_EQ(reader.resolve_attribute("xmlns").uri, kXmlnsNamespaceUri);
  EXPECT_EQ(reader.resolve_attribute("y:k").state, XmlNsState::Unknown);
}

TEST(XmlNamespaces, ThousandsOfNestedDeclarationsUnwind) {
  // Each level rebinds the same prefix; every end tag must see its own binding again.
  constexpr int kLevels = 5000;
  // Each level has its own URI, from u0 outside to u4999 inside, so a binding restored from the
  // wrong level shows up in the comparison.
  std::string doc;
  for (int i = 0; i < kLevels; ++i) doc += "<p:e xmlns:p='u" + std::to_string(i) + "'>";
  for (int i = 0; i < kLevels; ++i) doc += "</p:e>";
  XmlReaderOptions options;
  options.resolve_namespaces = true;
  XmlReader reader(doc, options);
  int ends = 0;
  for (;;) {
    auto ev = reader.next();
    ASSERT_TRUE(ev.ok());
    if (ev->kind == XmlEventKind::Eof) break;
    if (ev->kind != XmlEventKind::End) continue;
    // End tags come innermost first: with no end seen yet the level is 5000 - 1 - 0 = 4999.
    EXPECT_EQ(reader.resolve_element("p:e").uri, "u" + std::to_string(kLevels - 1 - ends));
    ++ends;
  }
  // Without this count the test would also pass if no end tag were ever delivered.
  EXPECT_EQ(ends, kLevels);
}

TEST(XmlEscape, PredefinedEntitiesAndCharacterReferences) {
  // Leading zeros in a character reference are accepted, and the values run up to 10FFFF, the
  // highest code point, which takes four bytes in UTF-8.
  const EventCase good[] = {
      {"", ""},
      {"plain", "plain"},
      {"&lt;&gt;&amp;&apos;&quot;", "<>&'\""},
      {"x &lt; y", "x < y"},
      {"&#65;&#x41;&#x0041;&#000065;", "AAAA"},
      {"&#xE9;&#8364;&#x1F600;", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
      {"&#x10FFFF;", "\xF4\x8F\xBF\xBF"},
  };
  for (const auto& c : good) EXPECT_EQ(unescape_xml(c.input).value(), c.expected) << c.input;

  // Names and the 'x' of hex references match by case. A number too large for the integer type
  // must not wrap around to some valid character; it is reported like any other value outside
  // XML's range. In "a & b;" the ';' comes after a blank and does not end the reference, so the
  // '&' at index 2 is unterminated. Overlong names are shortened in the message.
  const EventCase bad[] = {
      {"a &bogus; b", "unknown entity reference '&bogus;'"},
      {"&AMP;", "unknown entity reference '&AMP;'"},
      {"&nbsp;", "unknown entity reference '&nbsp;'"},
      {"&#;", "invalid character reference '&#;'"},
      {"&#x;", "invalid character reference '&#x;'"},
      {"&#X41;", "invalid character reference '&#X41;'"},
      {"&#xZZ;", "invalid character reference '&#xZZ;'"},
      {"&#-65;", "invalid character reference '&#-65;'"},
      {"&#0;", "character reference '&#0;' is not a valid XML character"},
      {"&#xD800;", "character reference '&#xD800;' is not a valid XML character"},
      {"&#x110000;", "character reference '&#x110000;' is not a valid XML character"},
      {"&#99999999999999999999;", "character reference '&#99999999999999999999;' is not a valid XML character"},
      {"ab&amp", "unterminated entity reference at index 2"},
      {"a & b;", "unterminated entity reference at index 2"},
      {"&aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa;",
       "unknown entity reference '&aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa...;'"},
  };
  for (const auto& c : bad) {
    auto r = unescape_xml(c.input);
    ASSERT_FALSE(r.ok()) << c.input;
    EXPECT_EQ(r.error().message, c.expected) << c.input;
  }
}

TEST(XmlUtf8, FaultDescriptionsAndLossyDecoding) {
  struct Utf8Case {
    std::string_view bytes;
    std::string_view error;  // empty when valid
    std::string_view lossy;
  };
  // One replacement character stands for the longest start of a character that could still have
  // become valid. E2 82 before 'x' is one fault of two bytes, but ED cannot be followed by A0, so
  // ED A0 80 gives three faults and three replacements. The text ending inside a character is
  // described differently from a wrong byte in the middle. One literal is split so that the letter
  // b is not read as part of the hex escape.
  const Utf8Case cases[] = {
      {"abc\xC3\xA9", "", "abc\xC3\xA9"},
      {"a\xFF"
       "b",
       "1 byte at offset 1 forms no character",
       "a\xEF\xBF\xBD"
       "b"},
      {"ab\xC3", "the text ends inside a character begun at offset 2", "ab\xEF\xBF\xBD"},
      {"\xE2\x82", "the text ends inside a character begun at offset 0", "\xEF\xBF\xBD"},
      {"\xE2\x82x", "2 bytes at offset 0 form no character", "\xEF\xBF\xBDx"},
      {"\xF0\x9F\x98x", "3 bytes at offset 0 form no character", "\xEF\xBF\xBDx"},
      {"\xC0\xAF", "1 byte at offset 0 forms no character", "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"\xED\xA0\x80", "1 byte at offset 0 forms no character", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"\xF4\x90\x80\x80", "1 byte at offset 0 forms no character", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
  };
  for (const auto& c : cases) {
    // The fault found, described, is the description every message shows.
    const std::optional<Utf8Fault> fault = find_utf8_fault(c.bytes);
    // The two ways to the description have to agree: finding the fault and then describing it, and
    // asking for the text directly.
    EXPECT_EQ(fault ? utf8_fault_text(*fault) : std::string(), c.error) << c.bytes;
    EXPECT_EQ(utf8_error_text(c.bytes).value_or(""), c.error) << c.bytes;
    EXPECT_EQ(utf8_lossy(c.bytes), c.lossy) << c.bytes;
  }
}

TEST(XmlUtf8, TrimUnicodeSpace) {
  // White space is recognised by whole characters, at both ends only. An incomplete or invalid
  // byte counts as content, so it stops the trimming and is kept.
  const EventCase cases[] = {
      {"", ""},
      {"  a b \t\n", "a b"},
      {"\xC2\xA0\xE3\x80\x80x\xE2\x80\xA8", "x"},  // U+00A0, U+3000, U+2028
      {"\xE2\x80\x8Bx", "\xE2\x80\x8Bx"},          // U+200B is not white space
      {"x\xC3", "x\xC3"},                          // a broken tail is not white space
      {" \xFF ", "\xFF"},
  };
  for (const auto& c : cases) EXPECT_EQ(trim_unicode_white_space(c.input), c.expected) << c.input;
}

// Text runs are scanned eight bytes at a time: a delimiter at any offset of a word, and
// runs shorter and longer than a word, end the run exactly there.
TEST(XmlReaderTextRuns, EndAtTheFirstDelimiterWhereverItFalls) {
  // Twenty bytes span more than two words of eight, so the delimiter falls on each position of a
  // word, with zero, one and two full words before it.
  for (std::size_t length = 0; length <= 20; ++length) {
    const std::string run(length, 'x');
    // A run of length 0 must give no text event at all, not an empty one.
    EXPECT_EQ(read_all("<r>" + run + "<a/></r>"),
              "S(r)" + std::string(length ? " T(" + run + ")" : "") + " M(a) E(r) $")
        << length;
    EXPECT_EQ(read_all("<r>" + run + "&amp;y</r>"),
              "S(r)" + std::string(length ? " T(" + run + ")" : "") + " R(amp) T(y) E(r) $")
        << length;
  }
  // Bytes above 0x7F and bytes one away from the delimiters do not end a run.
  EXPECT_EQ(read_all("<r>\xC3\xA9;=%'=>\x3B\x3D\x25\x27\xFF\xFE<a/></r>"),
            "S(r) T(\xC3\xA9;=%'=>;=%'\xFF\xFE) M(a) E(r) $");
}

// Locations against a byte-by-byte count, for line feeds at every offset of a word and
// characters of several bytes before the offset.
TEST(XmlReaderTextRuns, LocationsCountLinesAndCharacters) {
  // Line feeds stand alone, in pairs and in a row of three, and the last byte is one too, so the
  // end of the input lies at the start of a new line.
  const std::string input =
      "ab\ncd\n\n\xC3\xA9"
      "efghijklmnop\nq\xE2\x82\xACr\n\n\nstuvwxyz0123456789\n";
  // The loop runs two past the end: such offsets must give the location of the end itself, as the
  // std::min below expects.
  for (std::size_t offset = 0; offset <= input.size() + 2; ++offset) {
    XmlLocation expected;
    for (std::size_t i = 0; i < std::min(offset, input.size()); ++i) {
      if (input[i] == '\n') {
        ++expected.line;
        expected.column = 1;
      } else if ((static_cast<unsigned char>(input[i]) & 0xC0) != 0x80) {
        // Bytes of the form 10xxxxxx continue a character and add no column. On the line with q,
        // the three bytes of the euro sign count once, so r is in column 3.
        ++expected.column;
      }
    }
    const XmlLocation got = xml_location(input, offset);
    EXPECT_EQ(got.line, expected.line) << offset;
    EXPECT_EQ(got.column, expected.column) << offset;
  }
}

}  // namespace
}  // namespace lq::xml
