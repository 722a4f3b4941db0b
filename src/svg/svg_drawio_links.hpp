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

// Diagram editors export HTML labels as a `foreignObject` inside a `switch`, with a plain
// `text` after it for viewers that draw no HTML. The document with every `foreignObject`
// that is a child of a `switch` blanked out (spaces of the same length, so that every other
// byte keeps its offset), so that the switch draws its fallback; a `foreignObject` anywhere
// else stays for the sanitizer to refuse. Nothing when there is none, or when the markup
// cannot be read (the sanitizer reports it).
struct DroppedForeignObjects {
  std::string svg;
  std::uint64_t count = 0;
};
std::optional<DroppedForeignObjects> drop_switch_foreign_objects(std::string_view svg);

// "{n} SVG foreignObject element(s) were dropped; the text fallback of their switch is drawn".
std::string dropped_foreign_objects_warning(std::uint64_t count);

}  // namespace lq
