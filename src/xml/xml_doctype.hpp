// Which document type declarations the bounded XML tree lets through: those that pull in
// nothing from outside the document. A declaration passes when it names the root and, at
// most, an external identifier (SYSTEM or PUBLIC, whose DTD is never read) and an internal
// subset of element, attribute-list and notation declarations, internal general entity
// declarations (xml_entities.hpp), comments and processing instructions. Refused: a
// parameter entity or a reference to one, an external or unparsed entity and a conditional
// section. Attribute defaults declared in the subset are never applied to the tree.
#pragma once

#include <string_view>

#include "core/error.hpp"
#include "xml/xml_entities.hpp"

namespace lq::xml {

// Reads one declaration; `content` is what stands between "<!DOCTYPE" and the closing '>'.
// The entities it declares are added to `entities`, whose label names the format in the
// errors: "{label} parameter entities are not read" for a parameter entity declared or
// referenced, "{label} document type declarations are not supported" for every other form
// refused, the entity table's own errors otherwise. `*external_dtd` is set when the declaration names
// an external DTD, which is not read.
Status read_doctype(std::string_view content, XmlEntities& entities, bool* external_dtd = nullptr);

}  // namespace lq::xml
