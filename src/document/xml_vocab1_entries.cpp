#include "document/xml_vocab1_entries.hpp"

namespace lq {

ConvertResult convert_xmp(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) { return no_converter("xmp"); }

ConvertResult convert_xdp(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) { return no_converter("xdp"); }

ConvertResult convert_spreadsheetml(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) { return no_converter("spreadsheetml"); }

ConvertResult convert_xml(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) { return no_converter("xml"); }

ConvertResult convert_dmn(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) { return no_converter("dmn"); }

ConvertResult convert_xmi(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) { return no_converter("xmi"); }

ConvertResult convert_dublin_core(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) { return no_converter("dublin-core"); }

ConvertResult convert_ubl(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) { return no_converter("ubl"); }

ConvertResult convert_ead(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) { return no_converter("ead"); }

ConvertResult convert_cml(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) { return no_converter("cml"); }

ConvertResult convert_bcfzip(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) { return no_converter("bcfzip"); }

ConvertResult convert_aasx(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) { return no_converter("aasx"); }

ConvertResult convert_qif(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) { return no_converter("qif"); }

ConvertResult convert_jdf(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/, bool variant) { return no_converter(variant ? "xjdf" : "jdf"); }

ConvertResult convert_tmx(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) { return no_converter("tmx"); }

ConvertResult convert_tbx(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) { return no_converter("tbx"); }

ConvertResult convert_tei(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) { return no_converter("tei"); }

ConvertResult convert_alto(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) { return no_converter("alto"); }

ConvertResult convert_cda(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) { return no_converter("cda"); }

ConvertResult convert_pvd(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) { return no_converter("pvd"); }

ConvertResult convert_xsd(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) { return no_converter("xsd"); }

ConvertResult convert_opensearch(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) { return no_converter("opensearch"); }

}  // namespace lq
