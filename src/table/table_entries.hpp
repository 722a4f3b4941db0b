// Converter entries of the table family, called by the dispatch table.
#pragma once

#include <string_view>

#include "core/converter.hpp"

namespace lq {

// The "csv" converter: a comma- or tab-separated file paged into tables of at most 100 rows
// by 32 columns, or, when the name does not choose a delimiter and the text holds a pipe, one
// page of a pipe table. Returns the converter-level warnings, or the first error (pages
// already emitted stay written).
ConvertResult convert_csv(const Path& input_path, const ConvertOptions& options, PageSink& sink);

// The same over the file's bytes already read (at most the converter's read cap of them):
// the path only chooses the delimiter by its extension.
ConvertResult convert_csv_text(const Path& input_path, std::string_view text, const ConvertOptions& options,
                               PageSink& sink);

}  // namespace lq
