// Converter entries of this family, called by the dispatch table. An entry whose reader is
// not part of this build yet answers Unsupported, naming its format id, and emits nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "core/converter.hpp"

namespace lq {

ConvertResult convert_projectxml(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_bpmn(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_cmmn(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_graphgml(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_dot_mermaid(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_graphml(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_gexf(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_xgmml(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_excalidraw(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_plantuml(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_d2(const Path& input_path, const ConvertOptions& options, PageSink& sink);

}  // namespace lq
