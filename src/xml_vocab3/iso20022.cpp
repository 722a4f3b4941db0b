// The "iso20022" format: its content sniffer and its converter entry, the documents, headers,
// payments, parties and remittance of an ISO 20022 message as counts. No account number
// (IBAN), card number, party, amount, date or reference reaches a page: only the root's
// local name and the counts do.
#include "xml_vocab3/xml_vocab3.hpp"

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

#include "base/ascii.hpp"
#include "xml_vocab3/summary_table.hpp"
#include "xml_vocab_kit/xml_summary_kit.hpp"
#include "xml_vocab_kit/xml_summary_readers_more.hpp"

#include "sniff/sniff_text.hpp"
#include "xml_vocab_kit/xml_vocab_support.hpp"

namespace lq {
namespace {

using vocab_sniff::contains_any;
using vocab_sniff::folded_head;

// Kept in lower case because both users search lower-cased text: the sniffer looks in the folded
// head and the converter folds the root's namespace first. An upper-case letter here would make
// both searches fail.
constexpr std::string_view kIso20022Marker = "iso:std:iso:20022:tech:xsd:";

}  // namespace

bool sniff_iso20022(std::span<const std::uint8_t> head) {
  const std::string text = folded_head(head);
  // Both tests must hold. The marker alone could stand in a schema or in another format that
  // merely cites the namespace, and the element names alone are far too common. The names are
  // matched with their opening bracket, so a prefixed tag such as <x:Document> does not satisfy
  // the second test.
  return contains(text, kIso20022Marker) && contains_any(text, {"<document", "<apphdr", "<busmsg"});
}

namespace iso20022_summary {
namespace {

Result<xml_kit::SummaryPages> build(const xml::XmlElement& root, const ConvertOptions& /*options*/) {
  // The namespace decides, not the root's name, so a Document, an AppHdr or a wrapping root passes
  // alike. Because this is a substring search, whatever message type and version follow the marker
  // are accepted. The null test must come first, since the right-hand side dereferences the
  // namespace.
  if (!root.namespace_uri || ascii_lower(*root.namespace_uri).find(kIso20022Marker) == std::string::npos) {
    return ConvertError::invalid("ISO 20022 root uses an unsupported namespace");
  }
  // Adds up the counts of alternative element names and returns the sum as text. With two PmtInf
  // and no PaymentInformation, the Payments row reads 2.
  const auto n = [&](std::initializer_list<std::string_view> names) {
    return std::to_string(xml_vocab3::count_sum(root, names));
  };
  xml_kit::SummaryRows rows("ISO 20022", 200000);
  LQ_TRY(rows.push("Message", root.name,
                   "documents=" + n({"Document"}) + " headers=" + n({"AppHdr", "AppHdrV01"}) +
                       " messages=" + n({"FIToFICstmrCdtTrf", "CstmrCdtTrfInitn", "BkToCstmrStmt", "PmtStsRpt"})));
  LQ_TRY(rows.push("Payments", n({"PmtInf", "PaymentInformation"}),
                   "transactions=" + n({"CdtTrfTxInf", "TxInfAndSts", "TxInf"}) +
                       " accounts=" + n({"DbtrAcct", "CdtrAcct", "Acct"})));
  LQ_TRY(rows.push("Parties", n({"Dbtr", "Cdtr", "OrgnlPty"}),
                   "amountNodes=" + n({"Amt", "InstdAmt", "TtlIntrBkSttlmAmt"}) +
                       " dates=" + n({"ReqdExctnDt", "IntrBkSttlmDt", "CreDtTm"})));
  // The three names are summed although Ustrd and Strd normally sit inside RmtInf, so one RmtInf
  // holding two Ustrd reads 3. The value is a number of elements, not of remittance blocks.
  LQ_TRY(rows.push("Remittance", n({"RmtInf", "Ustrd", "Strd"}), "account, amount and reference values omitted"));
  xml_kit::SummaryPages pages;
  pages.blocks = xml_kit::summary_document("ISO 20022 message",
                                           "ISO 20022 financial-message structure is summarized without displaying "
                                           "account, party, amount or reference values.",
                                           std::move(rows));
  // These notices promise that values stay hidden. A row that pushed element text or an attribute
  // would break that promise, so new rows should be built from counts.
  pages.notices = {
      "ISO 20022 account numbers, names, addresses, amounts, currencies, dates, identifiers, remittance text, URLs "
      "and private financial values are omitted or redacted",
      "ISO 20022 schema locations, code lists, external references, payment operations and network delivery never "
      "run"};
  return pages;
}

}  // namespace

constexpr xml_kit::XmlSummaryReader kReader{
    .format_id = "iso20022",
    .kind_label = "ISO 20022 message",
    .description =
        "ISO 20022 message structure is rendered as bounded inert metadata; financial values and parties "
        "are not exposed",
    .input_label = "ISO 20022 input",
    .xml_label = "ISO 20022",
    .input_cap = 134217728,
    .limits = xml_kit::kLargeTreeLimits,
    .build = build,
};

}  // namespace iso20022_summary

// The reader has static storage, so the returned reference stays valid for the whole run. The
// conversion entry below uses the same object, which keeps its limits and labels identical on both
// routes.
const xml_kit::XmlSummaryReader& iso20022_reader() { return iso20022_summary::kReader; }

ConvertResult convert_iso20022(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  return xml_kit::convert_xml_summary(iso20022_summary::kReader, input_path, options, sink);
}

}  // namespace lq
