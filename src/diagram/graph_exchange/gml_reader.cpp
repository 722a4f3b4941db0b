// The Graph Modelling Language reader: the one top-level `graph [ ... ]` container, after
// any header keys such as Creator and Version (dropped), walked once over the token list
// with an index. Nodes keep id and label, edges source, target and label; the graph keeps
// its label and direction. Nested lists are skipped by counting
// brackets, never by recursion, so deep nesting costs nothing but the scan.
#include <string>
#include <string_view>
#include <vector>

#include "base/ascii.hpp"
#include "core/page.hpp"
#include "diagram/diagram_entries.hpp"
#include "diagram/graph_exchange/exchange_state.hpp"
#include "diagram/graph_exchange/graph_exchange.hpp"
#include "diagram/graph_exchange/internal.hpp"

namespace lq {
namespace graphx {
namespace {

// Turns the token list of one text into a graph and hands it to the shared page finishing. Both
// entry points tokenize first, then build a reader over the tokens and call its run, which
// dispatches on each key of the container. The reading methods share one index, and each leaves it
// just past what it consumed, so the next one starts at a key. Errors return at once, before a
// page is drawn. A reader serves for one run, because run moves the graph, label and notices out
// of it.
constexpr std::string_view kLabel = "Graph GML";
constexpr std::string_view kOtherAttributes =
    "Graph GML attributes other than node/edge labels and directed were omitted";

// The keys of a node or edge block that the reader keeps; a later occurrence wins.
struct FieldMap {
  std::optional<std::string> id;
  // Unset and empty differ here: a node without a label shows its id, while a label given as an
  // empty string stays empty.
  std::optional<std::string> label;
  std::optional<std::string> source;
  std::optional<std::string> target;
  // Only whether this is set matters; it triggers the omission notice and its text is not used.
  std::optional<std::string> graphics;
};

class GmlReader {
 public:
  explicit GmlReader(const std::vector<std::string>& tokens) : tokens_(tokens) { graph_.directed = false; }

  ConvertResult run(PageSink& sink);

 private:
  bool at_end() const { return at_ >= tokens_.size(); }
  bool next_is_open() const { return !at_end() && tokens_[at_] == "["; }
  Status skip_list();
  Result<std::string> read_gml_scalar();
  Result<FieldMap> read_gml_field_block();
  Status read_node();
  Status read_gml_edge();
  void add_notice_once(std::string_view notice) { add_warning_to_list(notices_, notice); }

