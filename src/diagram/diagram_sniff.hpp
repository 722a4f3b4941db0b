// Content sniffers of the graph diagrams and process models, asked by format detection in its
// fixed order. Each is a pure yes-or-no question: it changes nothing, keeps nothing and never
// fails; an input that is empty, too short, not text or malformed answers no.
#pragma once

#include <cstdint>
#include <span>

#include "xml/xml_attributes.hpp"

namespace lq {

bool sniff_gexf(std::span<const std::uint8_t> head);
bool sniff_graphgml(std::span<const std::uint8_t> head);
bool sniff_graphml(std::span<const std::uint8_t> head);
bool sniff_projectxml(std::span<const std::uint8_t> head);
bool sniff_xgmml(std::span<const std::uint8_t> head);

// Whether a start tag declares the Microsoft Project XML namespace (either URI scheme)
// through `xmlns` or any `xmlns:` prefix, the value compared as written. Malformed
// attributes are skipped; the prefix of the tag itself is not looked at.
bool declares_project_namespace(const xml::XmlTag& tag);

}  // namespace lq
