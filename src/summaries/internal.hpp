// Pieces the summary converters share: the two-column metric table and the file-size check.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/converter.hpp"
#include "document/html/document_blocks.hpp"
#include "json_reader.hpp"

namespace lq::summaries {

// A table block with the header "Metric", "Value", the first column left-aligned and the
// second right-aligned.
DocumentBlock metric_table(std::vector<std::vector<std::string>> rows);

// The file's size as the file system reports it; a size above `limit` is LimitExceeded
// "{label} input exceeds maximum bytes ({limit})".
Result<std::uint64_t> checked_file_size(const Path& path, std::uint64_t limit, std::string_view label);

// The XMind outlines: the headings of a "content.xml" under min(max_xml_events, 1000000)
// parser events, and those of a parsed "content.json".
Result<std::vector<DocumentBlock>> xmind_xml_outline(std::string_view text, std::uint64_t max_xml_events);
Result<std::vector<DocumentBlock>> xmind_json_outline(const JsonValue& document);

}  // namespace lq::summaries
