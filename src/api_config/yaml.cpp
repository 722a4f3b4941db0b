// The "yaml" format: generic YAML shown as the loader's flat path rows, one per leaf, under
// the heading "YAML data". Nothing in the YAML is interpreted.
#include <algorithm>

#include "api_config/api_config.hpp"
#include "api_config/internal.hpp"
#include "api_config/yaml_loader.hpp"

namespace lq {

ConvertResult convert_yaml(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  LQ_ASSIGN_OR_RETURN(const std::string text,
                      api_config::read_utf8_input_under_option(input_path, options, 16777216, "YAML input",
                                                               "YAML input must be UTF-8: "));
  LQ_ASSIGN_OR_RETURN(YamlPreview preview, load_yaml_document(text, options));
  if (options.max_pages == 0) {
    return ConvertError::limit("YAML conversion requires at least one page; max_pages is zero");
  }
  FormatNotice notice(sink, std::string("yaml"), std::string("YAML data"), LabelRule::WhenTitleEmpty, std::nullopt,
                      preview.warnings);
  LQ_TRY(render_document_listing(std::move(preview.blocks), notice, options, "YAML document"));
  return std::move(preview.warnings);
}

}  // namespace lq
