// Tag rewriting of the SVG post-processor: every start and empty-element tag is built anew
// from its well-formed attributes (malformed and repeated ones are left out), with the
// attribute rules of the switches applied. Writes into the output text; never fails.
#pragma once

#include <string>

#include "core/options.hpp"
#include "xml/xml_attributes.hpp"

namespace lq {

// Which rules a rewrite applies beyond the common ones.
enum class TagRole {
  Element,  // any element: the full monochrome rule, path cleaning
  Group,    // a `g` kept pending by strip_empty_groups: monochrome limited to fill, stroke, color, style
};

// Whether an empty-element `path` tag disappears under clean_paths (its first `d` cleans
// to nothing). Such an element counts as no content.
bool path_tag_is_dropped(const xml::XmlTag& tag, bool empty, const TransformOptions& options);

// Appends the rewritten tag to `out` ("<name a=\"v\">" or "<name a=\"v\"/>").
void rewrite_element(const xml::XmlTag& tag, bool empty, const TransformOptions& options, TagRole role,
                     std::string& out);

// The `svg` rule: data- attributes under remove_metadata, width and height dropped and a
// viewBox derived under responsive, rounding of numeric attributes; no recolouring.
void rewrite_svg_element(const xml::XmlTag& tag, bool empty, const TransformOptions& options, std::string& out);

// Appends text with &, <, >, ' and " written as entity references.
void append_escaped(std::string& out, std::string_view text);

}  // namespace lq
