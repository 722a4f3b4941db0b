// The SVG page writer: serialises one Page as a complete SVG document, byte for byte as the
// page files are specified, and measures the size of the page's compact JSON form.
#pragma once

#include <cstdint>
#include <optional>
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

// The byte length of the page's compact JSON form (the page model's fields in their order,
// floats in the shortest round-trip form, NaN and infinities as null), measured without
// building the text: one walk of the page with an explicit stack, so it cannot fail on deep
// nesting. A count that would overflow 64 bits gives 0.
std::uint64_t page_json_size(const Page& page);

// What one node and its descendants add to page_json_size (without the comma before it).
std::uint64_t node_json_size(const Node& node);

// An upper bound of page_json_size, quick to find, for a page of plain path and text nodes
// (solid or no paints, no clip paths, masks or patterns, metadata of a role at most): the
// strings' lengths and the number of values, without reading their bytes. None for any other
// page, whose size is then counted.
std::optional<std::uint64_t> page_json_size_bound(const Page& page);

// The counting sink's write: adds `length` to `counter`, or fails with "serialized page size
// overflow" (leaving the counter as it was) when the sum does not fit in 64 bits.
Status count_serialized_bytes(std::uint64_t& counter, std::uint64_t length);

}  // namespace lq
