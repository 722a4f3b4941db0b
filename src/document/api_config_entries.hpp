// Converter entries of this family, called by the dispatch table. An entry whose reader is
// not part of this build yet answers Unsupported, naming its format id, and emits nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "core/converter.hpp"

namespace lq {

// The entries share one signature, so a caller can treat them alike. Each is an ordinary function
// with external linkage, so a program may link only one definition of it;
// document/api_config/plist.cpp defines this one too.
ConvertResult convert_plist(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_toml(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_yaml(const Path& input_path, const ConvertOptions& options, PageSink& sink);
// Two sniffers recognise this format, one for JSON and one for YAML, so the input may be in either
// notation.
ConvertResult convert_openapi(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_asyncapi(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_jsonschema(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_har(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_postman(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_graphql(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_protobuf(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_kubernetes(const Path& input_path, const ConvertOptions& options, PageSink& sink);
// The id in the answer is "github-actions", with a hyphen where the function name has an
// underscore.
ConvertResult convert_github_actions(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_jsonmergepatch(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_cloudevents(const Path& input_path, const ConvertOptions& options, PageSink& sink);
// Its id is "json-api", hyphenated like that of the GitHub Actions entry.
ConvertResult convert_json_api(const Path& input_path, const ConvertOptions& options, PageSink& sink);

}  // namespace lq
