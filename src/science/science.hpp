// Content sniffers of the scientific writing, asked by format detection in its fixed order.
// Each is a pure yes-or-no question: it changes nothing, keeps nothing and never fails; an
// input that is empty, too short, not text or malformed answers no.
//
// Converter entries of this family, called by the dispatch table. An entry whose reader is
// not part of this build yet answers Unsupported, naming its format id, and emits nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "core/converter.hpp"
#include "markup/markup_text.hpp"

namespace lq {

bool sniff_dita(std::span<const std::uint8_t> head);
bool sniff_jats(std::span<const std::uint8_t> head);

// The JATS walk over an article under its event budget (the graphic pre-pass and the
// embedding come first in the converter).
Result<MarkdownBlocks> walk_jats_article(std::string_view text, const ImageMap& images, std::uint64_t event_limit);

ConvertResult convert_tex(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_dita(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_jats(const Path& input_path, const ConvertOptions& options, PageSink& sink);

}  // namespace lq
