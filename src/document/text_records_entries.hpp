// Converter entries of this family, called by the dispatch table. An entry whose reader is
// not part of this build yet answers Unsupported, naming its format id, and emits nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "core/converter.hpp"

namespace lq {

ConvertResult convert_fdf(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_properties(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_bib(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_op2(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_po(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_ttml(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_xliff(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_ris(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_energyplus_idf(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_energyplus_epw(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_fds(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_dwg(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_jt(const Path& input_path, const ConvertOptions& options, PageSink& sink);

}  // namespace lq
