// Helpers shared by several formats of this folder's sniffers; private to the folder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"
#include "core/options.hpp"
#include "document/html/document_blocks.hpp"

#include "sniff_text.hpp"

namespace lq::api_config {

// Whether the head is well-formed UTF-8 as a whole; a character cut at the end of the head
// makes it ill-formed.
bool head_is_utf8(HeadBytes head);

bool has_leading_white_space(std::string_view line);

// Whether one of the first `max_lines` lines of `text` begins, after its leading white
// space, with `prefix`.
bool early_line_starts_with(std::string_view text, std::size_t max_lines, std::string_view prefix1,
                            std::string_view prefix2);

// Reads the whole input under min(max_input_bytes, cap) with `label` and decodes it as
// UTF-8; a text that is not fails with InvalidInput `utf8_prefix` + the decoder's description.
Result<std::string> read_utf8_input(const Path& input_path, const ConvertOptions& options, std::uint64_t cap,
                                    std::string_view label, std::string_view utf8_prefix);

// Whether the text, after leading U+FEFF characters and white space, begins with "{": the
// JSON path of the readers that take JSON or YAML.
bool starts_as_json_object(std::string_view text);

// The summary document of most readers here: a level-1 heading, a paragraph of lines joined
// by line feeds and a table whose columns are all left-aligned.
std::vector<DocumentBlock> summary_blocks(std::string heading, const std::vector<std::string>& lines,
                                          std::vector<std::string> header, std::vector<std::vector<std::string>> rows);

}  // namespace lq::api_config
