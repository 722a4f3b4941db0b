// The block-document layout and the HTML converter at their budgets:
//
// - an HTML document of 5,000,000 parser events (the default event budget, end of input
//   included), converted end to end into a sink that drops the pages;
// - a block document of exactly 10,000 pages (the default page limit) rendered directly;
// - adversarial nesting: n nested `div` elements around a list of n / 10 items, for n and
//   2n, to show that the time grows linearly with the nesting (the reader counts open list
//   items instead of searching the open elements);
// - preformatted text of n spaces holding n / 2 inline elements, for n and 2n (end tags do
//   not trim the pending text);
// - one word of n bytes and one paragraph of n / 3 two-letter words, each for n and 10n, to
//   show that line breaking costs the same per byte however long the word or paragraph
//   (peak memory of the same inputs: bench/html_memory.py).
//
// Counters: `events` the parser events of the input, `pages` the pages emitted per run,
// `bytes` the input size.
#include <benchmark/benchmark.h>

#include <fstream>
#include <string>

#include "bench_support.hpp"
#include "blocks_html/document_blocks.hpp"
#include "blocks_html/html_entries.hpp"
#include "core/page_sink.hpp"
#include "core/temp_file.hpp"

namespace {

using lq::bench::DiscardSink;
using lq::bench::input_dir;

lq::Path write_input(const std::string& name, const std::string& text) {
  const lq::Path path = input_dir() + "/" + name;
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

void run_conversion(benchmark::State& state, const lq::Path& path, std::uint64_t events, std::size_t bytes) {
  const lq::ConvertOptions options;
  std::size_t pages = 0;
  for (auto _ : state) {
    DiscardSink sink;
    lq::ConvertResult r = lq::convert_html(path, options, sink);
    if (!r.ok()) {
      state.SkipWithError(r.error().message.c_str());
      return;
    }
    pages = sink.pages;
  }
  state.counters["events"] = static_cast<double>(events);
  state.counters["pages"] = static_cast<double>(pages);
  state.counters["bytes"] = static_cast<double>(bytes);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

// Paragraphs of inline words: "<p>" + W x ("<b>word</b>" + " ") + "</p>" is 2 + 4W events;
// empty-element tags make up the rest to exactly 5,000,000 events.
void BM_HtmlFiveMillionEvents(benchmark::State& state) {
  constexpr std::uint64_t kEvents = 5000000;
  constexpr std::uint64_t kWords = 60;
  static const std::pair<lq::Path, std::size_t> input = [] {
    std::string html = "<html><body>";
    std::uint64_t events = 2 + 2 + 1;  // html and body, their end tags, end of input
    const std::uint64_t per_paragraph = 2 + 4 * kWords;
    std::string paragraph = "<p>";
    for (std::uint64_t w = 0; w < kWords; ++w) paragraph += "<b>word</b> ";
    paragraph += "</p>";
    while (events + per_paragraph <= kEvents) {
      html += paragraph;
      events += per_paragraph;
    }
    // The last few events are empty-element tags, one event each.
    for (; events < kEvents; ++events) html += "<i/>";
    html += "</body></html>";
    return std::make_pair(write_input("events.html", html), html.size());
  }();
  run_conversion(state, input.first, kEvents, input.second);
}
BENCHMARK(BM_HtmlFiveMillionEvents)->Unit(benchmark::kMillisecond);

// 28 one-line paragraphs fill a page: 280,000 of them make exactly 10,000 pages.
void BM_TenThousandPageBlocks(benchmark::State& state) {
  static const std::vector<lq::DocumentBlock> blocks = [] {
    std::vector<lq::DocumentBlock> b;
    b.reserve(280000);
    for (int i = 0; i < 280000; ++i) b.push_back({lq::DocumentBlock::Paragraph{"paragraph " + std::to_string(i)}});
    return b;
  }();
  const lq::ConvertOptions options;
  std::size_t pages = 0;
  for (auto _ : state) {
    DiscardSink sink;
    lq::Status s = lq::render_document_blocks(blocks, sink, options);
    if (!s.ok()) {
      state.SkipWithError(s.error().message.c_str());
      return;
    }
    pages = sink.pages;
  }
  state.counters["pages"] = static_cast<double>(pages);
}
BENCHMARK(BM_TenThousandPageBlocks)->Unit(benchmark::kMillisecond);

// n nested divs around one list of n / 10 items: 2n + 3 (n / 10) + 3 events.
void BM_AdversarialNesting(benchmark::State& state) {
  const std::uint64_t n = static_cast<std::uint64_t>(state.range(0));
  const std::uint64_t items = n / 10;
  std::string html;
  html.reserve(n * 11 + items * 10);
  for (std::uint64_t i = 0; i < n; ++i) html += "<div>";
  html += "<ul>";
  for (std::uint64_t i = 0; i < items; ++i) html += "<li>x</li>";
  html += "</ul>";
  for (std::uint64_t i = 0; i < n; ++i) html += "</div>";
  const lq::Path path = write_input("nested-" + std::to_string(n) + ".html", html);
  run_conversion(state, path, 2 * n + 3 * items + 3, html.size());
}
BENCHMARK(BM_AdversarialNesting)->Arg(1000000)->Arg(2000000)->Unit(benchmark::kMillisecond);

// Preformatted text that starts with n spaces followed by n / 2 inline elements: every end
// tag in it must not trim the pending text again, or the time grows with n squared.
void BM_PreformattedInlineTags(benchmark::State& state) {
  const std::uint64_t n = static_cast<std::uint64_t>(state.range(0));
  std::string html = "<pre>" + std::string(n, ' ');
  for (std::uint64_t i = 0; i < n / 2; ++i) html += "<b></b>";
  html += "x</pre>";
  const lq::Path path = write_input("pre-" + std::to_string(n) + ".html", html);
  run_conversion(state, path, n + 5, html.size());
}
BENCHMARK(BM_PreformattedInlineTags)->Arg(1000000)->Arg(2000000)->Unit(benchmark::kMillisecond);

// "<html><body><p>" + n x "y" + "</p></body></html>": eight events, one line on one page.
void BM_HtmlLongWord(benchmark::State& state) {
  const std::uint64_t n = static_cast<std::uint64_t>(state.range(0));
  const std::string html = "<html><body><p>" + std::string(n, 'y') + "</p></body></html>";
  const lq::Path path = write_input("word-" + std::to_string(n) + ".html", html);
  run_conversion(state, path, 8, html.size());
}
BENCHMARK(BM_HtmlLongWord)->Arg(4 << 20)->Arg(40 << 20)->Unit(benchmark::kMillisecond);

// "<p>" + (n / 3) x "ab ": three events (the paragraph is closed by the end of input), about
// 310 pages per MiB.
void BM_HtmlShortWords(benchmark::State& state) {
  const std::uint64_t n = static_cast<std::uint64_t>(state.range(0));
  std::string html = "<p>";
  html.reserve(3 + n);
  for (std::uint64_t i = 0; i < n / 3; ++i) html += "ab ";
  const lq::Path path = write_input("words-" + std::to_string(n) + ".html", html);
  run_conversion(state, path, 3, html.size());
}
BENCHMARK(BM_HtmlShortWords)->Arg(2 << 20)->Arg(20 << 20)->Unit(benchmark::kMillisecond);

}  // namespace
