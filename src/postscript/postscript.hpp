// The PostScript and EPS converter (format "eps"): programs run by our own bounded
// interpreter into pages of paths, text and pictures, sized by their bounding box. No file of
// the file system is opened and no other program is run; operators that would do either are
// reported.
#pragma once

#include <cstdint>
#include <span>

#include "core/converter.hpp"

namespace lq {

// Its content sniffer, asked by format detection in its fixed order: a pure yes-or-no
// question about the head of the input that never fails.
bool sniff_eps(std::span<const std::uint8_t> head);

ConvertResult convert_eps(const Path& input_path, const ConvertOptions& options, PageSink& sink);

}  // namespace lq
