// XML escaping of page texts for the page file.
//
// Rules, per character: '&', '<' and '>' become entities in both modes; in attribute mode a
// quotation mark, an apostrophe, tab, line feed and carriage return become "&quot;",
// "&apos;", "&#9;", "&#10;" and "&#13;" (in text mode they stay). Other characters below
// U+0020 are removed, and so are U+FFFE and U+FFFF, which XML forbids as well. A byte
// sequence that is not UTF-8 (stray continuation bytes, overlong forms, encoded surrogates,
// values above U+10FFFF, truncated sequences) becomes U+FFFD, one per maximal ill-formed
// subpart. Whatever a page holds, the escaped text is well-formed XML character data.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "core/out_buffer.hpp"

namespace lq {

// The number of decoding steps of the text (decode_utf8_at): its Unicode scalar values, an
// ill-formed subpart counting as the one replacement character it becomes.
std::size_t count_scalar_values(std::string_view text);

// Returns the escaped copy (equal to the input when nothing needs changing).
std::string escape_xml_text(std::string_view text, bool attribute);

// Appends the escaped text to the buffer without building it first.
void put_xml_escaped(OutBuffer& out, std::string_view text, bool attribute);

// Whether the text is written as it stands (put_xml_escaped would copy it unchanged). Every
// piece of a plain text is plain too.
bool xml_text_is_plain(std::string_view text, bool attribute);

}  // namespace lq
