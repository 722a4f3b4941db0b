// The "raster" format: its content sniffer and its converter entry.
#include "document/imaging/imaging.hpp"

#include <cstring>
#include <string_view>

#include "sniff_lines.hpp"
#include "sniff_text.hpp"

namespace lq {
namespace {

bool begins_with_bytes(std::span<const std::uint8_t> head, std::string_view prefix) {
  return head.size() >= prefix.size() && std::memcmp(head.data(), prefix.data(), prefix.size()) == 0;
}

}  // namespace

bool sniff_raster(std::span<const std::uint8_t> head) {
  return begins_with_bytes(head, "GIF87a") || begins_with_bytes(head, "GIF89a");
}

ConvertResult convert_raster(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) {
  return no_converter(kTagRaster);
}

}  // namespace lq
