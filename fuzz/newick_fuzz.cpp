// Runs the Newick tree reader and the NEXUS converter over arbitrary bytes and draws the tree
// (or the NEXUS character matrix) of every input they accept.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "bio_chem/record_text.hpp"
#include "fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  lq::ConvertOptions options;
  options.max_pages = 2;
  lq::fuzz::WritingSink sink;
  (void)lq::convert_newick_text(text, options, sink);
  (void)lq::convert_nexus_text(text, options, sink);
  return 0;
}
