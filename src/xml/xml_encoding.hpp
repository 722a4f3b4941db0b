// The encoding an XML document declares for itself. The pull parser reads UTF-8 only; a
// document whose XML declaration names an encoding of one byte a character (ISO-8859-1,
// Windows-1252 and the other tables of base/legacy_text.hpp) is decoded to UTF-8 first, its
// declaration then naming UTF-8, so that what reads it once reads the same text again.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/error.hpp"

namespace lq::xml {

// The declared encoding is looked for in this many bytes at the start: a declaration is
// short, and a document without one is not scanned any further.
inline constexpr std::size_t kMaxXmlDeclarationBytes = 512;

// The value of the encoding pseudo-attribute of an XML declaration at the very start of the
// bytes (after a UTF-8 byte order mark), as written; nothing when there is no declaration,
// no such attribute or no well-formed name (a letter, then letters, digits, '.', '_', '-').
std::optional<std::string_view> declared_xml_encoding(std::string_view bytes);

// The document as the pull parser is to read it: a UTF-16 document (a byte order mark of
// either order, or "<?" in two-byte units without one) as its UTF-8 text, its declaration
// naming UTF-8; otherwise nothing when it is to be read as it stands
// (no declared encoding, UTF-8, a UTF-16 label on ASCII-compatible bytes, or any label on
// bytes that are all ASCII), else its UTF-8 text with the declaration naming UTF-8. An
// encoding of more bytes a character, or one no decoder here reads, over bytes that are not
// all ASCII is refused: Unsupported "the document is XML in the {name} encoding, which is not
// read".
Result<std::optional<std::string>> xml_document_as_utf8(std::string_view bytes);

}  // namespace lq::xml
