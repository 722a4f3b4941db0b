// Runs the BPMN and CMMN converters over arbitrary bytes, as the document they are and
// wrapped in a definitions root with one diagram (a BPMN plane, a CMMN diagram), so that the
// interchange readers and the page drawing see the bytes behind a valid head. Every page is
// serialised by the page writer. The label wrapper and the number reader get the bytes on
// their own too.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "diagram/bpmn/bpmn.hpp"
#include "diagram/bpmn/cmmn.hpp"
#include "diagram/bpmn/process_draw.hpp"
#include "fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  lq::ConvertOptions options;
  options.max_pages = 4;
  {
    lq::fuzz::WritingSink sink;
    (void)lq::convert_bpmn_bytes(text, options, sink);
  }
  {
    lq::fuzz::WritingSink sink;
    const std::string wrapped =
        "<definitions xmlns=\"http://www.omg.org/spec/BPMN/20100524/MODEL\" "
        "xmlns:b=\"http://www.omg.org/spec/BPMN/20100524/DI\" xmlns:dc=\"http://www.omg.org/spec/DD/20100524/DC\" "
        "xmlns:di=\"http://www.omg.org/spec/DD/20100524/DI\"><b:BPMNDiagram><b:BPMNPlane>" +
        std::string(text) + "</b:BPMNPlane></b:BPMNDiagram></definitions>";
    (void)lq::convert_bpmn_bytes(wrapped, options, sink);
  }
  {
    lq::fuzz::WritingSink sink;
    (void)lq::convert_cmmn_bytes(text, options, sink);
  }
  {
    lq::fuzz::WritingSink sink;
    const std::string wrapped =
        "<definitions xmlns=\"http://www.omg.org/spec/CMMN/20151109/MODEL\" "
        "xmlns:c=\"http://www.omg.org/spec/CMMN/20151109/CMMNDI\" "
        "xmlns:dc=\"http://www.omg.org/spec/CMMN/20151109/DC\" "
        "xmlns:di=\"http://www.omg.org/spec/CMMN/20151109/DI\"><case id=\"C\"><casePlanModel id=\"P\">"
        "<planItem id=\"I\" definitionRef=\"T\"/><humanTask id=\"T\" name=\"t\"/></casePlanModel></case>"
        "<c:CMMNDiagram><c:CMMNShape cmmnElementRef=\"P\"><dc:Bounds x=\"0\" y=\"0\" width=\"9\" height=\"9\"/>"
        "</c:CMMNShape>" +
        std::string(text) + "</c:CMMNDiagram></definitions>";
    (void)lq::convert_cmmn_bytes(wrapped, options, sink);
  }
  const double width = static_cast<double>(size % 600) - 20;
  for (const auto& line : lq::process::wrap_label_lines(text, width)) lq::fuzz::check(!line.empty());
  constexpr lq::process::ProcessFormat kFormat{"BPMN", "bpmn", 519, 766, 38, "x"};
  (void)lq::process::parse_di_number(kFormat, text, "x");
  lq::fuzz::check(!lq::process::diagram_id_fragment(kFormat, text).empty());
  return 0;
}
