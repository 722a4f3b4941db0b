// The budgets of the RDF/XML, BioPAX, XSL-FO, FHIR XML and OCEL XML readers that Python cannot
// reach (the driver's own input cap answers first) or would need very large fixtures for:
// each reader's input cap and event budget under the caller's lower options, its own text
// budget, and a sink refusal passed through unchanged.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "../capture_sink.hpp"
#include "xml_vocab_kit/xml_summary_kit.hpp"
#include "xml_vocab_kit/xml_summary_readers_more.hpp"

namespace lq {
namespace {

struct GraphCase {
  const xml_kit::XmlSummaryReader& (*reader)();
  std::string_view label;
  std::string document;  // a document the reader converts to one page
};

const std::string kRdfNs = "http://www.w3.org/1999/02/22-rdf-syntax-ns#";

std::vector<GraphCase> cases() {
  return {
      {rdf_xml_reader, "RDF/XML",
       "<rdf:RDF xmlns:rdf='" + kRdfNs + "' xmlns:d='urn:d'><rdf:Description><d:t>x</d:t></rdf:Description></rdf:RDF>"},
      {biopax_reader, "BioPAX",
       "<rdf:RDF xmlns:rdf='" + kRdfNs +
           "' xmlns:bp='http://www.biopax.org/release/biopax-level3.owl#'>"
           "<bp:Protein/></rdf:RDF>"},
      {xsl_fo_reader, "XSL-FO", "<fo:root xmlns:fo='http://www.w3.org/1999/XSL/Format'><fo:block/></fo:root>"},
      {fhir_xml_reader, "FHIR XML", "<Patient xmlns='http://hl7.org/fhir'><text/></Patient>"},
      {ocel_xml_reader, "OCEL XML", "<log><events><event/></events></log>"},
  };
}

TEST(XmlGraphReaders, ConvertToOnePageWithBothWarnings) {
  for (const GraphCase& c : cases()) {
    testing::CapturingSink sink;
    const ConvertResult result = xml_kit::convert_xml_summary_bytes(c.reader(), c.document, ConvertOptions{}, sink);
    ASSERT_TRUE(result.ok()) << c.label << ": " << result.error().message;
    ASSERT_EQ(result->size(), 2U) << c.label;
    ASSERT_EQ(sink.pages.size(), 1U) << c.label;
    EXPECT_EQ(sink.pages[0].warnings, *result) << c.label;
    EXPECT_EQ(sink.pages[0].source_format, c.reader().format_id);
    EXPECT_EQ(sink.pages[0].description, c.reader().description);
  }
}

TEST(XmlGraphReaders, LowerInputCapAndEventBudgetOfTheOptionsApply) {
  for (const GraphCase& c : cases()) {
    testing::CapturingSink sink;
    ConvertOptions small_input;
    small_input.max_input_bytes = 16;
    const ConvertResult too_long = xml_kit::convert_xml_summary_bytes(c.reader(), c.document, small_input, sink);
    ASSERT_FALSE(too_long.ok()) << c.label;
    EXPECT_EQ(too_long.error().kind, ErrorKind::LimitExceeded);
    EXPECT_EQ(too_long.error().message,
              std::string(c.label) + " input exceeds max_input_bytes (16); raise max_input_bytes to read more");

    ConvertOptions few_events;
    few_events.max_xml_events = 3;
    const ConvertResult busy = xml_kit::convert_xml_summary_bytes(c.reader(), c.document, few_events, sink);
    ASSERT_FALSE(busy.ok()) << c.label;
    EXPECT_EQ(busy.error().message, std::string(c.label) + " exceeds 3 XML events");
    EXPECT_TRUE(sink.pages.empty()) << c.label;
  }
}

// RDF/XML allows 48 MiB of text where the others allow 32 MiB.
TEST(XmlGraphReaders, TextBudgets) {
  const std::string open = "<rdf:RDF xmlns:rdf='" + kRdfNs + "' xmlns:d='urn:d'><rdf:Description><d:t>";
  const std::string close = "</d:t></rdf:Description></rdf:RDF>";
  // Attribute names and values count too; 40 MiB of text is over the usual budget only.
  const std::string text(std::size_t{40} << 20, 'a');
  testing::CapturingSink sink;
  const ConvertResult rdf = xml_kit::convert_xml_summary_bytes(rdf_xml_reader(), open + text + close, {}, sink);
  ASSERT_TRUE(rdf.ok()) << rdf.error().message;
  const std::string fhir = "<Patient xmlns='http://hl7.org/fhir'>" + text + "</Patient>";
  const ConvertResult fhir_result = xml_kit::convert_xml_summary_bytes(fhir_xml_reader(), fhir, {}, sink);
  ASSERT_FALSE(fhir_result.ok());
  EXPECT_EQ(fhir_result.error().message, "FHIR XML text/attributes exceed 33554432 bytes");
  const std::string more(std::size_t{49} << 20, 'a');
  const ConvertResult over = xml_kit::convert_xml_summary_bytes(rdf_xml_reader(), open + more + close, {}, sink);
  ASSERT_FALSE(over.ok());
  EXPECT_EQ(over.error().message, "RDF/XML XML text/attributes exceed 50331648 bytes");
}

TEST(XmlGraphReaders, SinkRefusalPassesThroughUnchanged) {
  for (const GraphCase& c : cases()) {
    testing::CapturingSink sink(0, ConvertError::io("disk full"));
    const ConvertResult result = xml_kit::convert_xml_summary_bytes(c.reader(), c.document, ConvertOptions{}, sink);
    ASSERT_FALSE(result.ok()) << c.label;
    EXPECT_EQ(result.error().kind, ErrorKind::Io);
    EXPECT_EQ(result.error().message, "disk full");
  }
}

}  // namespace
}  // namespace lq
