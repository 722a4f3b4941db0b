// The "raster" format: its content sniffer and its converter entry, which decodes the image
// into luminance and traces its dark pixels into one page.
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include "base/path_names.hpp"
#include "base/read_input.hpp"
#include "imaging/imaging.hpp"
#include "imaging/raster_luma.hpp"

namespace lq {
namespace {

bool begins_with_bytes(std::span<const std::uint8_t> head, std::string_view prefix) {
  return head.size() >= prefix.size() && std::memcmp(head.data(), prefix.data(), prefix.size()) == 0;
}

constexpr std::uint8_t kDarkThreshold = 128;

}  // namespace

bool sniff_raster(std::span<const std::uint8_t> head) {
  return begins_with_bytes(head, "GIF87a") || begins_with_bytes(head, "GIF89a");
}

ConvertResult convert_raster(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  LQ_ASSIGN_OR_RETURN(const std::vector<std::uint8_t> bytes,
                      read_input_bounded(input_path, options.max_input_bytes, "raster input"));
  LQ_ASSIGN_OR_RETURN(DecodedRaster decoded, decode_raster_bytes(bytes, lower_path_extension(input_path)));
  const LumaRaster& raster = decoded.raster;
  LQ_ASSIGN_OR_RETURN(Page page, vectorize_luma(raster.width, raster.height, raster.pixels, kDarkThreshold));
  for (const std::string& warning : decoded.warnings) add_warning_str(page, warning);
  LQ_TRY(sink.emit_page(std::move(page)));
  return std::move(decoded.warnings);
}

}  // namespace lq
