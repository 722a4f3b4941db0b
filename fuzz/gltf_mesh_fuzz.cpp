// Runs the glTF model reader over arbitrary bytes after the front door's asset checks: as
// a JSON text and as the JSON chunk of a GLB container whose binary chunk is the same
// bytes, so that accessors and buffer views point into data the fuzzer controls. The asset
// folder does not exist, so every file reference is refused; data URIs are decoded under
// their caps. Every input must end in one page or an error without faults.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz_support.hpp"
#include "models/gltf_container.hpp"
#include "models/mesh/mesh_readers.hpp"

namespace {

void convert(const lq::GltfAsset& asset) {
  lq::ConvertOptions options;
  options.max_input_bytes = 1 << 24;
  options.max_zip_entry_bytes = 1 << 22;
  lq::fuzz::WritingSink sink;
  auto result = lq::convert_gltf_asset(asset, "/nonexistent/lanternquill-fuzz-asset", options, sink);
  lq::fuzz::check(result.ok() ? sink.pages == 1 : sink.pages == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto plain = lq::read_gltf_asset({data, size});
  if (plain.ok()) {
    convert(*plain);
    plain->binary = std::vector<std::uint8_t>(data, data + size);
    convert(*plain);
  }
  return 0;
}
