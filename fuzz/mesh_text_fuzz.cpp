// Runs the text mesh readers over arbitrary bytes: OBJ text straight into the shaded-mesh
// renderer, OFF (also under a byte limit near the input's size), STL (ASCII and binary, the bytes as they are and
// behind a binary header whose count matches them) and VRML, with every page written by the page writer. Every input
// must end in one page or an error without faults.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "fuzz_support.hpp"
#include "models/mesh/mesh_readers.hpp"
#include "models/mesh/mesh_render.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  lq::ConvertOptions options;
  {
    lq::fuzz::WritingSink sink;
    auto result = lq::render_obj_mesh(text, options, sink, "OBJ");
    lq::fuzz::check(result.ok() ? sink.pages == 1 : sink.pages == 0);
  }
  {
    lq::fuzz::WritingSink sink;
    auto result = lq::convert_off_bytes(bytes, options, sink);
    if (!result.ok()) lq::fuzz::check(sink.pages == 0);
  }
  {
    // A byte limit near the input's size: the bound on the mesh's OBJ text length is then
    // counted exactly, not only estimated.
    lq::ConvertOptions tight = options;
    tight.max_input_bytes = size + size / 4 + 16;
    lq::fuzz::WritingSink sink;
    auto result = lq::convert_off_bytes(bytes, tight, sink);
    if (!result.ok()) lq::fuzz::check(sink.pages == 0);
  }
  {
    lq::fuzz::WritingSink sink;
    auto result = lq::render_stl_bytes(bytes, sink);
    lq::fuzz::check(!result.ok() || sink.pages == 1);
    // The same bytes as the records of a binary image.
    std::vector<std::uint8_t> framed(80, ' ');
    const auto count = static_cast<std::uint32_t>(size / 50);
    for (int i = 0; i < 4; ++i) framed.push_back(static_cast<std::uint8_t>(count >> (8 * i)));
    framed.insert(framed.end(), data, data + count * 50);
    lq::fuzz::WritingSink binary_sink;
    auto binary = lq::render_stl_bytes(framed, binary_sink);
    lq::fuzz::check(!binary.ok() || binary_sink.pages == 1);
  }
  {
    lq::fuzz::WritingSink sink;
    auto result = lq::convert_vrml_bytes(bytes, options, sink);
    if (!result.ok()) lq::fuzz::check(sink.pages == 0);
  }
  return 0;
}
