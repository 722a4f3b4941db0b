// Runs the 3MF reader over arbitrary bytes: as a whole package, and as the model part of a
// stored archive (with and without root relationships), with the page written by the page
// writer. Every input must end in one page or an error without faults, and a conversion that
// fails must emit nothing.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz_support.hpp"
#include "models/threemf/threemf_reader.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  lq::ConvertOptions options;
  options.max_xml_events = 200000;
  lq::fuzz::expect_one_page_or_none([&](lq::PageSink& sink) {
    return lq::render_threemf_bytes({data, data + size}, options, sink);
  });
  lq::fuzz::expect_one_page_or_none([&](lq::PageSink& sink) {
    return lq::render_threemf_bytes(lq::fuzz::stored_zip("3D/3dmodel.model", data, size), options, sink);
  });
  lq::fuzz::expect_one_page_or_none([&](lq::PageSink& sink) {
    return lq::render_threemf_bytes(lq::fuzz::stored_zip("_rels/.rels", data, size), options, sink);
  });
  // The model parser alone, so that mutations are not lost on the archive's CRC check.
  auto model = lq::parse_threemf_model(std::string_view(reinterpret_cast<const char*>(data), size), 200000);
  if (model.ok())
    lq::fuzz::expect_one_page_or_none(
        [&](lq::PageSink& sink) { return lq::draw_threemf_model(std::move(*model), sink); });
  return 0;
}
