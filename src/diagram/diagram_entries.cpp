#include "diagram/diagram_entries.hpp"

namespace lq {

ConvertResult convert_graphgml(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) { return no_converter("graphgml"); }


ConvertResult convert_graphml(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) { return no_converter("graphml"); }

ConvertResult convert_gexf(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) { return no_converter("gexf"); }

ConvertResult convert_xgmml(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) { return no_converter("xgmml"); }




}  // namespace lq
