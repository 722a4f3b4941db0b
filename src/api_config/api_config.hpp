// Content sniffers of the API, schema and configuration files, asked by format detection in
// its fixed order. Each is a pure yes-or-no question: it changes nothing, keeps nothing and
// never fails; an input that is empty, too short, not text or malformed answers no.
//
// Converter entries of this family, called by the dispatch table. An entry whose reader is
// not part of this build yet answers Unsupported, naming its format id, and emits nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "core/converter.hpp"

namespace lq {

bool sniff_asyncapi(std::span<const std::uint8_t> head);
bool sniff_asyncapi_json(std::span<const std::uint8_t> head);
bool sniff_cloudevents(std::span<const std::uint8_t> head);
bool sniff_github_actions(std::span<const std::uint8_t> head);
bool sniff_graphql(std::span<const std::uint8_t> head);
bool sniff_har(std::span<const std::uint8_t> head);
bool sniff_json_api(std::span<const std::uint8_t> head);
bool sniff_jsonschema(std::span<const std::uint8_t> head);
bool sniff_jsonschema_yaml(std::span<const std::uint8_t> head);
bool sniff_kubernetes(std::span<const std::uint8_t> head);
bool sniff_kubernetes_json(std::span<const std::uint8_t> head);
bool sniff_openapi(std::span<const std::uint8_t> head);
bool sniff_openapi_json(std::span<const std::uint8_t> head);
// Whether the root object of a JSON text (whole or cut) has an "openapi" or "swagger" member.
bool json_names_api_version(std::string_view json_text);
bool sniff_plist(std::span<const std::uint8_t> head);
bool sniff_postman(std::span<const std::uint8_t> head);
bool sniff_protobuf(std::span<const std::uint8_t> head);

ConvertResult convert_plist(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_toml(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_yaml(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_openapi(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_asyncapi(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_jsonschema(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_har(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_postman(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_graphql(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_protobuf(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_kubernetes(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_github_actions(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_jsonmergepatch(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_cloudevents(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_json_api(const Path& input_path, const ConvertOptions& options, PageSink& sink);

// The same conversions from a text already read and decoded as UTF-8 (the fuzz targets'
// entries; the path entries read their input and call these).
ConvertResult convert_toml_text(std::string_view text, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_openapi_text(std::string_view text, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_asyncapi_text(std::string_view text, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_jsonschema_text(std::string_view text, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_kubernetes_text(std::string_view text, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_github_actions_text(std::string_view text, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_cloudevents_text(std::string_view text, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_json_api_text(std::string_view text, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_jsonmergepatch_text(std::string_view text, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_graphql_text(std::string_view text, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_protobuf_text(std::string_view text, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_har_text(std::string_view text, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_postman_text(std::string_view text, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_plist_bytes(std::span<const std::uint8_t> bytes, const ConvertOptions& options, PageSink& sink);

}  // namespace lq
