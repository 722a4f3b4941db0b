// Per-element handlers of the GEXF, XGMML and GraphML readers. The three vocabularies share
// the node and edge life cycle; they differ in where labels come from, which attribute
// gives the graph's direction and name, and which elements only mark detail as left out.
#include "diagram/graph_exchange/exchange_state.hpp"

#include <string>
#include <utility>

#include "base/ascii.hpp"
#include "base/text_utf8.hpp"
#include "xml/xml_names.hpp"

namespace lq::graphx {
namespace {

// Stops at the maximum instead of wrapping to 0, which finish() would take to mean that nothing
// was omitted.
void saturating_increment(std::uint64_t& counter) {
  if (counter != UINT64_MAX) ++counter;
}

// GraphML `shape type`, lower-cased: the outline it names, rectangle for anything else.
GraphNodeShape shape_code(std::string_view lowered) {
  if (lowered == "roundrectangle" || lowered == "roundedrectangle" || lowered == "rounded") {
    return GraphNodeShape::RoundedRectangle;
  }
  if (lowered == "ellipse" || lowered == "circle") return GraphNodeShape::Circle;
  if (lowered == "diamond") return GraphNodeShape::Diamond;
  if (lowered == "cylinder" || lowered == "database") return GraphNodeShape::Cylinder;
  return GraphNodeShape::Rectangle;
}

// A missing value is not undirected, so graphs that leave the attribute out come out directed.
bool is_undirected(const std::optional<std::string>& value) { return value && equals_ascii_ci(*value, "undirected"); }

}  // namespace

// Matches on the local name without regard to case, so ID="a" answers a search for "id"; the first
// match in the tag wins. Attributes that fail to parse or have a key that is not UTF-8 are passed
// over. A matching attribute whose value cannot be decoded ends the search and looks to the caller
// like a missing one.
std::optional<std::string> find_attribute_ignore_case(const xml::XmlTag& tag, std::string_view name) {
  xml::XmlAttrIter attrs = tag.attrs(true);
  while (auto item = attrs.next()) {
    if (!item->ok() || !is_valid_utf8(item->attr.key)) continue;
    if (!equals_ascii_ci(xml::local_name(item->attr.key), name)) continue;
    Result<std::string> value = item->attr.value();
    if (!value.ok()) return std::nullopt;
    return std::move(value).value();
  }
  return std::nullopt;
}

bool is_dynamic_mode(std::string_view value) { return equals_ascii_ci(value, "dynamic"); }

// Absent means true. A present value counts as true only in the three spellings listed, after
// trimming: " 1 " is true, "yes" is false.
bool is_true_flag(const std::optional<std::string>& value) {
  if (!value) return true;
  const std::string_view trimmed = trim_unicode_white_space(*value);
  return trimmed == "true" || trimmed == "TRUE" || trimmed == "1";
}

// The rest is glued straight onto the format name, so it has to bring its own leading space.
ConvertError ExchangeState::fail_limit(std::string_view rest) const {
  return ConvertError::limit(std::string(text_.name) + std::string(rest));
}

Result<std::optional<std::string>> ExchangeState::read_label_attribute(const xml::XmlTag& tag) const {
  std::optional<std::string> label = find_attribute_ignore_case(tag, "label");
  if (label && label->size() > kMaxLabelBytes) return fail_limit(" label exceeds 1048576 bytes");
  return label;
}

// Element names are compared exactly, unlike attribute names. The first three are common to all
// vocabularies; the branches below mainly choose which buffer append_label_text() fills next. A
// branch whose condition fails leaves mode_ as it was, so the label text of a nested node is
// normally dropped.
Status ExchangeState::read_graph_element_start(std::string_view local, const xml::XmlTag& tag) {
  if (local == "node") return start_node(tag);
  if (local == "edge") return start_edge(tag);
  if (local == "graph") return start_graph(tag);
  const bool graphml = text_.vocabulary == Vocabulary::Graphml;
  if (!graphml && local == "label") {
    if (node_ && nested_depth_ == 0) {
      // The element replaces a label that came from the attribute: label="A" with a label element
      // holding "B" gives "B".
      node_->label.clear();
      mode_ = LabelMode::NodeLabel;
    } else if (edge_) {
      edge_->label.emplace();
      mode_ = LabelMode::EdgeLabel;
    }
  } else if (graphml && local == "data") {
    // The first data child with text labels a node; every data child of an edge adds to
    // its label.
    if (node_ && nested_depth_ == 0 && node_->label.empty()) {
      mode_ = LabelMode::NodeLabel;
    } else if (edge_) {
      mode_ = LabelMode::EdgeLabel;
    }
  } else if (graphml && local == "label") {
    if (edge_) {
      // Starts the edge label afresh, discarding what data children have gathered so far.
      edge_->label.emplace();
      mode_ = LabelMode::EdgeLabel;
    }
  } else if (graphml && local == "nodelabel") {
    if (node_ && nested_depth_ == 0) {
      // Overrides text already taken from data. When several of these occur in one node, each
      // clears the one before, so the last remains.
      node_->label.clear();
      mode_ = LabelMode::NodeLabel;
    }
  } else if (graphml && local == "shape") {
    if (node_ && nested_depth_ == 0) {
      // Without a type attribute the shape stays as it was; an unknown type sets a rectangle.
      if (auto type = find_attribute_ignore_case(tag, "type")) node_->shape = shape_code(ascii_lower(*type));
    }
  } else {
    set_flags(local);
  }
  return {};
}

// Records only that such detail occurred. Each flag becomes a single notice in finish(), however
// many elements raised it.
void ExchangeState::set_flags(std::string_view local) {
  switch (text_.vocabulary) {
    case Vocabulary::Gexf:
      if (local == "spell" || local == "spells") dynamics_ = true;
      if (local == "attvalue" || local == "attvalues" || local == "attributes") attributes_ = true;
      break;
    case Vocabulary::Xgmml:
      if (local == "att") att_ = true;
      if (local == "graphics" || local == "position" || local == "size" || local == "Line" || local == "Shape") {
        graphics_ = true;
      }
      break;
    case Vocabulary::Graphml: break;
  }
}

Status ExchangeState::start_node(const xml::XmlTag& tag) {
  if (node_) {
    // A node inside a node: compound layout is not drawn, so it is only counted.
    saturating_increment(nested_depth_);
    saturating_increment(nested_total_);
    return {};
  }
  // Nested nodes never enter ids_, so its size is the number of nodes accepted so far.
  if (ids_.size() >= kMaxNodes) return fail_limit(" exceeds 100000 nodes");
  std::optional<std::string> id = find_attribute_ignore_case(tag, "id");
  if (!id) return ConvertError::invalid(std::string(text_.missing_id));
  LQ_TRY(check_graph_id_length(text_.name, "node", *id));
  // The set takes a copy, which leaves the id usable for the message here and for the move into
  // the pending node below.
  if (!ids_.insert(*id).second) {
    return ConvertError::invalid(std::string(text_.name) + " node id '" + *id + "' is duplicated");
  }
  PendingNode node;
  node.id = std::move(*id);
  if (text_.vocabulary != Vocabulary::Graphml) {
    LQ_ASSIGN_OR_RETURN(std::optional<std::string> label, read_label_attribute(tag));
    if (label) node.label = std::move(*label);
  }
  // Set last, so a node becomes pending only after every check has passed.
  node_ = std::move(node);
  return {};
}

Status ExchangeState::start_edge(const xml::XmlTag& tag) {
  if (edge_) return {};
  if (edge_count_ >= kMaxEdges) return fail_limit(" exceeds 200000 edges");
  std::optional<std::string> source = find_attribute_ignore_case(tag, "source");
  if (!source) return ConvertError::invalid(std::string(text_.missing_source));
  std::optional<std::string> target = find_attribute_ignore_case(tag, "target");
  if (!target) return ConvertError::invalid(std::string(text_.missing_target));
  LQ_TRY(check_graph_id_length(text_.name, "edge source", *source));
  LQ_TRY(check_graph_id_length(text_.name, "edge target", *target));
  // The end points are not looked up in ids_ here, as an edge may be written before its nodes.
  // ids_ is handed to finish_graph_page() at the end.
  PendingEdge edge{std::move(*source), std::move(*target), std::nullopt};
  if (text_.vocabulary == Vocabulary::Graphml) {
    note_edge_direction_override(tag);
  } else {
    LQ_ASSIGN_OR_RETURN(edge.label, read_label_attribute(tag));
  }
  edge_ = std::move(edge);
  saturating_increment(edge_count_);
  return {};
}

// Compares with the graph default known at this moment and leaves the edge itself unchanged. In a
// directed graph, directed="false" on an edge yields the notice; directed="1" does not.
void ExchangeState::note_edge_direction_override(const xml::XmlTag& tag) {
  const std::optional<std::string> value = find_attribute_ignore_case(tag, "directed");
  if (!value) return;
  const std::string lowered = ascii_lower(*value);
  const bool directed = lowered == "true" || lowered == "1";
  if (directed != graph_.directed) {
    add_warning_to_list(notices_, "GraphML per-edge directed overrides were flattened to the graph default");
  }
}

Status ExchangeState::start_graph(const xml::XmlTag& tag) {
  switch (text_.vocabulary) {
    case Vocabulary::Gexf: {
      if (graph_seen_) return ConvertError::unsupported("GEXF multiple graph elements are unsupported");
      graph_seen_ = true;
      // Only "undirected" turns direction off; any other value, or none, leaves the graph
      // directed.
      graph_.directed = !is_undirected(find_attribute_ignore_case(tag, "defaultedgetype"));
      name_ = find_attribute_ignore_case(tag, "id");
      if (auto mode = find_attribute_ignore_case(tag, "mode"); mode && is_dynamic_mode(*mode)) dynamics_ = true;
      break;
    }
    case Vocabulary::Xgmml: {
      // In XGMML the root is itself the graph element, so this also refuses a graph nested inside
      // it.
      if (graph_seen_) return ConvertError::unsupported("XGMML multiple graph elements are unsupported");
      graph_seen_ = true;
      graph_.directed = is_true_flag(find_attribute_ignore_case(tag, "directed"));
      name_ = find_attribute_ignore_case(tag, "label");
      // The id serves as the title only when there is no label.
      if (!name_) name_ = find_attribute_ignore_case(tag, "id");
      break;
    }
    case Vocabulary::Graphml: {
      if (graph_seen_) saturating_increment(extra_graphs_);
      graph_seen_ = true;
      graph_.directed = !is_undirected(find_attribute_ignore_case(tag, "edgedefault"));
      // The first id found is kept; a later graph can supply the name only while none has been
      // found.
      if (!name_) name_ = find_attribute_ignore_case(tag, "id");
      break;
    }
  }
  return {};
}

void ExchangeState::read_graph_element_end(std::string_view local) {
  if (local == "node") {
    // Inner nodes are closed first; the pending node is finished only once the depth is back at 0.
    if (nested_depth_ > 0) {
      --nested_depth_;
    } else if (node_) {
      finish_node();
    }
    return;
  }
  if (local == "edge") {
    if (edge_) finish_edge();
    return;
  }
  const bool label_end = text_.vocabulary == Vocabulary::Graphml
                             ? local == "data" || local == "label" || local == "nodelabel"
                             : local == "label";
  // Gathering stops at the end of any label element. In GraphML, text that follows a nodelabel
  // inside the same data element is therefore ignored.
  if (label_end) mode_ = LabelMode::None;
}

// Nodes enter the graph in the order their elements close. The label is a view into node_, so it
// has to be copied before the reset. An empty or blank label becomes "node".
void ExchangeState::finish_node() {
  GraphNode node;
  node.id = std::move(node_->id);
  const std::string_view label = trim_unicode_white_space(node_->label);
  node.label = label.empty() ? std::string("node") : std::string(label);
  node.shape = node_->shape;
  graph_.nodes.push_back(std::move(node));
  node_.reset();
}

void ExchangeState::finish_edge() {
  GraphEdge edge;
  edge.from = std::move(edge_->from);
  edge.to = std::move(edge_->to);
  // A label of only white space is no label; any other is kept as written.
  if (edge_->label && !trim_unicode_white_space(*edge_->label).empty()) edge.label = std::move(edge_->label);
  graph_.edges.push_back(std::move(edge));
  edge_.reset();
}

Status ExchangeState::append_label_text(std::string_view text) {
  // Text outside a label element is ordinary input and is dropped without an error.
  if (mode_ == LabelMode::None || text.empty()) return {};
  std::string* buffer = nullptr;
  if (mode_ == LabelMode::NodeLabel) {
    // The mode alone does not prove that a node is open, so the optional is tested before its
    // buffer is used.
    if (!node_) return {};
    buffer = &node_->label;
  } else {
    if (!edge_) return {};
    // Created only when text arrives, so an edge whose data children are empty keeps no label at
    // all.
    if (!edge_->label) edge_->label.emplace();
    buffer = &*edge_->label;
  }
  // Tested before appending, over everything gathered so far: a label split into many runs or
  // CDATA sections meets the same limit as one long piece.
  if (buffer->size() + text.size() > kMaxLabelBytes) return fail_limit(" label exceeds 1048576 bytes");
  buffer->append(text);
  return {};
}

// Call once, after the last event: the graph, the notices and the name are moved out. The checks
// run from general to specific, so input without a root is reported as empty and not as lacking
// nodes.
ConvertResult ExchangeState::finish(bool root_seen, PageSink& sink) {
  const std::string name(text_.name);
  if (!root_seen) return ConvertError::invalid(name + " input is empty");
  // A pending element here means its end never came, and its content has not reached graph_.
  if (node_ || edge_) return ConvertError::invalid(name + " input ended inside a node or edge");
  if (graph_.nodes.empty()) return ConvertError::invalid(name + " contains no nodes");
  if (nested_total_ > 0) {
    notices_.push_back(name + " omitted " + std::to_string(nested_total_) +
                       " nested node element(s); compound-node layout is not reconstructed");
  }
  // This flag and the next three are raised only under their own vocabulary, so the fixed format
  // names in these messages always fit.
  if (dynamics_)
    notices_.emplace_back("GEXF dynamic spells/time attributes were omitted; the static topology is shown");
  if (attributes_) notices_.emplace_back("GEXF node/edge attributes were omitted from the diagram labels");
  if (att_) notices_.emplace_back("XGMML node/edge att attributes were omitted from diagram labels");
  if (graphics_) {
    notices_.emplace_back("XGMML graphics and layout coordinates were omitted; an automatic layered layout was used");
  }
  if (extra_graphs_ > 0) {
    notices_.push_back("GraphML omitted " + std::to_string(extra_graphs_) +
                       " nested graph element(s); only the first graph is rendered");
  }
  graph_.title = std::move(name_);
  const std::string kind = name + " graph";
  return finish_graph_page(std::move(graph_), ids_, std::move(notices_), {text_.name, kind, text_.source_format}, sink);
}

}  // namespace lq::graphx
