// The XML vocabulary readers whose own root tests detection never reaches (their sniffers
// want a stricter root), and the row caps that a Python fixture would take too long to
// build, run through the kit's entry over memory.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "../capture_sink.hpp"
#include "xml_vocab_kit/xml_summary_kit.hpp"
#include "xml_vocab_kit/xml_summary_readers.hpp"

namespace lq {
namespace {

struct ReaderCase {
  const xml_kit::XmlSummaryReader& (*reader)();
  std::string document;
  ErrorKind kind;
  std::string_view message;
};

ConvertResult run(const xml_kit::XmlSummaryReader& reader, std::string_view document, testing::CapturingSink& sink) {
  ConvertOptions options;
  return xml_kit::convert_xml_summary_bytes(reader, document, options, sink);
}

TEST(XmlVocabReaders, RefuseRootsTheirSniffersNeverPass) {
  const ReaderCase cases[] = {
      {ead_reader, "<eac><archdesc/></eac>", ErrorKind::InvalidInput, "EAD XML root must be <ead>"},
      {mets_reader, "<metsHdr/>", ErrorKind::InvalidInput, "METS XML root must be mets"},
      {mods_reader, "<record/>", ErrorKind::InvalidInput, "MODS XML root must be mods or modsCollection"},
      {alto_reader, "<altos/>", ErrorKind::InvalidInput, "ALTO XML root must be alto"},
      {xbrl_reader, "<xbrli/>", ErrorKind::InvalidInput, "XBRL instance root must be <xbrl>"},
      {xbrl_reader, "<xbrl><a contextRef='c'/></xbrl>", ErrorKind::InvalidInput,
       "XBRL instance namespace is missing or unsupported"},
      {ubl_reader, "<Invoices xmlns='urn:oasis:names:specification:ubl:schema:xsd:Invoice-2'><ID/></Invoices>",
       ErrorKind::InvalidInput, "UBL XML root is not a supported business document"},
      {ubl_reader, "<Invoice><ID/></Invoice>", ErrorKind::InvalidInput,
       "UBL XML root namespace is missing or unsupported"},
      {dmn_reader, "<definitions/>", ErrorKind::Unsupported,
       "DMN input must have a recognized DMN definitions namespace"},
      {xmi_reader, "<xmi xmlns='http://www.omg.org/XMI'/>", ErrorKind::Unsupported,
       "XMI input must have an OMG XMI root and recognized namespace"},
  };
  for (const ReaderCase& c : cases) {
    testing::CapturingSink sink;
    const ConvertResult result = run(c.reader(), c.document, sink);
    ASSERT_FALSE(result.ok()) << c.message;
    EXPECT_EQ(result.error().message, c.message);
    EXPECT_EQ(result.error().kind, c.kind);
    EXPECT_TRUE(sink.pages.empty());
  }
}

// Roots in other letter cases are the converters' (the sniffers fold nothing).
TEST(XmlVocabReaders, AcceptRootsInAnyLetterCase) {
  const ReaderCase cases[] = {
      {ead_reader, "<EAD><archdesc><c01/></archdesc></EAD>", ErrorKind::InvalidInput, ""},
      {mets_reader, "<METS/>", ErrorKind::InvalidInput, ""},
      {mods_reader, "<MODS/>", ErrorKind::InvalidInput, ""},
      {alto_reader, "<ALTO><Page/></ALTO>", ErrorKind::InvalidInput, ""},
      {xbrl_reader, "<XBRL xmlns='http://www.xbrl.org/2003/instance'><context id='c'/></XBRL>", ErrorKind::InvalidInput,
       ""},
      {ubl_reader, "<invoice xmlns='urn:oasis:names:specification:ubl:schema:xsd:Invoice-2'><id/></invoice>",
       ErrorKind::InvalidInput, ""},
  };
  for (const ReaderCase& c : cases) {
    testing::CapturingSink sink;
    const ConvertResult result = run(c.reader(), c.document, sink);
    ASSERT_TRUE(result.ok()) << c.document << ": " << result.error().message;
    EXPECT_EQ(sink.pages.size(), 1U) << c.document;
  }
}

// Each reader's own row cap: the last row that fits renders, one more fails before any page.
TEST(XmlVocabReaders, RowCapsAllowTheLastRowAndRefuseTheNext) {
  struct CapCase {
    const xml_kit::XmlSummaryReader& (*reader)();
    std::string open;
    std::string item;
    std::string close;
    std::string_view message;
  };
  const CapCase cases[] = {
      {alto_reader, "<alto><Layout>", "<Page/>", "</Layout></alto>", "ALTO rendered rows exceed 200000"},
      {mets_reader, "<mets><fileSec>", "<file/>", "</fileSec></mets>", "METS rendered rows exceed 200000"},
      {mods_reader, "<mods>", "<genre/>", "</mods>", "MODS rendered rows exceed 200000"},
  };
  for (const CapCase& c : cases) {
    std::string items;
    for (int i = 0; i < 199999; ++i) items += c.item;
    ConvertOptions options;
    options.max_pages = 0;  // the rows are complete before the first page; no page is wanted
    testing::CapturingSink sink;
    ConvertResult fits =
        xml_kit::convert_xml_summary_bytes(c.reader(), c.open + items + c.item + c.close, options, sink);
    // 200000 rows pass the cap and fail only at the page limit.
    ASSERT_FALSE(fits.ok());
    EXPECT_EQ(fits.error().kind, ErrorKind::LimitExceeded);
    EXPECT_NE(fits.error().message, c.message);
    ConvertResult over =
        xml_kit::convert_xml_summary_bytes(c.reader(), c.open + items + c.item + c.item + c.close, options, sink);
    ASSERT_FALSE(over.ok());
    EXPECT_EQ(over.error().message, c.message);
    EXPECT_TRUE(sink.pages.empty());
  }
}

TEST(XmlVocabReaders, XmiLimits) {
  const std::string open = "<xmi:XMI xmlns:xmi='http://www.omg.org/spec/XMI/20131001'>";
  ConvertOptions options;
  options.max_pages = 0;
  testing::CapturingSink sink;
  // The root makes no record; 200000 named children fill the list and one more fails.
  std::string named;
  for (int i = 0; i < 200000; ++i) named += "<e name='n'/>";
  const ConvertResult full =
      xml_kit::convert_xml_summary_bytes(xmi_reader(), open + named + "</xmi:XMI>", options, sink);
  ASSERT_FALSE(full.ok());
  EXPECT_EQ(full.error().message, "XMI conversion requires at least one page; max_pages is zero");
  const ConvertResult over =
      xml_kit::convert_xml_summary_bytes(xmi_reader(), open + named + "<e/></xmi:XMI>", options, sink);
  ASSERT_FALSE(over.ok());
  EXPECT_EQ(over.error().message, "XMI model exceeds 200000 rendered elements");
  // A listed value over 2 MiB names its key as a quoted debug text.
  const std::string big(2097153, 'v');
  const std::string exact(2097152, 'v');
  EXPECT_EQ(xml_kit::convert_xml_summary_bytes(xmi_reader(), open + "<e name='n' k='" + exact + "'/></xmi:XMI>",
                                               options, sink)
                .error()
                .message,
            "XMI conversion requires at least one page; max_pages is zero");
  const ConvertResult plain = xml_kit::convert_xml_summary_bytes(
      xmi_reader(), open + "<e name='n' key='" + big + "'/></xmi:XMI>", options, sink);
  ASSERT_FALSE(plain.ok());
  EXPECT_EQ(plain.error().message, "XMI attribute \"key\" exceeds 2097152 bytes");
  EXPECT_TRUE(sink.pages.empty());
}

}  // namespace
}  // namespace lq
