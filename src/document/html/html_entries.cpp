#include "document/html/html_entries.hpp"

namespace lq {

ConvertResult convert_html(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) { return no_converter("html"); }

}  // namespace lq
