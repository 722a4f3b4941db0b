// Runs the ifcXML road over arbitrary bytes: as a whole document and as the body of an ifcXML
// root, through the reader, the geometry and the page writer. Every input must end in one
// page or an error without faults, and a failing conversion emits nothing.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "fuzz_support.hpp"
#include "models/ifc/ifc_model.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static constexpr std::string_view kOpen =
      "<ifcXML xmlns=\"http://www.buildingsmart-tech.org/ifcXML/IFC4/final\" "
      "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">";
  static constexpr std::string_view kClose = "</ifcXML>";
  lq::ConvertOptions options;
  options.max_xml_events = 200000;
  for (bool framed : {false, true}) {
    std::vector<std::uint8_t> bytes;
    if (framed) bytes.assign(kOpen.begin(), kOpen.end());
    bytes.insert(bytes.end(), data, data + size);
    if (framed) bytes.insert(bytes.end(), kClose.begin(), kClose.end());
    lq::fuzz::expect_one_page_or_none([&](lq::PageSink& sink) {
      lq::IfcPageHook hook;
      hook.sink = &sink;
      return lq::convert_ifc_in_memory(std::move(bytes), options, true, hook);
    });
  }
  return 0;
}
