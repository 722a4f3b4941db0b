// OPC relationship parts (".rels"): parsing them under an event budget and resolving a
// relationship's target to a part name inside the package.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

#include "core/error.hpp"
#include "zip/opc_package.hpp"

namespace lq {

// The relationship part of the package itself, read under this cap (or the package's
// smaller one).
inline constexpr std::uint64_t kRootRelsMaxBytes = 1048576;
inline constexpr std::string_view kRootRelsPart = "_rels/.rels";

struct PackageRelationship {
  std::string target;    // the Target attribute as written, not resolved
  std::string rel_type;  // the Type attribute; empty when absent
  bool external = false; // TargetMode equals "External" ignoring ASCII case
};

// Relationship Id -> relationship, from one relationship part.
using RelationshipMap = std::unordered_map<std::string, PackageRelationship>;

// Reads every start or empty-element tag whose local name is "Relationship", wherever it
// stands; one with a non-empty Id and Target is stored under its Id (a later one replaces
// an earlier one). Events are counted from 1, end of input included: a budget of 0 or more
// events than the budget is LimitExceeded "relationship XML for {source} exceeds {budget}
// events". A document type declaration is InvalidInput "relationship XML document type
// declarations are not supported"; a syntax error is the parser's Xml error.
Result<RelationshipMap> parse_relationships(std::span<const std::uint8_t> bytes, std::string_view source,
                                            std::uint64_t event_budget);

// The relationships of "_rels/.rels" (a missing part is the Zip not-found error); the
// source name in the budget message is empty.
Result<RelationshipMap> read_root_rels(const OpcPackage& package, std::uint64_t event_budget);

// The relationships of a part, read under `cap`; empty when the part has no relationship part.
Result<RelationshipMap> read_part_rels(const OpcPackage& package, std::string_view part,
                                       std::uint64_t event_budget, std::uint64_t cap);

// The resolved part name of an internal relationship; nothing for an unknown Id, an
// external relationship or a target that does not resolve.
std::optional<std::string> resolve_rel_id(const RelationshipMap& rels, std::string_view id,
                                          std::string_view source_part);

// The raw target of an external relationship, borrowed from the map; nothing otherwise.
std::optional<std::string_view> external_rel_target(const RelationshipMap& rels, std::string_view id);

}  // namespace lq
