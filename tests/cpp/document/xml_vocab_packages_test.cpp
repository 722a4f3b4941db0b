// The package readers of the XML vocabularies (BCFZIP, AASX, OMEX) at their entry budget and
// with members whose headers lie about their size, and the XBRL id tables at their caps.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../capture_sink.hpp"
#include "../zip_fixture.hpp"
#include "xml_vocab1/xml_vocab1.hpp"
#include "xml_vocab2/xml_vocab2.hpp"
#include "xml_vocab_kit/xml_summary_kit.hpp"
#include "xml_vocab_kit/xml_summary_readers.hpp"

namespace lq {
namespace {

using Entry = ConvertResult (*)(std::vector<std::uint8_t>, const ConvertOptions&, PageSink&);

// The builders below wrap this in std::string before joining it, since a string literal and a
// string_view have no operator+ between them.
constexpr std::string_view kRels = "http://schemas.openxmlformats.org/package/2006/relationships";

// Runs one conversion with default options and a fresh sink. A refused package must not have
// emitted a page, so every failing case that goes through here checks that as well. The fixture is
// const and is not used up, which lets the budget test add one more member and run it again.
ConvertResult run(Entry entry, const test::ZipFixture& zip) {
  ConvertOptions options;
  testing::CapturingSink sink;
  ConvertResult result = entry(zip.build(), options, sink);
  if (!result.ok()) {
    EXPECT_TRUE(sink.pages.empty());
  }
  return result;
}

// The members a package needs to convert, for each reader.
void add_bcf(test::ZipFixture& zip) {
  zip.add("bcf.version", "2.1");
  zip.add("t/markup.bcf", "<Markup><Topic/></Markup>");
}
void add_omex(test::ZipFixture& zip) { zip.add("manifest.xml", "<omexManifest><content/></omexManifest>"); }
// Builds the chain the reader follows: the root list names the origin, the origin's own list names
// the spec, and the spec is the environment. The target env.xml is relative to the origin's
// folder, so the member must be stored as aasx/env.xml. The origin part itself is not added, and
// the package converts without it.
void add_aasx(test::ZipFixture& zip) {
  const std::string rel = "<Relationships xmlns='" + std::string(kRels) + "'><Relationship Id='r' Type='";
  zip.add("_rels/.rels", rel + "http://x/aasx-origin' Target='/aasx/aasx-origin'/></Relationships>");
  zip.add("aasx/_rels/aasx-origin.rels", rel + "http://x/aas-spec' Target='env.xml'/></Relationships>");
  zip.add("aasx/env.xml", "<environment><submodel/></environment>");
}

TEST(XmlVocabPackages, EntryBudgetTakesExactlyTheCap) {
  const struct {
    Entry entry;
    void (*add)(test::ZipFixture&);
    std::string_view message;
  } cases[] = {
      {convert_bcfzip_bytes, add_bcf, "BCFZIP entries exceed 100000"},
      {convert_omex_bytes, add_omex, "OMEX entries exceed 100000"},
      {convert_aasx_bytes, add_aasx, "AASX entries exceed 100000"},
  };
  for (const auto& c : cases) {
    test::ZipFixture zip;
    c.add(zip);
    // Must equal the number of members the add function wrote, or the total misses the cap. For
    // BCF the loop adds f2 to f99999, which is 99998 members, and with the first 2 that makes
    // 100000.
    const int members = c.add == add_bcf ? 2 : c.add == add_omex ? 1 : 3;
    for (int i = members; i < 100000; ++i) zip.add("f" + std::to_string(i), "");
    const ConvertResult full = run(c.entry, zip);
    EXPECT_TRUE(full.ok()) << c.message << ": " << (full.ok() ? "" : full.error().message);
    zip.add("one-more", "");
    const ConvertResult over = run(c.entry, zip);
    ASSERT_FALSE(over.ok()) << c.message;
    EXPECT_EQ(over.error().kind, ErrorKind::LimitExceeded);
    EXPECT_EQ(over.error().message, c.message);
  }
}

TEST(XmlVocabPackages, DeclaredSizesOverTheCapAreRefusedBeforeInflating) {
  {
    test::ZipFixture zip;
    zip.add("bcf.version", "2.1");
    // The real data is a few bytes and only the header claims 17000000, so the refusal has to come
    // from the declared size. The cap of 16777216 is 16 MiB.
    zip.add("t/markup.bcf", "<Markup><Topic/></Markup>", true).declared_size = 17000000;
    const ConvertResult r = run(convert_bcfzip_bytes, zip);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().message, "BCF entry t/markup.bcf exceeds 16777216 bytes");
  }
  {
    test::ZipFixture zip;
    // One byte over the cap. The upper-case name is still taken as the version member, while the
    // message keeps its own fixed spelling.
    zip.add("BCF.VERSION", "2.1").declared_size = 16777217;
    const ConvertResult r = run(convert_bcfzip_bytes, zip);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().message, "BCF.version exceeds entry limit");
  }
  {
    test::ZipFixture zip;
    // One byte over 33554432, so OMEX allows twice the entry size of the other two packages.
    zip.add("manifest.xml", "<omexManifest/>").declared_size = 33554433;
    const ConvertResult r = run(convert_omex_bytes, zip);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().message, "OMEX entry 'manifest.xml' exceeds 33554432 bytes");
  }
  {
    test::ZipFixture lying;
    const std::string rel = "<Relationships xmlns='" + std::string(kRels) + "'><Relationship Id='r' Type='";
    lying.add("_rels/.rels", rel + "http://x/aasx-origin' Target='/aasx/aasx-origin'/></Relationships>").declared_size =
        16777217;
    const ConvertResult r = run(convert_aasx_bytes, lying);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().message, "AASX part _rels/.rels exceeds 16777216 bytes");
  }
}

