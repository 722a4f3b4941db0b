// Runs the XMind outline readers over arbitrary bytes: after the first byte (which chooses
// the event budget, so its refusal is reached too) the input is read as "content.xml", and
// when it parses as JSON, as "content.json" as well; the headings are laid out. Every input
// must end in pages or an error without faults.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_support.hpp"
#include "summaries/internal.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace lq;
  if (size < 1) return 0;
  ConvertOptions options;
  options.max_xml_events = data[0] < 224 ? 5000000 : data[0] - 223u;
  options.max_pages = 8;
  fuzz::WritingSink sink;
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  auto outline = summaries::xmind_xml_outline(text, options.max_xml_events);
  if (outline.ok() && !outline->empty()) (void)render_document_blocks(*outline, sink, options);
  const JsonParseResult parsed = parse_json(text);
  if (parsed.value) {
    auto headings = summaries::xmind_json_outline(*parsed.value);
    if (headings.ok() && !headings->empty()) (void)render_document_blocks(*headings, sink, options);
  }
  return 0;
}
