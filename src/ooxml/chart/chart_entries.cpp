#include "ooxml/chart/chart_entries.hpp"

#include <string_view>

#include "core/read_input.hpp"
#include "ooxml/chart/chart_spec.hpp"

namespace lq {

// Chart JSON: one spec, one page, emitted straight into the driver's sink (the page carries
// its own format id and no title or description).
ConvertResult convert_chart(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  LQ_ASSIGN_OR_RETURN(const std::vector<std::uint8_t> bytes,
                      read_input_bounded(input_path, options.max_input_bytes, "chart input"));
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  auto spec = parse_chart_spec(text);
  if (!spec) {
    if (spec.error().kind == ErrorKind::LimitExceeded) return std::move(spec).error();
    return ConvertError::invalid("chart JSON is invalid: " + spec.error().message);
  }
  LQ_TRY(sink.emit_page(render_chart(*spec)));
  return Warnings{};
}

}  // namespace lq
