// Converter entries of this family, called by the dispatch table. An entry whose reader is
// not part of this build yet answers Unsupported, naming its format id, and emits nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "core/converter.hpp"

namespace lq {

// The entries in this list share one signature, so a single function pointer type can hold any of
// them. A change to the parameters has to be made in the definitions as well.
ConvertResult convert_cityjson(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_json(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_jsonld(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_iiif(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_jsonseq(const Path& input_path, const ConvertOptions& options, PageSink& sink);
// This entry has no counterpart in json_data_sniff.hpp: no sniffer there tests for the format.
ConvertResult convert_sqlite(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_openlabel(const Path& input_path, const ConvertOptions& options, PageSink& sink);
// Two sniffers share this format name: sniff_compose reads YAML lines, sniff_compose_json searches
// JSON text.
ConvertResult convert_compose(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_sarif(const Path& input_path, const ConvertOptions& options, PageSink& sink);
// The id reported for this entry is "terraform-plan", with a hyphen where the function name has an
// underscore. The same holds for the entries ending in _json, such as "stix-json".
ConvertResult convert_terraform_plan(const Path& input_path, const ConvertOptions& options, PageSink& sink);
// Two sniffers carry this name, one for the JSON form and one for the XML form.
ConvertResult convert_cyclonedx(const Path& input_path, const ConvertOptions& options, PageSink& sink);
// Here too there are two sniffers, for JSON and for the tag-value text form.
ConvertResult convert_spdx(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_stix_json(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_taxii_json(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_csl_json(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_lcov(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_jsonpatch(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_jsonfeed(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_fhir_json(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_avro(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_otlp_json(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_ocel_json(const Path& input_path, const ConvertOptions& options, PageSink& sink);

}  // namespace lq
