// The "ubl" format: its content sniffer and its converter entry.
#include "document/xml_vocab1/xml_vocab1.hpp"

#include <array>

#include "document/xml_vocab_support.hpp"
#include "sniff_text.hpp"

namespace lq {
namespace {

using vocab_sniff::contains_any;
using vocab_sniff::folded_head;
using vocab_sniff::root_is;

constexpr std::string_view kUblStem = "urn:oasis:names:specification:ubl:schema:xsd";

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

}  // namespace

bool sniff_ubl(std::span<const std::uint8_t> head) {
  bool named = false;
  for (std::string_view name : kUblDocuments) {
    if (root_is(head, name)) {
      named = true;
      break;
    }
  }
  if (!named) return false;
  const std::string text = folded_head(head);
  if (!contains(text, kUblStem)) return false;
  return contains_any(text, {"<cbc:id", "<cbc:issuedate", "<cac:", "<ublversionid"});
}

ConvertResult convert_ubl(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) {
  return no_converter(kTagUbl);
}

}  // namespace lq
