// Content sniffers of the simulation meshes (second group), asked by format detection in its
// fixed order. Each is a pure yes-or-no question: it changes nothing, keeps nothing and never
// fails; an input that is empty, too short, not text or malformed answers no.
#pragma once

#include <cstdint>
#include <span>

namespace lq {

bool sniff_cdb(std::span<const std::uint8_t> head);
bool sniff_ensight(std::span<const std::uint8_t> head);
bool sniff_plot3d(std::span<const std::uint8_t> head);
bool sniff_su2(std::span<const std::uint8_t> head);
bool sniff_tecplot(std::span<const std::uint8_t> head);
bool sniff_unv(std::span<const std::uint8_t> head);

}  // namespace lq
