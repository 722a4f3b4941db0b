// The event loop of the GEXF, XGMML and GraphML readers: one pass of the pull parser over
// the text in memory, no tree. Character data between two pieces of markup (references
// included) is gathered into one run, trimmed of XML white space and unescaped before the
// handlers see it, so "Tom &amp; Jerry" reaches a label whole. Every event counts against
// a fixed budget; open elements are bounded by their own depth counter.
#include <string>
#include <string_view>

#include "base/ascii.hpp"
#include "core/page.hpp"
#include "diagram/diagram_entries.hpp"
#include "diagram/graph_exchange/exchange_state.hpp"
#include "diagram/graph_exchange/graph_exchange.hpp"
#include "diagram/graph_exchange/internal.hpp"
#include "xml/xml_escape.hpp"
#include "xml/xml_names.hpp"
#include "xml/xml_reader.hpp"

namespace lq {
namespace graphx {
namespace {

// The row order is part of the contract: vocabulary_text() indexes this table by the numeric value
// of the enum, so a row moved or inserted out of step hands one format the names and messages of
// another. The root name and the source format are separate columns because they can differ, as
// XGMML has the root "graph" but the format "xgmml".
constexpr VocabularyText kVocabularies[] = {
    {Vocabulary::Gexf, "GEXF", "gexf", "gexf", "GEXF node is missing its id", "GEXF edge is missing its source",
     "GEXF edge is missing its target", "GEXF root element must be gexf", "GEXF input"},
    {Vocabulary::Xgmml, "XGMML", "graph", "xgmml", "XGMML node is missing its id", "XGMML edge is missing its source",
     "XGMML edge is missing its target", "XGMML root element must be graph", "XGMML input"},
    {Vocabulary::Graphml, "GraphML", "graphml", "graphml", "GraphML node is missing its id attribute",
     "GraphML edge is missing its source attribute", "GraphML edge is missing its target attribute",
     "GraphML root element must be graphml", "GraphML input"},
};

// Serves one document: the counters, the pending run and the state are never reset. The input is
// held only as a view, so the caller's bytes must stay alive until run() returns.
class EventLoop {
 public:
  EventLoop(std::string_view input, const VocabularyText& text) : input_(input), text_(text), state_(text) {}

  ConvertResult run(PageSink& sink);

 private:
  Status count(std::uint64_t n);
  Status flush_text();
  Status check_root(std::string_view local) const;

