// Content sniffers of the XML vocabularies (second group), asked by format detection in its
// fixed order. Each is a pure yes-or-no question: it changes nothing, keeps nothing and never
// fails; an input that is empty, too short, not text or malformed answers no.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace lq {

bool sniff_b2mml(std::span<const std::uint8_t> head);
bool sniff_biopax(std::span<const std::uint8_t> head);
bool sniff_cellml(std::span<const std::uint8_t> head);
bool sniff_gbxml(std::span<const std::uint8_t> head);
bool sniff_junit(std::span<const std::uint8_t> head);
bool sniff_mathml(std::span<const std::uint8_t> head);
bool sniff_mets(std::span<const std::uint8_t> head);
bool sniff_mods(std::span<const std::uint8_t> head);
bool sniff_onix(std::span<const std::uint8_t> head);
bool sniff_opml(std::span<const std::uint8_t> head);
// Whether the (already lower-cased) text holds an opening tag of `name`: "<" and the name
// followed by tab, line feed, form feed, carriage return, space, '/' or '>'.
bool head_contains_tag(std::string_view text, std::string_view name);
bool sniff_reqif(std::span<const std::uint8_t> head);
bool sniff_saml(std::span<const std::uint8_t> head);
bool sniff_sbml(std::span<const std::uint8_t> head);
bool sniff_sedml(std::span<const std::uint8_t> head);
bool sniff_wadl(std::span<const std::uint8_t> head);
bool sniff_wsdl(std::span<const std::uint8_t> head);
bool sniff_xacml(std::span<const std::uint8_t> head);
bool sniff_xbrl(std::span<const std::uint8_t> head);
bool sniff_xdmf(std::span<const std::uint8_t> head);
bool sniff_xfdf(std::span<const std::uint8_t> head);
bool sniff_xpdl(std::span<const std::uint8_t> head);
bool sniff_xproc(std::span<const std::uint8_t> head);
bool sniff_xsl_fo(std::span<const std::uint8_t> head);
bool sniff_xslt(std::span<const std::uint8_t> head);

}  // namespace lq
