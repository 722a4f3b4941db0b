// The BibTeX database reader: records scanned in one forward pass over the decoded text,
// @string macros expanded when they are defined (so a definition can never loop), entries
// with their cleaned fields, crossref parents' fields inherited by their children, and the
// warnings of what was left literal or out.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "blocks_html/document_blocks.hpp"
#include "core/error.hpp"

namespace lq {

struct BibDatabase {
  std::vector<DocumentBlock> blocks;  // the heading and one paragraph per entry
  std::vector<std::string> warnings;
};

Result<BibDatabase> parse_bibtex(std::string_view text);

}  // namespace lq
