// Small pieces shared by the XML vocabulary sniffers: the folded head text, the root test
// over head bytes and the first element of a head as the pull parser reads it. All of them are pure and never fail.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "base/text_lines.hpp"
#include "sniff/sniff_text.hpp"
#include "xml/xml_names.hpp"

namespace lq::vocab_sniff {

// The head decoded as UTF-8 (ill-formed sequences replaced by U+FFFD) with ASCII A-Z
// folded to a-z.
std::string folded_head(HeadBytes head);

// Whether the first element of the head has the local name `local` (byte for byte) and,
// when `ns` is given, that namespace name.
bool root_is(HeadBytes head, std::string_view local, std::optional<std::string_view> ns = std::nullopt);

// Whether `text` contains at least one of the needles.
bool contains_any(std::string_view text, std::initializer_list<std::string_view> needles);

// The first start or empty-element tag of a head: its name as written and, when the head
// was read with namespace resolution, how that name resolves.
struct FirstElement {
  std::string name;
  xml::XmlNsState state = xml::XmlNsState::Unbound;
  std::string uri;
};

struct FirstElementOptions {
  bool resolve_namespaces = false;
  // A document type declaration before the first element ends the search with nothing.
  bool doctype_ends = false;
};

// Reads events from the start of the head up to its first start or empty-element tag.
// Nothing when the head ends first or the reader reports an error.
std::optional<FirstElement> first_element(HeadBytes head, FirstElementOptions options);

// The line walk shared by every text sniffer (src/text_lines.hpp).
using lq::any_line;

}  // namespace lq::vocab_sniff
