// Runs the line and XML schematic readers (KiCad legacy, EAGLE, LTspice) and the SPICE
// netlist reader over arbitrary bytes: every input ends in pages or an error. The SPICE
// reader may emit several table pages.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "electronics/eagle/eagle_sch.hpp"
#include "electronics/kicad_sch/kicad_sch_legacy.hpp"
#include "electronics/ltspice/ltspice_sch.hpp"
#include "electronics/spice/spice_netlist.hpp"
#include "fuzz_support.hpp"

namespace {

template <class F>
void run_one(F&& convert) {
  lq::fuzz::WritingSink sink;
  auto result = convert(sink);
  lq::fuzz::check(result.ok() ? sink.pages == 1 : sink.pages == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  run_one([&](lq::PageSink& sink) { return lq::convert_kicad_sch_legacy_text(text, sink); });
  run_one([&](lq::PageSink& sink) { return lq::convert_eagle_sch_text(text, 100000, sink); });
  run_one([&](lq::PageSink& sink) { return lq::convert_ltspice_asc_bytes(text, sink); });
  lq::ConvertOptions options;
  options.max_pages = 20;
  lq::fuzz::WritingSink sink;
  auto result = lq::convert_spice_text(text, options, sink);
  lq::fuzz::check(result.ok() ? sink.pages >= 1 : true);
  return 0;
}
