// The SVG page writer: serialises one Page as a complete SVG document, byte for byte as the
// page files are specified, and measures the size of the page's compact JSON form.
#pragma once

#include <cstdint>
#include <string>

#include "core/error.hpp"
#include "core/out_buffer.hpp"
#include "core/page.hpp"

namespace lq {

// Writes the whole document (XML declaration to the closing </svg> and its line feed).
// `precision` is the page precision before capping (the writer uses min(precision, 12)).
// Fails only with the buffer's I/O error (or LimitExceeded when nesting is too deep).
Status write_page_svg(OutBuffer& out, const Page& page, std::uint64_t precision, bool include_metadata);

// The same into a string (for tests and the preview).
Result<std::string> page_svg_string(const Page& page, std::uint64_t precision, bool include_metadata);

// The byte length of the page's compact JSON form, measured without building the text.
std::uint64_t page_json_size(const Page& page);

}  // namespace lq
