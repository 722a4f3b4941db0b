// The DXF road as the CAD front door and the tests reach it: the ASCII and binary entries,
// the section walk into a DxfDrawing, the binary-to-text expansion and the page builder.
// Each step is usable on its own; the entries chain them and emit exactly one page.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cad/dxf/dxf_model.hpp"
#include "cad/dxf/dxf_pairs.hpp"
#include "core/converter.hpp"
#include "core/page.hpp"

namespace lq {

// Walks the sections of a group stream into a drawing (layer "0" always present). Errors of
// the pair reader and the entity limit end the walk; malformed structure never fails.
Result<DxfDrawing> read_dxf_sections(DxfPairReader& reader);

// The drawing's one fitted page: one group per visible layer in layer-name order. Adds
// "DXF document contains no valid 2D visible bounds; using default viewport" to `warnings`
// when nothing visible has a finite extent, and the block-expansion notice when nested
// blocks ran past their budget. Never fails.
Page build_dxf_page(const DxfDrawing& drawing, Warnings& warnings);

// An ASCII DXF file read line by line from `file` (taken over and closed when done): the
// drawing's one page goes to the sink; the result carries the page builder's warnings.
ConvertResult render_dxf_ascii(InputFile file, PageSink& sink);
// The same over a text held in memory (tests, fuzzing and the binary entry).
ConvertResult render_dxf_text(std::string_view text, PageSink& sink);

// Binary DXF: the 22-byte sentinel, then groups with one- or two-byte codes.
inline constexpr std::string_view kBinaryDxfSentinel{"AutoCAD Binary DXF\r\n\x1a\0", 22};
inline constexpr std::uint64_t kBinaryDxfMaxBytes = 268435456;
inline constexpr std::uint64_t kBinaryDxfMaxPairs = 2500000;
inline constexpr std::size_t kBinaryDxfMaxString = 1048576;
inline constexpr std::uint64_t kBinaryDxfMaxText = 268435456;

// The equivalent DXF text of a binary DXF file's bytes (sentinel included): per group the
// code in decimal, LF, the value text, LF, up to and including the EOF group.
Result<std::string> expand_binary_dxf(std::span<const std::uint8_t> bytes);
// Reads the open file under min(max_input_bytes, kBinaryDxfMaxBytes), closes it, expands
// it and converts the text like an ASCII file.
ConvertResult convert_binary_dxf(InputFile file, std::uint64_t max_input_bytes, PageSink& sink);

}  // namespace lq
