// Content sniffers of the JSON data documents, asked by format detection in its fixed order.
// Each is a pure yes-or-no question: it changes nothing, keeps nothing and never fails; an
// input that is empty, too short, not text or malformed answers no.
//
// Converter entries of this family, called by the dispatch table. Each reads its input under
// its own caps, checks it whole before the first page and then renders a summary through
// its page stamp; it returns the converter-level warnings or the first error.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "core/converter.hpp"

namespace lq {

bool sniff_avro(std::span<const std::uint8_t> head);
bool sniff_cityjson(std::span<const std::uint8_t> head);
bool sniff_compose(std::span<const std::uint8_t> head);
bool sniff_compose_json(std::span<const std::uint8_t> head);
bool sniff_csl_json(std::span<const std::uint8_t> head);
bool sniff_cyclonedx(std::span<const std::uint8_t> head);
bool sniff_cyclonedx_xml(std::span<const std::uint8_t> head);
bool sniff_fhir_json(std::span<const std::uint8_t> head);
bool sniff_iiif(std::span<const std::uint8_t> head);
bool sniff_json(std::span<const std::uint8_t> head);
bool sniff_jsonfeed(std::span<const std::uint8_t> head);
bool sniff_jsonld(std::span<const std::uint8_t> head);
bool sniff_jsonpatch(std::span<const std::uint8_t> head);
bool sniff_lcov(std::span<const std::uint8_t> head);
bool sniff_ocel_json(std::span<const std::uint8_t> head);
bool sniff_openlabel(std::span<const std::uint8_t> head);
bool sniff_otlp_json(std::span<const std::uint8_t> head);
bool sniff_sarif(std::span<const std::uint8_t> head);
bool sniff_spdx(std::span<const std::uint8_t> head);
bool sniff_spdx_tagvalue(std::span<const std::uint8_t> head);
bool sniff_stix_json(std::span<const std::uint8_t> head);
bool sniff_taxii_json(std::span<const std::uint8_t> head);
bool sniff_terraform_plan(std::span<const std::uint8_t> head);

ConvertResult convert_cityjson(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_json(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_jsonld(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_iiif(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_jsonseq(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_sqlite(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_openlabel(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_compose(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_sarif(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_terraform_plan(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_cyclonedx(const Path& input_path, const ConvertOptions& options, PageSink& sink);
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

// The same conversions from text already in memory, for the fuzz targets: the generic
// viewer, a JSON Text Sequence (newline-delimited as for a *.jsonl name, else RS records),
// SPDX (either form) and an LCOV tracefile.
ConvertResult convert_json_text(std::string_view text, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_jsonseq_text(std::string_view text, bool newline_delimited, const ConvertOptions& options,
                                   PageSink& sink);
ConvertResult convert_spdx_text(std::string_view text, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_lcov_text(std::string_view text, const ConvertOptions& options, PageSink& sink);

}  // namespace lq
