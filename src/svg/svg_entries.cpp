#include "svg/svg_entries.hpp"

namespace lq {

ConvertResult convert_svg(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) { return no_converter("svg"); }

}  // namespace lq