  // Held by reference, so the token list must outlive the reader; both entry points keep it in a
  // local variable.
  const std::vector<std::string>& tokens_;
  std::size_t at_ = 0;
  Graph graph_;
  std::optional<std::string> label_;
  IdSet ids_;
  std::uint64_t edge_count_ = 0;
  std::vector<std::string> notices_;
};

// From the "[" at the index to just past its matching "]".
Status GmlReader::skip_list() {
  // Callers check for "[" first, so depth is at least 1 before any "]" lowers it. For `[ a [ b ]
  // ]` it goes 1, 2, 1, 0, and the scan stops after the last bracket.
  std::size_t depth = 0;
  for (; at_ < tokens_.size(); ++at_) {
    if (tokens_[at_] == "[") {
      ++depth;
    } else if (tokens_[at_] == "]" && --depth == 0) {
      ++at_;
      return {};
    }
  }
  return ConvertError::invalid("Graph GML nested field container is not closed");
}

Result<std::string> GmlReader::read_gml_scalar() {
  if (at_end()) return ConvertError::invalid("Graph GML field is missing a value");
  const std::string& token = tokens_[at_];
  // A bracket is refused without moving the index, so it is not taken as a value.
  if (token == "[" || token == "]") return ConvertError::invalid("Graph GML field value is not scalar");
  ++at_;
  return token;
}

Result<FieldMap> GmlReader::read_gml_field_block() {
  if (!next_is_open()) return ConvertError::invalid("Graph GML node/edge must contain a bracketed field list");
  ++at_;
  FieldMap fields;
  for (;;) {
    if (at_end()) return ConvertError::invalid("Graph GML node/edge container is not closed");
    const std::string& key = tokens_[at_++];
    // Values are consumed together with their keys, so a "]" met in key position closes this block
    // and not a nested list.
    if (key == "]") return fields;
    if (equals_ascii_ci(key, "node") || equals_ascii_ci(key, "edge")) {
      // Nodes and edges nested in a block are dropped.
      if (next_is_open()) {
        LQ_TRY(skip_list());
      } else if (!at_end()) {
        ++at_;
      }
      continue;
    }
    const bool graphics = equals_ascii_ci(key, "graphics");
    if (next_is_open()) {
      // The list's contents are dropped, so a placeholder records that it was there.
      if (graphics) fields.graphics = "[graphics]";
      LQ_TRY(skip_list());
      continue;
    }
    // Even a key that is not kept must have a value here: `weight ]` fails as not scalar instead
    // of closing the block.
    LQ_ASSIGN_OR_RETURN(std::string value, read_gml_scalar());
    if (graphics) {
      fields.graphics = std::move(value);
    } else if (equals_ascii_ci(key, "id")) {
      fields.id = std::move(value);
    } else if (equals_ascii_ci(key, "label")) {
      fields.label = std::move(value);
    } else if (equals_ascii_ci(key, "source")) {
      fields.source = std::move(value);
    } else if (equals_ascii_ci(key, "target")) {
      fields.target = std::move(value);
    }
  }
}

Status GmlReader::read_node() {
  LQ_ASSIGN_OR_RETURN(FieldMap fields, read_gml_field_block());
  if (!fields.id) return ConvertError::invalid("Graph GML node is missing id");
  // An id that is present but empty passes the test above and is refused here.
  LQ_TRY(check_graph_id_length(kLabel, "node", *fields.id));
  if (fields.graphics) add_notice_once("Graph GML node graphics and coordinates were omitted");
  // Tested before the node is added: with 99999 nodes held one more fits, with 100000 the next one
  // fails.
  if (graph_.nodes.size() >= kMaxNodes) return ConvertError::limit("Graph GML exceeds 100000 nodes");
  // The set takes its own copy, so the id can still be used in the message and moved into the node
  // below.
  if (!ids_.insert(*fields.id).second) {
    return ConvertError::invalid("Graph GML node id '" + *fields.id + "' is duplicated");
  }
  GraphNode node;
  // This must come before the id is moved out on the next line, since a node without a label
  // borrows its id: id 7 alone is labelled "7".
  node.label = fields.label ? std::move(*fields.label) : *fields.id;
  node.id = std::move(*fields.id);
  graph_.nodes.push_back(std::move(node));
  return {};
}

Status GmlReader::read_gml_edge() {
  LQ_ASSIGN_OR_RETURN(FieldMap fields, read_gml_field_block());
  if (!fields.source) return ConvertError::invalid("Graph GML edge is missing source");
  if (!fields.target) return ConvertError::invalid("Graph GML edge is missing target");
  LQ_TRY(check_graph_id_length(kLabel, "edge source", *fields.source));
  LQ_TRY(check_graph_id_length(kLabel, "edge target", *fields.target));
  if (fields.graphics) add_notice_once("Graph GML edge graphics and coordinates were omitted");
  // Counts before comparing, so edge 200000 is accepted and edge 200001 fails.
  if (++edge_count_ > kMaxEdges) return ConvertError::limit("Graph GML exceeds 200000 edges");
  // The ends are not looked up yet, which lets an edge stand before the nodes it joins;
  // finish_graph_page drops those whose ends never appear.
  graph_.edges.push_back({std::move(*fields.source), std::move(*fields.target), std::move(fields.label)});
  return {};
}

ConvertResult GmlReader::run(PageSink& sink) {
  // Writers put header keys ("Creator", "Version") before the container. Each is one
  // key with one value or one list, dropped like any other attribute.
  while (!at_end() && !equals_ascii_ci(tokens_[at_], "graph") && tokens_[at_] != "[" && tokens_[at_] != "]") {
    // Steps over the key, then over its value. With `Creator "x" Version 1 graph [` the index goes
    // 0, 2, 4 and the loop stops at graph.
    ++at_;
    if (next_is_open()) {
      LQ_TRY(skip_list());
    } else if (!at_end()) {
      ++at_;
    }
    add_notice_once(kOtherAttributes);
  }
  // The length test comes first because the other two read the tokens at the index and one past
  // it.
  if (at_ + 1 >= tokens_.size() || !equals_ascii_ci(tokens_[at_], "graph") || tokens_[at_ + 1] != "[") {
    return ConvertError::invalid("Graph GML must start with graph [");
  }
  at_ += 2;
  while (!at_end()) {
    const std::string& key = tokens_[at_++];
    if (key == "]") {
      // The index is already past the closing bracket, so any token left follows the container.
      if (!at_end()) return ConvertError::invalid("Graph GML contains trailing tokens after the graph container");
      if (graph_.nodes.empty()) return ConvertError::invalid("Graph GML contains no nodes");
      graph_.title = std::move(label_);
      return finish_graph_page(std::move(graph_), ids_, std::move(notices_),
                               {kLabel, "Graph Modeling Language graph", "graph_gml"}, sink);
    }
    if (equals_ascii_ci(key, "directed")) {
      LQ_ASSIGN_OR_RETURN(const std::string value, read_gml_scalar());
      // The constructor set this to false, so a graph without the key is undirected; a repeated
      // key replaces the earlier value.
      graph_.directed = is_true_flag(value);
    } else if (equals_ascii_ci(key, "label")) {
      LQ_ASSIGN_OR_RETURN(label_, read_gml_scalar());
    } else if (equals_ascii_ci(key, "node")) {
      LQ_TRY(read_node());
    } else if (equals_ascii_ci(key, "edge")) {
      LQ_TRY(read_gml_edge());
    } else {
      if (next_is_open()) {
        LQ_TRY(skip_list());
      } else if (!at_end()) {
        ++at_;
      }
      // A comment key is dropped like the others but loses nothing of the graph, so it raises no
      // notice.
      if (!equals_ascii_ci(key, "comment")) add_notice_once(kOtherAttributes);
    }
  }
  return ConvertError::invalid("Graph GML graph container is not closed");
}

}  // namespace
}  // namespace graphx

ConvertResult convert_graphgml_text(std::string_view bytes, PageSink& sink) {
  // The path entry gets this check from read_graph_text; text already in memory needs it here
  // before tokenizing.
  LQ_TRY(graphx::check_graph_utf8(bytes, graphx::kLabel));
  LQ_ASSIGN_OR_RETURN(const std::vector<std::string> tokens, graphx::tokenize_graph_gml(bytes));
  graphx::GmlReader reader(tokens);
  return reader.run(sink);
}

ConvertResult convert_graphgml(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  LQ_ASSIGN_OR_RETURN(const std::string bytes,
                      graphx::read_graph_text(input_path, options, "Graph Modeling Language input", graphx::kLabel));
  LQ_ASSIGN_OR_RETURN(const std::vector<std::string> tokens, graphx::tokenize_graph_gml(bytes));
  graphx::GmlReader reader(tokens);
  return reader.run(sink);
}

}  // namespace lq
