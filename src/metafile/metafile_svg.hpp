// Windows metafiles (EMF, EMF+ and WMF, plain or gzip-compressed as EMZ and WMZ) to SVG text.
// The bytes come from untrusted inputs: every record chain is walked and checked by our own
// reader before a converter library sees it, and what the conversion may produce is bounded
// (input and inflated bytes, records, SVG text). Failures are values whose message is a short
// display text for a notice; nothing here throws, logs or touches the file system.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/error.hpp"

namespace lq {

enum class MetafileKind : std::uint8_t { Emf, Wmf };

struct MetafileLimits {
  // Compressed or plain input, and the inflated bytes of a compressed one.
  std::uint64_t max_bytes = 12582912;
  std::uint64_t max_records = 250000;
  std::uint64_t max_svg_bytes = 33554432;
};

// The metafile kind of a picture part: its content decides first (an enhanced or a placeable
// Windows metafile, and nothing for any other known image signature), then its name (emf,
// emz, wmf, wmz) for what the content does not tell, compressed and non-placeable data.
std::optional<MetafileKind> metafile_kind_of(std::span<const std::uint8_t> bytes, std::string_view name);

// "EMF" or "WMF".
std::string_view metafile_label(MetafileKind kind);

// The SVG document of the metafile. Errors are InvalidInput (malformed or unsupported
// structure), LimitExceeded (a bound above) or Unsupported (the converter refused), each with
// a display text such as "EMF record 3 runs past the end of the data".
Result<std::string> metafile_to_svg(std::span<const std::uint8_t> bytes, MetafileKind kind,
                                    const MetafileLimits& limits = {});

}  // namespace lq
