// Content sniffers of the API, schema and configuration files, asked by format detection in
// its fixed order. Each is a pure yes-or-no question: it changes nothing, keeps nothing and
// never fails; an input that is empty, too short, not text or malformed answers no.
#pragma once

#include <cstdint>
#include <span>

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
bool sniff_plist(std::span<const std::uint8_t> head);
bool sniff_postman(std::span<const std::uint8_t> head);
bool sniff_protobuf(std::span<const std::uint8_t> head);

}  // namespace lq
