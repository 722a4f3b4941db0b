// Content sniffers of the other office and page formats, asked by format detection in its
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

bool sniff_access(std::span<const std::uint8_t> head);
bool sniff_eps(std::span<const std::uint8_t> head);

}  // namespace lq
