// OpenFOAM field files (the files of a case's time folders): a header, one internal field
// and its boundary patches, read into a one-row summary without evaluating anything, and
// the text cut shared with other readers.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"
#include "table/table.hpp"

namespace lq {

struct FoamFieldSummary {
  Table table;
  std::string summary;
  std::vector<std::string> warnings;
};

Result<FoamFieldSummary> parse_openfoam_field(std::span<const std::uint8_t> bytes);

// Texts above 524288 bytes are cut at a character boundary and end in "…".
std::string truncate_with_ellipsis(std::string_view text);

}  // namespace lq
