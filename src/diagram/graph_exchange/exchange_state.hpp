// The state of one GEXF, XGMML or GraphML read and its per-element handlers. The event loop
// (exchange_reader.cpp) feeds it start and end tags by local name and the text of label
// elements; the state keeps only the pending node and edge, the finished nodes and edges,
// the id set, counters and notice flags.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/converter.hpp"
#include "diagram/graph.hpp"
#include "diagram/graph_exchange/internal.hpp"
#include "xml/xml_attributes.hpp"

namespace lq::graphx {

// The value of the first well-formed attribute whose local name equals `name` ignoring
// ASCII case, unescaped; nothing when none matches, or when the first match cannot be
// unescaped. Attributes whose name is not UTF-8 are skipped.
std::optional<std::string> find_attribute_ignore_case(const xml::XmlTag& tag, std::string_view name);

// GEXF `mode`: "dynamic" in any ASCII case.
bool is_dynamic_mode(std::string_view value);
// XGMML `directed`: absent means true; otherwise the trimmed value must be "true", "TRUE"
// or "1".
bool is_true_flag(const std::optional<std::string>& value);

class ExchangeState {
 public:
  explicit ExchangeState(const VocabularyText& text) : text_(text) { graph_.directed = false; }

  Status read_graph_element_start(std::string_view local, const xml::XmlTag& tag);
  void read_graph_element_end(std::string_view local);
  Status append_label_text(std::string_view text);
  // The end-of-input checks and notices, then the page.
  ConvertResult finish(bool root_seen, PageSink& sink);

 private:
  enum class LabelMode : std::uint8_t { None, NodeLabel, EdgeLabel };
  struct PendingNode {
    std::string id;
    std::string label;
    GraphNodeShape shape = GraphNodeShape::Rectangle;
  };
  struct PendingEdge {
    std::string from;
    std::string to;
    std::optional<std::string> label;
  };

  ConvertError fail_limit(std::string_view rest) const;
  Status start_node(const xml::XmlTag& tag);
  Status start_edge(const xml::XmlTag& tag);
  Status start_graph(const xml::XmlTag& tag);
  Result<std::optional<std::string>> read_label_attribute(const xml::XmlTag& tag) const;
  void note_edge_direction_override(const xml::XmlTag& tag);
  void set_flags(std::string_view local);
  void finish_node();
  void finish_edge();

  const VocabularyText& text_;
  Graph graph_;
  std::optional<std::string> name_;
  std::optional<PendingNode> node_;
  std::optional<PendingEdge> edge_;
  IdSet ids_;
  std::uint64_t edge_count_ = 0;
  std::uint64_t nested_depth_ = 0;
  std::uint64_t nested_total_ = 0;
  std::uint64_t extra_graphs_ = 0;
  LabelMode mode_ = LabelMode::None;
  bool graph_seen_ = false;
  bool dynamics_ = false;    // GEXF spells or a dynamic mode
  bool attributes_ = false;  // GEXF attribute declarations or values
  bool att_ = false;         // XGMML att elements
  bool graphics_ = false;    // XGMML graphics and layout elements
  std::vector<std::string> notices_;
};

}  // namespace lq::graphx
