#include "document/science_entries.hpp"

namespace lq {

ConvertResult convert_tex(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) { return no_converter("tex"); }

ConvertResult convert_dita(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) { return no_converter("dita"); }

ConvertResult convert_jats(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) { return no_converter("jats"); }

}  // namespace lq
