// Content sniffers of the simulation meshes (first group), asked by format detection in its
// fixed order. Each is a pure yes-or-no question: it changes nothing, keeps nothing and never
// fails; an input that is empty, too short, not text or malformed answers no.
#pragma once

#include <cstdint>
#include <span>

namespace lq {

bool sniff_openfoam_field(std::span<const std::uint8_t> head);

}  // namespace lq
