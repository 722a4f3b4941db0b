/*
 * Splits qualified names and tracks which namespace each prefix means as scopes open and close.
 * declare pushes a binding and points current_ at its index; pop_to undoes this newest first, so
 * bindings_, current_ and owned_uris_ stay in step. Lookups answer "xml" and "xmlns" before
 * consulting the table.
 */
#include "xml/xml_names.hpp"

namespace lq::xml {

std::string_view local_name(std::string_view qname) {
  const std::size_t colon = qname.rfind(':');
  return colon == std::string_view::npos ? qname : qname.substr(colon + 1);
}

std::optional<std::string_view> name_prefix(std::string_view qname) {
  const std::size_t colon = qname.rfind(':');
  if (colon == std::string_view::npos) return std::nullopt;
  return qname.substr(0, colon);
}

void XmlNamespaceStack::pop_to(std::size_t mark) {
  // With p bound at indexes 0 and 2, popping 2 points p back to 0, and popping 0 erases it.
  // Newest-first order keeps every stored previous index valid.
  while (bindings_.size() > mark) {
    const Binding& b = bindings_.back();
    if (b.previous == kNone) {
      current_.erase(b.prefix);
    } else {
      current_[b.prefix] = b.previous;
    }
    if (b.owned) owned_uris_.pop_back();
    bindings_.pop_back();
  }
}

std::optional<std::string> XmlNamespaceStack::declare(std::string_view prefix, std::string_view uri, bool copy_uri) {
  if (prefix == "xmlns") return std::string("the prefix 'xmlns' cannot be declared");
  if (prefix == "xml") {
    if (uri == kXmlNamespaceUri) return std::nullopt;  // restating the fixed binding is allowed
    return std::string("the prefix 'xml' cannot be bound to another namespace");
  }
  std::string_view stored = uri;
  // The binding must view the deque's copy, since the caller's string may be gone after the call.
  // An empty URI is not copied, and the owned flag below uses the same condition; otherwise pop_to
  // would drop another binding's string.
  if (copy_uri && !uri.empty()) stored = owned_uris_.emplace_back(uri);
  const std::size_t index = bindings_.size();
  // An existing entry keeps its first key view, which belongs to the outermost binding of that
  // prefix and so outlives the inner ones.
  auto [it, inserted] = current_.try_emplace(prefix, index);
  const std::size_t previous = inserted ? kNone : it->second;
  if (!inserted) it->second = index;
  bindings_.push_back(Binding{prefix, stored, previous, copy_uri && !uri.empty()});
  return std::nullopt;
}

std::string_view XmlNamespaceStack::bound_uri(std::string_view prefix) const {
  if (prefix == "xml") return kXmlNamespaceUri;
  if (prefix == "xmlns") return kXmlnsNamespaceUri;
  const auto it = current_.find(prefix);
  return it == current_.end() ? std::string_view{} : bindings_[it->second].uri;
}

XmlNsResolution XmlNamespaceStack::resolve_prefix(std::string_view prefix) const {
  if (prefix == "xml") return {XmlNsState::Bound, kXmlNamespaceUri, {}};
  if (prefix == "xmlns") return {XmlNsState::Bound, kXmlnsNamespaceUri, {}};
  // ":name" has an empty prefix, which no declaration can bind.
  if (!prefix.empty()) {
    const auto it = current_.find(prefix);
    // An empty URI here means an inner scope undeclared the prefix; the outer binding it shadows
    // is deliberately not consulted.
    if (it != current_.end() && !bindings_[it->second].uri.empty()) {
      return {XmlNsState::Bound, bindings_[it->second].uri, {}};
    }
  }
  return {XmlNsState::Unknown, {}, prefix};
}

XmlNsResolution XmlNamespaceStack::resolve_element(std::string_view qname) const {
  if (const auto prefix = name_prefix(qname)) return resolve_prefix(*prefix);
  // With nothing declared in scope (most documents) there is no table to look in.
  if (current_.empty()) return {};
  const auto it = current_.find(std::string_view{});
  if (it != current_.end() && !bindings_[it->second].uri.empty()) {
    return {XmlNsState::Bound, bindings_[it->second].uri, {}};
  }
  return {};
}

XmlNsResolution XmlNamespaceStack::resolve_attribute(std::string_view key) const {
  if (key == "xmlns") return {XmlNsState::Bound, kXmlnsNamespaceUri, {}};
  if (const auto prefix = name_prefix(key)) return resolve_prefix(*prefix);
  return {};
}

}  // namespace lq::xml
