// Private pieces of the HWPX reader: bounded part reading, the BinData picture table and
// the section walker that turns paragraphs, tables and pictures into document blocks.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "blocks_html/document_blocks.hpp"
#include "core/converter.hpp"
#include "zip/opc_package.hpp"

namespace lq::hwpx {

inline constexpr std::uint64_t kMaxPartBytes = 67108864;

struct HwpxImage {
  std::string href;
  // The size it shows at (a JPEG's turned by its orientation) and its Exif orientation.
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint16_t orientation = 1;
};
using HwpxImageTable = std::unordered_map<std::string, HwpxImage>;

struct CollectedImages {
  HwpxImageTable table;
  std::vector<std::string> warnings;
};

Result<std::vector<std::uint8_t>> read_hwpx_part(const OpcPackage& package, std::string_view name);
Result<CollectedImages> collect_hwpx_images(const OpcPackage& package, const std::vector<std::string>& names);
void resolve_hwpx_image(const std::optional<std::string>& ref, const HwpxImageTable& table,
                        std::vector<DocumentBlock>& blocks, std::vector<std::string>& warnings);

struct SectionResult {
  std::vector<DocumentBlock> blocks;
  std::vector<std::string> warnings;
};
Result<SectionResult> read_hwpx_section(std::string_view text, std::uint64_t budget, const HwpxImageTable& images);

// The converter over the package bytes (the fuzz target's road in).
Result<Warnings> convert_hwpx_bytes(std::vector<std::uint8_t> bytes, const ConvertOptions& options, PageSink& sink);

}  // namespace lq::hwpx
