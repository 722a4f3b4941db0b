#include "driver/preview.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "core/temp_file.hpp"

namespace lq {

namespace {

// The system temporary directory, made absolute against the current directory so that
// the preview's paths do not depend on a later change of directory.
Result<Path> absolute_temp_parent() {
  Path parent = system_temp_dir();
  if (!parent.empty() && parent.front() == '/') return parent;
  char* cwd = ::getcwd(nullptr, 0);
  if (cwd == nullptr) return ConvertError::from_errno(errno);
  Path absolute = join_path(Path(cwd), parent);
  std::free(cwd);
  return absolute;
}

}  // namespace

PreviewSettings settle_preview_arguments(PreviewArguments arguments) {
  PreviewSettings settings;
  ConvertOptions& o = settings.options;
  PreviewBudgets& b = settings.budgets;
  b.max_svg_bytes = arguments.max_svg_bytes.value_or(b.max_svg_bytes);
  b.max_total_svg_bytes = arguments.max_total_svg_bytes.value_or(b.max_total_svg_bytes);
  o.max_input_bytes = arguments.max_input_bytes.value_or(o.max_input_bytes);
  o.max_zip_entry_bytes = arguments.max_zip_entry_bytes.value_or(o.max_zip_entry_bytes);
  o.max_pages = arguments.max_pages.value_or(o.max_pages);
  o.max_xml_events = arguments.max_xml_events.value_or(o.max_xml_events);
  o.include_metadata = arguments.include_metadata.value_or(o.include_metadata);
  o.precision = arguments.precision.value_or(o.precision);
  o.jobs = arguments.jobs.value_or(o.jobs);
  o.outline_embedded_pdf_text = arguments.outline_embedded_pdf_text.value_or(o.outline_embedded_pdf_text);
  o.embed_drawio_source = arguments.embed_drawio_source.value_or(o.embed_drawio_source);
  o.trace_raster = arguments.trace_raster.value_or(o.trace_raster);
  if (arguments.stencil_paths) o.stencil_paths = std::move(*arguments.stencil_paths);
  return settings;
}

Result<std::string> preview_to_json(const Path& input_path, const PreviewSettings& settings) {
  LQ_ASSIGN_OR_RETURN(Path parent, absolute_temp_parent());
  // The pages go to a private directory that goes with the call, or with the process.
  LQ_ASSIGN_OR_RETURN(const PrivateTempDir remover, PrivateTempDir::create(parent));
  LQ_ASSIGN_OR_RETURN(ConversionReport report,
                      preview_document(input_path, remover.path(), settings.options, settings.budgets));
  return build_preview_json(report, remover.path(), settings.budgets);
}

}  // namespace lq
