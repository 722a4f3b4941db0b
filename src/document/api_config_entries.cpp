#include "document/api_config_entries.hpp"

namespace lq {

ConvertResult convert_plist(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) { return no_converter("plist"); }

ConvertResult convert_toml(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) { return no_converter("toml"); }

ConvertResult convert_yaml(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) { return no_converter("yaml"); }

ConvertResult convert_openapi(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) { return no_converter("openapi"); }

ConvertResult convert_asyncapi(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) { return no_converter("asyncapi"); }

ConvertResult convert_jsonschema(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) { return no_converter("jsonschema"); }

ConvertResult convert_har(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) { return no_converter("har"); }

ConvertResult convert_postman(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) { return no_converter("postman"); }

ConvertResult convert_graphql(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) { return no_converter("graphql"); }

ConvertResult convert_protobuf(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) { return no_converter("protobuf"); }

ConvertResult convert_kubernetes(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) { return no_converter("kubernetes"); }

ConvertResult convert_github_actions(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) { return no_converter("github-actions"); }

ConvertResult convert_jsonmergepatch(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) { return no_converter("jsonmergepatch"); }

ConvertResult convert_cloudevents(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) { return no_converter("cloudevents"); }

ConvertResult convert_json_api(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) { return no_converter("json-api"); }

}  // namespace lq
