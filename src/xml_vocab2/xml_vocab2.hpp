// Content sniffers of the XML vocabularies (second group), asked by format detection in its
// fixed order. Each is a pure yes-or-no question: it changes nothing, keeps nothing and never
// fails; an input that is empty, too short, not text or malformed answers no.
//
// Converter entries of this family, called by the dispatch table. An entry whose reader is
// not part of this build yet answers Unsupported, naming its format id, and emits nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "core/converter.hpp"
#include "xml/xml_tree.hpp"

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
// The value of the attribute whose key, after its last ':', equals `name` under ASCII case
// folding (the lookup of the SBML and SED-ML readers for level and version); nothing when
// none does.
std::optional<std::string_view> sbml_attr_ci(const xml::XmlAttributeMap& attributes, std::string_view name);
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

ConvertResult convert_xfdf(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_mathml(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_reqif(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_xbrl(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_b2mml(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_gbxml(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_onix(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_xpdl(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_mets(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_mods(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_wsdl(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_opml(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_junit(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_sbml(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_cellml(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_sedml(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_omex(const Path& input_path, const ConvertOptions& options, PageSink& sink);
// The OMEX entry over archive bytes already read (the input cap is the caller's).
ConvertResult convert_omex_bytes(std::vector<std::uint8_t> bytes, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_xdmf(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_biopax(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_xslt(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_xsl_fo(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_xproc(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_wadl(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_saml(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_xacml(const Path& input_path, const ConvertOptions& options, PageSink& sink);

}  // namespace lq
