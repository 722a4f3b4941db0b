// Converter entries of this family, called by the dispatch table. An entry whose reader is
// not part of this build yet answers Unsupported, naming its format id, and emits nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "core/converter.hpp"

namespace lq {

ConvertResult convert_markdown(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_docbook(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_flat_opc(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_fb2(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_rtf(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_cbz(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_jupyter(InputFile& input, const ConvertOptions& options, DirectoryPageSink& sink);
ConvertResult convert_quarto(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_asciidoc(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_rst(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_org(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_subtitle(const Path& input_path, const ConvertOptions& options, PageSink& sink, bool variant);

}  // namespace lq
