// What the records of a page hold in memory: the figures a converter charges to its page
// budget (ConversionBudget::page_model_bytes) as it builds a page.
#pragma once

#include <cstdint>
#include <string>

#include "core/page.hpp"

namespace lq {

// The heap bytes a string holds beyond its record (none for short strings kept in place).
inline std::uint64_t string_heap_bytes(const std::string& text) {
  return text.capacity() > 15 ? text.capacity() + 1 : 0;
}

// A node's record and everything it holds: ids, path data, texts and their glyph offsets,
// dash arrays, image data and, for a group, its children (walked with a work list).
std::uint64_t node_memory_bytes(const Node& node);
// A clip path's record, data and additional parts.
std::uint64_t clip_memory_bytes(const ClipPath& clip);
// A glyph outline's record, id and data.
std::uint64_t glyph_outline_memory_bytes(const GlyphOutline& glyph);
// A mask's or pattern's record and its nodes.
std::uint64_t mask_memory_bytes(const Mask& mask);
std::uint64_t pattern_memory_bytes(const Pattern& pattern);

}  // namespace lq
