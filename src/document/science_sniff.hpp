// Content sniffers of the scientific writing, asked by format detection in its fixed order.
// Each is a pure yes-or-no question: it changes nothing, keeps nothing and never fails; an
// input that is empty, too short, not text or malformed answers no.
#pragma once

#include <cstdint>
#include <span>

namespace lq {

bool sniff_dita(std::span<const std::uint8_t> head);
bool sniff_jats(std::span<const std::uint8_t> head);

}  // namespace lq
