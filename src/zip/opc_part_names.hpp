// OPC part names and relationship targets. Part names are '/'-separated texts without a
// leading '/'; targets resolve only to such names, never to a file-system path, and a
// relative target that climbs above the package root is refused.
#pragma once

#include <string>
#include <string_view>

#include "core/error.hpp"

namespace lq {

// The name of a part's relationship part: "word/document.xml" -> "word/_rels/document.xml.rels".
// A last component that is empty, "." or ".." or not valid UTF-8 is InvalidInput
// "invalid OOXML part name {part}".
Result<std::string> part_rels_name(std::string_view part);

// The part name that a relationship target of `source_part` names. A target beginning with
// '/' is taken from the root as written (leading '/' removed, nothing else changed). A
// relative one is joined to the source's directory with '\' read as '/', "." and empty
// components dropped and ".." applied; climbing above the root is InvalidInput "OOXML
// relationship escapes package root: {target}", a root component InvalidInput "invalid
// OOXML relationship target: {target}".
Result<std::string> resolve_rel_target(std::string_view source_part, std::string_view target);

// The normal components of a '/'-separated path, in order, joined by '/': empty, "." and
// ".." components and a leading root are dropped (".." is dropped, not applied).
std::string normalize_part_name(std::string_view path);

}  // namespace lq
