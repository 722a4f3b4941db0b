// Text pieces of the XML document readers (DocBook, FictionBook, DITA, JATS), which walk
// the pull parser's events themselves.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "blocks_html/document_blocks.hpp"
#include "core/error.hpp"

namespace lq {

// The bytes of a whole input as text (not yet checked for UTF-8).
inline std::string_view input_text(const std::vector<std::uint8_t>& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// The text a reference event stands for (`name` is the bytes between '&' and ';'): the
// character of one of the five predefined entities or of a decimal or hexadecimal character
// reference; for any other name its source text, '&', the name and ';'. A name that is not
// UTF-8 fails with InvalidInput "{label}" followed by the decoder's description.
Result<std::string> xml_reference_text(std::string_view name, std::string_view label);

// The text of a text event, decoded and unescaped; failures as InvalidInput "{decode_label}"
// or "{unescape_label}" followed by the description of the fault.
Result<std::string> xml_event_text(std::string_view raw, std::string_view decode_label,
                                   std::string_view unescape_label);

// Appends a walker's finished paragraph text, white space collapsed, as a paragraph, or as a
// list item with `marker` when one is given; a text that collapses to nothing adds no block.
// Answers the byte length of the text added (0 when none), for the walkers' text budgets.
std::size_t add_text_block(std::vector<DocumentBlock>& blocks, std::string_view text,
                           std::optional<std::string> marker = std::nullopt);

}  // namespace lq
