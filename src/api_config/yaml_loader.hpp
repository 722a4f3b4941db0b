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

#include "base/json_reader.hpp"
#include "blocks_html/document_blocks.hpp"
#include "core/error.hpp"
#include "core/options.hpp"

namespace lq {

struct YamlPreview {
  std::vector<DocumentBlock> blocks;  // headings and paragraphs only
  std::vector<std::string> warnings;  // at most five
};

// Loads UTF-8 text (the caller decodes and reports its own decoding error).
Result<YamlPreview> load_yaml_document(std::string_view text);
// The same load with its 16 MiB text cap a default that max_input_bytes raises, and its line,
// event, node, row and row-text caps grown with max_xml_events (preview_cap); a refusal at
// one of them then names that option.
Result<YamlPreview> load_yaml_document(std::string_view text, const ConvertOptions& options);

// Whether the text loads (load_yaml_document's budgets and messages), its 16 MiB text cap a
// default that max_input_bytes raises.
Status check_yaml_document(std::string_view text, const ConvertOptions& options);

// The same load under the same budgets and messages, giving each document of the stream as a
// value tree for readers that walk YAML as they walk its JSON twin. A mapping becomes an
// object (members in ascending key order, a repeated key keeping its last value), a sequence
// an array and a scalar a string, apart from a plain empty, "~" or "null" scalar, which is
// null. Values are not typed otherwise; an alias is the string "*" + its anchor's name and a
// complex key the key's source text, neither expanded.
Result<std::vector<JsonValue>> load_yaml_values(std::string_view text);
// The same, its 16 MiB text cap a default that max_input_bytes raises.
Result<std::vector<JsonValue>> load_yaml_values(std::string_view text, const ConvertOptions& options);

}  // namespace lq
