// Reverse conversion: SVG pages (one file, or the SVG files of a directory) written back as
// the one file whose format the output path names.
//
// reverse_svg reads the input under ReverseOptions, writes the output file itself through a
// temporary file that is moved into place without replacing anything, and returns a
// ReverseReport; it is called with the interpreter lock released and shares nothing with
// other calls. Failures come back as ConvertError values, and a failed call leaves neither
// an output file nor a temporary file behind.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"
#include "core/format_tag.hpp"
#include "core/limited_target.hpp"
#include "core/options.hpp"

namespace lq {

// The 32 outputs, chosen from the output file name alone; the numbering is part of the
// report format (each value has one fixed JSON name, see reverse_target_name).
enum class ReverseTarget : std::uint8_t {
  Pptx,
  Docx,
  Xlsx,
  Pdf,
  Drawio,
  Dxf,
  Dot,
  Mermaid,
  Markdown,
  Csv,
  Tex,
  Jsx,
  Tsx,
  Vue,
  DataUri,
  Png,
  Gcode,
  Gerber,
  Hpgl,
  Excellon,
  Stl,
  Obj,
  Ply,
  Step,
  Gmsh,
  Vtk,
  ThreeMf,
  Iges,
  Svelte,
  PathData,
  Html,
  Webp,
};

// The name the conversion core uses for the same enumeration.
using ReverseOutputKind = ReverseTarget;

inline constexpr std::size_t kReverseTargetCount = 32;
inline constexpr std::size_t kReverseOutputKindCount = kReverseTargetCount;

// The JSON name of a target ("pptx", "datauri", "threemf", ...).
std::string_view reverse_target_name(ReverseTarget target);
inline std::string_view reverse_output_kind_name(ReverseTarget target) { return reverse_target_name(target); }

// One input SVG file as every writer sees it. The rasters and diagram texts are filled only
// for the targets that read them.
struct ReversePage {
  std::string svg;                    // the file's bytes as read, without the references the sanitizer dropped
  std::string png;                    // PNG fallback: pptx, docx, xlsx, png
  std::string webp;                   // WebP rendering: webp
  std::vector<std::string> diagrams;  // embedded draw.io diagrams: drawio
  double width = 0;                   // page size in points
  double height = 0;
};

struct ReverseReport {
  std::string converter = "lanternquill";
  std::string version = "2.0.0";
  std::string source;  // the input path as text
  std::string output;  // the output path as text
  ReverseTarget target = ReverseTarget::Pptx;
  std::uint64_t page_count = 0;
  std::uint64_t input_bytes = 0;
  // The target's notice sentence first; then the notices on left-out pages, dropped
  // references and content written unchecked or changed for the target.
  std::vector<std::string> warnings;
};

// Format detection of a file's bytes held in memory under a name (detect_format_bytes). It
// tells the language of an embedded source whose page names only a family ("diagram").
// Detection sits above the writers, so the caller of reverse_svg hands it in; without one
// (nullptr) such a source is never reused.
using SourceDetector = Result<FormatTag> (*)(const Path& name, std::span<const std::uint8_t> bytes);

// Reads the SVG pages at `input_path` and writes them as the format that `output_path` names.
// The file is held to the output budget as it is written: max_page_bytes for each page it
// holds (one for the targets that take one drawing), and max_total_bytes in all. Past it:
// LimitExceeded "reverse {target} output exceeds {limit} bytes", and no file is left.
Result<ReverseReport> reverse_svg(const Path& input_path, const Path& output_path, const ReverseOptions& options,
                                  SourceDetector detect_source, const OutputBudget& budget);
Result<ReverseReport> reverse_svg(const Path& input_path, const Path& output_path, const ReverseOptions& options,
                                  SourceDetector detect_source);

// The target of an output path (file name, then extension); the refusals name the problem.
Result<ReverseTarget> choose_reverse_target(std::string_view output_path);

// The page files of an input: the file itself, or the SVG files of a directory in byte
// order of their names, at most max_pages of them.
Result<std::vector<Path>> collect_svg_inputs(const Path& input_path, std::uint64_t max_pages);

// The embedded source (`content`) of a page whose `data-source-format` names one of
// `kinds`; a source of any other kind is never reused, so that no file receives text in
// another language than its own. A page that names a family is asked of `detect_source`.
std::optional<std::string> find_embedded_source(const ReversePage& page, std::initializer_list<FormatTag> kinds,
                                                SourceDetector detect_source);

// The embedded source of the first page that was made from CSV input, if any.
std::optional<std::string> find_embedded_csv_source(const std::vector<ReversePage>& pages,
                                                    SourceDetector detect_source);

// The draw.io diagrams a page carries: those of a page made from draw.io input (whose
// faults are errors), or of an SVG that names no source format but holds a draw.io model
// (a draw.io export); none for a page made from any other source.
Result<std::vector<std::string>> read_page_diagrams(std::string_view svg);

// The React component name for an output path ("my-icon.tsx" gives "MyIcon").
std::string reverse_component_name(std::string_view output_path);

// The page title of the html target: the output's file stem, or "Lanternquill".
std::string reverse_html_title(std::string_view output_path);

// The report's notice sentence; `restored` counts the draw.io pages rebuilt from source.
std::string reverse_notice(ReverseTarget target, std::uint64_t restored, std::uint64_t page_count);

}  // namespace lq
