// Qualified names and namespace resolution.
//
// A name "p:local" has the prefix "p" and the local name "local"; the split is at the last
// ':' (a name without ':' has no prefix). XmlNamespaceStack holds the namespace
// declarations in scope as a stack of bindings with a hash map from each prefix to its
// innermost binding, so a lookup costs one hash probe however many declarations enclose it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "xml/xml_hash.hpp"

namespace lq::xml {

inline constexpr std::string_view kXmlNamespaceUri = "http://www.w3.org/XML/1998/namespace";
inline constexpr std::string_view kXmlnsNamespaceUri = "http://www.w3.org/2000/xmlns/";

// The part after the last ':' (the whole name when it has none).
std::string_view local_name(std::string_view qname);

// The part before the last ':', or nothing when the name has no ':'.
std::optional<std::string_view> name_prefix(std::string_view qname);

enum class XmlNsState : std::uint8_t {
  Unbound,  // in no namespace
  Bound,    // in the namespace `uri`
  Unknown,  // the prefix `prefix` is not declared in scope
};

struct XmlNsResolution {
  XmlNsState state = XmlNsState::Unbound;
  std::string_view uri;     // Bound: the namespace URI (unescaped)
  std::string_view prefix;  // Unknown: the undeclared prefix, without ':'
};

class XmlNamespaceStack {
 public:
  XmlNamespaceStack() = default;
  XmlNamespaceStack(const XmlNamespaceStack&) = delete;
  XmlNamespaceStack& operator=(const XmlNamespaceStack&) = delete;

  // The number of bindings in scope; pop_to(mark()) later removes everything declared after.
  std::size_t mark() const { return bindings_.size(); }
  void pop_to(std::size_t mark);

  // Declares `prefix` (empty for the default namespace) as `uri`. The prefix view must stay
  // valid while the binding is in scope; `uri` is borrowed the same way, or copied when
  // `copy_uri` is set. An empty URI removes the binding for the scope (the prefix becomes
  // undeclared, the default namespace becomes none). Returns the description of a
  // declaration that the namespace rules forbid: rebinding "xml" or declaring "xmlns".
  std::optional<std::string> declare(std::string_view prefix, std::string_view uri, bool copy_uri);

  // The URI bound to `prefix` (empty: the default namespace) in scope; empty when none.
  std::string_view bound_uri(std::string_view prefix) const;

  XmlNsResolution resolve_element(std::string_view qname) const;
  // Attributes without a prefix are in no namespace ("xmlns" itself is in the xmlns one).
  XmlNsResolution resolve_attribute(std::string_view key) const;

 private:
  struct Binding {
    std::string_view prefix;
    std::string_view uri;
    std::size_t previous;  // index of the binding it shadows, or kNone
    bool owned;            // uri lives in owned_uris_
  };
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

  XmlNsResolution resolve_prefix(std::string_view prefix) const;

  std::vector<Binding> bindings_;
  // A deque keeps the addresses of its strings stable as it grows.
  std::deque<std::string> owned_uris_;
  std::unordered_map<std::string_view, std::size_t, KeyedStringHash, std::equal_to<>> current_;
};

}  // namespace lq::xml
