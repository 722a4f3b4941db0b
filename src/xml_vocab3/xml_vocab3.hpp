// Content sniffers of the XML vocabularies (third group), asked by format detection in its
// fixed order. Each is a pure yes-or-no question: it changes nothing, keeps nothing and never
// fails; an input that is empty, too short, not text or malformed answers no.
//
// Converter entries of this family, called by the dispatch table. An entry whose reader is
// not part of this build yet answers Unsupported, naming its format id, and emits nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "core/converter.hpp"

namespace lq {

bool sniff_abiword(std::span<const std::uint8_t> head);
bool sniff_coverage(std::span<const std::uint8_t> head);
bool sniff_eac_cpf(std::span<const std::uint8_t> head);
bool sniff_fhir_xml(std::span<const std::uint8_t> head);
bool sniff_ipc2581(std::span<const std::uint8_t> head);
bool sniff_iso19115(std::span<const std::uint8_t> head);
bool sniff_iso20022(std::span<const std::uint8_t> head);
bool sniff_landxml(std::span<const std::uint8_t> head);
bool sniff_marcxml(std::span<const std::uint8_t> head);
bool sniff_neuroml(std::span<const std::uint8_t> head);
bool sniff_oaipmh(std::span<const std::uint8_t> head);
bool sniff_ocel_xml(std::span<const std::uint8_t> head);
bool sniff_openscad(std::span<const std::uint8_t> head);
bool sniff_plmxml(std::span<const std::uint8_t> head);
bool sniff_premis(std::span<const std::uint8_t> head);
bool sniff_rdf_xml(std::span<const std::uint8_t> head);
bool sniff_s1000d(std::span<const std::uint8_t> head);
bool sniff_sbgnml(std::span<const std::uint8_t> head);
bool sniff_stepxml(std::span<const std::uint8_t> head);
bool sniff_turtle(std::span<const std::uint8_t> head);

ConvertResult convert_landxml(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_citygml(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_premis(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_iso19115(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_eac_cpf(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_rdf_xml(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_openscad(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_plmxml(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_stepxml(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_oaipmh(const Path& input_path, const ConvertOptions& options, PageSink& sink);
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
