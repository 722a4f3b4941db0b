// The internal general entities of one document: `<!ENTITY name "literal">` declarations of
// its internal subset, and their expansion in text and attribute values.
//
// Only the standard safe form is kept. A replacement is character data: its literal may hold
// text, character references, the predefined entities and references to entities declared
// earlier in the subset. Each reference is replaced when the declaration is read, so a stored
// replacement is final text that is never parsed again: no reference can nest at use, no
// declaration can refer to itself or to a later one, and markup can never be produced.
// Refused: markup in a replacement (a '<', or a character reference to '<' or '&', which would
// be read again as markup or as a reference), parameter entities and their references,
// external identifiers (SYSTEM, PUBLIC) and unparsed entities (NDATA): nothing is ever read
// from outside the document.
//
// Three fixed bounds hold for every document: the number of declarations, the length of each
// replacement and the bytes produced by all expansions together (while the declarations are
// read and at every use), so input built to multiply text ("billion laughs") fails at once
// with a limit error.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

#include "core/error.hpp"
#include "xml/xml_escape.hpp"
#include "xml/xml_hash.hpp"

namespace lq::xml {

inline constexpr std::size_t kMaxXmlEntityDeclarations = 1024;
inline constexpr std::size_t kMaxXmlEntityReplacementBytes = 4096;
inline constexpr std::uint64_t kMaxXmlEntityExpansionBytes = 8u << 20;

// What the XML messages of a caller's format name: "{label} XML", or the label alone when it
// already ends in the word XML (the generic reader's "XML", "FHIR XML"), so that no message
// reads "XML XML".
std::string xml_message_subject(std::string_view label);

class XmlEntities final : public XmlEntityResolver {
 public:
  // `label` names the caller's format in every message; it must outlive the table.
  explicit XmlEntities(std::string_view label) : label_(label), subject_(xml_message_subject(label)) {}
  XmlEntities(const XmlEntities&) = delete;
  XmlEntities& operator=(const XmlEntities&) = delete;
  ~XmlEntities() = default;

  // Reads one entity declaration; `body` is what stands between "<!ENTITY" and the closing
  // '>'. The first declaration of a name binds; a later one is checked and counted but
  // ignored, and a declaration of a predefined entity never changes its meaning. Errors:
  // LimitExceeded for the bounds, InvalidInput for the forms refused.
  Status declare(std::string_view body);

  // The replacement of a declared entity, its length counted toward the expansion bound.
  // Nothing when no such entity is declared or when the bound is spent (then exceeded()).
  const std::string* resolve(std::string_view name) override;

  bool empty() const { return entries_.empty(); }
  bool exceeded() const { return exceeded_; }
  // The LimitExceeded error of a spent expansion bound.
  ConvertError expansion_error() const;
  // The InvalidInput error of a declaration form that is refused.
  ConvertError unsupported_error() const;
  // The InvalidInput error of a parameter entity, declared or referenced.
  ConvertError parameter_entity_error() const;

 private:
  Status count_expansion(std::uint64_t bytes);
  Status read_literal(std::string_view literal, std::string& out);

  std::string_view label_;
  std::string subject_;  // xml_message_subject of the label
  std::unordered_map<std::string, std::string, KeyedStringHash, std::equal_to<>> entries_;
  std::size_t declarations_ = 0;
  std::uint64_t expanded_bytes_ = 0;
  bool exceeded_ = false;
};

}  // namespace lq::xml
