// Content sniffers of the XML vocabularies (first group), asked by format detection in its
// fixed order. Each is a pure yes-or-no question: it changes nothing, keeps nothing and never
// fails; an input that is empty, too short, not text or malformed answers no.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "xml/xml_tree.hpp"

namespace lq {

// One relationship of a package relationship part: Id, Type and Target as written.
struct AasxRelationship {
  std::string id;
  std::string type;
  std::string target;
};

// The relationships of a parsed relationship part that have a non-empty Type and Target,
// in document order. Never fails.
std::vector<AasxRelationship> sniff_aasx(const xml::XmlElement& rels_root);

bool sniff_alto(std::span<const std::uint8_t> head);
bool sniff_cda(std::span<const std::uint8_t> head);
bool sniff_cml(std::span<const std::uint8_t> head);
bool sniff_dmn(std::span<const std::uint8_t> head);
bool sniff_dublin_core(std::span<const std::uint8_t> head);
bool sniff_ead(std::span<const std::uint8_t> head);
bool sniff_jdf(std::span<const std::uint8_t> head);
bool sniff_opensearch(std::span<const std::uint8_t> head);
bool sniff_pvd(std::span<const std::uint8_t> head);
bool sniff_qif(std::span<const std::uint8_t> head);
bool sniff_spreadsheetml(std::span<const std::uint8_t> head);
bool sniff_tbx(std::span<const std::uint8_t> head);
bool sniff_tei(std::span<const std::uint8_t> head);
bool sniff_ubl(std::span<const std::uint8_t> head);
bool sniff_xdp(std::span<const std::uint8_t> head);
bool sniff_xjdf(std::span<const std::uint8_t> head);
bool sniff_xmi(std::span<const std::uint8_t> head);
bool sniff_xml(std::span<const std::uint8_t> head);
bool sniff_xmp(std::span<const std::uint8_t> head);
bool sniff_xsd(std::span<const std::uint8_t> head);

}  // namespace lq
