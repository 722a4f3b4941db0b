// Content sniffers of the JSON data documents, asked by format detection in its fixed order.
// Each is a pure yes-or-no question: it changes nothing, keeps nothing and never fails; an
// input that is empty, too short, not text or malformed answers no.
#pragma once

#include <cstdint>
#include <span>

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

}  // namespace lq
