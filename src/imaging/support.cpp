// The helpers of internal.hpp that several formats of this folder share.
#include "imaging/internal.hpp"

#include <cstring>
#include <optional>

#include "imaging/dicom_file_meta.hpp"
#include "sniff/sniff_lines.hpp"
#include "sniff/sniff_text.hpp"

namespace lq::imaging {

std::optional<DicomFileMeta> head_file_meta(std::span<const std::uint8_t> head) {
  if (head.size() <= 131 || std::memcmp(head.data() + 128, "DICM", 4) != 0) return std::nullopt;
  Result<DicomFileMeta> meta = read_dicom_file_meta(head);
  if (!meta.ok()) return std::nullopt;
  return std::move(meta).value();
}

}  // namespace lq::imaging
