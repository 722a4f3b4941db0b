// The convert and preview drivers: one conversion from the input path to the page files
// and conversion.json, and the report that describes it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "core/format_tag.hpp"
#include "core/options.hpp"
#include "core/page_sink.hpp"

namespace lq {

struct ConversionReport {
  std::string converter = "lanternquill";
  std::string version = "2.0.0";
  std::string source;            // input path as text (invalid UTF-8 replaced by U+FFFD)
  FormatTag source_format = 0;   // written as the format id
  std::string output_directory;  // as the caller gave it, as text
  unsigned __int128 elapsed_ms = 0;
  std::uint64_t input_bytes = 0;
  std::uint64_t page_count = 0;
  std::uint64_t largest_page_ir_bytes = 0;
  std::vector<PageSummary> pages;
  std::vector<std::string> warnings;
};

// Called by _convert_json; takes ownership of both paths.
Result<ConversionReport> convert_document(Path input_path, Path output_directory, const ConvertOptions& options);
// Called by the preview call with its private directory; borrows both paths. The conversion
// stops at the first page file past the preview's caps, with the preview's message.
Result<ConversionReport> preview_document(const Path& input_path, const Path& output_directory,
                                          const ConvertOptions& options, const PreviewBudgets& caps);
// The format a conversion of the file reads under the options: detection's answer, or for
// gzip data of no format detection knows by itself, that of the decompressed data.
Result<FormatTag> detect_conversion_format(const Path& input_path, const ConvertOptions& options);

}  // namespace lq
