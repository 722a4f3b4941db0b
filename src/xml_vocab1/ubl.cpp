// The "ubl" format: its content sniffer and its converter entry, the document type, four
// header values and structural counts of a UBL business document. Party data, identifier
// values, amounts, references, attachments and links never reach a page.
#include "xml_vocab1/xml_vocab1.hpp"

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "base/ascii.hpp"
#include "base/text_utf8.hpp"
#include "sniff/sniff_text.hpp"
#include "xml_vocab_kit/xml_summary_kit.hpp"
#include "xml_vocab_kit/xml_summary_readers.hpp"
#include "xml_vocab_kit/xml_vocab_support.hpp"

namespace lq {
namespace {

using vocab_sniff::contains_any;
using vocab_sniff::folded_head;
using vocab_sniff::root_is;

// The sniffer's form, in lower case because it is looked for in the folded head.
constexpr std::string_view kUblStem = "urn:oasis:names:specification:ubl:schema:xsd";
// The form used by build. It lacks the "urn:" in front and is looked for in the parsed namespace
// with its case kept.
constexpr std::string_view kUblNamespaceStem = "oasis:names:specification:ubl:schema:xsd";

// The 19 UBL document names, in the order the sniffer tries them.
constexpr std::array<std::string_view, 19> kUblDocuments = {
    "Invoice",           "Order",
    "CreditNote",        "DebitNote",
    "ReceiptAdvice",     "DespatchAdvice",
    "Catalogue",         "ApplicationResponse",
    "SelfBilledInvoice", "OrderResponse",
    "OrderChange",       "OrderCancellation",
    "Quotation",         "Tender",
    "Statement",         "RemittanceAdvice",
    "Waybill",           "TransportationStatus",
    "FreightInvoice",
};

// The line elements whose counts make the line-item total.
constexpr std::array<std::string_view, 10> kUblLines = {
    "InvoiceLine", "OrderLine",     "CreditNoteLine",    "DebitNoteLine", "DespatchLine",
    "ReceiptLine", "CatalogueLine", "OrderResponseLine", "QuotationLine", "TenderLine",
};

}  // namespace

// Three tests must all hold: a root with a listed name, the UBL namespace in the head, and at
// least one typical element. The root names are common words such as Order or Statement, so the
// name alone would claim foreign XML.
bool sniff_ubl(std::span<const std::uint8_t> head) {
  bool named = false;
  for (std::string_view name : kUblDocuments) {
    if (root_is(head, name)) {
      named = true;
      break;
    }
  }
  // Leaves before the head is folded, since most of the remaining work is pointless without a
  // known root.
  if (!named) return false;
  const std::string text = folded_head(head);
  if (!contains(text, kUblStem)) return false;
  // One of these is enough. "<cac:" has no element name, so it matches any tag with that prefix.
  return contains_any(text, {"<cbc:id", "<cbc:issuedate", "<cac:", "<ublversionid"});
}

namespace ubl_summary {
namespace {

// The first non-empty display text among the descendants of that name: a text holding a
// link is replaced by a marker, others are trimmed and cut to 512 bytes.
std::string ubl_first_text(const xml::XmlElement& root, std::string_view name) {
  // Blank matches are passed over, so an empty DocumentCurrencyCode followed by one with EUR gives
  // EUR. The link test sees the whole text before the cut, so a link beyond 512 bytes is caught
  // too.
  for (const xml::XmlElement* element : xml_kit::find_named_descendants(root, name)) {
    const std::string deep = xml::element_text_deep(*element);
    std::string shown =
        xml_kit::holds_url(deep) ? std::string("[URL omitted]") : truncate_text_512(trim_unicode_white_space(deep));
    if (!shown.empty()) return shown;
  }
  // Reached when no element has the name or all of them are blank; the caller gets an empty
  // string, not an error.
  return {};
}

// Refuses a document by root name, by namespace and by lack of structure, in that order, before
// any row is made. Then it collects four header texts and the counts.
Result<xml_kit::SummaryPages> build(const xml::XmlElement& root, const ConvertOptions& /*options*/) {
  bool supported = false;
  for (std::string_view name : kUblDocuments) supported = supported || equals_ascii_ci(root.name, name);
  if (!supported) return ConvertError::invalid("UBL XML root is not a supported business document");
  // The presence test has to come first, as the namespace is optional and is read right after it.
  if (!root.namespace_uri || root.namespace_uri->find(kUblNamespaceStem) == std::string::npos) {
    return ConvertError::invalid("UBL XML root namespace is missing or unsupported");
  }
  const auto count = [&](std::string_view name) { return count_named_descendants(root, name); };
  // Adds up all ten line element names, whatever the document type: an Invoice with three
  // InvoiceLine elements and none of the others gives 3.
  std::uint64_t lines = 0;
  for (std::string_view name : kUblLines) xml_kit::bump(lines, count(name));
  const std::uint64_t identifiers = count("ID");
  // Refuses a document only if both counts are zero, so a single ID is enough to pass without any
  // lines.
  if (lines == 0 && identifiers == 0) {
    return ConvertError::invalid("UBL document contains no bounded business structure");
  }
  const std::string version = ubl_first_text(root, "UBLVersionID");
  const std::string issued = ubl_first_text(root, "IssueDate");
  const std::string due = ubl_first_text(root, "DueDate");
  const std::string currency = ubl_first_text(root, "DocumentCurrencyCode");
  const std::uint64_t suppliers = count("AccountingSupplierParty");
  // Accounting and buyer customers are merged into one figure, so one of each shows as customer=2.
  std::uint64_t customers = count("AccountingCustomerParty");
  xml_kit::bump(customers, count("BuyerCustomerParty"));
  const std::uint64_t tax_totals = count("TaxTotal");
  const std::uint64_t monetary_totals = count("LegalMonetaryTotal");
  // The two reference element names are likewise added together.
  std::uint64_t references = count("AdditionalDocumentReference");
  xml_kit::bump(references, count("DocumentReference"));
  const auto n = [](std::uint64_t value) { return std::to_string(value); };

  xml_kit::SummaryRows rows("UBL rendered", 100000);
  // The root name is shown without a cut because it has already been matched, up to letter case,
  // with one of the listed names.
  LQ_TRY(rows.push("Document", root.name, "UBL root"));
  LQ_TRY(rows.push("UBL version", version, "schema version"));
  LQ_TRY(rows.push("Issue date", issued, "document header"));
  LQ_TRY(rows.push("Due date", due, "document header"));
  LQ_TRY(rows.push("Currency", currency, "document header"));
  // From here on the rows hold counts, with a fixed remark on what was left out; no text from the
  // document goes into them.
  LQ_TRY(rows.push("Identifiers", n(identifiers), "values omitted"));
  LQ_TRY(rows.push("Line items", n(lines), "line payload omitted"));
  LQ_TRY(
      rows.push("Parties", "supplier=" + n(suppliers) + " customer=" + n(customers), "party names/addresses omitted"));
  LQ_TRY(rows.push("Totals", "tax=" + n(tax_totals) + " monetary=" + n(monetary_totals), "amount values omitted"));
  LQ_TRY(rows.push("Payment structure", "means=" + n(count("PaymentMeans")) + " terms=" + n(count("PaymentTerms")),
                   "credentials and account data omitted"));
  LQ_TRY(rows.push("Adjustments", n(count("AllowanceCharge")), "allowance/charge values omitted"));
  LQ_TRY(rows.push("References/attachments", "references=" + n(references) + " attachments=" + n(count("Attachment")),
                   "locations and payloads omitted"));
  // The paragraph shows one merged figure where the table keeps the two apart: supplier=1 and
  // customer=2 in the table read as Parties: 3. Totals are merged in the same way.
  std::uint64_t parties = suppliers;
  xml_kit::bump(parties, customers);
  std::uint64_t totals = tax_totals;
  xml_kit::bump(totals, monetary_totals);
  const std::string paragraph = "Document: " + root.name + "\nUBL version: " + xml_kit::truncate_field_512(version) +
                                "\nIssue date: " + xml_kit::truncate_field_512(issued) +
                                "\nDue date: " + xml_kit::truncate_field_512(due) + "\nLine items: " + n(lines) +
                                "\nParties: " + n(parties) + "\nTotals: " + n(totals);
  xml_kit::SummaryPages pages;
  // The rows are moved here, after the last push; the heading again uses the checked root name.
  pages.blocks = xml_kit::summary_document("UBL " + root.name, paragraph, std::move(rows));
  pages.notices = {
      "UBL document type, schema version, dates/currency and structural counts are shown; party names/addresses, "
      "identifiers, item descriptions, amounts, tax/account values, references, attachments and URLs are omitted "
      "or redacted",
      "UBL XML traversal and rendered rows are bounded; DTD/entities, XInclude, external schemas, scripts, "
      "attachment payloads, URL dereferencing and payment/procurement operations never run"};
  return pages;
}

}  // namespace

// The input cap is 64 MiB. The constant must stand below build, whose address it takes.
constexpr xml_kit::XmlSummaryReader kReader{
    .format_id = "ubl",
    .kind_label = "UBL business document",
    .description =
        "UBL business-document structure is rendered as a bounded inert summary; party data, amounts, "
        "attachments and links are not resolved",
    .input_label = "UBL input",
    .xml_label = "UBL",
    .input_cap = 67108864,
    .limits = {1000000, 500000, 128, 50331648},
    .build = build,
};

}  // namespace ubl_summary

const xml_kit::XmlSummaryReader& ubl_reader() { return ubl_summary::kReader; }

// The sniffer's result plays no part here: a file that reaches this call still has to pass the
// checks in build.
ConvertResult convert_ubl(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  return xml_kit::convert_xml_summary(ubl_summary::kReader, input_path, options, sink);
}

}  // namespace lq
