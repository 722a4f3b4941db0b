// The steps the graph exchange readers share: the bounded read with its UTF-8 check, the
// id-length check, and the finishing of the one page (edge filter, notices, drawing,
// stamping, emitting).
#include <algorithm>
#include <string>
#include <utility>

#include "base/text_utf8.hpp"
#include "core/page.hpp"
#include "core/page_sink.hpp"
#include "core/read_input.hpp"
#include "diagram/graph_exchange/graph_exchange.hpp"
#include "diagram/graph_exchange/internal.hpp"
#include "xml/xml_encoding.hpp"

namespace lq {

// Supplies the common start and end of a graph read: a file becomes checked UTF-8 text, and a
// finished graph becomes one emitted page. Between the two, readers validate ids with the length
// check and collect the id set that the finishing step uses to filter edges. Nothing is kept
// between calls; the graph and notices are passed by value and consumed.
std::vector<std::string> sort_dedup_strings(std::vector<std::string> list) {
  std::stable_sort(list.begin(), list.end());
  // std::unique removes only neighbouring duplicates, so it relies on the sort above.
  list.erase(std::unique(list.begin(), list.end()), list.end());
  return list;
}

namespace graphx {

Status check_graph_utf8(std::string_view bytes, std::string_view name) {
  if (auto fault = utf8_error_text(bytes)) {
    return ConvertError::invalid(std::string(name) + " input must be UTF-8: " + *fault);
  }
  return {};
}

Result<std::string> read_graph_text(const Path& path, const ConvertOptions& options, std::string_view input_label,
                                    std::string_view name) {
  // The smaller cap wins: an option of 1 MiB limits the read to 1 MiB, while one of 100 MiB still
  // stops at 64 MiB.
  LQ_ASSIGN_OR_RETURN(
      auto bytes,
      read_input_bounded(path, std::min<std::uint64_t>(options.max_input_bytes, kMaxInputBytes), input_label));
  std::string text(bytes.begin(), bytes.end());
  // A document in UTF-16 or a declared single-byte encoding is read as its UTF-8 text.
  LQ_ASSIGN_OR_RETURN(std::optional<std::string> decoded, xml::xml_document_as_utf8(text));
  if (decoded) text = std::move(*decoded);
  // Checked after decoding, since the raw bytes of a UTF-16 file would fail.
  LQ_TRY(check_graph_utf8(text, name));
  return text;
}

Status check_graph_id_length(std::string_view label, std::string_view what, std::string_view id) {
  // Both bounds are inclusive in bytes, not characters: 4096 bytes pass, 4097 fail.
  if (!id.empty() && id.size() <= kMaxIdBytes) return {};
  std::string message(label);
  message += ' ';
  message += what;
  message += " id is empty or exceeds ";
  message += std::to_string(kMaxIdBytes);
  message += " bytes";
  return ConvertError::invalid(std::move(message));
}

ConvertResult finish_graph_page(Graph graph, const IdSet& ids, std::vector<std::string> notices,
                                const GraphPageText& text, PageSink& sink) {
  // Taken before the erase, as the difference gives the number in the notice: 10 edges before and
  // 7 after report 3.
  const std::size_t before = graph.edges.size();
  std::erase_if(graph.edges,
                [&ids](const GraphEdge& edge) { return !ids.contains(edge.from) || !ids.contains(edge.to); });
  if (const std::size_t removed = before - graph.edges.size(); removed > 0) {
    notices.push_back(std::string(text.label) + " omitted " + std::to_string(removed) +
                      " edge(s) referencing unknown nodes");
  }
  // Runs after the edge notice is added so that it is sorted in with the rest.
  notices = sort_dedup_strings(std::move(notices));

  LQ_ASSIGN_OR_RETURN(Page page, render_graph_diagram(graph, sink.body_format()));
  page.source_format = std::string(text.source_format);
  page.embedded_source.reset();
  // An empty title counts as none and the page is named by its kind; a title "Roads" under "Graph
  // GML" gives "Graph GML — Roads".
  if (graph.title && !graph.title->empty()) {
    page.title = std::string(text.label) + " \u2014 " + *graph.title;
  } else {
    page.title = std::string(text.kind);
  }
  // The edge count is the one left after filtering, so it matches what was drawn.
  page.description = std::string(text.kind) + " with " + std::to_string(graph.nodes.size()) + " nodes and " +
                     std::to_string(graph.edges.size()) + " edges";
  for (const std::string& notice : notices) add_warning_str(page, notice);
  // Emitting comes last because the page is moved away here; the notices were copied onto it and
  // are also returned.
  LQ_TRY(sink.emit_page(std::move(page)));
  return notices;
}

}  // namespace graphx
}  // namespace lq
