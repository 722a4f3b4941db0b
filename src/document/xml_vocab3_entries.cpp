#include "document/xml_vocab3_entries.hpp"

namespace lq {

ConvertResult convert_landxml(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) { return no_converter("landxml"); }

ConvertResult convert_citygml(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) { return no_converter("citygml"); }

ConvertResult convert_premis(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) { return no_converter("premis"); }

ConvertResult convert_iso19115(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) { return no_converter("iso19115"); }

ConvertResult convert_eac_cpf(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) { return no_converter("eac-cpf"); }

ConvertResult convert_rdf_xml(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) { return no_converter("rdf-xml"); }

ConvertResult convert_openscad(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) { return no_converter("openscad"); }

ConvertResult convert_plmxml(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) { return no_converter("plmxml"); }

ConvertResult convert_stepxml(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) { return no_converter("stepxml"); }

ConvertResult convert_oaipmh(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) { return no_converter("oaipmh"); }

ConvertResult convert_turtle(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) { return no_converter("turtle"); }

ConvertResult convert_s1000d(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) { return no_converter("s1000d"); }

ConvertResult convert_marcxml(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) { return no_converter("marcxml"); }

ConvertResult convert_coverage(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) { return no_converter("coverage"); }

ConvertResult convert_fhir_xml(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) { return no_converter("fhir-xml"); }

ConvertResult convert_iso20022(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) { return no_converter("iso20022"); }

ConvertResult convert_ocel_xml(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) { return no_converter("ocel-xml"); }

ConvertResult convert_sbgnml(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) { return no_converter("sbgnml"); }

ConvertResult convert_abiword(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) { return no_converter("abiword"); }

ConvertResult convert_neuroml(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) { return no_converter("neuroml"); }

ConvertResult convert_3dm(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) { return no_converter("3dm"); }

ConvertResult convert_3dxml(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) { return no_converter("3dxml"); }

ConvertResult convert_ipc2581(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) { return no_converter("ipc2581"); }

}  // namespace lq
