// The one YAML loader: YAML text is driven through an event parser under fixed budgets and
// turned into a flat preview, one path row per leaf, empty collection and alias
// (`$.spec.containers[0].image (scalar): "nginx"`). No value tree is kept: values are never
// typed, aliases never expanded, tags never applied. The YAML converter shows the preview;
// the vocabulary readers call the loader as a gate and scan the text themselves.
//
// Ownership: the preview is a plain owned value; the loader keeps no state between calls and
// may run on any thread. Failures are ConvertError values; no partial preview is returned.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "blocks_html/document_blocks.hpp"
#include "core/error.hpp"

namespace lq {

struct YamlPreview {
  std::vector<DocumentBlock> blocks;  // headings and paragraphs only
  std::vector<std::string> warnings;  // at most four
};

// Loads UTF-8 text (the caller decodes and reports its own decoding error).
Result<YamlPreview> load_yaml_document(std::string_view text);

}  // namespace lq
