// parse_xml_tree and xml_root_is: the event loop that builds the tree under its budgets.
#include "xml/xml_tree.hpp"

#include <algorithm>
#include <deque>
#include <iterator>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "base/ascii.hpp"
#include "base/text_utf8.hpp"
#include "xml/xml_attr.hpp"
#include "xml/xml_doctype.hpp"
#include "xml/xml_encoding.hpp"
#include "xml/xml_entities.hpp"
#include "xml/xml_escape.hpp"
#include "xml/xml_names.hpp"
#include "xml/xml_reader.hpp"

namespace lq::xml {
namespace {

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

std::string concat(std::initializer_list<std::string_view> parts) {
  std::string out;
  for (std::string_view p : parts) out += p;
  return out;
}

// The prefix a namespace declaration binds (empty for "xmlns"), or nothing for any other
// attribute.
std::optional<std::string_view> declared_prefix(std::string_view key) {
  if (key == "xmlns") return std::string_view{};
  if (key.substr(0, 6) == "xmlns:") return key.substr(6);
  return std::nullopt;
}

// The state of one parse: the open elements, the finished root and the counters.
class TreeBuilder {
 public:
  TreeBuilder(const XmlReader& reader, const XmlLimits& limits, std::string_view label,
              const TakeRootChild& take_root_child, XmlElementVisitor* visitor)
      : reader_(reader),
        limits_(limits),
        label_(label),
        subject_(xml_message_subject(label)),
        take_root_child_(take_root_child),
        visitor_(visitor),
        entities_(label) {}

  Status start_element(const XmlEvent& ev, bool empty);
  Status end_element();
  Status add_text(const XmlEvent& ev);
  Status add_cdata(const XmlEvent& ev);
  Status add_reference(const XmlEvent& ev);
  Result<XmlElement> finish();
  // Before the root element opens.
  bool in_prolog() const { return open_count() == 0 && !root_; }
  Status count_declaration(std::uint64_t bytes) { return count_text(bytes); }
  XmlEntities& entities() { return entities_; }
  // References to entities that the external DTD would define are kept as written.
  void pass_over_external_dtd() { external_dtd_ = true; }
  bool kept_references() const { return kept_references_; }

 private:
  Status count_text(std::uint64_t bytes);
  // `lasting`: the text is a view of the input or of the entity table, which outlive the
  // parse, so that an element's text of one piece is taken as a view and not copied.
  void append_text(std::string_view text, bool lasting = false);
  Result<std::optional<std::string_view>> resolve_xml_namespace(const XmlTag& tag);
  Status resolve_xml_namespace(const XmlTag& tag, XmlElement& element);
  Status read_attributes(const XmlTag& tag, XmlElement& element);
  Status attach_xml_element(XmlElement element);
  // Without a tree: the element is read into reused storage on the open list and handed to
  // the visitor.
  Status visit_start(const XmlEvent& ev, std::string_view local, bool empty);
  Status visit_end();
  ConvertError invalid(std::string_view what, std::string_view error) const {
    return ConvertError::invalid(concat({"invalid ", subject_, " ", what, ": ", error}));
  }

