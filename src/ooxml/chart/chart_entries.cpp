#include "ooxml/chart/chart_entries.hpp"

namespace lq {

ConvertResult convert_chart(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) { return no_converter("chart"); }

}  // namespace lq
