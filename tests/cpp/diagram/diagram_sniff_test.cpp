// The content sniffers of the graph and schedule formats, each against heads that must match
// and near misses that must not.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../sniff_cases.hpp"
#include "diagram/diagram_sniff.hpp"
#include "xml/xml_reader.hpp"

namespace lq {
namespace {

// The rows expect an exact, case-sensitive match on the whole value: the same address with /2007
// added, or in capitals, is refused.
const std::string kProjectNs = "http://schemas.microsoft.com/project";
// The https spelling counts as well, shown by a row that binds it to the prefix p.
const std::string kProjectNsSecure = "https://schemas.microsoft.com/project";

// Each format pairs heads that match with heads lacking one required part. XGMML, for instance,
// fails without the directed attribute, without its namespace or without a node. Letter case is
// ignored in the GEXF, GraphML and XGMML rows but matters for the Graph Modelling Language, where
// "Graph [" and "NODE" are refused. There a Creator line needs a value to be skipped, and an
// Author line is not skipped at all. For Project XML the namespace may be bound to a prefix the
// root does not use, but an attribute called ns does not count.
const std::vector<test::SniffCase>& cases() {
  // Built once, on the first call from a test. By then the namespace strings above are
  // initialised, and the returned reference stays valid for the rest of the run.
  static const std::vector<test::SniffCase> table = {
      // GEXF, GraphML and XGMML: markers in the lower-cased head.
      {"gexf", sniff_gexf, "<?xml version=\"1.0\"?><GEXF version=\"1.3\"><graph><nodes><Node id=\"1\"/>", true},
      {"gexf", sniff_gexf, "<gexf><graph><edges/></graph></gexf>", false},
      {"gexf", sniff_gexf, "<graphml><node id=\"n0\"/></graphml>", false},
      {"graphml", sniff_graphml, "<graphml xmlns=\"http://graphml.graphdrawing.org/xmlns\"><graph><node id=\"n0\"/>",
       true},
      {"graphml", sniff_graphml, "<GraphML><Graph><Node/>", true},
      {"graphml", sniff_graphml, "<graphml><graph><edge source=\"a\" target=\"b\"/>", false},
      {"graphml", sniff_graphml, "<graph><node id=\"n0\"/>", false},
      {"xgmml", sniff_xgmml,
       "<graph directed=\"1\" xmlns=\"http://www.cs.rpi.edu/XGMML\"><node id=\"1\" label=\"a\"/></graph>", true},
      {"xgmml", sniff_xgmml, "<Graph Directed=\"0\" xmlns=\"www.cs.rpi.edu/XGMML\"><NODE/>", true},
      {"xgmml", sniff_xgmml, "<graph xmlns=\"http://www.cs.rpi.edu/XGMML\"><node id=\"1\"/></graph>", false},
      {"xgmml", sniff_xgmml, "<graph directed=\"1\"><node id=\"1\"/></graph>", false},
      {"xgmml", sniff_xgmml, "<graph directed=\"1\" xmlns=\"http://www.cs.rpi.edu/XGMML\"><edge/></graph>", false},

      // Graph Modelling Language: the first non-comment line opens "graph [".
      {"graphgml", sniff_graphgml, "graph [\n  node [ id 1 ]\n]\n", true},
      {"graphgml", sniff_graphgml, "# exported\n\n  graph\t[ directed 1\n node [ id 1 ] ]", true},
      {"graphgml", sniff_graphgml, "graph[\nnode [ id 1 ] ]", true},
      {"graphgml", sniff_graphgml, "graph [\n  edge [ source 1 target 2 ]\n]\n", false},
      // Writers' header lines may stand before the container, which may open on the next line.
      {"graphgml", sniff_graphgml, "Creator \"x\"\ngraph [\n node [ id 1 ] ]", true},
      {"graphgml", sniff_graphgml, "Creator \"igraph\"\nVersion 1\ngraph\n[\n  node\n  [\n id 1 ] ]", true},
      {"graphgml", sniff_graphgml, "graph\n\n# c\n[ node [ id 1 ] ]", true},
      {"graphgml", sniff_graphgml, "Author \"x\"\ngraph [\n node [ id 1 ] ]", false},
      {"graphgml", sniff_graphgml, "Creator\ngraph [\n node [ id 1 ] ]", false},
      {"graphgml", sniff_graphgml, "Creator \"x\"\n", false},
      {"graphgml", sniff_graphgml, "graph\n", false},
      {"graphgml", sniff_graphgml, "graph\nnode [ id 1 ]", false},
      {"graphgml", sniff_graphgml, "graphs [\n node [ id 1 ] ]", false},
      {"graphgml", sniff_graphgml, "Graph [\n node [ id 1 ] ]", false},
      {"graphgml", sniff_graphgml, "graph [ NODE ]", false},
      {"graphgml", sniff_graphgml, "# only a comment\n", false},

      // Microsoft Project XML: a root Project declaring the Project namespace.
      {"projectxml", sniff_projectxml,
       "<?xml version=\"1.0\"?>\n<Project xmlns=\"" + kProjectNs + "\"><Tasks/></Project>", true},
      {"projectxml", sniff_projectxml, "<p:Project xmlns:p=\"" + kProjectNsSecure + "\"><p:Tasks/>", true},
      {"projectxml", sniff_projectxml,
       "<!DOCTYPE Project><!-- c --><Project xmlns:x=\"" + kProjectNs + "\"/>", true},
      {"projectxml", sniff_projectxml, "<Project><Tasks/></Project>", false},
      {"projectxml", sniff_projectxml, "<Project xmlns=\"http://schemas.microsoft.com/project/2007\">", false},
      {"projectxml", sniff_projectxml, "<Project xmlns=\"HTTP://SCHEMAS.MICROSOFT.COM/PROJECT\">", false},
      {"projectxml", sniff_projectxml, "<project xmlns=\"" + kProjectNs + "\">", false},
      {"projectxml", sniff_projectxml, "<Root xmlns=\"" + kProjectNs + "\"><Project/>", false},
      {"projectxml", sniff_projectxml, "<Project ns=\"" + kProjectNs + "\">", false},
      {"projectxml", sniff_projectxml, "</Project><Project xmlns=\"" + kProjectNs + "\">", false},
  };
  return table;
}

TEST(DiagramSniff, CaseTable) {
  test::expect_sniff_cases(cases());
}

TEST(DiagramSniff, EmptyHeadIsNeverRecognised) {
  // This list is written by hand, so a sniffer added to the case table is not picked up here by
  // itself.
  for (test::HeadSniffer fn : {sniff_gexf, sniff_graphgml, sniff_graphml, sniff_projectxml, sniff_xgmml}) {
    // The braces give an empty head, where reading even the first byte would be out of range.
    EXPECT_FALSE(fn({}));
  }
}

// The namespace test looks at the value as written, so an escaped form does not count.
TEST(DiagramSniff, ProjectNamespaceValueIsComparedAsWritten) {
  // The reference &#x3A; stands for a colon, so resolving it would give exactly kProjectNs. The
  // root name is right too, which leaves the unresolved value as the reason for a no.
  const std::string doc = "<Project xmlns=\"http&#x3A;//schemas.microsoft.com/project\"/>";
  xml::XmlReader reader(doc);
  // The root tag is the first thing in the document, so a single step reaches it.
  auto event = reader.next();
  // Both conditions are ASSERTs because the check below reads event->tag, which needs a successful
  // read that produced a tag.
  ASSERT_TRUE(event.ok());
  ASSERT_TRUE(event->is_tag());
  // Tests the namespace helper alone on the parsed tag.
  EXPECT_FALSE(declares_project_namespace(event->tag));
  // Runs the whole sniffer on the same text, so it cannot accept by another route what the helper
  // refuses.
  EXPECT_FALSE(sniff_projectxml(test::head_bytes(doc)));
}

}  // namespace
}  // namespace lq
