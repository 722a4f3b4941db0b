// Content sniffers of the XML vocabularies (third group), asked by format detection in its
// fixed order. Each is a pure yes-or-no question: it changes nothing, keeps nothing and never
// fails; an input that is empty, too short, not text or malformed answers no.
#pragma once

#include <cstdint>
#include <span>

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

}  // namespace lq
