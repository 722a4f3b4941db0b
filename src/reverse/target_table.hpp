// The reverse targets as one table: for each target its JSON name, the output extensions
// that choose it, what every page needs before writing (a raster, the embedded diagram
// source) and the writer that fills the output file. reverse_svg, the target choice and
// the CAD targets read their facts here; nothing else branches on the target to pick a
// writer.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "core/error.hpp"
#include "core/options.hpp"
#include "core/out_buffer.hpp"
#include "reverse/reverse.hpp"

namespace lq {

// The raster each page is rendered to while it is read: none, a PNG or a WebP. (The pdf
// writer draws the pages' SVG itself, as vectors.)
enum class PageRaster : std::uint8_t { None, Png, Webp };

// What a writer gets: every page, the output path (some targets take a name from it) and
// the temporary file it fills. The writer writes the whole file or returns the first error.
// What writers report back beyond the file; the dispatcher turns it into warnings.
struct ReverseNotes {
  std::uint64_t copied_sources = 0;       // embedded sources copied as they stand
  std::uint64_t dropped_private_use = 0;  // private-use characters left out of LaTeX text
  std::uint64_t text_less_pages = 0;      // pages that gave the text target nothing to write
};

struct ReverseOutput {
  const std::vector<ReversePage>& pages;
  const Path& output_path;
  ByteTarget& file;
  ReverseNotes& notes;
  SourceDetector detect_source;  // what reverse_svg was handed
};
using ReverseWriter = Status (*)(const ReverseOutput& output);

struct ReverseTargetRow {
  ReverseTarget target;
  std::string_view name;        // the JSON name of the report
  std::string_view extensions;  // lower case, separated by one space
  PageRaster raster;
  bool diagram_source;  // the pages' embedded draw.io diagrams are read (and spare the sanitizer)
  ReverseWriter write;
  // For the targets whose file holds one drawing (CAD, fabrication, mesh): the format as the
  // notice on left-out pages names it; empty for the others.
  std::string_view one_drawing_format;
};

// Every row, in the order of the enumeration (row i is the target with value i).
std::span<const ReverseTargetRow> reverse_target_rows();

// The row of a target; the target must be one of the enumeration's values.
const ReverseTargetRow& reverse_target_row(ReverseTarget target);

}  // namespace lq
