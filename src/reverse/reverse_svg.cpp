// reverse_svg: the whole reverse conversion. The output path is checked and the target
// chosen before any input is read; every page is read under the call's byte budget,
// checked by the sanitizer, measured, and rendered where the target needs a raster; one
// writer then fills a temporary file beside the output, which is moved into place without
// replacing anything. A failure at any point leaves no output and no temporary file.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <limits>

#include "base/byte_cursor.hpp"
#include "base/text_utf8.hpp"
#include "core/limited_target.hpp"
#include "core/read_input.hpp"
#include "core/temp_file.hpp"
#include "reverse/cad/cad_targets.hpp"
#include "reverse/drawio_writer.hpp"
#include "reverse/page_size.hpp"
#include "reverse/raster_fallback.hpp"
#include "reverse/reverse.hpp"
#include "reverse/target_table.hpp"
#include "svg/svg_sanitizer.hpp"
#include "svg/svgz.hpp"

namespace lq {

namespace {

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

// The directory part of a path ("" when it has none).
Path parent_directory(const Path& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == Path::npos) return {};
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// What the sanitizer left out of all pages together.
struct DroppedReferences {
  std::uint64_t links = 0, inert = 0, fonts = 0;
  std::vector<std::string> external;
};

Result<ReversePage> read_page(const Path& path, const ReverseTargetRow& row, const ReverseOptions& options,
                              std::uint64_t& consumed, RendererOptions& renderer, DroppedReferences& dropped) {
  LQ_ASSIGN_OR_RETURN(CPath c, CPath::make(path));
  struct stat st {};
  if (::stat(c.c_str(), &st) != 0) return ConvertError::from_errno(errno);
  const std::uint64_t total = saturating_add(consumed, static_cast<std::uint64_t>(st.st_size));
  if (total > options.max_input_bytes) {
    return ConvertError::limit("SVG input is " + std::to_string(total) + " bytes; maximum is " +
                               std::to_string(options.max_input_bytes) + " bytes");
  }
  LQ_ASSIGN_OR_RETURN(std::vector<std::uint8_t> bytes,
                      read_input_bounded(path, options.max_input_bytes - consumed, "SVG input"));
  // A compressed page is held, counted and bounded as the SVG it holds.
  LQ_ASSIGN_OR_RETURN(bytes, gunzip_if_compressed(std::move(bytes), options.max_input_bytes - consumed, "SVGZ input"));
  consumed = saturating_add(consumed, bytes.size());
  ReversePage page;
  page.svg.assign(bytes.begin(), bytes.end());
  bytes = {};
  if (row.diagram_source) {
    LQ_ASSIGN_OR_RETURN(page.diagrams, read_page_diagrams(page.svg));
  }
  if (page.diagrams.empty()) {
    // Links, other inert references and external resources are left out of what every
    // writer sees, and internal entities are written out.
    LQ_ASSIGN_OR_RETURN(SanitizedSvg clean, sanitize_svg_input(page.svg));
    page.svg = std::move(clean.svg);
    dropped.links += clean.links;
    dropped.inert += clean.inert;
    dropped.fonts += clean.fonts;
    dropped.external.insert(dropped.external.end(), clean.external.begin(), clean.external.end());
  }
  LQ_ASSIGN_OR_RETURN(const PageSize size, read_svg_page_size(page.svg));
  page.width = size.width;
  page.height = size.height;
  if (row.raster != PageRaster::None) {
    renderer.ready = true;
    if (row.raster == PageRaster::Webp) {
      LQ_ASSIGN_OR_RETURN(page.webp, render_fallback_webp(page.svg, renderer, page.width, page.height));
    } else {
      LQ_ASSIGN_OR_RETURN(page.png, render_fallback_png(page.svg, renderer, page.width, page.height));
    }
  }
  return page;
}

}  // namespace

Result<ReverseReport> reverse_svg(const Path& input_path, const Path& output_path, const ReverseOptions& options,
                                  SourceDetector detect_source) {
  return reverse_svg(input_path, output_path, options, detect_source, OutputBudget{});
}

Result<ReverseReport> reverse_svg(const Path& input_path, const Path& output_path, const ReverseOptions& options,
                                  SourceDetector detect_source, const OutputBudget& budget) {
  // A status query that fails, for whatever reason, counts as absence.
  if (auto c = CPath::make(output_path); c.ok()) {
    struct stat st {};
    if (::stat(c->c_str(), &st) == 0) return ConvertError::invalid("output already exists: " + utf8_lossy(output_path));
  }
  if (options.max_pages == 0) return ConvertError::invalid("max_pages must be at least 1");
  LQ_ASSIGN_OR_RETURN(const ReverseTarget target, choose_reverse_target(output_path));
  const ReverseTargetRow& row = reverse_target_row(target);
  LQ_ASSIGN_OR_RETURN(const std::vector<Path> inputs, collect_svg_inputs(input_path, options.max_pages));

  std::uint64_t consumed = 0;
  RendererOptions renderer;
  DroppedReferences dropped;
  std::vector<ReversePage> pages;
  pages.reserve(inputs.size());
  for (const Path& path : inputs) {
    LQ_ASSIGN_OR_RETURN(ReversePage page, read_page(path, row, options, consumed, renderer, dropped));
    pages.push_back(std::move(page));
  }

  const Path directory = parent_directory(output_path);
  LQ_TRY(create_directories(directory));
  ReverseNotes notes;
  // Past the output budget the write fails and the temporary file is removed, so nothing
  // half-written is left behind.
  const std::uint64_t held_pages = row.one_drawing_format.empty() ? pages.size() : 1;
  const std::uint64_t limit =
      std::min(budget.max_total_bytes, checked_mul(budget.max_page_bytes, held_pages).value_or(UINT64_MAX));
  const Status written = write_new_file(directory, output_path, [&](ByteTarget& file) {
    LimitedTarget limited(file, limit,
                          "reverse " + std::string(row.name) + " output exceeds " + std::to_string(limit) + " bytes");
    return row.write(ReverseOutput{pages, output_path, limited, notes, detect_source});
  });
  LQ_TRY(written);
  std::uint64_t restored = 0;
  for (const ReversePage& page : pages) restored += page.diagrams.empty() ? 0 : 1;

  ReverseReport report;
  report.source = utf8_lossy(input_path);
  report.output = utf8_lossy(output_path);
  report.target = target;
  report.page_count = pages.size();
  report.input_bytes = consumed;
  // A drawing without text (an icon, a logo) gives an empty Markdown file: say so, rather than
  // claim a table was read from it.
  if (target == ReverseTarget::Markdown && notes.text_less_pages == pages.size()) {
    report.warnings.emplace_back("SVG drawing holds no text; the Markdown file is empty");
  } else {
    report.warnings.push_back(reverse_notice(target, restored, pages.size()));
  }
  if (target == ReverseTarget::Markdown && notes.text_less_pages > 0 && notes.text_less_pages < pages.size()) {
    report.warnings.push_back(std::to_string(notes.text_less_pages) +
                              " SVG page(s) hold no text and add nothing to the Markdown file");
  }
  if (auto notice = cad_pages_notice(target, pages.size())) report.warnings.push_back(std::move(*notice));
  for (std::string& warning : svg_drop_warnings(dropped.links, dropped.inert, dropped.fonts)) {
    report.warnings.push_back(std::move(warning));
  }
  if (auto notice = svg_external_resources_warning(dropped.external)) report.warnings.push_back(std::move(*notice));
  notes.copied_sources += restored;
  if (notes.copied_sources > 0) {
    report.warnings.push_back(std::to_string(notes.copied_sources) +
                              " embedded source(s) were written as they stand; they are copied unchecked");
  }
  if (notes.dropped_private_use > 0) {
    report.warnings.push_back(std::to_string(notes.dropped_private_use) +
                              " private-use character(s) were dropped from the LaTeX text; they mean nothing "
                              "outside their font");
  }
  return report;
}

}  // namespace lq
