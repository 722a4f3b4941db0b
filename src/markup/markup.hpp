// Content sniffers of the markup documents, asked by format detection in its fixed order. Each
// is a pure yes-or-no question: it changes nothing, keeps nothing and never fails; an input
// that is empty, too short, not text or malformed answers no.
//
// Converter entries of this family, called by the dispatch table. An entry whose reader is
// not part of this build yet answers Unsupported, naming its format id, and emits nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "core/converter.hpp"

namespace lq {

// What the subtitle sniffer recognises.
enum class SubtitleSniff { Neither, SubRip, WebVtt };

bool sniff_docbook(std::span<const std::uint8_t> head);
bool sniff_fb2(std::span<const std::uint8_t> head);
bool sniff_flat_opc(std::span<const std::uint8_t> head);
bool sniff_org(std::span<const std::uint8_t> head);
bool sniff_rst(std::span<const std::uint8_t> head);
SubtitleSniff sniff_srt(std::span<const std::uint8_t> head);

ConvertResult convert_markdown(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_docbook(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_flat_opc(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_fb2(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_rtf(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_cbz(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_jupyter(InputFile& input, const ConvertOptions& options, DirectoryPageSink& sink);
ConvertResult convert_quarto(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_asciidoc(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_rst(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_org(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_subtitle(const Path& input_path, const ConvertOptions& options, PageSink& sink, bool variant);

}  // namespace lq
