/*
 * Decides from the first bytes of an input whether it belongs to one of several XML vocabularies.
 * Most sniffers pair two signs, a root name or tag text and a namespace text, because either one
 * alone also occurs in other documents. Tag and namespace texts are searched as substrings of the
 * folded head, so those needles must be lower case, while root names keep their own case. Two
 * sniffers inspect the first element directly instead. No state is shared, so the sniffers can run
 * in any order.
 */
#include "document/xml_vocab2_sniff.hpp"

#include <optional>
#include <string>

#include "document/xml_vocab_support.hpp"
#include "sniff_text.hpp"

namespace lq {
namespace {

using vocab_sniff::contains_any;
using vocab_sniff::folded_head;
using vocab_sniff::root_is;

// Namespace texts as the sniffers search them (lower case, scheme and often the first host
// label dropped), and the few namespace names that are compared whole.
constexpr std::string_view kB2mmlCore = "mesa.org/xml/b2mml";
// The text stops before the level number, so a namespace ending in biopax-level2 or biopax-level3
// matches alike.
constexpr std::string_view kBiopaxFragment = "biopax.org/release/biopax-level";
constexpr std::string_view kCellmlFragment = "cellml.org/cellml";
constexpr std::string_view kGbxmlFragment = "gbxml.org/schema";
constexpr std::string_view kMathmlFragment = "www.w3.org/1998/math/mathml";
constexpr std::string_view kOnixFragment = "ns.editeur.org/onix";
// Upper-case letters are kept because this name is compared whole with the resolved namespace; it
// would not be found in folded text.
constexpr std::string_view kReqifNs = "http://www.omg.org/spec/ReqIF/20110401/reqif.xsd";
// A stem without level or version, so ".../sbml/level2" and ".../sbml/level3/version1/core" both
// contain it.
constexpr std::string_view kSbmlStem = "sbml.org/sbml";
constexpr std::string_view kSedmlFragment = "sed-ml.org/sed-ml";
constexpr std::string_view kWadlNs = "wadl.dev.java.net/2009/02";
// The trailing slash belongs to the 1.1 name, while the 2.0 name below has none.
constexpr std::string_view kWsdl11Ns = "http://schemas.xmlsoap.org/wsdl/";
constexpr std::string_view kWsdl20Ns = "http://www.w3.org/ns/wsdl";
constexpr std::string_view kXbrlInstanceNs = "http://www.xbrl.org/2003/instance";
constexpr std::string_view kXfdfFragment = "adobe.com/xfdf";
constexpr std::string_view kWfmcDomain = "wfmc.org";
constexpr std::string_view kXprocNs = "www.w3.org/ns/xproc";
constexpr std::string_view kXslFoFragment = "w3.org/1999/xsl/format";
constexpr std::string_view kXsltFragment = "w3.org/1999/xsl/transform";

bool is_tag_end(char c) {
  return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ' || c == '/' || c == '>';
}

}  // namespace

bool sniff_b2mml(std::span<const std::uint8_t> head) {
  const std::string text = folded_head(head);
  return contains(text, kB2mmlCore) &&
         contains_any(text, {"productionschedule", "productionperformance", "materialdefinition", "equipment"});
}

// The needle "<rdf" also covers a root written without the rdf prefix.
bool sniff_biopax(std::span<const std::uint8_t> head) {
  const std::string text = folded_head(head);
  return contains(text, kBiopaxFragment) && (contains(text, "rdf:rdf") || contains(text, "<rdf"));
}

// A root called model says little by itself, so the namespace text has to confirm it.
bool sniff_cellml(std::span<const std::uint8_t> head) {
  return root_is(head, "model") && contains(folded_head(head), kCellmlFragment);
}

bool sniff_gbxml(std::span<const std::uint8_t> head) {
  return root_is(head, "gbXML") && contains(folded_head(head), kGbxmlFragment);
}

// Goes by the root name alone and asks for no namespace. Both a set of suites and a single suite
// are accepted as root.
bool sniff_junit(std::span<const std::uint8_t> head) {
  const std::optional<vocab_sniff::FirstElement> first =
      vocab_sniff::first_element(head, {.resolve_namespaces = false, .doctype_ends = true});
  if (!first) return false;
  const std::string_view local = xml::local_name(first->name);
  return local == "testsuites" || local == "testsuite";
}

bool sniff_mathml(std::span<const std::uint8_t> head) {
  return root_is(head, "math") && contains(folded_head(head), kMathmlFragment);
}

bool sniff_mets(std::span<const std::uint8_t> head) {
  return root_is(head, "mets") && contains_any(folded_head(head), {"<filesec", "<structmap"});
}

// A single record and a collection have different roots, so both are tried before the text search.
bool sniff_mods(std::span<const std::uint8_t> head) {
  if (!root_is(head, "mods") && !root_is(head, "modsCollection")) return false;
  return contains_any(folded_head(head), {"<titleinfo", "<datafield", "<name"});
}

bool sniff_onix(std::span<const std::uint8_t> head) {
  return root_is(head, "ONIXMessage") && contains(folded_head(head), kOnixFragment);
}

// Finds a whole tag name, not just a prefix. For "head" in "<header><head>" the first hit at 0 is
// followed by "e" and is rejected; the search resumes at 1, hits at 8, and the ">" at 13 gives
// true.
bool head_contains_tag(std::string_view text, std::string_view name) {
  std::string needle = "<";
  needle += name;
  std::size_t from = 0;
  for (;;) {
    const std::size_t at = text.find(needle, from);
    if (at == std::string_view::npos) return false;
    const std::size_t after = at + needle.size();
    // The size test comes first, as a hit at the very end of text has no next character to read.
    if (after < text.size() && is_tag_end(text[after])) return true;
    // Moving past the rejected hit guarantees progress; searching from the same place would loop
    // forever.
    from = at + 1;
  }
}

bool sniff_opml(std::span<const std::uint8_t> head) {
  if (!root_is(head, "opml")) return false;
  const std::string text = folded_head(head);
  if (!contains_any(text, {"version=\"1.0\"", "version='1.0'", "version=\"2.0\"", "version='2.0'"})) return false;
  // The whole-name test matters here, since a plain search for "<head" would also accept
  // "<header>".
  return head_contains_tag(text, "head") && head_contains_tag(text, "body");
}

bool sniff_reqif(std::span<const std::uint8_t> head) {
  const std::optional<vocab_sniff::FirstElement> first =
      vocab_sniff::first_element(head, {.resolve_namespaces = true, .doctype_ends = false});
  // The optional is tested first, so a head without a usable first element answers no before its
  // fields are read. Name and namespace are then compared exactly, including case.
  return first && first->name == "REQ-IF" && first->state == xml::XmlNsState::Bound && first->uri == kReqifNs;
}

// The descriptor names carry no "<", so a prefixed tag such as "<md:EntityDescriptor" matches too.
bool sniff_saml(std::span<const std::uint8_t> head) {
  const std::string text = folded_head(head);
  return contains_any(text, {"entitydescriptor", "entitiesdescriptor"}) && contains(text, "saml:2.0:metadata");
}

bool sniff_sbml(std::span<const std::uint8_t> head) {
  return root_is(head, "sbml") && contains(folded_head(head), kSbmlStem);
}

bool sniff_sedml(std::span<const std::uint8_t> head) {
  return root_is(head, "sedML") && contains(folded_head(head), kSedmlFragment);
}

bool sniff_wadl(std::span<const std::uint8_t> head) {
  return root_is(head, "application") && contains(folded_head(head), kWadlNs);
}

// Each root name is tied to its own namespace: definitions with the 2.0 name, or description with
// the 1.1 name, answers no.
bool sniff_wsdl(std::span<const std::uint8_t> head) {
  return root_is(head, "definitions", kWsdl11Ns) || root_is(head, "description", kWsdl20Ns);
}

// "<policy" is a prefix search, so a "<PolicySet" root also satisfies it after folding.
bool sniff_xacml(std::span<const std::uint8_t> head) {
  const std::string text = folded_head(head);
  return contains(text, "<policy") && contains(text, "xacml:3.0:core:schema");
}

bool sniff_xbrl(std::span<const std::uint8_t> head) {
  return root_is(head, "xbrl") && contains(folded_head(head), kXbrlInstanceNs);
}

bool sniff_xdmf(std::span<const std::uint8_t> head) {
  return root_is(head, "Xdmf") && contains(folded_head(head), "version=");
}

bool sniff_xfdf(std::span<const std::uint8_t> head) {
  return root_is(head, "xfdf") && contains(folded_head(head), kXfdfFragment);
}

// Package is a common root name, so the domain text has to tell this vocabulary apart.
bool sniff_xpdl(std::span<const std::uint8_t> head) {
  return root_is(head, "Package") && contains(folded_head(head), kWfmcDomain);
}

bool sniff_xproc(std::span<const std::uint8_t> head) {
  const std::string text = folded_head(head);
  return contains_any(text, {"<p:declare-step", "<p:pipeline"}) && contains(text, kXprocNs);
}

// A stylesheet that generates formatting objects can hold both texts as well, so this and
// sniff_xslt may both answer yes for one input.
bool sniff_xsl_fo(std::span<const std::uint8_t> head) {
  const std::string text = folded_head(head);
  return contains_any(text, {"<fo:root", "<root"}) && contains(text, kXslFoFragment);
}

// Covers the usual xsl prefix and an unprefixed stylesheet; another prefix, as in "<t:stylesheet",
// matches none of the needles.
bool sniff_xslt(std::span<const std::uint8_t> head) {
  const std::string text = folded_head(head);
  return contains_any(text, {"<xsl:stylesheet", "<xsl:transform", "<stylesheet"}) && contains(text, kXsltFragment);
}

}  // namespace lq