  const XmlReader& reader_;
  const XmlLimits& limits_;
  std::string_view label_;
  // What the messages name: "{label} XML" (xml_message_subject).
  std::string subject_;
  // Where the finished children of the root go, when they are not kept.
  const TakeRootChild& take_root_child_;
  // Where the elements go when no tree is built; null while one is.
  XmlElementVisitor* visitor_;
  // One open element of a reading without a tree. The levels are kept as their elements
  // close, so that the next elements at the same depths take their storage again instead of
  // allocating; a deque, so that the views of a level's values stay valid as deeper levels
  // are added. A level's views of its own strings are made as it is shown.
  struct VisitLevel {
    std::string_view name;
    std::optional<std::string_view> namespace_uri;
    // A URI that is not a view of the input is copied here (`namespace_copied`).
    std::string namespace_copy;
    bool namespace_copied = false;
    std::vector<std::pair<std::string_view, std::string_view>> attributes;
    std::deque<std::string> values;  // unescaped values, the first `values_used` in use
    std::size_t values_used = 0;
    // The text: a view while it is one lasting piece, else `text_copy` (`copied`).
    std::string_view text;
    std::string text_copy;
    bool copied = false;
    XmlVisitedElement shown() const {
      std::optional<std::string_view> uri = namespace_uri;
      if (namespace_copied) uri = namespace_copy;
      return {name, uri, attributes, copied ? std::string_view(text_copy) : text};
    }
  };
  Status visit_attributes(const XmlTag& tag, VisitLevel& level);
  Status check_attribute(const XmlAttrItem& item) const;
  // The value as the tree keeps it: the input's bytes when they hold no reference, else the
  // value unescaped into `scratch`.
  Result<std::string_view> attribute_value(const XmlAttribute& a, std::string& scratch);
  // Without a tree, the open elements are the first `visit_open_` of `visited_`.
  std::deque<VisitLevel> visited_;
  std::size_t visit_open_ = 0;
  std::size_t open_count() const { return visitor_ != nullptr ? visit_open_ : open_.size(); }
  std::vector<XmlElement> open_;
  // Finished children of all open elements, innermost last; open element i owns the run
  // that starts at first_child_[i]. A closing element takes its run in one exactly sized
  // allocation, so children vectors never grow step by step.
  std::vector<XmlElement> pending_children_;
  std::vector<std::size_t> first_child_;
  std::optional<XmlElement> root_;
  // The last namespace URI found valid that borrows from the input.
  std::string_view checked_uri_;
  std::uint64_t nodes_ = 0;
  std::uint64_t text_bytes_ = 0;
  bool external_dtd_ = false;
  bool kept_references_ = false;
  // The internal general entities of the document type declaration, if any.
  XmlEntities entities_;
};

Status TreeBuilder::count_text(std::uint64_t bytes) {
  text_bytes_ = saturating_add(text_bytes_, bytes);
  if (text_bytes_ > limits_.max_text_bytes) {
    return ConvertError::limit(
        concat({subject_, " text/attributes exceed ", std::to_string(limits_.max_text_bytes), " bytes"}));
  }
  return ok_status();
}

void TreeBuilder::append_text(std::string_view text, bool lasting) {
  // Character data outside the root is counted but kept nowhere.
  if (visitor_ != nullptr) {
    if (visit_open_ == 0 || text.empty()) return;
    VisitLevel& level = visited_[visit_open_ - 1];
    if (!level.copied && level.text.empty() && lasting) {
      level.text = text;
      return;
    }
    if (!level.copied) {
      level.text_copy.assign(level.text);
      level.copied = true;
    }
    level.text_copy.append(text);
  } else if (!open_.empty()) {
    open_.back().text.append(text);
  }
}

// The URI, valid until the next event.
Result<std::optional<std::string_view>> TreeBuilder::resolve_xml_namespace(const XmlTag& tag) {
  const XmlNsResolution ns = reader_.resolve_element(tag.name);
  switch (ns.state) {
    case XmlNsState::Unbound: return std::optional<std::string_view>();
    case XmlNsState::Unknown:
      return ConvertError::invalid(
          concat({subject_, " uses an undeclared namespace prefix '", utf8_lossy(ns.prefix), "'"}));
    case XmlNsState::Bound:
      // A URI written without references is a view of the input, whose bytes never change:
      // once checked, the same view is not checked again for the elements in its scope.
      if (ns.uri.data() != checked_uri_.data() || ns.uri.size() != checked_uri_.size()) {
        if (auto fault = utf8_error_text(ns.uri)) return invalid("name", *fault);
        if (reader_.offset_of(ns.uri) < reader_.input().size()) checked_uri_ = ns.uri;
      }
      return std::optional<std::string_view>(ns.uri);
  }
  return std::optional<std::string_view>();
}

Status TreeBuilder::resolve_xml_namespace(const XmlTag& tag, XmlElement& element) {
  LQ_ASSIGN_OR_RETURN(const std::optional<std::string_view> uri, resolve_xml_namespace(tag));
  if (uri) element.namespace_uri.emplace(*uri);
  return ok_status();
}

Status TreeBuilder::check_attribute(const XmlAttrItem& item) const {
  if (!item.ok()) return invalid("attribute", xml_attr_fault_text(item) + reader_.location_text(item.attr.offset));
  const XmlAttribute& a = item.attr;
  if (auto fault = utf8_error_text(a.key)) return invalid("name", *fault);
  if (auto fault = utf8_error_text(a.raw_value))
    return invalid("attribute value", *fault + reader_.location_text(a.offset));
  return ok_status();
}

Result<std::string_view> TreeBuilder::attribute_value(const XmlAttribute& a, std::string& scratch) {
  if (a.raw_value.find('&') == std::string_view::npos) return a.raw_value;
  scratch.clear();
  if (const auto prefix = declared_prefix(a.key); prefix && !entities_.empty()) {
    // The reader expanded this namespace declaration when it bound the prefix; its value
    // is taken from there, so each expansion is made and counted once.
    scratch.assign(reader_.bound_uri(*prefix));
  } else if (auto fault = unescape_xml_into(a.raw_value, scratch, entities_.empty() ? nullptr : &entities_)) {
    if (entities_.exceeded()) return entities_.expansion_error();
    return invalid("attribute value", *fault + reader_.location_text(a.offset));
  }
  return std::string_view(scratch);
}

Status TreeBuilder::read_attributes(const XmlTag& tag, XmlElement& element) {
  XmlAttrIter it = tag.attrs(true);
  std::string scratch;
  while (auto item = it.next()) {
    LQ_TRY(check_attribute(*item));
    const XmlAttribute& a = item->attr;
    LQ_ASSIGN_OR_RETURN(const std::string_view value, attribute_value(a, scratch));
    LQ_TRY(count_text(saturating_add(a.key.size(), value.size())));
    element.attributes.emplace(std::string(a.key), std::string(value));
  }
  return ok_status();
}

Status TreeBuilder::visit_attributes(const XmlTag& tag, VisitLevel& level) {
  level.attributes.clear();
  level.values_used = 0;
  if (tag.attributes.empty()) return ok_status();
  XmlAttrIter it = tag.attrs(true);
  while (auto item = it.next()) {
    LQ_TRY(check_attribute(*item));
    const XmlAttribute& a = item->attr;
    std::string_view value = a.raw_value;
    if (value.find('&') != std::string_view::npos) {
      // The deque keeps each string in place as more are added, so the views stay valid.
      if (level.values_used == level.values.size()) level.values.emplace_back();
      LQ_ASSIGN_OR_RETURN(value, attribute_value(a, level.values[level.values_used++]));
    }
    LQ_TRY(count_text(saturating_add(a.key.size(), value.size())));
    level.attributes.emplace_back(a.key, value);
  }
  return ok_status();
}

Status TreeBuilder::start_element(const XmlEvent& ev, bool empty) {
  if (saturating_add(nodes_, 1) > limits_.max_nodes || open_count() >= limits_.max_depth) {
    return ConvertError::limit(concat({subject_, " node/depth limit exceeded"}));
  }
  ++nodes_;
  const std::string_view local = local_name(ev.tag.name);
  if (auto fault = utf8_error_text(local)) return invalid("name", *fault);
  if (visitor_ != nullptr) return visit_start(ev, local, empty);
  // Below the root an element is built where it will stay until its parent closes: an
  // open one at the top of the open list, an empty one in its parent's run of children.
  // A failure leaves a partial element there, but ends the parse.
  if (!open_.empty()) {
    XmlElement& element = empty ? pending_children_.emplace_back() : open_.emplace_back();
    element.name.assign(local);
    LQ_TRY(resolve_xml_namespace(ev.tag, element));
    LQ_TRY(read_attributes(ev.tag, element));
    if (!empty) {
      first_child_.push_back(pending_children_.size());
    } else if (open_.size() == 1 && take_root_child_) {
      XmlElement child = std::move(pending_children_.back());
      pending_children_.pop_back();
      return take_root_child_(open_.front(), std::move(child));
    }
    return ok_status();
  }
  XmlElement element;
  element.name.assign(local);
  LQ_TRY(resolve_xml_namespace(ev.tag, element));
  LQ_TRY(read_attributes(ev.tag, element));
  if (empty) return attach_xml_element(std::move(element));
  open_.push_back(std::move(element));
  first_child_.push_back(pending_children_.size());
  return ok_status();
}

Status TreeBuilder::visit_start(const XmlEvent& ev, std::string_view local, bool empty) {
  if (visit_open_ == visited_.size()) visited_.emplace_back();
  VisitLevel& level = visited_[visit_open_++];
  level.name = local;
  level.text = {};
  level.copied = false;
  level.text_copy.clear();
  LQ_ASSIGN_OR_RETURN(level.namespace_uri, resolve_xml_namespace(ev.tag));
  level.namespace_copied = level.namespace_uri && reader_.offset_of(*level.namespace_uri) >= reader_.input().size();
  // A URI the reader unescaped lives in its bindings, which deeper elements may move.
  if (level.namespace_copied) level.namespace_copy.assign(*level.namespace_uri);
  LQ_TRY(visit_attributes(ev.tag, level));
  LQ_TRY(visitor_->open(level.shown(), visit_open_ - 1));
  return empty ? visit_end() : ok_status();
}

Status TreeBuilder::visit_end() {
  const VisitLevel& done = visited_[visit_open_ - 1];
  const XmlVisitedElement shown = done.shown();
  LQ_TRY(visitor_->close(shown, visit_open_ - 1));
  --visit_open_;
  if (visit_open_ > 0) return ok_status();
  // The root is kept, childless, for the checks of a second root and of the end.
  XmlElement root;
  root.name.assign(shown.name);
  if (shown.namespace_uri) root.namespace_uri.emplace(*shown.namespace_uri);
  for (const auto& [key, value] : shown.attributes) root.attributes.emplace(std::string(key), std::string(value));
  root.text.assign(shown.text);
  return attach_xml_element(std::move(root));
}

Status TreeBuilder::attach_xml_element(XmlElement element) {
  if (!open_.empty()) {
    pending_children_.push_back(std::move(element));
    return ok_status();
  }
  if (root_) return ConvertError::invalid(concat({subject_, " has multiple root elements"}));
  root_ = std::move(element);
  return ok_status();
}

Status TreeBuilder::end_element() {
  if (open_count() == 0) return ConvertError::invalid(concat({subject_, " has an unmatched closing tag"}));
  if (visitor_ != nullptr) return visit_end();
  XmlElement& done = open_.back();
  const auto first = pending_children_.begin() + static_cast<std::ptrdiff_t>(first_child_.back());
  first_child_.pop_back();
  done.children.reserve(static_cast<std::size_t>(pending_children_.end() - first));
  done.children.insert(done.children.end(), std::make_move_iterator(first),
                       std::make_move_iterator(pending_children_.end()));
  pending_children_.erase(first, pending_children_.end());
  if (open_.size() == 2 && take_root_child_) {
    XmlElement child = std::move(done);
    open_.pop_back();
    return take_root_child_(open_.front(), std::move(child));
  }
  if (open_.size() > 1) {
    // Moved straight from the open list into its parent's run.
    pending_children_.push_back(std::move(done));
    open_.pop_back();
    return ok_status();
  }
  XmlElement root = std::move(done);
  open_.pop_back();
  return attach_xml_element(std::move(root));
}

Status TreeBuilder::add_text(const XmlEvent& ev) {
  if (auto fault = utf8_error_text(ev.content)) {
    return invalid("text", *fault + reader_.location_text(ev.offset));
  }
  // The reader delivers references as their own events, so a text event holds no '&';
  // unescaping is kept for text that arrives otherwise.
  if (ev.content.find('&') == std::string_view::npos) {
    LQ_TRY(count_text(ev.content.size()));
    append_text(ev.content, true);
    return ok_status();
  }
  auto text = unescape_xml(ev.content);
  if (!text.ok()) return invalid("entity", text.error().message + reader_.location_text(ev.offset));
  LQ_TRY(count_text(text->size()));
  append_text(*text);
  return ok_status();
}

Status TreeBuilder::add_cdata(const XmlEvent& ev) {
  if (auto fault = utf8_error_text(ev.content)) {
    return invalid("CDATA", *fault + reader_.location_text(ev.offset));
  }
  LQ_TRY(count_text(ev.content.size()));
  append_text(ev.content, true);
  return ok_status();
}

Status TreeBuilder::add_reference(const XmlEvent& ev) {
  if (!entities_.empty() && !ev.content.empty() && ev.content[0] != '#' && !is_predefined_entity(ev.content)) {
    if (const std::string* declared = entities_.resolve(ev.content)) {
      LQ_TRY(count_text(declared->size()));
      append_text(*declared, true);
      return ok_status();
    }
    if (entities_.exceeded()) return entities_.expansion_error();
  }
  if (external_dtd_ && !ev.content.empty() && ev.content[0] != '#' && !is_predefined_entity(ev.content)) {
    // A name only the unread DTD could define: shown as it is written.
    LQ_TRY(count_text(ev.content.size() + 2));
    append_text(concat({"&", ev.content, ";"}));
    kept_references_ = true;
    return ok_status();
  }
  LQ_ASSIGN_OR_RETURN(std::string text, resolve_entity_ref(ev.content, label_));
  LQ_TRY(count_text(text.size()));
  append_text(text);
  return ok_status();
}

Result<XmlElement> TreeBuilder::finish() {
  if (open_count() > 0) return ConvertError::invalid(concat({subject_, " ended with unclosed elements"}));
  if (!root_) return ConvertError::invalid(concat({subject_, " document is empty"}));
  return std::move(*root_);
}

ConvertError too_many_events(std::string_view label, std::uint64_t max_events) {
  return ConvertError::limit(concat({label, " exceeds ", std::to_string(max_events), " XML events"}));
}

// Whether a declaration's content (the bytes after "<!DOCTYPE") holds an internal subset: a
// '[' outside its quoted literals.

}  // namespace

Result<XmlElement> parse_xml_tree(std::string_view bytes, const XmlLimits& limits, std::string_view label) {
  return parse_xml_tree(bytes, limits, label, XmlTreeOptions{});
}

Result<XmlElement> parse_xml_tree(std::string_view bytes, const XmlLimits& limits, std::string_view label,
                                  const XmlTreeOptions& tree_options) {
  return parse_xml_tree(bytes, limits, label, tree_options, nullptr);
}

namespace {

// The event loop of every reading: a tree, a tree whose root's children are handed over, or
// no tree at all with `visitor`.
Result<XmlElement> read_xml(std::string_view bytes, const XmlLimits& limits, std::string_view label,
                            const XmlTreeOptions& tree_options, const TakeRootChild& take_root_child,
                            XmlElementVisitor* visitor) {
  if (limits.max_events == 0) return too_many_events(label, limits.max_events);
  // A document in an encoding of one byte a character is read as its UTF-8 text; every view
  // the reading hands out borrows from that text, which lives until the reading ends.
  LQ_ASSIGN_OR_RETURN(const std::optional<std::string> decoded, xml_document_as_utf8(bytes));
  if (decoded) bytes = *decoded;
  XmlReaderOptions options;
  options.resolve_namespaces = true;
  XmlReader reader(bytes, options);
  TreeBuilder builder(reader, limits, label, take_root_child, visitor);
  std::uint64_t events = 1;  // the event about to be read
  bool doctype_seen = false;
  bool stray_text = false;
  for (;;) {
    auto next = reader.next();
    if (!next.ok()) {
      // A namespace declaration that spent the expansion bound fails as every other use.
      if (builder.entities().exceeded()) return builder.entities().expansion_error();
      return next.error();
    }
    const XmlEvent& ev = *next;
    switch (ev.kind) {
      case XmlEventKind::Start: LQ_TRY(builder.start_element(ev, false)); break;
      case XmlEventKind::Empty: LQ_TRY(builder.start_element(ev, true)); break;
      case XmlEventKind::End: LQ_TRY(builder.end_element()); break;
      case XmlEventKind::Text:
        if (builder.in_prolog() && !stray_text) {
          stray_text = std::any_of(ev.content.begin(), ev.content.end(), [](char c) { return !is_xml_white_space(c); });
        }
        LQ_TRY(builder.add_text(ev));
        break;
      case XmlEventKind::CData: LQ_TRY(builder.add_cdata(ev)); break;
      case XmlEventKind::Reference: LQ_TRY(builder.add_reference(ev)); break;
      case XmlEventKind::Comment:
      case XmlEventKind::Declaration:
      case XmlEventKind::ProcessingInstruction: break;
      case XmlEventKind::DocType:
        // One declaration in the prolog is read when it pulls in nothing from outside: its
        // internal general entities are kept for the references that follow, and an
        // external DTD it names is passed over with a notice, never fetched. Every other
        // declaration is refused.
        if (doctype_seen || !builder.in_prolog()) {
          return ConvertError::invalid(concat({label, " document type declarations are not supported"}));
        }
        doctype_seen = true;
        LQ_TRY(builder.count_declaration(ev.content.size()));
        {
          bool external_dtd = false;
          LQ_TRY(read_doctype(ev.content, builder.entities(), &external_dtd));
          if (external_dtd) {
            builder.pass_over_external_dtd();
            if (tree_options.notices != nullptr) tree_options.notices->push_back(std::string(kExternalDtdIgnored));
          }
          // Namespace declarations are resolved by the reader, so it sees the entities too.
          if (!builder.entities().empty()) reader.set_entities(&builder.entities());
        }
        break;
      case XmlEventKind::Eof:
        // Text where the root element should be: the input is not XML at all.
        if (stray_text && builder.in_prolog()) {
          return ConvertError::invalid(concat({label, " input is not XML: text stands where the root element should"}));
        }
        if (builder.kept_references() && tree_options.notices != nullptr) {
          tree_options.notices->push_back(std::string(kExternalEntitiesShown));
        }
        return builder.finish();
    }
    events = saturating_add(events, 1);
    if (events > limits.max_events) return too_many_events(label, limits.max_events);
  }
}

}  // namespace

Result<XmlElement> parse_xml_tree(std::string_view bytes, const XmlLimits& limits, std::string_view label,
                                  const XmlTreeOptions& tree_options, const TakeRootChild& take_root_child) {
  return read_xml(bytes, limits, label, tree_options, take_root_child, nullptr);
}

Result<XmlElement> visit_xml_elements(std::string_view bytes, const XmlLimits& limits, std::string_view label,
                                      const XmlTreeOptions& tree_options, XmlElementVisitor& visitor) {
  return read_xml(bytes, limits, label, tree_options, nullptr, &visitor);
}

namespace {

// What xml_root_is asks of a document: the name of its first element and the namespace
// that name resolves to.
struct FirstTag {
  bool found = false;
  std::string name;
  bool bound = false;
  std::string uri;
};

FirstTag read_first_tag(std::string_view bytes) {
  // Internal entities are read as the tree reads them, so a root whose namespace
  // declarations use them ("&rdf;") is recognised; a declaration the tree refuses lends none.
  XmlEntities entities("XML");
  XmlReaderOptions options;
  options.resolve_namespaces = true;
  XmlReader reader(bytes, options);
  for (;;) {
    auto ev = reader.next();
    if (!ev.ok() || ev->kind == XmlEventKind::Eof) return {};
    if (ev->kind == XmlEventKind::DocType) {
      if (read_doctype(ev->content, entities).ok() && !entities.empty()) reader.set_entities(&entities);
      continue;
    }
    if (!ev->is_tag()) continue;
    FirstTag tag;
    tag.found = true;
    tag.name = std::string(ev->tag.name);
    const XmlNsResolution res = reader.resolve_element(ev->tag.name);
    tag.bound = res.state == XmlNsState::Bound;
    if (tag.bound) tag.uri = std::string(res.uri);
    return tag;
  }
}

// Format detection asks of one file head whether its root is the element of each of many
// vocabularies: the first tag of a short document is read once and kept, with a copy of the
// bytes it was read from, for the next question about the same bytes.
constexpr std::size_t kRememberedBytes = 8192;

struct RememberedTag {
  bool valid = false;
  std::string bytes;
  FirstTag tag;
};

thread_local RememberedTag remembered_tag;

}  // namespace

bool xml_root_is(std::string_view bytes, std::string_view local, std::optional<std::string_view> ns) {
  FirstTag fresh;
  const FirstTag* tag = &fresh;
  if (bytes.size() <= kRememberedBytes) {
    RememberedTag& kept = remembered_tag;
    if (!kept.valid || std::string_view(kept.bytes) != bytes) {
      kept.valid = false;
      kept.tag = read_first_tag(bytes);
      kept.bytes.assign(bytes);
      kept.valid = true;
    }
    tag = &kept.tag;
  } else {
    fresh = read_first_tag(bytes);
  }
  if (!tag->found) return false;
  if (ns && (!tag->bound || tag->uri != *ns)) return false;
  return local_name(tag->name) == local;
}

}  // namespace lq::xml
