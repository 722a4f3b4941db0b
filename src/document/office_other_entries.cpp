#include "document/office_other_entries.hpp"

namespace lq {

ConvertResult convert_hwpx(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) { return no_converter("hwpx"); }

ConvertResult convert_xmind(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) { return no_converter("xmind"); }

ConvertResult convert_idml(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) { return no_converter("idml"); }

ConvertResult convert_eps(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) { return no_converter("eps"); }

ConvertResult convert_visio(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) { return no_converter("visio"); }

ConvertResult convert_vsdx(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) { return no_converter("visio"); }

ConvertResult convert_xps(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) { return no_converter("xps"); }

ConvertResult convert_iwork(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) { return no_converter("iwork"); }

ConvertResult convert_access(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) { return no_converter("access"); }

}  // namespace lq
