// Internal general entities in the bounded XML tree: expansion in text, attribute values and
// namespace declarations, the three fixed bounds, and every form that stays refused.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "xml/xml_entities.hpp"
#include "xml/xml_reader.hpp"
#include "xml/xml_tree.hpp"

namespace lq::xml {
namespace {

// The last field, 33554432 text bytes, is four times the 8388608-byte expansion bound, so entity
// expansion fails on its own bound before this budget can hide it.
constexpr XmlLimits kRoomy{1000000, 500000, 128, 33554432};
// The leading T in these messages is the label the tests pass to parse_xml_tree, so the constants
// match only parses made with that label.
constexpr std::string_view kUnsupported = "T document type declarations are not supported";
constexpr std::string_view kParameter = "T parameter entities are not read";
constexpr std::string_view kMarkup = "T XML entities that hold markup are not supported";

// Uses EXPECT because gtest's ASSERT macros need a function that returns void. A failed parse is
// recorded and an empty element comes back, so callers check the size of children before they
// index into it.
XmlElement parse_ok(std::string_view doc, const XmlLimits& limits = kRoomy) {
  auto r = parse_xml_tree(doc, limits, "T");
  EXPECT_TRUE(r.ok()) << doc << ": " << (r.ok() ? "" : r.error().message);
  return r.ok() ? std::move(r).value() : XmlElement{};
}

// The ASSERT leaves this helper, not the test that called it, so a document that parses by mistake
// is reported and the caller goes on with its next case. The limits are always kRoomy; a test of a
// tighter text budget has to call the parser itself.
void expect_error(std::string_view doc, ErrorKind kind, std::string_view message) {
  auto r = parse_xml_tree(doc, kRoomy, "T");
  ASSERT_FALSE(r.ok()) << doc;
  EXPECT_EQ(r.error().kind, kind) << doc;
  EXPECT_EQ(r.error().message, message) << doc;
}

// Puts 13 bytes before the subset and 2 after it, which the expected columns below depend on. With
// the 15-byte subset <!ENTITY e 'x'> the body begins at column 31.
std::string with_subset(std::string_view subset, std::string_view body = "<r/>") {
  return "<!DOCTYPE r [" + std::string(subset) + "]>" + std::string(body);
}

TEST(XmlTreeEntities, ExpandedInTextAndAttributeValues) {
  // The literal of q holds a quote, a bracket pair and a reference to '>', so neither the
  // declaration nor the subset may be ended by a plain search for the next ']'. The ELEMENT
  // declaration and the comment between the entities must be passed over without disturbing them.
  const XmlElement r = parse_ok(with_subset(
      "\n<!ENTITY nbsp \"&#160;\">\n<!ENTITY RE '&#10;'>\n<!ELEMENT r ANY>\n<!-- the firm -->\n"
      "<!ENTITY co \"ACME &amp; Sons\">\n<!ENTITY full \"&co; &#x263A;\">\n<!ENTITY q 'say \"hi\" &gt; ] [ 100'>\n",
      "<r a='&full;|&nbsp;' b=\"&q;\" c='&lt;&#65;'>x&nbsp;y&RE;&full;<i>&q;</i></r>"));
  // full is built from co: &co; gives "ACME & Sons", then come a space and U+263A. RE supplies the
  // line feed after y.
  EXPECT_EQ(r.text, "x\u00A0y\nACME & Sons \u263A");
  EXPECT_EQ(element_attr(r, "a"), "ACME & Sons \u263A|\u00A0");
  // The value is delimited by double quotes in the document, yet the double quotes that come out
  // of q do not end it.
  EXPECT_EQ(element_attr(r, "b"), "say \"hi\" > ] [ 100");
  EXPECT_EQ(element_attr(r, "c"), "<A");
  ASSERT_EQ(r.children.size(), 1u);
  EXPECT_EQ(r.children[0].text, "say \"hi\" > ] [ 100");
}

TEST(XmlTreeEntities, FirstDeclarationBindsAndPredefinedEntitiesKeepTheirMeaning) {
  // lt is declared with the same literal that RefusedDeclarations expects to fail under the name
  // e. Here it passes, and &lt; and &amp; still give '<' and '&' whatever the subset says.
  const XmlElement r = parse_ok(with_subset("<!ENTITY e '1'><!ENTITY e '2'><!ENTITY lt '&#38;#60;'><!ENTITY amp 'x'>",
                                            "<r k='&e;'>&e;&lt;&amp;</r>"));
  EXPECT_EQ(r.text, "1<&");
  EXPECT_EQ(element_attr(r, "k"), "1");
  // An entity's replacement counts toward the text budget like any other text.
  // The declaration counts with its 29 bytes after "<!DOCTYPE".
  XmlLimits tight = kRoomy;
  // The 29 bytes are " r [" (4), the entity declaration (24) and "]" (1). The 20 are two uses of a
  // 10-byte replacement; the element name costs nothing.
  tight.max_text_bytes = 29 + 20;
  const std::string doc = with_subset("<!ENTITY e '0123456789'>", "<r>&e;&e;</r>");
  EXPECT_EQ(parse_ok(doc, tight).text, "01234567890123456789");
  tight.max_text_bytes -= 1;
  auto over = parse_xml_tree(doc, tight, "T");
  ASSERT_FALSE(over.ok());
  EXPECT_EQ(over.error().message, "T XML text/attributes exceed 48 bytes");
}

TEST(XmlTreeEntities, BoundsAtTheirEdges) {
  std::string many;
  // The names run from e0 to e1023, all distinct, so the table is exactly full and the last one
  // must still resolve.
  for (std::size_t i = 0; i < kMaxXmlEntityDeclarations; ++i) many += "<!ENTITY e" + std::to_string(i) + " 'v'>";
  EXPECT_EQ(parse_ok(with_subset(many, "<r>&e1023;</r>")).text, "v");
  // The name e differs from all of e0 to e1023, so this is a 1025th entity and not a repeat of an
  // earlier one.
  expect_error(with_subset(many + "<!ENTITY e 'v'>"), ErrorKind::LimitExceeded,
               "T XML declares more than 1024 entities");

  const std::string longest(kMaxXmlEntityReplacementBytes, 'x');
  EXPECT_EQ(parse_ok(with_subset("<!ENTITY e '" + longest + "'>", "<r>&e;</r>")).text, longest);
  const std::string too_long = "T XML entity replacement text exceeds 4096 bytes";
  expect_error(with_subset("<!ENTITY e '" + longest + "x'>"), ErrorKind::LimitExceeded, too_long);
  // Character references and references to earlier entities count after their expansion.
  expect_error(with_subset("<!ENTITY e '" + std::string(4095, 'x') + "&#x263A;'>"), ErrorKind::LimitExceeded, too_long);
  // Neither literal is long as written, b being just six bytes, but b would expand to 3000 + 3000
  // = 6000 bytes. The declaration of b fails, since a fits on its own.
  expect_error(with_subset("<!ENTITY a '" + std::string(3000, 'x') + "'><!ENTITY b '&a;&a;'>"),
               ErrorKind::LimitExceeded, too_long);

  // One long entity used again and again: every use counts toward the expansion bound, in
  // text and in attribute values alike, well before the text budget of the parse.
  const std::string decl = "<!ENTITY e '" + longest + "'>";
  std::string refs;
  for (int i = 0; i < 2048; ++i) refs += "&e;";
  // 2048 uses of 4096 bytes make 8388608, which is 8 << 20: the bound itself is still allowed, and
  // one more use goes over it.
  EXPECT_EQ(parse_ok(with_subset(decl, "<r>" + refs + "</r>")).text.size(), 8u << 20);
  const std::string expansion = "T XML entity expansion exceeds 8388608 bytes";
  expect_error(with_subset(decl, "<r>" + refs + "&e;</r>"), ErrorKind::LimitExceeded, expansion);
  expect_error(with_subset(decl, "<r a='" + refs + "&e;'/>"), ErrorKind::LimitExceeded, expansion);
}

// Replacement text is expanded while the declaration is read, so growth is stopped there: lol is 3
// bytes, lol1 30, lol2 300, lol3 3000, and lol4 would need 30000. The reference to lol9 in the
// body is never reached.
TEST(XmlTreeEntities, BillionLaughsFailsAtTheDeclarations) {
  std::string subset = "<!ENTITY lol 'lol'>";
  std::string previous = "lol";
  for (int level = 1; level <= 9; ++level) {
    const std::string name = "lol" + std::to_string(level);
    subset += "<!ENTITY " + name + " '";
    for (int i = 0; i < 10; ++i) subset += "&" + previous + ";";
    subset += "'>";
    previous = name;
  }
  expect_error(with_subset(subset, "<r>&lol9;</r>"), ErrorKind::LimitExceeded,
               "T XML entity replacement text exceeds 4096 bytes");
}

TEST(XmlTreeEntities, RefusedDeclarations) {
  struct Case {
    std::string_view subset;
    ErrorKind kind;
    std::string_view message;
  };
  // The expected message shows which rule refuses a row. A literal is judged after its character
  // references are replaced: '&#60;b/>' becomes '<b/>' and counts as markup. It is also resolved
  // at once, so &b; is unknown while b is declared further on. The byte offset in the last row
  // counts from the start of the literal, where x is offset 0.
  const Case cases[] = {
      // Parameter entities, their references, external and unparsed entities.
      {"<!ENTITY % p 'x'>", ErrorKind::InvalidInput, kParameter},
      {"<!ENTITY % common.entities SYSTEM '../common/entities.ent'> %common.entities;", ErrorKind::InvalidInput,
       kParameter},
      {"<!ENTITY e '%p;'>", ErrorKind::InvalidInput, kParameter},
      {"%p;", ErrorKind::InvalidInput, kParameter},
      {"<!ELEMENT a (%inline;)*>", ErrorKind::InvalidInput, kParameter},
      {"<!ENTITY e SYSTEM 'file:///etc/passwd'>", ErrorKind::InvalidInput, kUnsupported},
      {"<!ENTITY e PUBLIC '-//X//ENTITIES E//EN' 'http://localhost:1/e.ent'>", ErrorKind::InvalidInput, kUnsupported},
      {"<!ENTITY logo SYSTEM 'logo.gif' NDATA gif>", ErrorKind::InvalidInput, kUnsupported},
      {"<![INCLUDE[<!ENTITY e 'x'>]]>", ErrorKind::InvalidInput, kUnsupported},
      // Malformed declarations.
      {"<!ENTITY>", ErrorKind::InvalidInput, kUnsupported},
      {"<!ENTITY e>", ErrorKind::InvalidInput, kUnsupported},
      {"<!ENTITYe 'x'>", ErrorKind::InvalidInput, kUnsupported},
      {"<!ENTITY e'x'>", ErrorKind::InvalidInput, kUnsupported},
      {"<!ENTITY e 'x' junk>", ErrorKind::InvalidInput, kUnsupported},
      {"<!ENTITY e 'x'", ErrorKind::InvalidInput, kUnsupported},
      {"<!ENTITY #e 'x'>", ErrorKind::InvalidInput, kUnsupported},
      // Markup, and character references that would be read again as markup or a reference.
      {"<!ENTITY e '<b/>'>", ErrorKind::InvalidInput, kMarkup},
      {"<!ENTITY lf '<xsl:text xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">&#xA;</xsl:text>'>",
       ErrorKind::InvalidInput, kMarkup},
      {"<!ENTITY e '&#60;b/>'>", ErrorKind::InvalidInput, kMarkup},
      {"<!ENTITY e '&#x26;amp;'>", ErrorKind::InvalidInput, kMarkup},
      {"<!ENTITY e '&#38;#60;'>", ErrorKind::InvalidInput, kMarkup},
      // References inside a literal: to a later entity, to itself, broken ones.
      {"<!ENTITY a '&b;'><!ENTITY b 'x'>", ErrorKind::InvalidInput,
       "invalid XML reference in T: unknown entity reference '&b;'"},
      {"<!ENTITY a 'x&a;'>", ErrorKind::InvalidInput, "invalid XML reference in T: unknown entity reference '&a;'"},
      {"<!ENTITY a '&#0;'>", ErrorKind::InvalidInput,
       "invalid XML reference in T: character reference '&#0;' is not a valid XML character"},
      {"<!ENTITY a 'x & y'>", ErrorKind::InvalidInput,
       "invalid XML reference in T: '&' does not begin an entity or character reference ('&name;')"},
      {"<!ENTITY a '&;'>", ErrorKind::InvalidInput,
       "invalid XML reference in T: '&' does not begin an entity or character reference ('&name;')"},
      {"<!ENTITY a 'x\xFF'>", ErrorKind::InvalidInput, "invalid T XML entity: 1 byte at offset 1 forms no character"},
  };
  // The default body <r/> uses no entity, so a bad declaration must fail even when nothing refers
  // to it.
  for (const Case& c : cases) expect_error(with_subset(c.subset), c.kind, c.message);
}

TEST(XmlTreeEntities, DeclarationsOutsideAnInternalSubsetStayRefused) {
  // Both documents hold well-formed declarations; what is refused is the place, after the root in
  // the first and after another DOCTYPE in the second.
  for (std::string_view doc : {
           std::string_view("<r/><!DOCTYPE r [<!ENTITY e 'x'>]>"),
           std::string_view("<!DOCTYPE r [<!ENTITY e 'x'>]><!DOCTYPE r [<!ENTITY f 'y'>]><r/>"),
       }) {
    expect_error(doc, ErrorKind::InvalidInput, kUnsupported);
  }
  // Beside an external ID (whose DTD is not read) the internal entities expand as ever.
  auto external = parse_xml_tree("<!DOCTYPE r SYSTEM 'r.dtd' [<!ENTITY e 'x'>]><r>&e;</r>", kRoomy, "T");
  ASSERT_TRUE(external.ok());
  EXPECT_EQ(external->text, "x");
}

TEST(XmlTreeEntities, UndeclaredReferencesStillFail) {
  // &e; resolves and &f; follows it, which shows that having a table does not make unknown names
  // pass.
  const std::string subset = with_subset("<!ENTITY e 'x'>", "<r>&e;&f;</r>");
  expect_error(subset, ErrorKind::InvalidInput, "invalid XML reference in T: unknown entity reference '&f;'");
  // The attribute message carries a position while the text message above does not. Column 34 is
  // where the key k starts, 30 bytes of declaration and then "<r ", not where &f; stands.
  expect_error(with_subset("<!ENTITY e 'x'>", "<r k='&e;&f;'/>"), ErrorKind::InvalidInput,
               "invalid T XML attribute value: unknown entity reference '&f;' at line 1 column 34");
}

constexpr std::string_view kRdfNs = "http://www.w3.org/1999/02/22-rdf-syntax-ns#";
constexpr std::string_view kLadspaNs = "http://ladspa.org/ontology#";
constexpr std::string_view kRdfSubset =
    "<!DOCTYPE rdf:RDF [\n  <!ENTITY rdf 'http://www.w3.org/1999/02/22-rdf-syntax-ns#'>\n"
    "  <!ENTITY ladspa 'http://ladspa.org/ontology#'>\n]>\n";

TEST(XmlTreeEntities, NamespaceDeclarationsUseEntities) {
  const std::string doc = std::string(kRdfSubset) +
                          "<rdf:RDF xmlns:rdf=\"&rdf;\" xmlns:ladspa=\"&ladspa;\" xmlns='urn:&#x41;&amp;&ladspa;'>"
                          "<ladspa:Plugin rdf:about='&ladspa;1043'><name>Delay</name></ladspa:Plugin>"
                          "<a xmlns:p='&rdf;'><p:b/></a><c xmlns:p='&ladspa;x'><p:d/></c></rdf:RDF>";
  const XmlElement r = parse_ok(doc);
  EXPECT_EQ(r.name, "RDF");
  EXPECT_EQ(r.namespace_uri, kRdfNs);
  // The declarations keep their expanded values as attributes.
  EXPECT_EQ(element_attr(r, "xmlns:rdf"), kRdfNs);
  EXPECT_EQ(element_attr(r, "xmlns:ladspa"), kLadspaNs);
  // One value mixes all the kinds of reference: "urn:", then &#x41; as A, &amp; as '&', and the
  // replacement of ladspa.
  EXPECT_EQ(element_attr(r, "xmlns"), "urn:A&http://ladspa.org/ontology#");
  ASSERT_EQ(r.children.size(), 3u);
  const XmlElement& plugin = r.children[0];
  EXPECT_EQ(plugin.namespace_uri, kLadspaNs);
  EXPECT_EQ(element_attr(plugin, "rdf:about"), "http://ladspa.org/ontology#1043");
  ASSERT_EQ(plugin.children.size(), 1u);
  // name has no prefix, so it takes the default namespace declared on the root.
  EXPECT_EQ(plugin.children[0].namespace_uri, "urn:A&http://ladspa.org/ontology#");
  // A binding made from an entity ends with its element; the next one takes its place.
  ASSERT_EQ(r.children[1].children.size(), 1u);
  EXPECT_EQ(r.children[1].children[0].namespace_uri, kRdfNs);
  ASSERT_EQ(r.children[2].children.size(), 1u);
  // Literal text after the reference is joined to the replacement to form the URI.
  EXPECT_EQ(r.children[2].children[0].namespace_uri, "http://ladspa.org/ontology#x");

  // The sniffers' root test reads the entities the same way.
  EXPECT_TRUE(xml_root_is(doc, "RDF", kRdfNs));
  EXPECT_FALSE(xml_root_is(doc, "RDF", kLadspaNs));
  EXPECT_TRUE(xml_root_is("<!DOCTYPE r SYSTEM 'r.dtd' [<!ENTITY e 'urn:e'>]><r xmlns='&e;'/>", "r", "urn:e"));
  // The result is a bool, so a refused declaration cannot be reported and shows up as false.
  EXPECT_FALSE(xml_root_is("<!DOCTYPE r [<!ENTITY % e 'urn:e'>]><r xmlns='&e;'/>", "r", "urn:e"));
}

TEST(XmlTreeEntities, ReaderResolvesAttributesThroughEntityBoundPrefixes) {
  XmlEntities entities("T");
  // declare takes what stands between "<!ENTITY" and ">", including the leading space.
  ASSERT_TRUE(entities.declare(" rdf 'http://www.w3.org/1999/02/22-rdf-syntax-ns#'").ok());
  XmlReaderOptions options;
  options.resolve_namespaces = true;
  const std::string_view doc = "<r xmlns:rdf='&rdf;' rdf:about='x' rdf:ID='y'><rdf:li/></r>";
  XmlReader reader(doc, options);
  // The table has to be set before the first next(), which already resolves the namespace
  // declarations of the start tag. Being declared earlier, entities also outlives the reader.
  reader.set_entities(&entities);
  auto start = reader.next();
  ASSERT_TRUE(start.ok()) << start.error().message;
  for (std::string_view key : {"rdf:about", "rdf:ID"}) {
    const XmlNsResolution ns = reader.resolve_attribute(key);
    EXPECT_EQ(ns.state, XmlNsState::Bound) << key;
    EXPECT_EQ(ns.uri, kRdfNs) << key;
  }
  EXPECT_EQ(reader.bound_uri("rdf"), kRdfNs);
  auto li = reader.next();
  ASSERT_TRUE(li.ok());
  // li declares nothing itself; its prefix comes from the binding on r, which is still open.
  EXPECT_EQ(reader.resolve_element(li->tag.name).uri, kRdfNs);
  // Without the table the same declaration fails as it always did.
  XmlReader plain(doc, options);
  auto refused = plain.next();
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().message, "invalid namespace URI: unknown entity reference '&rdf;' at line 1 column 4");
}

TEST(XmlTreeEntities, UndeclaredEntityInANamespaceDeclarationFails) {
  const std::string doc = std::string(kRdfSubset) + "<rdf:RDF xmlns:rdf='&rdf;' xmlns:dc='&dc;'/>";
  // A bad reference in a namespace declaration is reported by the reader as ErrorKind::Xml and
  // without the T label, unlike other attribute values, which give InvalidInput. The column is
  // that of the xmlns:dc key.
  expect_error(doc, ErrorKind::Xml, "invalid namespace URI: unknown entity reference '&dc;' at line 5 column 28");
  // Without a declaration at all, as before.
  expect_error("<r xmlns='&rdf;'/>", ErrorKind::Xml,
               "invalid namespace URI: unknown entity reference '&rdf;' at line 1 column 4");
  // Broken references and characters that XML forbids fail in declarations as in other values.
  expect_error(with_subset("<!ENTITY e 'urn:e'>", "<r xmlns='&e'/>"), ErrorKind::Xml,
               "invalid namespace URI: unterminated entity reference at index 0 at line 1 column 38");
  // &e; resolves first, so the failure comes from the forbidden character alone.
  expect_error(with_subset("<!ENTITY e 'urn:e'>", "<r xmlns:p='&e;&#0;'/>"), ErrorKind::Xml,
               "invalid namespace URI: character reference '&#0;' is not a valid XML character at line 1 column 38");
}

TEST(XmlTreeEntities, NamespaceDeclarationsCountTowardTheExpansionBound) {
  const std::string decl = "<!ENTITY e '" + std::string(kMaxXmlEntityReplacementBytes, 'x') + "'>";
  std::string refs;
  for (int i = 0; i < 2047; ++i) refs += "&e;";
  // One declaration and 2047 uses in text make the bound exactly: the declaration's value
  // is expanded once, although the tree also keeps it as an attribute.
  const XmlElement r = parse_ok(with_subset(decl, "<r xmlns:p='&e;'>" + refs + "</r>"));
  EXPECT_EQ(r.text.size(), 2047u * kMaxXmlEntityReplacementBytes);
  EXPECT_EQ(element_attr(r, "xmlns:p")->size(), kMaxXmlEntityReplacementBytes);
  const std::string expansion = "T XML entity expansion exceeds 8388608 bytes";
  // The second declaration brings the count to 2049 uses, one more than the 2048 that fit. The
  // start tag is read first, so it is the last reference in the text that goes over.
  expect_error(with_subset(decl, "<r xmlns:p='&e;' xmlns:q='&e;'>" + refs + "</r>"), ErrorKind::LimitExceeded,
               expansion);
  // Spent in text first, the bound stops the next declaration in the reader.
  expect_error(with_subset(decl, "<r>" + refs + "&e;<c xmlns='&e;'/></r>"), ErrorKind::LimitExceeded, expansion);
  // The expanded values count toward the text budget too.
  XmlLimits tight = kRoomy;
  const std::string small = with_subset("<!ENTITY e 'urn:0123456789'>", "<r xmlns='&e;'/>");
  // The 33 bytes are " r [" (4), the declaration (28) and "]" (1). With the key xmlns at 5 and the
  // expanded value at 14 the total is 52, so a limit of 51 fails.
  tight.max_text_bytes = 33 + 5 + 14;  // the declaration, the key and the value
  EXPECT_TRUE(parse_xml_tree(small, tight, "T").ok());
  tight.max_text_bytes -= 1;
  auto over = parse_xml_tree(small, tight, "T");
  ASSERT_FALSE(over.ok());
  EXPECT_EQ(over.error().message, "T XML text/attributes exceed 51 bytes");
}

}  // namespace
}  // namespace lq::xml
