// The "spreadsheetml" format: its content sniffer and its converter entry.
#include "document/xml_vocab1/xml_vocab1.hpp"

#include "document/xml_vocab_support.hpp"
#include "sniff_text.hpp"

namespace lq {
namespace {

using vocab_sniff::folded_head;
using vocab_sniff::root_is;

constexpr std::string_view kSpreadsheetNs = "urn:schemas-microsoft-com:office:spreadsheet";

}  // namespace

bool sniff_spreadsheetml(std::span<const std::uint8_t> head) {
  return root_is(head, "Workbook") && contains(folded_head(head), kSpreadsheetNs);
}

ConvertResult convert_spreadsheetml(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) {
  return no_converter(kTagSpreadsheetml);
}

}  // namespace lq
