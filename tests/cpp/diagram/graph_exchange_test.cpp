// The graph exchange readers below the Python entry: notice ordering, the bracketed text's
// tokenizer, attribute lookup, readings that detection never hands over (capital GRAPH,
// a text without the graph keyword), page stamping, and a sink that refuses the page.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../layout_capture.hpp"
#include "diagram/graph_exchange/exchange_state.hpp"
#include "diagram/graph_exchange/graph_exchange.hpp"
#include "diagram/graph_exchange/internal.hpp"
#include "xml/xml_reader.hpp"

namespace lq {
namespace {

using Strings = std::vector<std::string>;
using testing::CapturingSink;

// The two "b" entries are not adjacent, so a reader that only dropped neighbouring repeats without
// sorting first would fail here.
TEST(GraphExchange, SortDedupStrings) {
  EXPECT_EQ(sort_dedup_strings({"b", "a", "b"}), (Strings{"a", "b"}));
  EXPECT_EQ(sort_dedup_strings({}), Strings{});
  EXPECT_EQ(sort_dedup_strings({"only"}), Strings{"only"});
  // Byte order: upper case before lower case, a prefix first.
  EXPECT_EQ(sort_dedup_strings({"ab", "B", "a", "ab"}), (Strings{"B", "a", "ab"}));
}

// Unescaped, the input holds `\"`, `\n`, `\\` and `\q` inside the quotes. The first three become a
// quote, a line break and a backslash; an unknown escape such as `\q` just loses its backslash. A
// bracket ends a bare word without a space, a `#` comment runs to the line break, and a quote in
// the middle of a bare word belongs to it, so `x"y` is one token.
TEST(GraphExchange, TokenizerEscapesCommentsAndBrackets) {
  const auto tokens = graphx::tokenize_graph_gml("graph[ # note\n label \"a\\\"b\\nc\\\\\\q\" x\"y\t]");
  ASSERT_TRUE(tokens.ok());
  EXPECT_EQ(*tokens, (Strings{"graph", "[", "label", "a\"b\nc\\q", "x\"y", "]"}));
  // A form feed is neither a separator nor part of a token, unlike the tab accepted above.
  EXPECT_EQ(graphx::tokenize_graph_gml("graph [ \f ]").error().message, "Graph GML contains an invalid token");
  // The last quote is escaped, so it does not close the value.
  EXPECT_EQ(graphx::tokenize_graph_gml("a \"b\\\"").error().message, "Graph GML quoted value is not closed");
  // Bare words may hold 4096 bytes; one more gives a limit error.
  EXPECT_EQ(graphx::tokenize_graph_gml(std::string(4096, 'x')).value().size(), 1U);
  EXPECT_EQ(graphx::tokenize_graph_gml(std::string(4097, 'x')).error().kind, ErrorKind::LimitExceeded);
  // Quoted values have a far larger allowance than bare words: 1048576 bytes between the quotes
  // still pass.
  const std::string quoted = "\"" + std::string(1048576, 'q') + "\"";
  EXPECT_TRUE(graphx::tokenize_graph_gml(quoted).ok());
  // An unclosed value is reported as such, however long it is.
  EXPECT_EQ(graphx::tokenize_graph_gml("\"" + std::string(1048577, 'q')).error().message,
            "Graph GML quoted value is not closed");
}

TEST(GraphExchange, TokenCapCountsEveryToken) {
  std::string text;
  // Each "[]" is two tokens, so 500000 pairs land exactly on the cap of 1000000, and the "x"
  // appended below is the first token over it.
  for (int i = 0; i < 500000; ++i) text += "[]";
  EXPECT_TRUE(graphx::tokenize_graph_gml(text).ok());
  EXPECT_EQ(graphx::tokenize_graph_gml(text + "x").error().message, "Graph GML exceeds 1000000 tokens");
}

// Skips events until the first tag. A reader error yields an empty tag, which shows up in the
// callers as a failed lookup.
xml::XmlTag first_tag(std::string_view text) {
  xml::XmlReader reader(text);
  for (;;) {
    auto event = reader.next();
    if (!event.ok() || event->is_tag()) return event.ok() ? event->tag : xml::XmlTag{};
  }
}

TEST(GraphExchange, AttributeLookupIgnoresCaseAndPrefix) {
  // `ID` stands before `id`, so the lookup must go by document order and not prefer the exact
  // spelling.
  constexpr std::string_view kTag = "<node ID=\"first\" id=\"second\" v:Label=\"x &amp; y\" bad=\"&nope;\" bad=\"z\"/>";
  const xml::XmlTag tag = first_tag(kTag);
  EXPECT_EQ(graphx::find_attribute_ignore_case(tag, "id"), "first");
  EXPECT_EQ(graphx::find_attribute_ignore_case(tag, "LABEL"), "x & y");
  // The first match cannot be unescaped: the attribute counts as absent.
  EXPECT_EQ(graphx::find_attribute_ignore_case(tag, "bad"), std::nullopt);
  EXPECT_EQ(graphx::find_attribute_ignore_case(tag, "source"), std::nullopt);
  const xml::XmlTag repeated = first_tag("<edge source=\"a\" source=\"b\" target=\"c\"/>");
  EXPECT_EQ(graphx::find_attribute_ignore_case(repeated, "source"), "a");
}

TEST(GraphExchange, FlagReadings) {
  // A missing flag counts as true. Surrounding spaces are ignored, but case is not folded freely:
  // "TRUE" passes and "True" does not.
  EXPECT_TRUE(graphx::is_true_flag(std::nullopt));
  EXPECT_TRUE(graphx::is_true_flag(std::string(" 1 ")));
  EXPECT_TRUE(graphx::is_true_flag(std::string("TRUE")));
  EXPECT_FALSE(graphx::is_true_flag(std::string("True")));
  EXPECT_FALSE(graphx::is_true_flag(std::string("yes")));
  EXPECT_TRUE(graphx::is_dynamic_mode("DYNAMIC"));
  EXPECT_FALSE(graphx::is_dynamic_mode("dynamics"));
}

TEST(GraphExchange, GraphTextReadingsDetectionDoesNotReach) {
  CapturingSink sink;
  const auto result = convert_graphgml_text("GRAPH [ Node [ ID a ] NODE [ id b ] EDGE [ SOURCE a TARGET b ] ]", sink);
  ASSERT_TRUE(result.ok()) << result.error().message;
  ASSERT_EQ(sink.pages.size(), 1U);
  EXPECT_EQ(sink.pages[0].source_format, "graph_gml");
  EXPECT_EQ(sink.pages[0].title, "Graph Modeling Language graph");
  EXPECT_EQ(sink.pages[0].description, "Graph Modeling Language graph with 2 nodes and 1 edges");
  EXPECT_FALSE(sink.pages[0].embedded_source.has_value());

  // One sink serves all the failing texts, so the closing check proves that none of them delivered
  // a page.
  CapturingSink none;
  EXPECT_EQ(convert_graphgml_text("graph x [ ]", none).error().message, "Graph GML must start with graph [");
  EXPECT_EQ(convert_graphgml_text("", none).error().message, "Graph GML must start with graph [");
  EXPECT_EQ(convert_graphgml_text("Creator", none).error().message, "Graph GML must start with graph [");
  EXPECT_EQ(convert_graphgml_text("[ graph [ node [ id 1 ] ] ]", none).error().message,
            "Graph GML must start with graph [");
  // This text passes the opening check and fails only because no node was read.
  EXPECT_EQ(convert_graphgml_text("graph [ ]", none).error().message, "Graph GML contains no nodes");
  EXPECT_TRUE(none.pages.empty());
}

TEST(GraphExchange, ExchangePageStampsAndNotices) {
  CapturingSink sink;
  const auto result = convert_xgmml_text(
      "<graph label=\"Net\" directed=\"0\"><node id=\"a\"/><node id=\"b\" label=\"B\"/>"
      "<edge source=\"a\" target=\"b\"/><edge source=\"a\" target=\"c\"/><graphics/></graph>",
      sink);
  ASSERT_TRUE(result.ok()) << result.error().message;
  // The notices come back in byte order, "g" before "o". The edge to the undeclared "c" is dropped
  // and reported, which is why the description below counts one edge, not two.
  EXPECT_EQ(*result,
            (Strings{"XGMML graphics and layout coordinates were omitted; an automatic layered layout was used",
                     "XGMML omitted 1 edge(s) referencing unknown nodes"}));
  ASSERT_EQ(sink.pages.size(), 1U);
  const Page& page = sink.pages[0];
  EXPECT_EQ(page.source_format, "xgmml");
  EXPECT_EQ(page.title, "XGMML \u2014 Net");
  EXPECT_EQ(page.description, "XGMML graph with 2 nodes and 1 edges");
  EXPECT_EQ(page.warnings, *result);
}

TEST(GraphExchange, SinkErrorIsReturned) {
  // With 0 the sink refuses the first page, and its error must come back unchanged.
  CapturingSink refusing(0);
  const auto result = convert_gexf_text("<gexf><graph><nodes><node id=\"a\"/></nodes></graph></gexf>", refusing);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().message, "sink refused the page");
}

TEST(GraphExchange, EmptyElementCountsTwice) {
  // 999999 events before the end of input: the XML declaration, the root start and end,
  // and empty elements of two events each.
  std::string text = "<?xml version=\"1.0\"?><graphml><node id=\"a\"/>";
  // Declaration 1, root start 1, the node 2, root end 1: 5 events. The loop adds 999994 / 2 =
  // 499997 empty elements.
  const std::size_t before_end = 1 + 1 + 2 + 1;
  for (std::size_t i = 0; i < (999999 - before_end) / 2; ++i) text += "<x/>";
  CapturingSink sink;
  // An odd remainder would be rounded down and leave the text one event short of the intended
  // count.
  ASSERT_EQ((999999 - before_end) % 2, 0U);
  EXPECT_TRUE(convert_graphml_text(text + "</graphml>", sink).ok());
  // One more empty element adds two events, enough to pass the limit.
  EXPECT_EQ(convert_graphml_text(text + "<x/></graphml>", sink).error().message, "GraphML exceeds 1000000 XML events");
}

}  // namespace
}  // namespace lq
