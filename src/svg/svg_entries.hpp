// Converter entries of this family, called by the dispatch table. An entry whose reader is
// not part of this build yet answers Unsupported, naming its format id, and emits nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "core/converter.hpp"
#include "core/page.hpp"
#include "svg/reader/svg_geometry.hpp"

namespace lq {

ConvertResult convert_svg(const Path& input_path, const ConvertOptions& options, PageSink& sink);

// An SVG document's text read as the SVG input reads a file: decoded from a single-byte
// encoding it declares, its inert links and foreign objects dropped, checked by the sanitizer
// (references to external resources left out with a notice), read under `limits` and built
// into its input page (build_svg_input_page), the page's notices naming what was left out.
// Fails with the sanitizer's refusal, the reader's limits, or InvalidInput for text that is
// not UTF-8.
Result<Page> read_svg_input_page(std::string text, const SvgReadLimits& limits);

}  // namespace lq
