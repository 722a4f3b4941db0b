// Links in the SVG files that a diagram editor exports with the diagram's model embedded in
// the root's `content` attribute. Such a file is a drawing of the diagram; the sanitizer
// refuses the whole file for a plain link, although nothing here follows links. For these
// files the inert links are dropped, and the caller says so.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lq {

struct DroppedSvgLinks {
  std::string svg;         // the document with the dropped href attributes blanked out
  std::uint64_t links = 0;
};

// For an SVG whose root embeds a draw.io model: the document with the href of every `a`
// element blanked (spaces of the same length, so every other byte keeps its offset), except
// an empty or "#id" reference and a javascript: URL, which the sanitizer still refuses.
// Nothing for any other SVG, or when the markup cannot be read (the sanitizer reports it).
std::optional<DroppedSvgLinks> drop_drawio_svg_links(std::string_view svg);

// "{n} SVG link(s) were dropped; links are not followed".
std::string dropped_svg_links_warning(std::uint64_t links);

}  // namespace lq
