// Tag rewriting of the SVG post-processor: every start and empty-element tag is built anew
// from its well-formed attributes (malformed and repeated ones are left out), with the
// attribute rules of the switches applied. Writes into the output text; never fails.
#pragma once

#include <optional>
#include <string>

#include "core/options.hpp"
#include "xml/xml_attributes.hpp"

namespace lq {

// Which rules a rewrite applies beyond the common ones.
enum class TagRole {
  Element,  // any element: the full monochrome rule, path cleaning
  Group,    // a `g` kept pending by strip_empty_groups: monochrome limited to fill, stroke, color, style
};

// What clean_paths does to a tag: for a `path` with a `d`, the cleaned text of its first `d`;
// an empty-element path whose data cleans to nothing is dropped (and so is no content).
struct PathCleaning {
  bool drop = false;
  std::optional<std::string> cleaned;  // the new value of the first `d`, when it is replaced
};
PathCleaning plan_path_cleaning(const xml::XmlTag& tag, bool empty, const TransformOptions& options);

// Appends the rewritten tag to `out` ("<name a=\"v\">" or "<name a=\"v\"/>"); `cleaning` is
// the plan of plan_path_cleaning for the same tag (elements only).
void rewrite_element(const xml::XmlTag& tag, bool empty, const TransformOptions& options, TagRole role,
                     const PathCleaning& cleaning, std::string& out);

// The `svg` rule: data- attributes under remove_metadata, width and height dropped and a
// viewBox derived under responsive, rounding of numeric attributes; no recolouring.
void rewrite_svg_element(const xml::XmlTag& tag, bool empty, const TransformOptions& options, std::string& out);

// Appends text with &, <, >, ' and " written as entity references.
void append_escaped(std::string& out, std::string_view text);

}  // namespace lq
