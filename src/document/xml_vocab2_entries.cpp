#include "document/xml_vocab2_entries.hpp"

namespace lq {

ConvertResult convert_xfdf(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) { return no_converter("xfdf"); }

ConvertResult convert_mathml(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) { return no_converter("mathml"); }

ConvertResult convert_reqif(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) { return no_converter("reqif"); }

ConvertResult convert_xbrl(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) { return no_converter("xbrl"); }

ConvertResult convert_b2mml(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) { return no_converter("b2mml"); }

ConvertResult convert_gbxml(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) { return no_converter("gbxml"); }

ConvertResult convert_onix(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) { return no_converter("onix"); }

ConvertResult convert_xpdl(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) { return no_converter("xpdl"); }

ConvertResult convert_mets(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) { return no_converter("mets"); }

ConvertResult convert_mods(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) { return no_converter("mods"); }

ConvertResult convert_wsdl(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) { return no_converter("wsdl"); }

ConvertResult convert_opml(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) { return no_converter("opml"); }

ConvertResult convert_junit(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) { return no_converter("junit"); }

ConvertResult convert_sbml(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) { return no_converter("sbml"); }

ConvertResult convert_cellml(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) { return no_converter("cellml"); }

ConvertResult convert_sedml(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) { return no_converter("sedml"); }

ConvertResult convert_omex(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) { return no_converter("omex"); }

ConvertResult convert_xdmf(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) { return no_converter("xdmf"); }

ConvertResult convert_biopax(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) { return no_converter("biopax"); }

ConvertResult convert_xslt(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) { return no_converter("xslt"); }

ConvertResult convert_xsl_fo(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) { return no_converter("xsl-fo"); }

ConvertResult convert_xproc(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) { return no_converter("xproc"); }

ConvertResult convert_wadl(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) { return no_converter("wadl"); }

ConvertResult convert_saml(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) { return no_converter("saml"); }

ConvertResult convert_xacml(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) { return no_converter("xacml"); }

}  // namespace lq
