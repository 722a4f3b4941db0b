#include "diagram/diagram_entries.hpp"

namespace lq {

ConvertResult convert_projectxml(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) { return no_converter("projectxml"); }


}  // namespace lq
