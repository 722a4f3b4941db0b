// The JPEG 2000 container: recognises a raw codestream or a JP2 file, walks the JP2 boxes to
// the image header and the codestream, and reads the codestream's main header up to its SIZ
// segment. No image data is decoded. The validated header is what every JPEG 2000 consumer
// (the image converter, DICOM JPEG 2000 frames, JPXDecode images in PDF) sizes its buffers
// from and checks its decoder output against. Pure functions over borrowed bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/error.hpp"

namespace lq::codec {

struct Jpeg2000Component {
  std::uint32_t width = 0;      // ceil(Xsiz / XRsiz) - ceil(XOsiz / XRsiz)
  std::uint32_t height = 0;     // ceil(Ysiz / YRsiz) - ceil(YOsiz / YRsiz)
  std::uint16_t precision = 0;  // (Ssiz & 0x7F) + 1
  bool is_signed = false;
};

struct Jpeg2000Header {
  std::vector<Jpeg2000Component> components;  // never empty
  std::uint32_t width = 0;                    // Xsiz - XOsiz, at least 1
  std::uint32_t height = 0;                   // Ysiz - YOsiz, at least 1
};

struct Jp2BoxHeader {
  std::uint64_t content_start = 0;
  std::uint8_t type[4] = {0, 0, 0, 0};
  std::uint64_t end = 0;
};

// A raw codestream or a JP2 file.
Result<Jpeg2000Header> extract_jp2_codestream(std::span<const std::uint8_t> data);
// The codestream a JP2 file wraps: the content of its first jp2c box; nothing when the data
// is no JP2 file (a raw codestream, say) or holds no jp2c box that reads.
std::optional<std::span<const std::uint8_t>> jp2_file_codestream(std::span<const std::uint8_t> data);
// A raw codestream only.
Result<Jpeg2000Header> read_jpeg2000_main_header(std::span<const std::uint8_t> codestream);
// One box header at `offset` of a container ending at `container_end` (never beyond the data).
Result<Jp2BoxHeader> read_jp2_box_header(std::span<const std::uint8_t> data, std::uint64_t offset,
                                         std::uint64_t container_end);

}  // namespace lq::codec
