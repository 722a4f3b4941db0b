// Pieces the summary converters share: the two-column metric table and the file-size check.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/json_reader.hpp"
#include "blocks_html/document_blocks.hpp"
#include "core/converter.hpp"
#include "xml/xml_tree.hpp"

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

// The IDML counters of one conversion; count_idml_elements adds an element and all its
// descendants to the element counters (local names compared ASCII case-insensitively), and
// push_idml_summary_row appends a Kind/Value/Detail row, value and detail cut to 512 bytes.
struct IdmlSummary;
ConvertResult convert_idml_bytes(std::vector<std::uint8_t> bytes, const ConvertOptions& options, PageSink& sink);
void count_idml_elements(const xml::XmlElement& element, IdmlSummary& summary);
Status push_idml_summary_row(std::vector<std::vector<std::string>>& rows, std::string kind, std::string value,
                             std::string detail);

}  // namespace lq::summaries
