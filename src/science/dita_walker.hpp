// The DITA topic walker: one topic's XML turned into document blocks, event by event, with
// the images the converter embedded beforehand. It never reads a file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"
#include "markup/markup_text.hpp"

namespace lq {

// Appends the text unless an equal text is already in the list.
void add_dita_warning(std::vector<std::string>& list, std::string_view text);

Result<MarkdownBlocks> walk_dita_topic(std::string_view text, const ImageMap& images, std::uint64_t event_limit);

}  // namespace lq
