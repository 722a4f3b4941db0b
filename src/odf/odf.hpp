// The OpenDocument readers: text documents, spreadsheets, presentations and drawings, each
// packaged (a ZIP package with a mimetype entry) or flat (one XML file named by its
// extension). These are the converter entries the dispatch table names; they read the input
// under the options' caps, emit their pages into the sink and return the converter-level
// warnings, or the first ConvertError. Pages emitted before a failure stay emitted.
#pragma once

#include "core/converter.hpp"
#include "core/options.hpp"
#include "core/page_sink.hpp"
#include "sniff/detect_input.hpp"

namespace lq {

// The legacy StarOffice spreadsheet (and template) package, by its mimetype entry: a content
// sniffer asked by format detection in its fixed order, a pure yes-or-no question that never
// fails.
bool sniff_ods(const DetectInput& input);

ConvertResult convert_odt(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_ods(const Path& input_path, const ConvertOptions& options, PageSink& sink);
// `drawing` selects the ODG flavour, otherwise ODP.
ConvertResult convert_odp_odg(const Path& input_path, const ConvertOptions& options, PageSink& sink, bool drawing);

}  // namespace lq
