// The AsciiDoc reader's line-level pieces, shared by its block grammar: inline text, the
// block image macro and its attribute list, and image target resolution. Pure functions.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "blocks_html/document_blocks.hpp"

namespace lq {

// The document after the line pass (asciidoc_attributes.cpp): attribute entries and
// conditional directives removed, the lines a condition drops left out, "{name}" references
// outside verbatim blocks replaced, and the header's author and revision lines set apart.
// Linear; the expansion is bounded.
struct AsciiDocSource {
  std::string text;
  std::vector<std::string> warnings;
};
AsciiDocSource preprocess_asciidoc(std::string_view text);

// A parsed "image::target[attributes]" line.
struct AsciiDocBlockImage {
  std::string target;                   // trimmed, as written
  std::string alt;                      // never empty: the "alt" value, the first positional value or the stem
  std::optional<std::uint32_t> width;   // 1..4096
  std::optional<std::uint32_t> height;  // 1..4096
  bool approximated = false;            // positional sizes or attributes that are not reproduced
};

// Display text: links "https://x[text]" and "link:x[text]" keep their text, "*", "_" and
// "`" are dropped at word edges ("snake_case" and "2*3" keep theirs), doubled ones ("**",
// "__", "``") with a doubled one later wherever they stand. Linear.
std::string asciidoc_inline_text(std::string_view text);
// The same text as styled runs: "*" spans bold, "_" italic, "`" monospace (a single marker
// at a word's start with a closing one later, or a doubled pair), link texts in the link
// colour.
std::vector<StyledRun> asciidoc_inline_runs(std::string_view text);
// A trimmed line as a block image macro, or nothing.
std::optional<AsciiDocBlockImage> parse_asciidoc_block_image(std::string_view line);
// "300" or "300px" within 1..4096, else nothing.
std::optional<std::uint32_t> parse_asciidoc_dimension(std::string_view value);
// The reference under which a target is embedded and looked up: "{imagesdir}/{target}"
// for a relative local target, else the target as written.
std::string resolve_asciidoc_image_target(const std::optional<std::string>& images_dir, std::string_view target);

}  // namespace lq
