// Pieces the summary converters share: the two-column metric table and the file-size check.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/converter.hpp"
#include "document/html/document_blocks.hpp"

namespace lq::summaries {

// A table block with the header "Metric", "Value", the first column left-aligned and the
// second right-aligned.
DocumentBlock metric_table(std::vector<std::vector<std::string>> rows);

// The file's size as the file system reports it; a size above `limit` is LimitExceeded
// "{label} input exceeds maximum bytes ({limit})".
Result<std::uint64_t> checked_file_size(const Path& path, std::uint64_t limit, std::string_view label);

}  // namespace lq::summaries
