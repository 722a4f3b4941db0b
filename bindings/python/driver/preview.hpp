// The preview: a conversion into a private temporary directory whose pages come back as
// text inside one JSON object instead of staying on disk.
//
// Everything here is plain C++ and runs without the interpreter lock; the Python entry
// settles its arguments with settle_preview_arguments, releases the lock and calls
// preview_to_json.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "core/options.hpp"
#include "driver/convert_driver.hpp"

namespace lq {

// Every option of the preview call, each present or absent (absent takes the default).
struct PreviewArguments {
  std::optional<std::uint64_t> max_svg_bytes;
  std::optional<std::uint64_t> max_total_svg_bytes;
  std::optional<std::uint64_t> max_input_bytes;
  std::optional<std::uint64_t> max_zip_entry_bytes;
  std::optional<std::uint64_t> max_pages;
  std::optional<std::uint64_t> max_xml_events;
  std::optional<bool> include_metadata;
  std::optional<std::uint64_t> precision;
  std::optional<std::uint64_t> jobs;
  std::optional<bool> outline_embedded_pdf_text;
  std::optional<bool> embed_drawio_source;
  std::optional<std::vector<Path>> stencil_paths;
  std::optional<bool> trace_raster;
};

struct PreviewSettings {
  ConvertOptions options;
  PreviewBudgets budgets;
};

// Applies the defaults of ConvertOptions and PreviewBudgets to every absent option.
PreviewSettings settle_preview_arguments(PreviewArguments arguments);

// Creates the private directory in the system temporary directory, converts into it,
// reads the pages back under the budgets and returns the JSON text. The directory is
// removed in every outcome once it exists.
Result<std::string> preview_to_json(const Path& input_path, const PreviewSettings& settings);

// Reads the page files of `report` from `directory` under the budgets and builds the
// preview JSON: keys in ascending byte order, each page's complete SVG text. A page file
// is never read when its size breaks a budget.
Result<std::string> build_preview_json(const ConversionReport& report, const Path& directory,
                                       const PreviewBudgets& budgets);

}  // namespace lq
