// XML reading speed: a document of 1,000,000 events through the pull parser alone and into
// a tree, one start tag with 1,000,000 attributes (duplicate check and attribute map), and
// 1,000,000 namespace declarations in scope for the elements that use them. Where the build
// finds libxml2, its streaming reader over the same bytes serves as a yardstick.
//
// libxml2 2.9 compares every attribute and every namespace declaration of a tag with all
// earlier ones, so its tag benchmarks run at smaller sizes that show the growth.
//
// Text between two tags made of n runs with a reference after each ("a&amp;" n times), at n
// and 10n: through the pull parser and the tree, and end to end through the SVG converter,
// the HTML converter ("a&b " n times in one paragraph) and the SVG transform. A text run
// ends at the next '<' or '&', so the time grows with n, not n squared; the 10n row should
// take about ten times the n row (the HTML row a little more when first-touch page faults
// of its larger buffers are counted, see below).
//
// The tree benchmarks allocate one element, attribute map and node per tag; on hosts where
// first-touch page faults are slow they dominate unless the allocator keeps freed memory
// (for glibc: GLIBC_TUNABLES=glibc.malloc.trim_threshold=4000000000).
#include <benchmark/benchmark.h>

#include <fstream>
#include <string>
#include <vector>

#include "bench_support.hpp"
#include "blocks_html/html_entries.hpp"
#include "core/options.hpp"
#include "svg/svg_entries.hpp"
#include "transform/transform.hpp"
#include "xml/xml_reader.hpp"
#include "xml/xml_tree.hpp"

#if LQ_BENCH_LIBXML2
#include <libxml/xmlreader.h>
#endif

namespace {

using namespace lq::xml;

constexpr XmlLimits kBenchLimits{UINT64_MAX, UINT64_MAX, 128, UINT64_MAX};

// Records of four events each ('<e id="..">', text, reference, '</e>') between white space
// (a fifth event) inside one root, plus the root's tags and the end of input.
std::string event_document(std::size_t events) {
  std::string doc = "<?xml version=\"1.0\"?>\n<root xmlns=\"urn:bench\">";
  const std::size_t records = (events - 4) / 5;
  for (std::size_t i = 0; i < records; ++i) {
    doc += "\n<e id=\"";
    doc += std::to_string(i);
    doc += "\">value&amp;</e>";
  }
  doc += "\n</root>\n";
  return doc;
}

std::string attribute_tag(std::size_t n) {
  std::string doc = "<a";
  for (std::size_t i = 0; i < n; ++i) doc += " k" + std::to_string(i) + "=\"v\"";
  return doc + "/>";
}

// n declarations on the root, then one element per thousandth prefix using it.
std::string namespace_document(std::size_t n) {
  std::string doc = "<r";
  for (std::size_t i = 0; i < n; ++i) doc += " xmlns:p" + std::to_string(i) + "=\"urn:" + std::to_string(i) + "\"";
  doc += ">";
  for (std::size_t i = 0; i < n; i += 1000) doc += "<p" + std::to_string(i) + ":e/>";
  return doc + "</r>";
}

const std::string& million_events() {
  static const std::string doc = event_document(1000000);
  return doc;
}

void read_all_events(benchmark::State& state, const std::string& doc, XmlReaderOptions options) {
  for (auto _ : state) {
    XmlReader reader(doc, options);
    std::size_t events = 0;
    for (;;) {
      auto ev = reader.next();
      if (!ev.ok()) state.SkipWithError(ev.error().message.c_str());
      if (!ev.ok() || ev->kind == XmlEventKind::Eof) break;
      if (ev->is_tag()) {
        XmlAttrIter it = ev->tag.attrs(true);
        while (auto item = it.next()) benchmark::DoNotOptimize(item->attr.raw_value.data());
      }
      ++events;
    }
    benchmark::DoNotOptimize(events);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * doc.size()));
}

void build_tree(benchmark::State& state, const std::string& doc) {
  for (auto _ : state) {
    auto tree = parse_xml_tree(doc, kBenchLimits, "bench");
    if (!tree.ok()) state.SkipWithError(tree.error().message.c_str());
    benchmark::DoNotOptimize(tree);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * doc.size()));
}

void BM_PullParser_MillionEvents(benchmark::State& state) { read_all_events(state, million_events(), {}); }
BENCHMARK(BM_PullParser_MillionEvents)->Unit(benchmark::kMillisecond);

void BM_PullParserNamespaces_MillionEvents(benchmark::State& state) {
  XmlReaderOptions options;
  options.resolve_namespaces = true;
  read_all_events(state, million_events(), options);
}
BENCHMARK(BM_PullParserNamespaces_MillionEvents)->Unit(benchmark::kMillisecond);

void BM_Tree_MillionEvents(benchmark::State& state) { build_tree(state, million_events()); }
BENCHMARK(BM_Tree_MillionEvents)->Unit(benchmark::kMillisecond);