  std::string_view input_;
  const VocabularyText& text_;
  ExchangeState state_;
  // The end of input is counted in advance.
  std::uint64_t events_ = 1;
  // Raised by start tags and lowered by end tags; self-closing elements leave it alone.
  std::size_t depth_ = 0;
  bool root_seen_ = false;
  // The character data run being gathered: [run_start_, run_end_) of the input.
  std::size_t run_start_ = 0;
  std::size_t run_end_ = 0;
  bool in_run_ = false;
};

// Adds first and compares afterwards, so a total exactly at the limit still passes. A document
// holding just one self-closing root comes to 3: 1 preset for the end of input and 2 for the
// element.
Status EventLoop::count(std::uint64_t n) {
  events_ += n;
  if (events_ > kMaxXmlEvents) return ConvertError::limit(std::string(text_.name) + " exceeds 1000000 XML events");
  return {};
}

// Only the first element is tested, since root_seen_ is set once its handler has succeeded. The
// comparison is exact, so the case of the root name matters.
Status EventLoop::check_root(std::string_view local) const {
  if (!root_seen_ && local != text_.root) return ConvertError::invalid(std::string(text_.root_message));
  return {};
}

// One gathered run is one event; a run of only white space is none.
Status EventLoop::flush_text() {
  if (!in_run_) return {};
  in_run_ = false;
  // Trimming comes before unescaping, so white space written as a character reference, such as
  // &#32;, survives at the edges of a label.
  const std::string_view raw = trim_xml_white_space(input_.substr(run_start_, run_end_ - run_start_));
  if (raw.empty()) return {};
  // The run is unescaped before the state decides whether it wants the text, so a bad entity fails
  // the conversion even where the text would be dropped.
  Result<std::string> text = xml::unescape_xml(raw);
  if (!text.ok())
    return ConvertError::invalid("invalid " + std::string(text_.name) + " entity: " + text.error().message);
  LQ_TRY(state_.append_label_text(*text));
  return count(1);
}

ConvertResult EventLoop::run(PageSink& sink) {
  xml::XmlReaderOptions options;
  options.check_end_names = true;
  xml::XmlReader reader(input_, options);
  for (;;) {
    Result<xml::XmlEvent> next = reader.next();
    if (!next.ok())
      return ConvertError::invalid("invalid " + std::string(text_.name) + " XML: " + next.error().message);
    const xml::XmlEvent& event = *next;
    if (event.kind == xml::XmlEventKind::Text || event.kind == xml::XmlEventKind::Reference) {
      // The start is fixed by the first piece and the end moves with each later one. If "Tom "
      // starts at 10 and " Jerry" at 19, the run ends up as [10, 25), including the reference
      // between them.
      if (!in_run_) run_start_ = event.offset;
      run_end_ = event.offset + event.raw.size();
      in_run_ = true;
      continue;
    }
    // Must come before the event is handled: an end tag switches label gathering off, and a start
    // tag may redirect it, so text flushed later would be lost or land in the wrong label.
    LQ_TRY(flush_text());
    switch (event.kind) {
      case xml::XmlEventKind::Start: {
        const std::string_view local = xml::local_name(event.tag.name);
        LQ_TRY(check_root(local));
        // Incremented before the test, so an element at the limit is accepted and the next deeper
        // one is refused.
        if (++depth_ > kMaxXmlDepth) {
          return ConvertError::limit(std::string(text_.name) + " XML nesting exceeds 128 levels");
        }
        LQ_TRY(state_.read_graph_element_start(local, event.tag));
        root_seen_ = true;
        LQ_TRY(count(1));
        break;
      }
      // Handled as a start followed at once by its end, and charged 2 events like a written-out
      // pair. A self-closing node is therefore complete before the next event is read.
      case xml::XmlEventKind::Empty: {
        const std::string_view local = xml::local_name(event.tag.name);
        LQ_TRY(check_root(local));
        LQ_TRY(state_.read_graph_element_start(local, event.tag));
        state_.read_graph_element_end(local);
        root_seen_ = true;
        LQ_TRY(count(2));
        break;
      }
      case xml::XmlEventKind::End:
        state_.read_graph_element_end(xml::local_name(event.tag.name));
        // The counter is unsigned; without the guard a stray end would wrap it to a huge value and
        // the next start tag would fail the depth test.
        if (depth_ > 0) --depth_;
        LQ_TRY(count(1));
        break;
      case xml::XmlEventKind::CData:
        // CDATA goes in as written, neither trimmed nor unescaped, so "&amp;" inside it stays five
        // characters.
        LQ_TRY(state_.append_label_text(event.content));
        LQ_TRY(count(1));
        break;
      case xml::XmlEventKind::DocType:
        return ConvertError::unsupported(std::string(text_.name) +
                                         " DTD and external entity declarations are unsupported");
      // The sole successful way out of the loop. Text still pending has already been flushed
      // above.
      case xml::XmlEventKind::Eof: return state_.finish(root_seen_, sink);
      default:  // comments, the XML declaration, processing instructions
        LQ_TRY(count(1));
        break;
    }
  }
}

ConvertResult convert_exchange_text(std::string_view bytes, Vocabulary vocabulary, PageSink& sink) {
  const VocabularyText& text = vocabulary_text(vocabulary);
  LQ_TRY(check_graph_utf8(bytes, text.name));
  EventLoop loop(bytes, text);
  return loop.run(sink);
}

// The string read from the path is owned here and outlives the loop, which only views it. Unlike
// the in-memory route, the options are handed on to the reading step.
ConvertResult convert_exchange_path(const Path& path, const ConvertOptions& options, Vocabulary vocabulary,
                                    PageSink& sink) {
  const VocabularyText& text = vocabulary_text(vocabulary);
  LQ_ASSIGN_OR_RETURN(const std::string bytes, read_graph_text(path, options, text.input_label, text.name));
  EventLoop loop(bytes, text);
  return loop.run(sink);
}

}  // namespace

const VocabularyText& vocabulary_text(Vocabulary vocabulary) {
  return kVocabularies[static_cast<std::size_t>(vocabulary)];
}

}  // namespace graphx

// The public entry points differ only in the vocabulary they pass; everything else is shared, so a
// change to one format belongs in the table or in ExchangeState.
ConvertResult convert_gexf_text(std::string_view bytes, PageSink& sink) {
  return graphx::convert_exchange_text(bytes, graphx::Vocabulary::Gexf, sink);
}
ConvertResult convert_xgmml_text(std::string_view bytes, PageSink& sink) {
  return graphx::convert_exchange_text(bytes, graphx::Vocabulary::Xgmml, sink);
}
ConvertResult convert_graphml_text(std::string_view bytes, PageSink& sink) {
  return graphx::convert_exchange_text(bytes, graphx::Vocabulary::Graphml, sink);
}

ConvertResult convert_gexf(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  return graphx::convert_exchange_path(input_path, options, graphx::Vocabulary::Gexf, sink);
}
ConvertResult convert_xgmml(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  return graphx::convert_exchange_path(input_path, options, graphx::Vocabulary::Xgmml, sink);
}
ConvertResult convert_graphml(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  return graphx::convert_exchange_path(input_path, options, graphx::Vocabulary::Graphml, sink);
}

}  // namespace lq
