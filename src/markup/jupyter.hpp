// The Jupyter notebook reader (format 4): cells and outputs of a parsed notebook turned into
// document blocks and notices under the notebook budgets. Nothing in a notebook is run;
// outputs are shown as stored. Markup readers that embed notebooks may call it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/json_reader.hpp"
#include "blocks_html/document_blocks.hpp"
#include "core/error.hpp"
#include "core/options.hpp"
#include "markup/markup_text.hpp"

namespace lq {

// Running totals of one notebook; all saturate or fail before they could wrap.
struct NotebookBudget {
  std::uint64_t text_bytes = 0;
  std::uint64_t image_bytes = 0;
  std::uint64_t image_pixels = 0;
  std::uint64_t outputs = 0;
  std::uint64_t blocks = 0;
  std::uint64_t markdown_lines = 0;
};

// The blocks and notices of a notebook, or the first error (format version, structure,
// budgets, display images). Only options.max_xml_events is read (HTML outputs).
Result<MarkdownBlocks> parse_jupyter_notebook(const JsonValue& notebook, const ConvertOptions& options);

namespace jupyter {

// A source field: a string, or an array of strings joined as they stand; control
// characters other than tab, LF and CR are removed. InvalidInput names the cell and label.
Result<std::string> notebook_source_text(const JsonValue* value, std::string_view label, std::uint64_t cell);
// An image block from a Base64 payload of "image/png" or "image/jpeg", decoded once to
// validate it (a JPEG as the shared JPEG path keeps it, its notice added to `notices`),
// charged against the budget only when every check passed.
Result<DocumentBlock> decode_notebook_image(const JsonValue* value, std::string_view mime, NotebookBudget& budget,
                                            std::uint64_t cell, std::vector<std::string>& notices);
// width x height within 1..40000000, else LimitExceeded naming the cell.
Result<std::uint64_t> check_notebook_image_pixels(std::uint32_t width, std::uint32_t height, std::uint64_t cell);

}  // namespace jupyter
}  // namespace lq
