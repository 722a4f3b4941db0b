// The AASX package test and the relationship list it shares with the AASX reader.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../scratch_dir.hpp"
#include "../zip_fixture.hpp"
#include "xml/xml_tree.hpp"
#include "xml_vocab1/xml_vocab1.hpp"

namespace lq {
namespace {

constexpr xml::XmlLimits kLimits{500000, 300000, 96, 25165824};

// Puts the body in unescaped, so a case can pass nested or odd elements. The broken-rels case
// skips this helper because it needs a part that is not well formed.
std::string rels(const std::string& body) {
  return "<?xml version=\"1.0\"?><Relationships "
         "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" +
         body + "</Relationships>";
}

const std::string kOrigin =
    "<Relationship Id=\"r1\" Type=\"http://admin-shell.io/aasx/relationships/aasx-origin\" "
    "Target=\"/aasx/aasx-origin\"/>";

// A parse failure is recorded by EXPECT_TRUE before the empty list comes back, so a test that
// expects an empty list still fails on bad XML. ASSERT_TRUE would not compile here, as it needs a
// function returning void.
std::vector<AasxRelationship> listed(const std::string& xml_text) {
  Result<xml::XmlElement> root = xml::parse_xml_tree(xml_text, kLimits, "AASX");
  EXPECT_TRUE(root.ok());
  if (!root.ok()) return {};
  return list_aasx_relationships(*root);
}

TEST(XmlVocabSniffAasx, ListsRelationshipsWithTypeAndTarget) {
  const std::vector<AasxRelationship> list = listed(rels(
      kOrigin + "<Relationship Type=\"t2\" Target=\"b\"/>"  // no Id: kept with an empty id
                "<Relationship Id=\"r3\" Type=\"\" Target=\"c\"/>"  // empty Type: skipped
                "<Relationship Id=\"r4\" Type=\"t4\"/>"             // no Target: skipped
                "<group><relationship id=\"r5\" type=\"t5\" target=\"e\"/></group>"));
  // Three of the five relationships stay: r1, the one without an Id, and r5. The last is nested in
  // a group and written in lower case, so the walk goes below direct children and names match
  // without regard to ASCII case. ASSERT stops here because the lines below index the list.
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].id, "r1");
  EXPECT_EQ(list[0].type, "http://admin-shell.io/aasx/relationships/aasx-origin");
  EXPECT_EQ(list[0].target, "/aasx/aasx-origin");
  EXPECT_EQ(list[1].id, "");
  EXPECT_EQ(list[1].type, "t2");
  EXPECT_EQ(list[2].id, "r5");
  EXPECT_EQ(list[2].target, "e");
}

TEST(XmlVocabSniffAasx, RootItselfIsNotListed) {
  EXPECT_TRUE(listed("<Relationship Id=\"a\" Type=\"t\" Target=\"x\"/>").empty());
}

TEST(XmlVocabSniffAasx, PackageTest) {
  test::ScratchDir dir;
  struct PackageCase {
    const char* name;
    std::string rels_body;
    bool with_rels;
    bool expected;
  };
  // The two wrong types pin how the type is matched: text after aasx-origin spoils it, and so does
  // upper case.
  const std::vector<PackageCase> cases = {
      {"origin.aasx", rels(kOrigin), true, true},
      {"origin-second.aasx", rels("<Relationship Type=\"x\" Target=\"y\"/>" + kOrigin), true, true},
      {"other-type.aasx", rels("<Relationship Type=\"aasx-origin-not\" Target=\"y\"/>"), true, false},
      {"case.aasx", rels("<Relationship Type=\"AASX-ORIGIN\" Target=\"y\"/>"), true, false},
      {"empty-target.aasx", rels("<Relationship Type=\"aasx-origin\" Target=\"\"/>"), true, false},
      {"broken-rels.aasx", "<Relationships><Relationship", true, false},
      {"no-rels.aasx", "", false, false},
  };
  for (const PackageCase& c : cases) {
    test::ZipFixture zip;
    // The origin part is in every package, so the no-rels case shows that the part alone is not
    // enough without the relationship list.
    zip.add("aasx/aasx-origin", "", false);
    if (c.with_rels) zip.add("_rels/.rels", c.rels_body, true);
    const std::string path = dir.write(c.name, zip.build());
    EXPECT_EQ(sniff_aasx(path), c.expected) << c.name;
  }
  // A file that is not an archive, a missing file and a directory all give a plain false.
  EXPECT_FALSE(sniff_aasx(dir.write("plain.txt", test::bytes_of("not a zip archive"))));
  EXPECT_FALSE(sniff_aasx(dir.file("missing.aasx")));
  EXPECT_FALSE(sniff_aasx(dir.path()));
}

}  // namespace
}  // namespace lq
