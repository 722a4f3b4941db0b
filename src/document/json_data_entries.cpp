#include "document/json_data_entries.hpp"

namespace lq {

ConvertResult convert_cityjson(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) { return no_converter("cityjson"); }

ConvertResult convert_json(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) { return no_converter("json"); }

ConvertResult convert_jsonld(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) { return no_converter("jsonld"); }

ConvertResult convert_iiif(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) { return no_converter("iiif"); }

ConvertResult convert_jsonseq(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) { return no_converter("jsonseq"); }

ConvertResult convert_sqlite(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) { return no_converter("sqlite"); }

ConvertResult convert_openlabel(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) { return no_converter("openlabel"); }

ConvertResult convert_compose(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) { return no_converter("compose"); }

ConvertResult convert_sarif(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) { return no_converter("sarif"); }

ConvertResult convert_terraform_plan(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) { return no_converter("terraform-plan"); }

ConvertResult convert_cyclonedx(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) { return no_converter("cyclonedx"); }

ConvertResult convert_spdx(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) { return no_converter("spdx"); }

ConvertResult convert_stix_json(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) { return no_converter("stix-json"); }

ConvertResult convert_taxii_json(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) { return no_converter("taxii-json"); }

ConvertResult convert_csl_json(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) { return no_converter("csl-json"); }

ConvertResult convert_lcov(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) { return no_converter("lcov"); }

ConvertResult convert_jsonpatch(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) { return no_converter("jsonpatch"); }

ConvertResult convert_jsonfeed(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) { return no_converter("jsonfeed"); }

ConvertResult convert_fhir_json(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) { return no_converter("fhir-json"); }

ConvertResult convert_avro(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) { return no_converter("avro"); }

ConvertResult convert_otlp_json(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) { return no_converter("otlp-json"); }

ConvertResult convert_ocel_json(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) { return no_converter("ocel-json"); }

}  // namespace lq
