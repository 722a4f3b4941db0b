#include "document/api_config_sniff.hpp"

namespace lq {

// Still to come with this format's reader; answers no until then.
bool sniff_asyncapi(std::span<const std::uint8_t>) { return false; }

// Still to come with this format's reader; answers no until then.
bool sniff_asyncapi_json(std::span<const std::uint8_t>) { return false; }

// Still to come with this format's reader; answers no until then.
bool sniff_cloudevents(std::span<const std::uint8_t>) { return false; }

// Still to come with this format's reader; answers no until then.
bool sniff_github_actions(std::span<const std::uint8_t>) { return false; }

// Still to come with this format's reader; answers no until then.
bool sniff_graphql(std::span<const std::uint8_t>) { return false; }

// Still to come with this format's reader; answers no until then.
bool sniff_har(std::span<const std::uint8_t>) { return false; }

// Still to come with this format's reader; answers no until then.
bool sniff_json_api(std::span<const std::uint8_t>) { return false; }

// Still to come with this format's reader; answers no until then.
bool sniff_jsonschema(std::span<const std::uint8_t>) { return false; }

// Still to come with this format's reader; answers no until then.
bool sniff_jsonschema_yaml(std::span<const std::uint8_t>) { return false; }

// Still to come with this format's reader; answers no until then.
bool sniff_kubernetes(std::span<const std::uint8_t>) { return false; }

// Still to come with this format's reader; answers no until then.
bool sniff_kubernetes_json(std::span<const std::uint8_t>) { return false; }

// Still to come with this format's reader; answers no until then.
bool sniff_openapi(std::span<const std::uint8_t>) { return false; }

// Still to come with this format's reader; answers no until then.
bool sniff_openapi_json(std::span<const std::uint8_t>) { return false; }

// Still to come with this format's reader; answers no until then.
bool sniff_plist(std::span<const std::uint8_t>) { return false; }

// Still to come with this format's reader; answers no until then.
bool sniff_postman(std::span<const std::uint8_t>) { return false; }

// Still to come with this format's reader; answers no until then.
bool sniff_protobuf(std::span<const std::uint8_t>) { return false; }

}  // namespace lq
