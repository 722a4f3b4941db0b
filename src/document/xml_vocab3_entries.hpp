// Converter entries of this family, called by the dispatch table. An entry whose reader is
// not part of this build yet answers Unsupported, naming its format id, and emits nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "core/converter.hpp"

namespace lq {

// Every entry has the same signature, so a caller can pick one by format and call it without
// knowing what it reads. convert_drawio has this signature too and shows how the parts are used:
// the file at input_path is read within the limits in options, finished pages go to sink one by
// one, and the return value carries the collected warnings or an error. Pages are therefore not
// part of the result, and an error can follow pages that were already emitted.
ConvertResult convert_landxml(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_citygml(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_premis(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_iso19115(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_eac_cpf(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_rdf_xml(const Path& input_path, const ConvertOptions& options, PageSink& sink);
// Its sniffer, sniff_openscad, turns away a head that begins like markup, so detection by content
// leads here only for plain source text.
ConvertResult convert_openscad(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_plmxml(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_stepxml(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_oaipmh(const Path& input_path, const ConvertOptions& options, PageSink& sink);
// Plain text as well: sniff_turtle looks for directives at the start of lines and runs no XML
// reader.
ConvertResult convert_turtle(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_s1000d(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_marcxml(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_coverage(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_fhir_xml(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_iso20022(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_ocel_xml(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_sbgnml(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_abiword(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_neuroml(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_3dm(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_3dxml(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_ipc2581(const Path& input_path, const ConvertOptions& options, PageSink& sink);

}  // namespace lq
