// Content sniffers of the 3D models, asked by format detection in its fixed order. Each is a
// pure yes-or-no question: it changes nothing, keeps nothing and never fails; an input that is
// empty, too short, not text or malformed answers no.
#pragma once

#include <cstdint>
#include <span>

namespace lq {

bool sniff_amf(std::span<const std::uint8_t> head);
bool sniff_collada(std::span<const std::uint8_t> head);
bool sniff_ifc(std::span<const std::uint8_t> head);
bool sniff_ifcxml(std::span<const std::uint8_t> head);
bool sniff_sat(std::span<const std::uint8_t> head);
bool sniff_vrml(std::span<const std::uint8_t> head);
bool sniff_x3d(std::span<const std::uint8_t> head);

}  // namespace lq
