// The "lcov" format: its content sniffer and its converter entry.
#include "document/json_data/json_data.hpp"

#include <string>

#include "sniff_head.hpp"
#include "sniff_text.hpp"

namespace lq {

bool sniff_lcov(HeadBytes head) {
  const std::string text = head_text(head);
  return contains(text, "SF:") && contains(text, "DA:") && contains(text, "end_of_record");
}

ConvertResult convert_lcov(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) {
  return no_converter(kTagLcov);
}

}  // namespace lq
