// Relationship part names, target resolution and part-name normalisation.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "zip/opc_part_names.hpp"

namespace lq {
namespace {

// Runs tables of names through target resolution, relationship-part naming and normalisation, and
// compares the exact strings. In a resolution row a filled expected value makes the loop require
// success, while an empty one makes it require an InvalidInput error with the row's message. Dot
// segments are treated differently by each function: resolution applies them in relative targets,
// normalisation drops them, and part naming refuses a name that ends in one.
struct ResolveCase {
  std::string source;
  std::string target;
  std::optional<std::string> expected;  // nothing: the error below
  std::string error;
};

TEST(OpcPartNames, ResolvesRelationshipTargets) {
  const std::string escapes = "OOXML relationship escapes package root: ";
  const std::string invalid = "invalid OOXML relationship target: ";
  // A relative target starts from the source's folder. For "./a/../b.xml" that is word, then a is
  // added and removed again, giving word/b.xml; "a/../../../x" removes a, then word, then has
  // nothing left and escapes. Backslashes separate segments as well, but messages quote the target
  // as written.
  const ResolveCase cases[] = {
      {"word/document.xml", "media/image1.png", "word/media/image1.png", ""},
      {"word/document.xml", "../customXml/item1.xml", "customXml/item1.xml", ""},
      {"word/document.xml", "./a/../b.xml", "word/b.xml", ""},
      {"word/document.xml", "media\\img.png", "word/media/img.png", ""},
      {"word/document.xml", "media//x/./y.png", "word/media/x/y.png", ""},
      {"word/document.xml", "../../x.xml", std::nullopt, escapes + "../../x.xml"},
      {"word/document.xml", "..\\..\\x.xml", std::nullopt, escapes + "..\\..\\x.xml"},
      {"word/document.xml", "a/../../../x", std::nullopt, escapes + "a/../../../x"},
      {"content.xml", "../x.xml", std::nullopt, escapes + "../x.xml"},
      {"content.xml", "styles.xml", "styles.xml", ""},
      {"word/document.xml", "/xl/workbook.xml", "xl/workbook.xml", ""},
      {"word/document.xml", "//xl/./workbook.xml", "xl/./workbook.xml", ""},
      {"word/document.xml", "/../etc/passwd", "../etc/passwd", ""},  // absolute: as written
      {"word/document.xml", "\\x.xml", std::nullopt, invalid + "\\x.xml"},
      {"/word/document.xml", "media/a.png", std::nullopt, invalid + "media/a.png"},
      {"word/document.xml", "", "word", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source + " + " + c.target);
    auto r = resolve_rel_target(c.source, c.target);
    if (c.expected) {
      ASSERT_TRUE(r.ok()) << r.error().message;
      EXPECT_EQ(*r, *c.expected);
    } else {
      ASSERT_FALSE(r.ok());
      // Escaping and malformed targets share this kind, so the message alone tells them apart.
      EXPECT_EQ(r.error().kind, ErrorKind::InvalidInput);
      EXPECT_EQ(r.error().message, c.error);
    }
  }
}

TEST(OpcPartNames, RelationshipPartNames) {
  const std::pair<std::string, std::string> ok_cases[] = {
      {"word/document.xml", "word/_rels/document.xml.rels"},
      {"content.xml", "_rels/content.xml.rels"},
      {"/ppt/slides/slide1.xml", "ppt/slides/_rels/slide1.xml.rels"},
      {"a//b/c.xml", "a/b/_rels/c.xml.rels"},
  };
  for (const auto& [part, rels] : ok_cases) {
    auto r = part_rels_name(part);
    ASSERT_TRUE(r.ok()) << part;
    EXPECT_EQ(*r, rels);
  }
  // These names lack a usable last segment to build the .rels name from, or, with \xFF, are not
  // valid UTF-8.
  for (std::string_view bad : {"", "word/", "word/.", "word/..", "..", "word/\xFF.xml"}) {
    auto r = part_rels_name(bad);
    ASSERT_FALSE(r.ok()) << bad;
    EXPECT_EQ(r.error().kind, ErrorKind::InvalidInput);
  }
  EXPECT_EQ(part_rels_name("word/..").error().message, "invalid OOXML part name word/..");
}

TEST(OpcPartNames, NormalizeDropsWithoutApplying) {
  // In "a/./b/../c" the ".." disappears without taking b along, so the result is a/b/c and not the
  // a/c that path resolution would give.
  const std::pair<std::string, std::string> cases[] = {
      {"/word//document.xml/", "word/document.xml"},
      {"a/./b/../c", "a/b/c"},
      {"../../x", "x"},
      {"", ""},
      {"///", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(normalize_part_name(in), out) << in;
}

}  // namespace
}  // namespace lq
