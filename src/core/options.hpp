// Options records of the four module functions. Every field has its default here; the
// Python entry settles absent or None arguments to these values before any driver runs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace lq {

// Native paths are byte strings from end to end.
using Path = std::string;

struct ConvertOptions {
  std::vector<Path> stencil_paths;
  std::uint64_t max_input_bytes = 536870912;
  std::uint64_t max_zip_entry_bytes = 134217728;
  std::uint64_t max_pages = 10000;
  std::uint64_t max_xml_events = 5000000;
  std::uint64_t precision = 5;  // writers use at most kMaxPrecision
  std::uint64_t jobs = 1;
  bool include_metadata = true;
  bool outline_embedded_pdf_text = false;
  bool embed_drawio_source = false;
  // Raster images are traced into black rectangles (a stencil) instead of drawn as pictures.
  bool trace_raster = false;
};

inline constexpr std::uint64_t kMaxPrecision = 12;

// The two budgets that only the preview call has.
struct PreviewBudgets {
  std::uint64_t max_svg_bytes = 67108864;
  std::uint64_t max_total_svg_bytes = 268435456;
};

struct ReverseOptions {
  std::uint64_t max_input_bytes = 536870912;
  std::uint64_t max_pages = 10000;
};

struct TransformOptions {
  std::optional<std::uint64_t> precision;
  std::optional<std::string> monochrome;
  bool minify = false;
  bool responsive = false;
  bool remove_metadata = false;
  bool clean_paths = false;
  bool strip_empty_groups = false;
};

}  // namespace lq
