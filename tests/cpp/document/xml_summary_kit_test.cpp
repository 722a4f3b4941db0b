// The summary kit of the XML vocabulary readers: cutting, the row cap, the tree searches,
// the list texts and the notice wrapper's stamping through the kit's entry.
#include "xml_vocab_kit/xml_summary_kit.hpp"

#include <gtest/gtest.h>

#include <string>

#include "../capture_sink.hpp"
#include "xml_vocab_kit/xml_summary_readers.hpp"

namespace lq::xml_kit {
namespace {

// Parses a test document under the kit's small limits. A GoogleTest ASSERT can only be used in a
// function returning void, so a failed parse is recorded with EXPECT and the caller goes on with
// an empty element.
XmlElement parse(std::string_view text) {
  Result<XmlElement> root = xml::parse_xml_tree(text, kSmallTreeLimits, "Test");
  // The message is asked for only on failure, because a successful result holds no error to read.
  EXPECT_TRUE(root.ok()) << (root.ok() ? "" : root.error().message);
  return root.ok() ? std::move(root).value() : XmlElement{};
}

TEST(XmlSummaryKit, CutsAtCharacterBoundaries) {
  const std::string exact(512, 'a');
  EXPECT_EQ(truncate_text_512(exact), exact);
  // The limit counts bytes of the text kept; the ellipsis, three bytes in UTF-8, comes on top, so
  // a cut text can be 515 bytes long.
  EXPECT_EQ(truncate_text_512(exact + "b"), exact + "\xE2\x80\xA6");
  // Byte 512 is the second byte of "é": the cut falls before the character.
  const std::string split = std::string(511, 'a') + "\xC3\xA9" + "zz";
  EXPECT_EQ(truncate_text_512(split), std::string(511, 'a') + "\xE2\x80\xA6");
  EXPECT_EQ(truncate_text_512(""), "");
  // The field variant shows a dash for an empty text, where the plain one keeps it empty.
  EXPECT_EQ(truncate_field_512(""), "-");
}

TEST(XmlSummaryKit, RowCapRefusesTheRowAfterTheLast) {
  // The first argument is the label that opens the refusal message, the second the number of rows
  // allowed.
  SummaryRows rows("OpenSearch", 3);
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(rows.push("K", "v", "").ok());
  const Status full = rows.push("K", "v", "d");
  ASSERT_FALSE(full.ok());
  EXPECT_EQ(full.error().message, "OpenSearch rows exceed 3");
  EXPECT_EQ(full.error().kind, ErrorKind::LimitExceeded);
  // The refused row is not stored, so the three earlier rows stay as they were.
  EXPECT_EQ(rows.size(), 3U);
  EXPECT_EQ(rows.rows()[0][2], "");  // an empty detail stays empty
}

TEST(XmlSummaryKit, RowsCutValueAndDetailButNotKind) {
  SummaryRows rows("XMP", 10);
  const std::string long_text(600, 'k');
  ASSERT_TRUE(rows.push(long_text, long_text, long_text).ok());
  ASSERT_TRUE(rows.push_cut_kind(long_text, "v", "d").ok());
  EXPECT_EQ(rows.rows()[0][0], long_text);
  // 512 bytes kept plus the three of the ellipsis.
  EXPECT_EQ(rows.rows()[0][1].size(), 515U);
  EXPECT_EQ(rows.rows()[0][2].size(), 515U);
  // Only push_cut_kind shortens the first column; push stored the same 600 bytes whole.
  EXPECT_EQ(rows.rows()[1][0].size(), 515U);
}

TEST(XmlSummaryKit, DescendantSearchesFoldAsciiOnlyAndSkipTheStart) {
  const XmlElement one = parse("<a><a/></a>");
  // Root and child share the name, so a count of 1 shows that the starting element is left out.
  EXPECT_EQ(count_named_descendants(one, "a"), 1U);
  EXPECT_EQ(count_named_descendants(one, "A"), 1U);
  const XmlElement accented = parse("<r><\xC3\x89t/></r>");
  // The two letters are the upper and lower case of one accented character, C3 89 and C3 A9;
  // folding only ASCII keeps them different.
  EXPECT_EQ(count_named_descendants(accented, "\xC3\xA9t"), 0U);

  const XmlElement tree = parse("<r><a/><b n='1'><b n='2'/></b><b n='3'/></r>");
  // A match is searched for further matches inside it, in document order: the nested element 2
  // comes before its parent's sibling 3.
  const std::vector<const XmlElement*> found = find_named_descendants(tree, "b");
  ASSERT_EQ(found.size(), 3U);
  EXPECT_EQ(found.size(), count_named_descendants(tree, "b"));
  EXPECT_EQ(xml::element_attr(*found[0], "n"), "1");
  EXPECT_EQ(xml::element_attr(*found[1], "n"), "2");
  EXPECT_EQ(xml::element_attr(*found[2], "n"), "3");
}

TEST(XmlSummaryKit, AttributeAndChildLookups) {
  const XmlElement root = parse("<r xmlns:x='urn:x' x:Lang='en'><t>  </t><t>second</t><u> one </u></r>");
  // The prefix is dropped and case is ignored, so x:Lang answers to "lang"; the next line shows
  // that part of a name is not enough.
  EXPECT_EQ(attr_local_ci(root, "lang"), "en");
  EXPECT_FALSE(attr_local_ci(root, "lan").has_value());
  EXPECT_EQ(child_text_512(root, "t"), "");  // the second t is never consulted
  EXPECT_EQ(child_text_512(root, "u"), "one");
  EXPECT_EQ(child_text_512(root, "U"), "");  // child names compare case-sensitively
}

TEST(XmlSummaryKit, ListTexts) {
  EXPECT_EQ(summarize_list({}), "none");
  EXPECT_EQ(summarize_list({"b", "a"}), "a, b");
  std::set<std::string> twenty;
  // Builds "ta" to "tt", whose set order is the order they are made in.
  for (int i = 0; i < 20; ++i) twenty.insert("t" + std::string(1, static_cast<char>('a' + i)));
  const std::string listed = summarize_list(twenty);
  EXPECT_TRUE(listed.starts_with("ta, tb, "));
  // Sixteen names are listed, the last being "tp", and the other four are only counted; exactly
  // sixteen need no such ending.
  EXPECT_TRUE(listed.ends_with("tp, +4 more"));
  std::set<std::string> sixteen(twenty.begin(), std::next(twenty.begin(), 16));
  EXPECT_TRUE(summarize_list(sixteen).ends_with("tp"));
  // Entries are ordered by key, not by count, so a=10 comes before b=2.
  EXPECT_EQ(format_map_entries({{"b", 2}, {"a", 10}}), (std::vector<std::string>{"a=10", "b=2"}));
}

TEST(XmlSummaryKit, EntryStampsPagesAndReturnsNotices) {
  ConvertOptions options;
  testing::CapturingSink sink;
  const std::string doc =
      "<OpenSearchDescription xmlns='http://a9.com/-/spec/opensearch/1.1/'><Url/><url><Query/></url>"
      "</OpenSearchDescription>";
  ConvertResult result = convert_xml_summary_bytes(opensearch_reader(), doc, options, sink);
  ASSERT_TRUE(result.ok()) << result.error().message;
  ASSERT_EQ(result->size(), 2U);
  ASSERT_EQ(sink.pages.size(), 1U);
  const Page& page = sink.pages[0];
  EXPECT_EQ(page.source_format, "opensearch");
  EXPECT_EQ(page.title, "OpenSearch description");
  // The notices returned to the caller are the same, in the same order, as those on the page.
  EXPECT_EQ(page.warnings, *result);
}

TEST(XmlSummaryKit, EventBudgetFollowsTheOptionUnlessFixed) {
  ConvertOptions options;
  options.max_xml_events = 10;
  EXPECT_EQ(effective_limits(opensearch_reader(), options).max_events, 10U);
  // The outline reader has a fixed budget, so the option of 10 does not lower it.
  EXPECT_EQ(effective_limits(xml_outline_reader(), options).max_events, 400000U);
}

}  // namespace
}  // namespace lq::xml_kit

