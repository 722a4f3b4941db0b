// Content sniffers of the electronics design files, asked by format detection in its fixed
// order. Each is a pure yes-or-no question: it changes nothing, keeps nothing and never fails;
// an input that is empty, too short, not text or malformed answers no.
#pragma once

#include <cstdint>
#include <span>

namespace lq {

bool sniff_eagle_sch(std::span<const std::uint8_t> head);
bool sniff_kicad_pcb(std::span<const std::uint8_t> head);
bool sniff_kicad_sch(std::span<const std::uint8_t> head);
bool sniff_kicad_sch_legacy(std::span<const std::uint8_t> head);
bool sniff_ltspice_asc(std::span<const std::uint8_t> head);
bool sniff_spice(std::span<const std::uint8_t> head);

}  // namespace lq
