// The OpenDocument readers: text documents, spreadsheets, presentations and drawings, each
// packaged (a ZIP package with a mimetype entry) or flat (one XML file named by its
// extension). The converter entries of the dispatch table call these; they read the input
// under the options' caps, emit their pages into the sink and return the converter-level
// warnings, or the first ConvertError. Pages emitted before a failure stay emitted.
#pragma once

#include "core/converter.hpp"
#include "core/options.hpp"
#include "core/page_sink.hpp"

namespace lq::odf {

ConvertResult convert_odt_document(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_ods_document(const Path& input_path, const ConvertOptions& options, PageSink& sink);
// `drawing` selects the ODG flavour, otherwise ODP.
ConvertResult convert_odp_odg_document(const Path& input_path, const ConvertOptions& options, PageSink& sink,
                                       bool drawing);

}  // namespace lq::odf
