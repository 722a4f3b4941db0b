// The page notices of the METS, MODS, COMBINE/OMEX, ONIX, OPML, SAML, SBML, WADL, WSDL, XBRL,
// XDMF, XFDF, XPDL and XSLT readers: their constants, and the stamping of every page that
// passes their wrapper (id and sentence replaced, title only when empty, warnings once).
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "../capture_sink.hpp"
#include "xml_vocab_kit/xml_summary_kit.hpp"
#include "xml_vocab_kit/xml_summary_readers.hpp"
#include "xml_vocab_kit/xml_summary_readers_more.hpp"

namespace lq {
namespace {

// Expected constants of one reader, held as views of string literals, which live as long as the
// program.
struct NoticeCase {
  // A function, not the reader itself, so building this static table calls no reader; the call is
  // made inside the test.
  const xml_kit::XmlSummaryReader& (*reader)();
  std::string_view format_id;
  // This is also the title that a page without one receives.
  std::string_view kind_label;
  // Compared with the reader's description and with the description of each stamped page.
  std::string_view sentence;
};

// The sentences are compared whole, so a change to a reader's wording must be repeated here.
// Adjacent literals join without a separator, which is why each piece that continues ends in its
// own space.
const NoticeCase kCases[] = {
    {mets_reader, "mets", "METS archive structure",
     "METS file and structural metadata is rendered inertly; locations, metadata references, payloads and external "
     "resources are not resolved"},
    {mods_reader, "mods", "MODS bibliographic record",
     "MODS descriptive metadata is rendered inertly; authority URIs, location URLs and external resources are not "
     "resolved"},
    {omex_reader, "omex", "COMBINE/OMEX archive",
     "COMBINE/OMEX archive structure is rendered as bounded inert metadata; models and simulations are not extracted "
     "or executed"},
    {onix_reader, "onix", "ONIX for Books message",
     "ONIX book-product metadata structure is rendered as bounded inert metadata; private publishing values and links "
     "are not exposed"},
    {opml_reader, "opml", "OPML outline",
     "OPML outline and feed metadata is rendered inertly; URLs, owner addresses and external resources are not "
     "resolved or fetched"},
    {saml_reader, "saml", "SAML metadata",
     "SAML identity-provider/service-provider metadata is rendered as bounded inert structure; endpoints and "
     "certificates are not exposed"},
    {sbml_reader, "sbml", "SBML model",
     "SBML model structure is rendered as bounded inert metadata; equations and simulation values are not evaluated"},
    {wadl_reader, "wadl", "WADL web application",
     "WADL REST description structure is rendered as bounded inert metadata; HTTP endpoints and schemas are not "
     "accessed"},
    {wsdl_reader, "wsdl", "WSDL service description",
     "WSDL service and operation metadata is rendered inertly; imports, schemas, endpoint addresses and SOAP/HTTP "
     "calls are not resolved or executed"},
    {xbrl_reader, "xbrl", "XBRL 2.1 instance",
     "XBRL facts, contexts and units are rendered as a bounded inert table; taxonomies, linkbases and external "
     "schemas are not resolved"},
    {xdmf_reader, "xdmf", "XDMF mesh metadata",
     "XDMF mesh metadata is rendered as bounded inert structure; referenced HDF5/Binary data are not opened"},
    {xfdf_reader, "xfdf", "XFDF form data",
     "XFDF field and annotation metadata is rendered as a bounded inert summary; PDF targets, actions and external "
     "resources are not resolved"},
    {xpdl_reader, "xpdl", "XPDL workflow definition",
     "XPDL workflow structure is rendered as bounded inert metadata; expressions, scripts and external applications "
     "are not executed"},
    {xslt_reader, "xslt", "XSLT stylesheet",
     "XSLT stylesheet structure is rendered as bounded inert metadata; XPath and template execution are disabled"},
};

// Builds a page as it looks before stamping. Its format and description differ from those of the
// rows above, so a wrapper that left either in place would fail the comparison. The title is the
// caller's choice because it is replaced only when empty.
Page arriving(std::string title) {
  Page page;
  page.source_format = "xml";
  page.title = std::move(title);
  page.description = "an earlier description";
  add_warning(page, "own warning");
  // This text is also in the warning list of the first test, which makes it the duplicate across
  // page and list.
  add_warning(page, "second");
  return page;
}

TEST(XmlPageNotices, EveryWrapperStampsItsThreeValues) {
  for (const NoticeCase& c : kCases) {
    const xml_kit::XmlSummaryReader& reader = c.reader();
    EXPECT_EQ(reader.format_id, c.format_id);
    EXPECT_EQ(reader.kind_label, c.kind_label) << c.format_id;
    EXPECT_EQ(reader.description, c.sentence) << c.format_id;

    testing::CapturingSink sink;
    // Holds both kinds of duplicate: "second" is already on the page, and "third" comes twice
    // within the list. The page starts with "own warning" and "second"; the first entry adds
    // nothing, the next adds "third" and the last adds nothing, which leaves three.
    const std::vector<std::string> warnings = {"second", "third", "third"};
    FormatNotice notice = xml_kit::notice_wrapper(reader, sink, warnings);
    // Two pages pass through the same wrapper, so the check also shows that the second is stamped
    // in full, with the warnings added again and not only on the first page.
    ASSERT_TRUE(notice.emit_page(arriving("")).ok());
    ASSERT_TRUE(notice.emit_page(arriving("Kept title")).ok());
    ASSERT_EQ(sink.pages.size(), 2U);
    for (const Page& page : sink.pages) {
      EXPECT_EQ(page.source_format, c.format_id);
      EXPECT_EQ(page.description, c.sentence);
      // The comparison fixes the order as well: the page's own warnings come first, then the new
      // ones in list order.
      EXPECT_EQ(page.warnings, (std::vector<std::string>{"own warning", "second", "third"})) << c.format_id;
    }
    EXPECT_EQ(sink.pages[0].title, c.kind_label);
    EXPECT_EQ(sink.pages[1].title, "Kept title");
  }
}

TEST(XmlPageNotices, EmptyListKeepsThePageWarningsAndSinkErrorsPassThrough) {
  const std::vector<std::string> none;
  // The sink takes one page and refuses the next with this error, so a single wrapper shows both
  // the normal path and the refusal.
  testing::CapturingSink sink(1, ConvertError::limit("page limit reached"));
  FormatNotice notice = xml_kit::notice_wrapper(xslt_reader(), sink, none);
  ASSERT_TRUE(notice.emit_page(arriving("")).ok());
  // With nothing to add, the two warnings the page arrived with stay in their order.
  EXPECT_EQ(sink.pages[0].warnings, (std::vector<std::string>{"own warning", "second"}));
  const Status refused = notice.emit_page(arriving(""));
  ASSERT_FALSE(refused.ok());
  // Kind and message are both compared, since a wrapper that built an error of its own could keep
  // one and lose the other.
  EXPECT_EQ(refused.error().kind, ErrorKind::LimitExceeded);
  EXPECT_EQ(refused.error().message, "page limit reached");
}

}  // namespace
}  // namespace lq
