// reverse_svg: the whole reverse conversion. The output path is checked and the target
// chosen before any input is read; every page is read under the call's byte budget,
// checked by the sanitizer, measured, and rendered where the target needs a raster; one
// writer then fills a temporary file beside the output, which is moved into place without
// replacing anything. A failure at any point leaves no output and no temporary file.
#include <sys/stat.h>

#include <cerrno>
#include <limits>

#include "code/component_code.hpp"
#include "core/out_buffer.hpp"
#include "core/temp_file.hpp"
#include "ooxml/chart/chart_svg_csv.hpp"
#include "read_input.hpp"
#include "reverse/cad/cad_targets.hpp"
#include "reverse/drawio_writer.hpp"
#include "reverse/office_package.hpp"
#include "reverse/page_size.hpp"
#include "reverse/pdf_writer.hpp"
#include "reverse/raster_fallback.hpp"
#include "reverse/reverse.hpp"
#include "svg/svg_sanitizer.hpp"
#include "svg/text_writers.hpp"
#include "table/svg_table_reader.hpp"
#include "text_utf8.hpp"

namespace lq {

namespace {

constexpr std::size_t kDirectWriteBuffer = 8192;

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

bool needs_png(ReverseTarget target) {
  return target == ReverseTarget::Pptx || target == ReverseTarget::Docx || target == ReverseTarget::Xlsx ||
         target == ReverseTarget::Pdf || target == ReverseTarget::Png;
}

// The directory part of a path ("" when it has none).
Path parent_directory(const Path& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == Path::npos) return {};
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

Result<ReversePage> read_page(const Path& path, ReverseTarget target, const ReverseOptions& options,
                              std::uint64_t& consumed, RendererOptions& renderer) {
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
  consumed = saturating_add(consumed, bytes.size());
  ReversePage page;
  page.svg.assign(bytes.begin(), bytes.end());
  bytes = {};
  if (target == ReverseTarget::Drawio) {
    LQ_ASSIGN_OR_RETURN(page.diagrams, read_embedded_diagram_source(page.svg));
  }
  if (page.diagrams.empty()) LQ_TRY(sanitize_svg_document(page.svg, 0));
  LQ_ASSIGN_OR_RETURN(const PageSize size, read_svg_page_size(page.svg));
  page.width = size.width;
  page.height = size.height;
  if (needs_png(target) || target == ReverseTarget::Webp) {
    renderer.ready = true;
    if (target == ReverseTarget::Webp) {
      LQ_ASSIGN_OR_RETURN(page.webp, render_fallback_webp(page.svg, renderer, page.width, page.height));
    } else {
      LQ_ASSIGN_OR_RETURN(page.png, render_fallback_png(page.svg, renderer, page.width, page.height));
    }
  }
  return page;
}

// One writer per page, its outputs appended in page order.
template <class PageWriter>
Status write_each_page(const std::vector<ReversePage>& pages, OutBuffer& out, PageWriter&& writer) {
  for (const ReversePage& page : pages) {
    LQ_ASSIGN_OR_RETURN(const std::string text, writer(page));
    out.put(text);
    if (out.failed()) return out.status();
  }
  return {};
}

Status write_target(ReverseTarget target, const std::vector<ReversePage>& pages, const Path& output_path,
                    ByteTarget& file) {
  if (target == ReverseTarget::Pptx || target == ReverseTarget::Docx || target == ReverseTarget::Xlsx) {
    PackageWriter writer(file);
    if (target == ReverseTarget::Pptx) LQ_TRY(write_pptx(writer, pages));
    if (target == ReverseTarget::Docx) LQ_TRY(write_docx(writer, pages));
    if (target == ReverseTarget::Xlsx) LQ_TRY(write_xlsx(writer, pages));
    return finish_package(writer);
  }
  if (target == ReverseTarget::Pdf) return write_pdf_pages(pages, file);
  if (is_cad_target(target)) return write_cad_target(target, pages, file);

  OutBuffer out(file, kDirectWriteBuffer);
  const auto as_text = [](const ReversePage& page) -> Result<std::string> { return page.svg; };
  Status status;
  switch (target) {
    case ReverseTarget::Drawio: out.put(write_drawio_mxfile(pages)); break;
    case ReverseTarget::Dot:
    case ReverseTarget::Mermaid:
      status = write_each_page(pages, out, [](const ReversePage& p) { return svg_to_dot(p.svg); });
      break;
    case ReverseTarget::Markdown:
      status = write_each_page(pages, out, [](const ReversePage& p) { return read_svg_table(p.svg); });
      break;
    case ReverseTarget::Csv:
      if (auto source = find_embedded_csv_source(pages)) {
        out.put(*source);
      } else {
        status = write_each_page(pages, out, [](const ReversePage& p) { return svg_to_chart_spec(p.svg); });
      }
      break;
    case ReverseTarget::Tex:
      status = write_each_page(pages, out, [](const ReversePage& p) { return svg_to_latex(p.svg); });
      break;
    case ReverseTarget::Jsx:
    case ReverseTarget::Tsx: {
      const std::string name = reverse_component_name(output_path);
      const bool typescript = target == ReverseTarget::Tsx;
      status = write_each_page(pages, out, [&](const ReversePage& p) { return svg_to_jsx(p.svg, name, typescript); });
      break;
    }
    case ReverseTarget::Vue:
      status = write_each_page(pages, out, [](const ReversePage& p) { return svg_to_vue(p.svg); });
      break;
    case ReverseTarget::Svelte:
      status = write_each_page(pages, out, [](const ReversePage& p) { return svg_to_svelte(p.svg); });
      break;
    case ReverseTarget::Html: {
      const std::string title = reverse_html_title(output_path);
      status = write_each_page(pages, out, [&](const ReversePage& p) { return svg_to_html_page(p.svg, title); });
      break;
    }
    case ReverseTarget::DataUri:
      status = write_each_page(pages, out,
                               [](const ReversePage& p) -> Result<std::string> { return svg_to_data_uri(p.svg); });
      break;
    case ReverseTarget::PathData:
      status = write_each_page(pages, out,
                               [](const ReversePage& p) -> Result<std::string> { return svg_to_path_data(p.svg); });
      break;
    case ReverseTarget::Png:
      if (!pages.empty()) out.put(pages.front().png);
      break;
    case ReverseTarget::Webp:
      if (!pages.empty()) out.put(pages.front().webp);
      break;
    default: status = write_each_page(pages, out, as_text); break;
  }
  LQ_TRY(status);
  return out.flush();
}

}  // namespace

Result<ReverseReport> reverse_svg(const Path& input_path, const Path& output_path, const ReverseOptions& options) {
  // A status query that fails, for whatever reason, counts as absence.
  if (auto c = CPath::make(output_path); c.ok()) {
    struct stat st {};
    if (::stat(c->c_str(), &st) == 0) return ConvertError::invalid("output already exists: " + utf8_lossy(output_path));
  }
  if (options.max_pages == 0) return ConvertError::invalid("max_pages must be at least 1");
  LQ_ASSIGN_OR_RETURN(const ReverseTarget target, choose_reverse_target(output_path));
  LQ_ASSIGN_OR_RETURN(const std::vector<Path> inputs, collect_svg_inputs(input_path, options.max_pages));

  std::uint64_t consumed = 0;
  RendererOptions renderer;
  std::vector<ReversePage> pages;
  pages.reserve(inputs.size());
  for (const Path& path : inputs) {
    LQ_ASSIGN_OR_RETURN(ReversePage page, read_page(path, target, options, consumed, renderer));
    pages.push_back(std::move(page));
  }

  const Path directory = parent_directory(output_path);
  LQ_TRY(create_directories(directory));
  const Status written = write_new_file(directory, output_path, [&](ByteTarget& file) {
    return write_target(target, pages, output_path, file);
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
  report.warnings.push_back(reverse_notice(target, restored, pages.size()));
  if (auto notice = cad_pages_notice(target, pages.size())) report.warnings.push_back(std::move(*notice));
  return report;
}

}  // namespace lq
