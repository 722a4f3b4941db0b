// Runs the XML mesh readers over arbitrary bytes: X3D, COLLADA (also under a byte limit near
// the input's size) and AMF (plain, and the same bytes as the one entry of a stored ZIP
// archive), with every page written by the page writer. Every input must end in one page or an error without faults,
// and no page may be emitted by a conversion that fails.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz_support.hpp"
#include "models/mesh/mesh_readers.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  lq::ConvertOptions options;
  options.max_xml_events = 200000;
  lq::fuzz::expect_one_page_or_none([&](lq::PageSink& sink) { return lq::read_x3d_bytes(bytes, options, sink); });
  lq::fuzz::expect_one_page_or_none([&](lq::PageSink& sink) { return lq::read_collada_bytes(bytes, options, sink); });
  // A byte limit near the input's size, so that the bound on the OBJ text length of the mesh
  // (a vertex line per corner) is counted exactly.
  lq::ConvertOptions tight = options;
  tight.max_input_bytes = size + size / 2 + 16;
  lq::fuzz::expect_one_page_or_none([&](lq::PageSink& sink) { return lq::read_collada_bytes(bytes, tight, sink); });
  lq::fuzz::expect_one_page_or_none([&](lq::PageSink& sink) {
    return lq::convert_amf_bytes({data, data + size}, options, sink);
  });
  lq::fuzz::expect_one_page_or_none([&](lq::PageSink& sink) {
    return lq::convert_amf_bytes(lq::fuzz::stored_zip("model.amf", data, size), options, sink);
  });
  return 0;
}
