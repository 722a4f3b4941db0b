/*
 * Links the reverse conversion's page list to the writers of single drawings: an empty list is
 * refused, the first page's SVG is passed on, and cad_pages_notice words the report about the
 * rest.
 */
#include "reverse/cad/cad_targets.hpp"

#include <string_view>

#include "reverse/cad/threemf_writer.hpp"
#include "reverse/target_table.hpp"

namespace lq {

namespace {

constexpr std::size_t kCadWriteBuffer = 64 * 1024;

}  // namespace

Status write_cad_drawing(CadTextWriter write, const std::vector<ReversePage>& pages, ByteTarget& file) {
  if (pages.empty()) return ConvertError::invalid("no SVG page to write");
  OutBuffer out(file, kCadWriteBuffer);
  LQ_TRY(write(pages.front().svg, out));
  // Flushing here lets a failure on the last buffered bytes become the result.
  return out.flush();
}

Status write_threemf_drawing(const std::vector<ReversePage>& pages, ByteTarget& file) {
  if (pages.empty()) return ConvertError::invalid("no SVG page to write");
  return write_threemf(pages.front().svg, file);
}

std::optional<std::string> cad_pages_notice(ReverseTarget target, std::uint64_t page_count) {
  const std::string_view format = reverse_target_row(target).one_drawing_format;
  if (format.empty() || page_count <= 1) return std::nullopt;
  // The test above also keeps this subtraction from wrapping at 0.
  return std::to_string(page_count - 1) + " SVG page(s) after the first were not written; a " + std::string(format) +
         " file holds one drawing";
}

}  // namespace lq
