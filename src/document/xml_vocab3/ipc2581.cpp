// The "ipc2581" format: its content sniffer and its converter entry.
#include "document/xml_vocab3/xml_vocab3.hpp"

#include "document/xml_vocab_support.hpp"

namespace lq {
namespace {

using vocab_sniff::contains_any;
using vocab_sniff::folded_head;

}  // namespace

bool sniff_ipc2581(std::span<const std::uint8_t> head) {
  return contains_any(folded_head(head), {"<ipc-2581", ":ipc-2581"});
}

ConvertResult convert_ipc2581(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) {
  return no_converter(kTagIpc2581);
}

}  // namespace lq
