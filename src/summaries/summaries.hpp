// Structure summaries of packages and databases whose content is not drawn: each converter
// reads bounded metadata and lays out a one-page summary with the block renderer.
#pragma once

#include <cstdint>
#include <span>

#include "core/converter.hpp"

namespace lq {

// The Access database sniffer, asked by format detection in its fixed order: a pure
// yes-or-no question about the head of the input that never fails.
bool sniff_access(std::span<const std::uint8_t> head);

ConvertResult convert_access(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_iwork(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_idml(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_xmind(const Path& input_path, const ConvertOptions& options, PageSink& sink);

}  // namespace lq
