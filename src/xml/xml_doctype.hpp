// Which document type declarations the bounded XML tree lets through: those that can change
// nothing about the document. A declaration passes when it names the root and, at most,
// holds an internal subset of element and attribute-list declarations, comments and
// processing instructions. Anything that could define or pull in text is refused: an
// external identifier (SYSTEM or PUBLIC), an entity or notation declaration, a
// parameter-entity reference and a conditional section. Attribute defaults declared in the
// subset are never applied to the tree.
#pragma once

#include <string_view>

namespace lq::xml {

// `content` is what stands between "<!DOCTYPE" and the closing '>'.
bool doctype_is_inert(std::string_view content);

}  // namespace lq::xml
