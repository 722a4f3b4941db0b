// Reading a graph text file, compressed or not: gzip-compressed texts (".gv.gz") are
// decompressed under the same byte bound as plain ones.
#include "core/read_input.hpp"
#include "diagram/graph.hpp"
#include "svg/svgz.hpp"

namespace lq {

Result<std::vector<std::uint8_t>> read_graph_text_input(const Path& path, std::uint64_t max_bytes,
                                                        std::string_view label) {
  LQ_ASSIGN_OR_RETURN(std::vector<std::uint8_t> bytes, read_input_bounded(path, max_bytes, label));
  return gunzip_if_compressed(std::move(bytes), max_bytes, label);
}

}  // namespace lq
