// Content sniffers of the 3D models, asked by format detection in its fixed order. Each is a
// pure yes-or-no question: it changes nothing, keeps nothing and never fails; an input that is
// empty, too short, not text or malformed answers no.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace lq {

bool sniff_amf(std::span<const std::uint8_t> head);
bool sniff_collada(std::span<const std::uint8_t> head);
bool sniff_ifc(std::span<const std::uint8_t> head);
bool sniff_ifcxml(std::span<const std::uint8_t> head);
bool sniff_sat(std::span<const std::uint8_t> head);
bool sniff_vrml(std::span<const std::uint8_t> head);
bool sniff_x3d(std::span<const std::uint8_t> head);

// The IFC STEP test on a text (the head decoded as UTF-8 with replacement); sniff_ifc
// decodes the head and asks this. Only the first 4096 bytes of the text are examined.
bool sniff_ifc_text(std::string_view text);

// The entity word of an ACIS SAT record line: its first word without leading and trailing
// characters other than ASCII letters and '_', as written, when it names one of the
// recognised entity types in any ASCII letter case; otherwise nothing.
std::optional<std::string_view> acis_entity_name(std::string_view line);

}  // namespace lq
