// Runs the IFC road over arbitrary bytes as a STEP physical file: the bytes as given and
// behind an IFC4 header, through the reader, the geometry and the page writer. Every input
// must end in one page or an error without faults, and a failing conversion emits nothing.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "fuzz_support.hpp"
#include "models/ifc/ifc_model.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static constexpr std::string_view kHeader = "ISO-10303-21;HEADER;FILE_SCHEMA(('IFC4'));ENDSEC;DATA;\n";
  lq::ConvertOptions options;
  for (bool framed : {false, true}) {
    std::vector<std::uint8_t> bytes;
    if (framed) bytes.assign(kHeader.begin(), kHeader.end());
    bytes.insert(bytes.end(), data, data + size);
    lq::fuzz::expect_one_page_or_none([&](lq::PageSink& sink) {
      lq::IfcPageHook hook;
      hook.sink = &sink;
      return lq::convert_ifc_in_memory(std::move(bytes), options, false, hook);
    });
  }
  return 0;
}