// A member whose data runs past a declared size below the cap is damaged, not over the cap.
TEST(XmlVocabPackages, DataPastTheDeclaredSizeIsAnIoError) {
  test::ZipFixture zip;
  zip.add("bcf.version", "2.1");
  // The markup is 25 bytes long but declares 4. That is far below the cap, so the error kind must
  // be Io and not LimitExceeded.
  zip.add("t/markup.bcf", "<Markup><Topic/></Markup>", true).declared_size = 4;
  const ConvertResult r = run(convert_bcfzip_bytes, zip);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().kind, ErrorKind::Io);
}

// The idShort rows and the three closing rows share the 100000-row cap.
TEST(XmlVocabPackages, AasxRowCapCountsIdShortAndClosingRows) {
  // With the three closing rows, 99997 idShort rows make exactly 100000 and fit, while 99998 make
  // 100001 and are refused.
  for (const int id_shorts : {99997, 99998}) {
    std::string env = "{\"submodels\": [";
    for (int i = 0; i < id_shorts; ++i) env += i == 0 ? "{\"idShort\": \"s\"}" : ", {\"idShort\": \"s\"}";
    env += "]}";
    test::ZipFixture two;
    const std::string rel = "<Relationships xmlns='" + std::string(kRels) + "'><Relationship Id='r' Type='";
    two.add("_rels/.rels", rel + "http://x/aasx-origin' Target='/aasx/aasx-origin'/></Relationships>");
    // The leading slash makes the target start at the package root, so it finds the member
    // x.aas.json and not one under aasx/.
    two.add("aasx/_rels/aasx-origin.rels", rel + "http://x/aas-spec' Target='/x.aas.json'/></Relationships>");
    two.add("x.aas.json", env, true);
    ConvertOptions options;
    options.max_pages = 0;  // rows are complete before the first page; no page is wanted
    testing::CapturingSink sink;
    const ConvertResult result = convert_aasx_bytes(two.build(), options, sink);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().kind, ErrorKind::LimitExceeded);
    // Both runs fail with the same kind, because allowing zero pages is a limit too. Only the
    // message tells the row cap from the page limit, hence the inverted check for the count that
    // fits.
    if (id_shorts == 99997) {
      EXPECT_NE(result.error().message, "AASX rows exceed 100000");
    } else {
      EXPECT_EQ(result.error().message, "AASX rows exceed 100000");
    }
  }
}

TEST(XmlVocabPackages, XbrlContextAndUnitTablesStopAtTheirCaps) {
  const std::string open = "<xbrl xmlns='http://www.xbrl.org/2003/instance'>";
  for (const std::string_view kind : {"context", "unit"}) {
    std::string items;
    // Gives the ids i0 to i99999, all different, which fills a table exactly to its cap.
    for (int i = 0; i < 100000; ++i) items += "<" + std::string(kind) + " id='i" + std::to_string(i) + "'/>";
    // A context is needed for the document to hold anything.
    const std::string base = open + "<context id='i0'/>" + items;
    ConvertOptions options;
    testing::CapturingSink sink;
    // For contexts the document holds 100001 elements, because i0 comes twice. It still converts,
    // so a repeated id takes no new place while the table has room.
    EXPECT_TRUE(xml_kit::convert_xml_summary_bytes(xbrl_reader(), base + "</xbrl>", options, sink).ok()) << kind;
    // A repeated id is refused too once the table is full.
    const ConvertResult over = xml_kit::convert_xml_summary_bytes(
        xbrl_reader(), base + "<" + std::string(kind) + " id='i0'/></xbrl>", options, sink);
    ASSERT_FALSE(over.ok()) << kind;
    // The message forms the plural by adding an s to the element name, as in contexts or units.
    EXPECT_EQ(over.error().message, "XBRL " + std::string(kind) + "s exceed 100000");
  }
}

}  // namespace
}  // namespace lq
