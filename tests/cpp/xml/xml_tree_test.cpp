// The bounded XML tree: its budgets at their exact edges, every fixed message, namespaces
// and the read-only walks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "xml/xml_tree.hpp"

namespace lq::xml {
namespace {

constexpr XmlLimits kRoomy{1000000, 500000, 128, 33554432};

XmlLimits with_events(std::uint64_t n) {
  XmlLimits l = kRoomy;
  l.max_events = n;
  return l;
}
XmlLimits with_nodes(std::uint64_t n) {
  XmlLimits l = kRoomy;
  l.max_nodes = n;
  return l;
}
XmlLimits with_depth(std::uint64_t n) {
  XmlLimits l = kRoomy;
  l.max_depth = n;
  return l;
}
XmlLimits with_text(std::uint64_t n) {
  XmlLimits l = kRoomy;
  l.max_text_bytes = n;
  return l;
}

XmlElement parse_ok(std::string_view doc, const XmlLimits& limits = kRoomy) {
  auto r = parse_xml_tree(doc, limits, "T");
  EXPECT_TRUE(r.ok()) << doc << ": " << (r.ok() ? "" : r.error().message);
  return r.ok() ? std::move(r).value() : XmlElement{};
}

struct FailCase {
  std::string_view doc;
  XmlLimits limits;
  ErrorKind kind;
  std::string_view message;
};

void expect_failure(const FailCase& c) {
  auto r = parse_xml_tree(c.doc, c.limits, "T");
  ASSERT_FALSE(r.ok()) << c.doc;
  EXPECT_EQ(r.error().kind, c.kind) << c.doc;
  EXPECT_EQ(r.error().message, c.message) << c.doc;
}

TEST(XmlTree, BudgetsAtTheirExactEdges) {
  // '<a/>' is two events: the empty-element tag and the end of input.
  parse_ok("<a/>", with_events(2));
  // '<a b="xy">t</a>': key 1 + value 2 + text 1 = 4 bytes; the element name is free.
  parse_ok("<a b=\"xy\">t</a>", with_text(4));
  // References count their replacement: '&amp;&#65;' is the 2 bytes "&A".
  parse_ok("<a>&amp;&#65;</a>", with_text(2));
  parse_ok("<a><b/></a>", with_depth(2));
  parse_ok("<a/>", with_depth(1));
  parse_ok("<a/>", with_nodes(1));
  parse_ok("<a><b/><c/></a>", with_nodes(3));
  // White space around the root counts although it is kept nowhere: 3 events, 2 bytes.
  parse_ok(" <a/> ", with_events(4));
  parse_ok(" <a/> ", with_text(2));

  const FailCase cases[] = {
      {"<a/>", with_events(1), ErrorKind::LimitExceeded, "T exceeds 1 XML events"},
      {"<a/>", with_events(0), ErrorKind::LimitExceeded, "T exceeds 0 XML events"},
      {"", with_events(0), ErrorKind::LimitExceeded, "T exceeds 0 XML events"},
      {" <a/> ", with_events(3), ErrorKind::LimitExceeded, "T exceeds 3 XML events"},
      {"<a b=\"xy\">t</a>", with_text(3), ErrorKind::LimitExceeded, "T XML text/attributes exceed 3 bytes"},
      {"<a>&amp;&#65;</a>", with_text(1), ErrorKind::LimitExceeded, "T XML text/attributes exceed 1 bytes"},
      {"<a><![CDATA[xyz]]></a>", with_text(2), ErrorKind::LimitExceeded, "T XML text/attributes exceed 2 bytes"},
      {" <a/> ", with_text(1), ErrorKind::LimitExceeded, "T XML text/attributes exceed 1 bytes"},
      {"<a><b/></a>", with_depth(1), ErrorKind::LimitExceeded, "T XML node/depth limit exceeded"},
      {"<a><b/></a>", with_nodes(1), ErrorKind::LimitExceeded, "T XML node/depth limit exceeded"},
      {"<a><b/><c/></a>", with_nodes(2), ErrorKind::LimitExceeded, "T XML node/depth limit exceeded"},
      {"<a/>", with_depth(0), ErrorKind::LimitExceeded, "T XML node/depth limit exceeded"},
      // The node check comes before the attributes are read.
      {"<a><b c='1' c='2'/></a>", with_depth(1), ErrorKind::LimitExceeded, "T XML node/depth limit exceeded"},
  };
  for (const auto& c : cases) expect_failure(c);
}

TEST(XmlTree, MillionEventBudgetWithTheCallersLabel) {
  // '<r>', n comments, '</r>' and the end of input: n + 3 events.
  auto doc = [](std::size_t n) {
    std::string d = "<r>";
    d.reserve(7 * n + 8);
    for (std::size_t i = 0; i < n; ++i) d += "<!---->";
    return d + "</r>";
  };
  XmlLimits gpx{1000000, 1000000, 64, 33554432};
  EXPECT_TRUE(parse_xml_tree(doc(999997), gpx, "GPX").ok());
  auto over = parse_xml_tree(doc(999998), gpx, "GPX");
  ASSERT_FALSE(over.ok());
  EXPECT_EQ(over.error().kind, ErrorKind::LimitExceeded);
  EXPECT_EQ(over.error().message, "GPX exceeds 1000000 XML events");

  const std::string big_text = "<a>" + std::string(33554432, 'x') + "</a>";
  EXPECT_TRUE(parse_xml_tree(big_text, gpx, "GPX").ok());
  const std::string too_big = "<a b=''>" + std::string(33554432, 'x') + "</a>";  // 1 more byte for key "b"
  auto r = parse_xml_tree(too_big, gpx, "GPX");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message, "GPX XML text/attributes exceed 33554432 bytes");
}

TEST(XmlTree, FixedMessagesOfMalformedDocuments) {
  const FailCase cases[] = {
      {"", kRoomy, ErrorKind::InvalidInput, "T XML document is empty"},
      {"<!-- only a comment -->", kRoomy, ErrorKind::InvalidInput, "T XML document is empty"},
      {"<?xml version='1.0'?>\n", kRoomy, ErrorKind::InvalidInput, "T XML document is empty"},
      {"<a/><b/>", kRoomy, ErrorKind::InvalidInput, "T XML has multiple root elements"},
      {"<a></a><b></b>", kRoomy, ErrorKind::InvalidInput, "T XML has multiple root elements"},
      {"<a><b></b>", kRoomy, ErrorKind::InvalidInput, "T XML ended with unclosed elements"},
      {"<!DOCTYPE a>", kRoomy, ErrorKind::InvalidInput, "T XML document is empty"},
      {"<a/><!DOCTYPE a [<!ENTITY e 'x'>]>", kRoomy, ErrorKind::InvalidInput,
       "T document type declarations are not supported"},
      {"<p:a/>", kRoomy, ErrorKind::InvalidInput, "T XML uses an undeclared namespace prefix 'p'"},
      {"<a><q:b xmlns:p='u'/></a>", kRoomy, ErrorKind::InvalidInput, "T XML uses an undeclared namespace prefix 'q'"},
      {"<\xFF:a/>", kRoomy, ErrorKind::InvalidInput, "T XML uses an undeclared namespace prefix '\xEF\xBF\xBD'"},
      {"<a\xFF/>", kRoomy, ErrorKind::InvalidInput, "invalid T XML name: 1 byte at offset 1 forms no character"},
      {"<p:a xmlns:p='u\xE2\x82'/>", kRoomy, ErrorKind::InvalidInput,
       "invalid T XML name: the text ends inside a character begun at offset 1"},
      // A URI checked once for the elements in its scope: a bad one declared deeper, or one
      // whose references were resolved, is still checked where it is used.
      {"<a xmlns='urn:ok'><b/><c xmlns='u\xE2\x82'/></a>", kRoomy, ErrorKind::InvalidInput,
       "invalid T XML name: the text ends inside a character begun at offset 1"},
      {"<a xmlns='urn:ok'><b/><c xmlns='u&amp;\xFF'><d/></c></a>", kRoomy, ErrorKind::InvalidInput,
       "invalid T XML name: 1 byte at offset 2 forms no character"},
      // Elements below the root are built in place; their faults keep their messages, and a
      // second root reports its attribute faults before being a second root.
      {"<a><b><c x='&nbsp;'/></b></a>", kRoomy, ErrorKind::InvalidInput,
       "invalid T XML attribute value: unknown entity reference '&nbsp;' at line 1 column 10"},
      {"<a/><b c='&nbsp;'/>", kRoomy, ErrorKind::InvalidInput,
       "invalid T XML attribute value: unknown entity reference '&nbsp;' at line 1 column 8"},
      {"<a \xFF='1'/>", kRoomy, ErrorKind::InvalidInput, "invalid T XML name: 1 byte at offset 0 forms no character"},
      {"<a b='1' b='2'/>", kRoomy, ErrorKind::InvalidInput,
       "invalid T XML attribute: duplicate attribute 'b' at line 1 column 10"},
      {"<a\n b/>", kRoomy, ErrorKind::InvalidInput,
       "invalid T XML attribute: attribute 'b' has no value at line 2 column 2"},
      {"<a b='&nbsp;'/>", kRoomy, ErrorKind::InvalidInput,
       "invalid T XML attribute value: unknown entity reference '&nbsp;' at line 1 column 4"},
      {"<a b='\xC3'/>", kRoomy, ErrorKind::InvalidInput,
       "invalid T XML attribute value: the text ends inside a character begun at offset 0 at line 1 column 4"},
      {"<a>x\xFFy</a>", kRoomy, ErrorKind::InvalidInput,
       "invalid T XML text: 1 byte at offset 1 forms no character at line 1 column 4"},
      {"<a><![CDATA[\xFF]]></a>", kRoomy, ErrorKind::InvalidInput,
       "invalid T XML CDATA: 1 byte at offset 0 forms no character at line 1 column 4"},
      {"<a>&nbsp;</a>", kRoomy, ErrorKind::InvalidInput,
       "invalid XML reference in T: unknown entity reference '&nbsp;'"},
      {"<a>&#0;</a>", kRoomy, ErrorKind::InvalidInput,
       "invalid XML reference in T: character reference '&#0;' is not a valid XML character"},
      // Syntax errors are the parser's own, as the Xml variant; an end tag with nothing open
      // is one of them.
      {"<a></b>", kRoomy, ErrorKind::Xml, "mismatched end tag: expected </a>, found </b> at line 1 column 4"},
      {"</a>", kRoomy, ErrorKind::Xml, "end tag </a> has no open element at line 1 column 1"},
      {"<a/></a>", kRoomy, ErrorKind::Xml, "end tag </a> has no open element at line 1 column 5"},
      {"<a>&</a>", kRoomy, ErrorKind::Xml,
       "'&' does not begin an entity or character reference ('&name;') at line 1 column 4"},
  };
  for (const auto& c : cases) expect_failure(c);
}

TEST(XmlTree, TextNamesNamespacesAndAttributes) {
  const XmlElement a = parse_ok("<a>x<b>y</b>z</a>");
  EXPECT_EQ(a.name, "a");
  EXPECT_EQ(a.text, "xz");
  ASSERT_EQ(a.children.size(), 1u);
  EXPECT_EQ(a.children[0].text, "y");
  EXPECT_EQ(element_text_deep(a), "xz y");

  EXPECT_EQ(parse_ok("<a>&amp;&#65;<![CDATA[&lt;]]> \n</a>").text, "&A&lt; \n");
  EXPECT_EQ(parse_ok("<a>x<b/>y</a>").text, "xy");

  const XmlElement p = parse_ok("<p:a xmlns:p='urn:p' xmlns='urn:d' xlink:href='#1' k='&lt;v&gt;'><b/><c xmlns=''/></p:a>");
  EXPECT_EQ(p.name, "a");
  EXPECT_EQ(p.namespace_uri, "urn:p");
  EXPECT_EQ(element_attr(p, "xmlns:p"), "urn:p");
  EXPECT_EQ(element_attr(p, "xmlns"), "urn:d");
  EXPECT_EQ(element_attr(p, "xlink:href"), "#1");
  EXPECT_EQ(element_attr(p, "href"), std::nullopt);
  EXPECT_EQ(element_attr(p, "k"), "<v>");
  EXPECT_EQ(p.attributes.size(), 4u);
  ASSERT_EQ(p.children.size(), 2u);
  EXPECT_EQ(p.children[0].namespace_uri, "urn:d");
  EXPECT_EQ(p.children[1].namespace_uri, std::nullopt);

  // Names with several colons keep what follows the last one.
  const XmlElement many = parse_ok("<a:b:c xmlns:a:b='u'/>");
  EXPECT_EQ(many.name, "c");
  EXPECT_EQ(many.namespace_uri, "u");
  // Comments, declarations and processing instructions are skipped; a BOM is not text.
  const XmlElement quiet = parse_ok("\xEF\xBB\xBF<?xml version='1.0'?><!--c--><?pi x?><a><!--d-->t<?q?>u</a>");
  EXPECT_EQ(quiet.text, "tu");
}

// A declaration that fetches nothing is read (its internal entities are covered in
// xml_tree_entities_test.cpp, its external DTD, which is never read, in
// xml_tree_doctype_test.cpp); any other is refused.
TEST(XmlTree, OnlyDocumentTypeDeclarationsThatFetchNothingPass) {
  const std::string_view inert[] = {
      "<!DOCTYPE a><a/>",
      "<!DOCTYPE a []><a/>",
      "<?xml version='1.0'?>\n<!DOCTYPE a [\n\t<!ELEMENT a (b+, c*)>\n\t<!ELEMENT b EMPTY>\n"
      "\t<!ATTLIST b\n\t\tcode CDATA #REQUIRED\n\t\tname CDATA '100% > x'>\n<!-- a ] comment -->"
      "<?pi x?>\n]>\n<a><b code='1'/></a>",
      "<!DOCTYPE a [<!NOTATION n SYSTEM 'x'>]><a/>",
      "<!DOCTYPE a SYSTEM 'a.dtd'><a/>",
      "<!DOCTYPE a PUBLIC '-//X//DTD A//EN' 'http://localhost:1/a.dtd'><a/>",
      "<!DOCTYPE a SYSTEM 'a.dtd' [<!ELEMENT a ANY>]><a/>",
  };
  for (std::string_view doc : inert) {
    const XmlElement root = parse_ok(doc);
    EXPECT_EQ(root.name, "a") << doc;
  }
  // The declared default is never applied.
  const XmlElement defaults = parse_ok("<!DOCTYPE a [<!ATTLIST a x CDATA 'y'>]><a/>");
  EXPECT_TRUE(defaults.attributes.empty());
  EXPECT_EQ(parse_ok("<!DOCTYPE a [<!ENTITY e 'x'>]><a>&e;</a>").text, "x");
  const std::string_view refused[] = {
      "<!DOCTYPE a [<!ENTITY e SYSTEM 'file:///etc/passwd'>]><a/>",
      "<!DOCTYPE a [<![INCLUDE[<!ELEMENT a ANY>]]>]><a/>",
      "<!DOCTYPE a [<!ELEMENT a ANY>] junk><a/>",
      "<!DOCTYPE a [<!ELEMENTa ANY>]><a/>",
      "<!DOCTYPE a [<!ELEMENT a ANY]><a/>",
      "<!DOCTYPE a><!DOCTYPE a><a/>",
      "<a/><!DOCTYPE a>",
      "<a><!DOCTYPE a></a>",
      "<!DOCTYPE 'a'><a/>",
      "<!DOCTYPE><a/>",
  };
  for (std::string_view doc : refused) {
    auto r = parse_xml_tree(doc, kRoomy, "T");
    ASSERT_FALSE(r.ok()) << doc;
    EXPECT_EQ(r.error().message, "T document type declarations are not supported") << doc;
  }
  for (std::string_view doc : {"<!DOCTYPE a [<!ENTITY % p 'x'>]><a/>", "<!DOCTYPE a [<!ELEMENT a ANY> %p;]><a/>",
                               "<!DOCTYPE a [<!ELEMENT a (%inline;)*>]><a/>"}) {
    auto r = parse_xml_tree(doc, kRoomy, "T");
    ASSERT_FALSE(r.ok()) << doc;
    EXPECT_EQ(r.error().message, "T parameter entities are not read") << doc;
  }
}

TEST(XmlTree, RootTestSkipsEverythingBeforeTheFirstElement) {
  const std::string_view doc = "<?xml version='1.0'?><!DOCTYPE x [<!ENTITY e 'v'>]><!--c-->\n<g:gpx xmlns:g='urn:gpx'/>";
  EXPECT_TRUE(xml_root_is(doc, "gpx"));
  EXPECT_TRUE(xml_root_is(doc, "gpx", "urn:gpx"));
  EXPECT_FALSE(xml_root_is(doc, "gpx", "urn:other"));
  EXPECT_FALSE(xml_root_is(doc, "GPX"));
  EXPECT_FALSE(xml_root_is(doc, "g:gpx"));
  // No namespace asked: an undeclared prefix does not matter; asked: it gives false.
  EXPECT_TRUE(xml_root_is("<q:kml/>", "kml"));
  EXPECT_FALSE(xml_root_is("<q:kml/>", "kml", "urn:kml"));
  EXPECT_FALSE(xml_root_is("<kml/>", "kml", "urn:kml"));
  EXPECT_TRUE(xml_root_is("<kml xmlns='urn:kml'><broken", "kml", "urn:kml"));
  EXPECT_FALSE(xml_root_is("", "kml"));
  EXPECT_FALSE(xml_root_is("<!-- no element -->", "kml"));
  EXPECT_FALSE(xml_root_is("</kml><kml/>", "kml"));
}

TEST(XmlTree, Walks) {
  const XmlElement root =
      parse_ok("<item><Item>  one </Item><x><ITEM>two<item/></ITEM></x>\n<item>three</item></item>");
  EXPECT_EQ(count_named_descendants(root, "item"), 4u);
  EXPECT_EQ(count_descendants_by_name(root, "ITEM"), 4u);
  EXPECT_EQ(count_named_descendants(root, "ite"), 0u);

  const auto direct = children_named(root, "item");
  ASSERT_EQ(direct.size(), 1u);
  EXPECT_EQ(direct[0]->text, "three");
  EXPECT_TRUE(children_named(root, "Itemx").empty());

  std::vector<const XmlElement*> all;
  collect_xml_elements(root, all);
  std::string names;
  for (const XmlElement* e : all) names += e->name + ",";
  EXPECT_EQ(names, "item,Item,x,ITEM,item,item,");

  // The root's own text (only white space here) is trimmed away; children follow in order.
  EXPECT_EQ(element_text_deep(root), "one two three");
  // Own text comes before the children's, even when it was written after them.
  EXPECT_EQ(element_text_deep(parse_ok("<a><b>1</b>\xC2\xA0 2 <c/>3</a>")), "2 3 1");
  EXPECT_EQ(element_text_deep(parse_ok("<a> <b> </b> </a>")), "");
}

// A document nested a million levels deep under budgets far above it: the tree is built,
// walked, copied, moved into its own child and freed without the call stack growing per
// level (each of these crashed when it recursed).
TEST(XmlTree, MillionLevelsDeep) {
  constexpr std::size_t kLevels = 1000000;
  std::string doc;
  doc.reserve(7 * kLevels + 1);
  for (std::size_t i = 0; i < kLevels; ++i) doc += "<a>";
  doc += "deep";
  for (std::size_t i = 0; i < kLevels; ++i) doc += "</a>";
  constexpr XmlLimits kHuge{100000000, 100000000, 100000000, 100000000};

  auto parsed = parse_xml_tree(doc, kHuge, "T");
  ASSERT_TRUE(parsed.ok()) << parsed.error().message;
  XmlElement root = std::move(parsed).value();
  EXPECT_EQ(element_text_deep(root), "deep");
  EXPECT_EQ(count_named_descendants(root, "A"), kLevels - 1);
  std::vector<const XmlElement*> all;
  collect_xml_elements(root, all);
  ASSERT_EQ(all.size(), kLevels);
  EXPECT_EQ(all.back()->text, "deep");
  EXPECT_TRUE(all.back()->children.empty());

  {
    const XmlElement copy = root;  // NOLINT(performance-unnecessary-copy-initialization)
    all.clear();
    collect_xml_elements(copy, all);
    ASSERT_EQ(all.size(), kLevels);
    EXPECT_EQ(all.back()->text, "deep");
    EXPECT_NE(all.back(), &root);
  }
  // Taking over a descendant frees the levels above it.
  root = std::move(root.children[0].children[0]);
  EXPECT_EQ(count_named_descendants(root, "a"), kLevels - 3);
  EXPECT_EQ(element_text_deep(root), "deep");
}

TEST(XmlTree, CopiesAndMovesKeepTheWholeSubtree) {
  const XmlElement source = parse_ok("<r k='v'>t<a x='1'><b>1</b><c/></a><d xmlns='urn:d'>2</d></r>");
  auto shape = [](const XmlElement& e) {
    std::vector<const XmlElement*> all;
    collect_xml_elements(e, all);
    std::string out;
    for (const XmlElement* n : all) {
      out += n->name + "[" + n->text + "]" + std::to_string(n->children.size()) + n->namespace_uri.value_or("") +
             std::string(element_attr(*n, "x").value_or("")) + std::string(element_attr(*n, "k").value_or("")) + ",";
    }
    return out;
  };
  const std::string expected = "r[t]2v,a[]21,b[1]0,c[]0,d[2]0urn:d,";
  ASSERT_EQ(shape(source), expected);

  XmlElement copy = source;
  EXPECT_EQ(shape(copy), expected);
  copy.children[0].children[0].text = "changed";
  EXPECT_EQ(shape(source), expected);  // the copy shares nothing

  XmlElement assigned;
  assigned = source;
  EXPECT_EQ(shape(assigned), expected);
  // Assigning a copy of its own descendant, and moving one into it.
  assigned = assigned.children[0];
  EXPECT_EQ(shape(assigned), "a[]21,b[1]0,c[]0,");
  assigned = std::move(assigned.children[0]);
  EXPECT_EQ(shape(assigned), "b[1]0,");

  XmlElement moved = std::move(copy);
  EXPECT_EQ(shape(moved), "r[t]2v,a[]21,b[changed]0,c[]0,d[2]0urn:d,");
}

}  // namespace
}  // namespace lq::xml