namespace lq {
namespace {

// One document whose root the reader must refuse, with the full message expected.
struct RootCase {
  const xml_kit::XmlSummaryReader& (*reader)();
  std::string_view document;
  std::string_view message;
};

// Roots that detection never hands to the reader (its sniffer wants another name), so the
// readers' own root tests are run here through the kit's entry.
TEST(XmlSummaryReaders, RefuseForeignRoots) {
  // Some roots are near misses: "TEIX" begins with the right name, which shows that the whole name
  // must match.
  const RootCase cases[] = {
      {spreadsheetml_reader, "<Book xmlns='urn:schemas-microsoft-com:office:spreadsheet'/>",
       "SpreadsheetML root must be <Workbook>"},
      {xsd_reader, "<other xmlns='http://www.w3.org/2001/XMLSchema'/>", "XSD root must be <schema>"},
      {opensearch_reader, "<Description xmlns='http://a9.com/-/spec/opensearch/1.1/'/>",
       "OpenSearch root must be <OpenSearchDescription>"},
      {xfdf_reader, "<form xmlns='http://ns.adobe.com/xfdf/'/>", "XFDF root must be <xfdf>"},
      {tei_reader, "<TEIX xmlns='http://www.tei-c.org/ns/1.0'/>", "TEI XML root must be TEI"},
      {xmp_reader, "<meta xmlns='adobe:ns:meta/'/>", "XMP root must be <xmpmeta> or <RDF>"},
      {xdp_reader, "<form xmlns='http://ns.adobe.com/xdp/'/>", "XDP root must be <xdp>"},
      {cml_reader, "<chem xmlns='http://www.xml-cml.org/schema'/>", "CML root must be <cml>"},
      {dublin_core_reader, "<record/>", "Dublin Core XML root must be <dc> or <metadata>"},
  };
  for (const RootCase& c : cases) {
    ConvertOptions options;
    testing::CapturingSink sink;
    ConvertResult result = xml_kit::convert_xml_summary_bytes(c.reader(), c.document, options, sink);
    ASSERT_FALSE(result.ok()) << c.message;
    EXPECT_EQ(result.error().message, c.message);
    // A wrong root is invalid input, unlike the row cap above, which reports an exceeded limit.
    EXPECT_EQ(result.error().kind, ErrorKind::InvalidInput);
    // The refusal comes before any page has reached the sink.
    EXPECT_TRUE(sink.pages.empty());
  }
}

}  // namespace
}  // namespace lq