void BM_Tree_OneTagAttributes(benchmark::State& state) {
  build_tree(state, attribute_tag(static_cast<std::size_t>(state.range(0))));
}
BENCHMARK(BM_Tree_OneTagAttributes)->Arg(10000)->Arg(30000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_PullParser_OneTagAttributes(benchmark::State& state) {
  read_all_events(state, attribute_tag(static_cast<std::size_t>(state.range(0))), {});
}
BENCHMARK(BM_PullParser_OneTagAttributes)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_Tree_NamespaceDeclarations(benchmark::State& state) {
  build_tree(state, namespace_document(static_cast<std::size_t>(state.range(0))));
}
BENCHMARK(BM_Tree_NamespaceDeclarations)->Arg(10000)->Arg(30000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// ---- text runs between references --------------------------------------------------

constexpr std::int64_t kReferenceRuns = 100000;

std::string repeated(std::string_view piece, std::size_t n) {
  std::string out;
  out.reserve(piece.size() * n);
  for (std::size_t i = 0; i < n; ++i) out += piece;
  return out;
}

std::string svg_text_references(std::size_t n) {
  return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\"><text y=\"5\">" + repeated("a&amp;", n) +
         "</text></svg>";
}

std::string html_text_references(std::size_t n) {
  return "<html><body><p>" + repeated("a&b ", n) + "</p></body></html>";
}

lq::Path write_input(const std::string& name, const std::string& text) {
  const lq::Path path = lq::bench::input_dir() + "/" + name;
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

void BM_PullParser_TextReferences(benchmark::State& state) {
  read_all_events(state, svg_text_references(static_cast<std::size_t>(state.range(0))), {});
}
BENCHMARK(BM_PullParser_TextReferences)->Arg(kReferenceRuns)->Arg(10 * kReferenceRuns)->Unit(benchmark::kMillisecond);

void BM_Tree_TextReferences(benchmark::State& state) {
  build_tree(state, svg_text_references(static_cast<std::size_t>(state.range(0))));
}
BENCHMARK(BM_Tree_TextReferences)->Arg(kReferenceRuns)->Arg(10 * kReferenceRuns)->Unit(benchmark::kMillisecond);

using Converter = lq::ConvertResult (*)(const lq::Path&, const lq::ConvertOptions&, lq::PageSink&);

void convert_file(benchmark::State& state, Converter convert, const std::string& name, const std::string& text) {
  const lq::Path path = write_input(name, text);
  const lq::ConvertOptions options;
  for (auto _ : state) {
    lq::bench::DiscardSink sink;
    const lq::ConvertResult result = convert(path, options, sink);
    if (!result.ok()) {
      state.SkipWithError(result.error().message.c_str());
      return;
    }
    benchmark::DoNotOptimize(sink.pages);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_SvgConvert_TextReferences(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  convert_file(state, lq::convert_svg, "references-" + std::to_string(n) + ".svg", svg_text_references(n));
}
BENCHMARK(BM_SvgConvert_TextReferences)->Arg(kReferenceRuns)->Arg(10 * kReferenceRuns)->Unit(benchmark::kMillisecond);

void BM_HtmlConvert_TextReferences(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  convert_file(state, lq::convert_html, "references-" + std::to_string(n) + ".html", html_text_references(n));
}
BENCHMARK(BM_HtmlConvert_TextReferences)->Arg(kReferenceRuns)->Arg(10 * kReferenceRuns)->Unit(benchmark::kMillisecond);

void BM_TransformSvg_TextReferences(benchmark::State& state) {
  const std::string text = svg_text_references(static_cast<std::size_t>(state.range(0)));
  const std::vector<std::uint8_t> svg(text.begin(), text.end());
  const lq::TransformOptions options;
  for (auto _ : state) {
    auto result = lq::transform_svg_bytes(svg, options);
    if (!result.ok()) {
      state.SkipWithError(result.error().message.c_str());
      return;
    }
    benchmark::DoNotOptimize(result->data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * svg.size()));
}
BENCHMARK(BM_TransformSvg_TextReferences)->Arg(kReferenceRuns)->Arg(10 * kReferenceRuns)->Unit(benchmark::kMillisecond);

#if LQ_BENCH_LIBXML2
// The streaming reader without network access, entity substitution or DTD loading.
void libxml2_read_all(benchmark::State& state, const std::string& doc) {
  for (auto _ : state) {
    xmlTextReaderPtr reader = xmlReaderForMemory(doc.data(), static_cast<int>(doc.size()), nullptr, nullptr,
                                                 XML_PARSE_NONET | XML_PARSE_HUGE);
    int rc = 0;
    std::size_t nodes = 0;
    while ((rc = xmlTextReaderRead(reader)) == 1) {
      if (xmlTextReaderNodeType(reader) == XML_READER_TYPE_ELEMENT) {
        while (xmlTextReaderMoveToNextAttribute(reader) == 1) benchmark::DoNotOptimize(xmlTextReaderConstValue(reader));
      }
      ++nodes;
    }
    xmlFreeTextReader(reader);
    if (rc != 0) state.SkipWithError("libxml2 reported an error");
    benchmark::DoNotOptimize(nodes);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * doc.size()));
}

void BM_Libxml2Reader_MillionEvents(benchmark::State& state) { libxml2_read_all(state, million_events()); }
BENCHMARK(BM_Libxml2Reader_MillionEvents)->Unit(benchmark::kMillisecond);

void BM_Libxml2Reader_OneTagAttributes(benchmark::State& state) {
  libxml2_read_all(state, attribute_tag(static_cast<std::size_t>(state.range(0))));
}
BENCHMARK(BM_Libxml2Reader_OneTagAttributes)->Arg(10000)->Arg(30000)->Unit(benchmark::kMillisecond);

void BM_Libxml2Reader_NamespaceDeclarations(benchmark::State& state) {
  libxml2_read_all(state, namespace_document(static_cast<std::size_t>(state.range(0))));
}
BENCHMARK(BM_Libxml2Reader_NamespaceDeclarations)->Arg(10000)->Arg(30000)->Unit(benchmark::kMillisecond);
#endif

}  // namespace
