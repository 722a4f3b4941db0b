#include "document/text_records_entries.hpp"

namespace lq {

ConvertResult convert_fdf(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) { return no_converter("fdf"); }

ConvertResult convert_properties(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) { return no_converter("properties"); }

ConvertResult convert_bib(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) { return no_converter("bib"); }

ConvertResult convert_op2(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) { return no_converter("op2"); }

ConvertResult convert_po(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) { return no_converter("po"); }

ConvertResult convert_ttml(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) { return no_converter("ttml"); }

ConvertResult convert_xliff(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) { return no_converter("xliff"); }

ConvertResult convert_ris(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) { return no_converter("ris"); }

ConvertResult convert_energyplus_idf(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) { return no_converter("energyplus-idf"); }

ConvertResult convert_energyplus_epw(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) { return no_converter("energyplus-epw"); }

ConvertResult convert_fds(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) { return no_converter("fds"); }

ConvertResult convert_dwg(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) { return no_converter("dwg"); }

ConvertResult convert_jt(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) { return no_converter("jt"); }

}  // namespace lq
