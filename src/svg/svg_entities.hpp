// Internal entities of SVG documents. Drawing programs write the names of their namespaces
// as entities of the document type (<!ENTITY ns_svg "http://www.w3.org/2000/svg"> and
// xmlns="&ns_svg;"); such a document is written anew without them before anything else
// reads it, so every later reader sees plain markup.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/error.hpp"

namespace lq {

// The document without the internal subset of its document type declaration, every
// reference to an entity declared there replaced by the entity's text (escaped as the place
// it stands in needs). Nothing when the document has no internal subset before its root.
// The declarations are read under the fixed bounds of the XML entity table, so a document
// built to multiply text fails at once with LimitExceeded; parameter entities ("SVG
// parameter entities are not read"), external and unparsed entities and conditional
// sections ("SVG document type declarations are not supported") are refused, and nothing
// is ever read from outside the document. Malformed markup is the parser's Xml error.
Result<std::optional<std::string>> expand_svg_entities(std::string_view svg);

}  // namespace lq
