// The "hdf5" and "cgns" formats: their content sniffer and their converter entry.
#include "document/imaging/imaging.hpp"

#include <optional>

#include "hdf5_superblock.hpp"
#include "sniff_lines.hpp"
#include "sniff_text.hpp"

namespace lq {

Result<bool> sniff_hdf5(InputFile& file, std::uint64_t size) {
  Result<std::optional<Hdf5Superblock>> found = find_hdf5_superblock(file, size);
  if (!found.ok()) return std::move(found).error();
  return found->has_value();
}

ConvertResult convert_hdf5(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/,
                           std::string_view format_id, std::string_view /*kind_label*/, std::string_view /*notice_a*/,
                           std::string_view /*notice_b*/) {
  return no_converter(format_id);
}

}  // namespace lq
