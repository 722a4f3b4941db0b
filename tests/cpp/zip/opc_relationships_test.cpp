// Relationship parts: parsing under the event budget, and reading them from packages.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../zip_fixture.hpp"
#include "zip/opc_relationships.hpp"

namespace lq {
namespace {

using test::bytes_of;
using test::ZipFixture;

// Parses relationship XML into a map keyed by id, looks ids up as package paths or external
// targets, and reads the same kind of XML out of ZIP packages. The sample document is shared by
// the parsing, lookup and package tests, so editing one of its rows can change what several of
// them expect. An event budget bounds the parsing, and byte caps bound the package reads.
constexpr std::string_view kRels =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" Type=\"http://x/officeDocument\" Target=\"word/document.xml\"/>"
    "<Relationship Id=\"rId2\" Type=\"http://x/hyperlink\" Target=\"https://example.com/a\" TargetMode=\"external\"/>"
    "<Relationship Id=\"rId3\" Target=\"\"/>"
    "<Relationship Target=\"no-id.xml\"/>"
    "<Relationship Id=\"rId4\" Target=\"first.xml\"/>"
    "<Relationship Id=\"rId4\" Target=\"second.xml\"/>"
    "<other><pr:Relationship Id=\"rId5\" Target=\"../up.xml\"></pr:Relationship></other>"
    "<Relationship Id=\"rId6\" Target=\"a&amp;b.xml\" TargetMode=\"Internal\"/>"
    "</Relationships>";

// The byte buffer is gone once this returns, so callers rely on the map not pointing into it. The
// source name matters for the text of budget errors.
Result<RelationshipMap> parse(std::string_view xml, std::uint64_t budget = 1000, std::string_view source = "p") {
  const auto bytes = bytes_of(xml);
  return parse_relationships(bytes, source, budget);
}

TEST(OpcRelationships, ParsesRelationshipElementsWherever) {
  auto map = parse(kRels);
  ASSERT_TRUE(map.ok()) << map.error().message;
  // Eight elements give five entries: rId3 has an empty target, one element has no id, and the two
  // rId4 rows share a key.
  EXPECT_EQ(map->size(), 5u);  // rId1, rId2, rId4, rId5, rId6
  EXPECT_EQ(map->at("rId1").target, "word/document.xml");
  EXPECT_EQ(map->at("rId1").rel_type, "http://x/officeDocument");
  EXPECT_FALSE(map->at("rId1").external);
  // The sample spells the mode "external" in lower case, and it still counts.
  EXPECT_TRUE(map->at("rId2").external);
  EXPECT_FALSE(map->count("rId3"));
  // With a duplicate id the later element wins.
  EXPECT_EQ(map->at("rId4").target, "second.xml");
  // Targets are stored as written; ".." is applied at lookup, when the source part is known. This
  // element is also nested and carries a prefix, so neither depth nor prefix hides it.
  EXPECT_EQ(map->at("rId5").target, "../up.xml");
  // A missing Type leaves an empty string and does not drop the entry.
  EXPECT_EQ(map->at("rId5").rel_type, "");
  EXPECT_EQ(map->at("rId6").target, "a&b.xml");
  EXPECT_FALSE(map->at("rId6").external);
}

TEST(OpcRelationships, ResolvesIdsAndExternalTargets) {
  auto map = parse(kRels);
  ASSERT_TRUE(map.ok());
  // The target is resolved against the folder of the name passed in, so root relationships need an
  // empty source, as in the next check, to resolve from the package root.
  EXPECT_EQ(resolve_rel_id(*map, "rId1", "_rels/.rels"), std::optional<std::string>("_rels/word/document.xml"));
  EXPECT_EQ(resolve_rel_id(*map, "rId1", ""), std::optional<std::string>("word/document.xml"));
  EXPECT_EQ(resolve_rel_id(*map, "rId5", "word/document.xml"), std::optional<std::string>("up.xml"));
  EXPECT_EQ(resolve_rel_id(*map, "rId5", "document.xml"), std::nullopt);  // escapes the root
  EXPECT_EQ(resolve_rel_id(*map, "rId2", "word/document.xml"), std::nullopt);  // external
  EXPECT_EQ(resolve_rel_id(*map, "rId9", "word/document.xml"), std::nullopt);
  // The two lookups complement each other: an external id yields its target here and nothing
  // above, an internal id the reverse, and an unknown id nothing from either.
  EXPECT_EQ(external_rel_target(*map, "rId2"), std::optional<std::string_view>("https://example.com/a"));
  EXPECT_EQ(external_rel_target(*map, "rId1"), std::nullopt);
  EXPECT_EQ(external_rel_target(*map, "rId9"), std::nullopt);
}

TEST(OpcRelationships, EventBudgetCountsEndOfInput) {
  // Start, empty-element, end and end of input: four events.
  constexpr std::string_view xml = "<Relationships><Relationship Id=\"a\" Target=\"b\"/></Relationships>";
  // A budget equal to the event count passes; the first row below shows that one less fails.
  EXPECT_TRUE(parse(xml, 4).ok());
  struct Case {
    std::uint64_t budget;
    std::string source;
    std::string message;
  };
  const Case cases[] = {
      {3, "word/document.xml", "relationship XML for word/document.xml exceeds 3 events"},
      {0, "x", "relationship XML for x exceeds 0 events"},
      {1, "", "relationship XML for  exceeds 1 events"},
  };
  for (const auto& c : cases) {
    auto r = parse(xml, c.budget, c.source);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().kind, ErrorKind::LimitExceeded);
    EXPECT_EQ(r.error().message, c.message);
  }
}

TEST(OpcRelationships, RefusesDoctypesAndSyntaxErrors) {
  auto doctype = parse("<!DOCTYPE r [<!ENTITY x \"y\">]><Relationships/>");
  ASSERT_FALSE(doctype.ok());
  // A doctype is refused as invalid input, while the malformed documents below report Xml, so
  // callers can tell the two apart.
  EXPECT_EQ(doctype.error().kind, ErrorKind::InvalidInput);
  EXPECT_EQ(doctype.error().message, "relationship XML document type declarations are not supported");

  for (std::string_view bad : {"<Relationships></Other>", "</Relationships>", "<a x=\"1></a>"}) {
    auto r = parse(bad);
    ASSERT_FALSE(r.ok()) << bad;
    EXPECT_EQ(r.error().kind, ErrorKind::Xml) << bad;
  }
}

TEST(OpcRelationships, ReadsRootAndPartRelationshipsFromAPackage) {
  ZipFixture z;
  z.add("_rels/.rels", kRels, true);
  z.add("word/document.xml", "<w:document/>");
  z.add("word/_rels/document.xml.rels",
        "<Relationships><Relationship Id=\"rIdImg\" Target=\"media/image1.png\"/></Relationships>");
  auto package = open_opc_package_bytes(z.build(), 1 << 20);
  ASSERT_TRUE(package.ok());

  auto root = read_root_rels(*package, 1000);
  ASSERT_TRUE(root.ok()) << root.error().message;
  EXPECT_EQ(root->at("rId1").target, "word/document.xml");

  // The caller names the part, and the reader derives word/_rels/document.xml.rels from it. The
  // same part name goes to the lookup afterwards, because the stored target is still relative.
  auto part = read_part_rels(*package, "word/document.xml", 1000, 1 << 20);
  ASSERT_TRUE(part.ok());
  EXPECT_EQ(resolve_rel_id(*part, "rIdImg", "word/document.xml"), std::optional<std::string>("word/media/image1.png"));

  // A part without a relationship part gives an empty map, not an error. Missing root
  // relationships, checked at the end of this test, are an error.
  auto none = read_part_rels(*package, "word/styles.xml", 1000, 1 << 20);
  ASSERT_TRUE(none.ok());
  EXPECT_TRUE(none->empty());

  // The XML takes four events, so two are too few. The message names the part, not its .rels
  // entry.
  auto over = read_part_rels(*package, "word/document.xml", 2, 1 << 20);
  ASSERT_FALSE(over.ok());
  EXPECT_EQ(over.error().message, "relationship XML for word/document.xml exceeds 2 events");

  // A malformed part name is an error and is not treated as a part without relationships.
  auto bad_name = read_part_rels(*package, "word/", 1000, 1 << 20);
  ASSERT_FALSE(bad_name.ok());
  EXPECT_EQ(bad_name.error().message, "invalid OOXML part name word/");

  ZipFixture bare;
  bare.add("content.xml", "<x/>");
  auto no_root = open_opc_package_bytes(bare.build(), 1 << 20);
  ASSERT_TRUE(no_root.ok());
  auto missing = read_root_rels(*no_root, 1000);
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().kind, ErrorKind::Zip);
  EXPECT_EQ(missing.error().message, "entry not found: _rels/.rels");
}

TEST(OpcRelationships, RootRelationshipsAreCappedAtOneMebibyte) {
  ZipFixture z;
  // The tags add 15 and 16 bytes to the 1048576 spaces, which makes the 1048607 in the message.
  // The package cap of 1 << 30 is far larger, so the limit that applies is the root reader's own.
  z.add("_rels/.rels", "<Relationships>" + std::string(1048576, ' ') + "</Relationships>", true);
  auto package = open_opc_package_bytes(z.build(), 1 << 30);
  ASSERT_TRUE(package.ok());
  auto r = read_root_rels(*package, 1000);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().kind, ErrorKind::LimitExceeded);
  EXPECT_EQ(r.error().message, "ZIP entry _rels/.rels is 1048607 bytes; maximum is 1048576 bytes");
}

}  // namespace
}  // namespace lq
