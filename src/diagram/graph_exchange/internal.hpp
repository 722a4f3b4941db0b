// Private to the graph exchange readers: the per-vocabulary table of the three XML readers,
// the id set and id-length check they share with the bracketed-text reader, and the page
// finishing every one of them ends with.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "core/converter.hpp"
#include "core/error.hpp"
#include "diagram/graph.hpp"
#include "xml/xml_hash.hpp"

namespace lq::graphx {

// Caps of the XML readers, fixed whatever the options say (the byte cap is also the
// bracketed-text reader's).
inline constexpr std::uint64_t kMaxInputBytes = 67108864;
inline constexpr std::uint64_t kMaxXmlEvents = 1000000;
inline constexpr std::size_t kMaxXmlDepth = 128;
inline constexpr std::size_t kMaxNodes = 100000;
inline constexpr std::size_t kMaxEdges = 200000;
inline constexpr std::size_t kMaxIdBytes = 4096;
inline constexpr std::size_t kMaxLabelBytes = 1048576;

enum class Vocabulary : std::uint8_t { Gexf, Xgmml, Graphml };

// What differs between the three XML vocabularies besides the handlers' own branches.
struct VocabularyText {
  Vocabulary vocabulary;
  std::string_view name;           // the word every message starts with: "GEXF"
  std::string_view root;           // local name of the root element
  std::string_view source_format;  // page source format and format id
  std::string_view missing_id;
  std::string_view missing_source;
  std::string_view missing_target;
  std::string_view root_message;
  std::string_view input_label;
};

const VocabularyText& vocabulary_text(Vocabulary vocabulary);

// Node ids come from the input: the keyed hash keeps a crafted id list from degrading the
// table into collision chains.
using IdSet = std::unordered_set<std::string, xml::KeyedStringHash, std::equal_to<>>;

// "{label} {what} id is empty or exceeds 4096 bytes" (InvalidInput) unless the id is 1 to
// 4096 bytes long.
Status check_graph_id_length(std::string_view label, std::string_view what, std::string_view id);

// The words of one finished page.
struct GraphPageText {
  std::string_view label;          // message word: "GEXF", "Graph GML"
  std::string_view kind;           // "GEXF graph", "Graph Modeling Language graph"
  std::string_view source_format;  // "gexf", "graph_gml"
};

// The steps every reader ends with: edges whose ends name no node in `ids` are removed
// (with the notice "{label} omitted {n} edge(s) referencing unknown nodes"), the notices
// are sorted and de-duplicated, the graph is drawn, the page is named, described and given
// the notices, and it goes to the sink. `graph.title` holds the graph's name, if any.
// Returns the sorted notices, or the error of the renderer or the sink.
ConvertResult finish_graph_page(Graph graph, const IdSet& ids, std::vector<std::string> notices,
                                const GraphPageText& text, PageSink& sink);

// Reads the bytes of the file under min(max_input_bytes, 64 MiB) with the input label and
// checks UTF-8: InvalidInput "{name} input must be UTF-8: {decoder's description}".
Result<std::string> read_graph_text(const Path& path, const ConvertOptions& options, std::string_view input_label,
                                    std::string_view name);
// The UTF-8 check alone, for text already in memory.
Status check_graph_utf8(std::string_view bytes, std::string_view name);

// Caps of the bracketed Graph Modelling Language text.
inline constexpr std::size_t kMaxGmlTokens = 1000000;
inline constexpr std::size_t kMaxGmlBareToken = 4096;
inline constexpr std::size_t kMaxGmlQuoted = 1048576;

// The whole text as tokens: "[" and "]" alone, quoted values with their escapes processed
// (quotes dropped), bare words as written; comments and white space dropped. Fails on the
// first token over its cap, an unclosed quote or an empty token (a form feed).
Result<std::vector<std::string>> tokenize_graph_gml(std::string_view text);

}  // namespace lq::graphx
