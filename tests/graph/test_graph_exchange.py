"""GEXF, XGMML and GraphML files converted end to end through the graph renderer: labels and
their fallbacks, directed and undirected edges (arrowheads), edges to unknown nodes,
duplicate and nested ids, the notices for what is left out, the page's title and
description, and the errors and budgets of the XML readers."""

import re

import pytest

from graph_helpers import PageView, convert, error_of

XML = '<?xml version="1.0" encoding="UTF-8"?>\n'


def gexf(body, graph_attrs=' defaultedgetype="directed"'):
    return (XML + '<gexf xmlns="http://gexf.net/1.3" version="1.3">'
            f'<graph{graph_attrs}>{body}</graph></gexf>')


def graphml(body, graph_attrs=' edgedefault="directed"'):
    return (XML + '<graphml xmlns="http://graphml.graphdrawing.org/xmlns">'
            f'<graph{graph_attrs}>{body}</graph></graphml>')


def xgmml(body, graph_attrs=' directed="1"'):
    return XML + f'<graph label="net"{graph_attrs} xmlns="http://www.cs.rpi.edu/XGMML">{body}</graph>'


def case_dir(tmp_path, name):
    """One folder per conversion, so that a test may convert several files."""
    folder = tmp_path / name.replace(".", "_")
    folder.mkdir()
    return folder


def page(tmp_path, name, text, **options):
    report, pages = convert(case_dir(tmp_path, name), name, text, **options)
    assert len(pages) == 1
    return report, PageView(pages[0])


def failure(tmp_path, name, text, **options):
    return error_of(case_dir(tmp_path, name), name, text, **options)


def title_of(view):
    match = re.search(r"<title>(.*?)</title>", view.svg)
    return match and match.group(1)


def desc_of(view):
    match = re.search(r"<desc>(.*?)</desc>", view.svg)
    return match and match.group(1)


MISSING_EDGE = {
    "gexf": "GEXF omitted 1 edge(s) referencing unknown nodes",
    "xgmml": "XGMML omitted 1 edge(s) referencing unknown nodes",
    "graphml": "GraphML omitted 1 edge(s) referencing unknown nodes",
}


# One graph in the three vocabularies: three nodes, a labelled edge, a self-loop and an
# edge whose target names no node.
THREE_WAYS = {
    "gexf": ("g.gexf", gexf(
        '<nodes><node id="a" label="Alpha"/><node id="b" label=" Beta "/><node id="c"/></nodes>'
        '<edges><edge source="a" target="b" label="ab"/><edge source="b" target="b"/>'
        '<edge source="a" target="zz"/><edge source="b" target="c"/></edges>',
        ' id="G1" defaultedgetype="directed"')),
    "xgmml": ("g.xgmml", xgmml(
        '<node id="a" label="Alpha"/><node id="b" label=" Beta "/><node id="c"/>'
        '<edge source="a" target="b" label="ab"/><edge source="b" target="b"/>'
        '<edge source="a" target="zz"/><edge source="b" target="c"/>', ' id="G1" directed="1"').replace(
            'label="net"', 'label="G1"')),
    "graphml": ("g.graphml", graphml(
        '<key id="d0" for="node" attr.name="label" attr.type="string"/>'
        '<node id="a"><data key="d0">Alpha</data></node><node id="b"><data key="d0"> Beta </data></node>'
        '<node id="c"/><edge source="a" target="b"><data key="e0">ab</data></edge>'
        '<edge source="b" target="b"/><edge source="a" target="zz"/><edge source="b" target="c"/>',
        ' id="G1" edgedefault="directed"')),
}


@pytest.mark.parametrize("fmt", sorted(THREE_WAYS))
def test_directed_graph_in_each_vocabulary(tmp_path, fmt):
    name, text = THREE_WAYS[fmt]
    report, view = page(tmp_path, name, text)
    assert report["source_format"] == fmt
    assert view.format == fmt
    # Labels are trimmed; a node without one is drawn as "node".
    assert view.node_labels() == ["Alpha", "Beta", "node"]
    assert view.edge_labels() == ["ab"]
    # Three edges stay (the self-loop included), each with an arrowhead.
    assert len(view.arrowheads()) == 3
    assert report["warnings"] == [MISSING_EDGE[fmt]]
    assert report["pages"][0]["warnings"] == [MISSING_EDGE[fmt]]
    word = {"gexf": "GEXF", "xgmml": "XGMML", "graphml": "GraphML"}[fmt]
    assert title_of(view) == f"{word} \u2014 G1"
    assert desc_of(view) == f"{word} graph with 3 nodes and 3 edges"
    # The page carries no embedded source.
    assert " content=" not in view.svg.split(">", 2)[1]


@pytest.mark.parametrize("name,text,arrows", [
    ("u.gexf", gexf('<nodes><node id="a"/><node id="b"/></nodes><edges><edge source="a" target="b"/></edges>',
                    ' defaultedgetype="UNDIRECTED"'), 0),
    ("m.gexf", gexf('<nodes><node id="a"/><node id="b"/></nodes><edges><edge source="a" target="b"/></edges>',
                    ' defaultedgetype="mutual"'), 1),
    ("n.gexf", gexf('<nodes><node id="a"/><node id="b"/></nodes><edges><edge source="a" target="b"/></edges>', ''), 1),
    # Nodes outside any graph element: undirected.
    ("loose.gexf", XML + '<gexf><node id="a"/><node id="b"/><edge source="a" target="b"/></gexf>', 0),
    ("loose.graphml", XML + '<graphml><node id="a"/><node id="b"/><edge source="a" target="b"/></graphml>', 0),
    ("u.graphml", graphml('<node id="a"/><node id="b"/><edge source="a" target="b"/>', ' edgedefault="Undirected"'), 0),
    ("d.graphml", graphml('<node id="a"/><node id="b"/><edge source="a" target="b"/>', ''), 1),
    ("t.xgmml", xgmml('<node id="a"/><node id="b"/><edge source="a" target="b"/>', ' directed="True"'), 0),
    ("T.xgmml", xgmml('<node id="a"/><node id="b"/><edge source="a" target="b"/>', ' directed="TRUE"'), 1),
    ("one.xgmml", xgmml('<node id="a"/><node id="b"/><edge source="a" target="b"/>', ' directed=" 1 "'), 1),
    ("zero.xgmml", xgmml('<node id="a"/><node id="b"/><edge source="a" target="b"/>', ' directed="0"'), 0),
])
def test_direction_rules(tmp_path, name, text, arrows):
    _, view = page(tmp_path, name, text)
    assert len(view.arrowheads()) == arrows


def test_xgmml_without_directed_attribute_is_directed(tmp_path):
    # The sniffer looks for "directed=", so the attribute lives on an edge here.
    text = xgmml('<node id="a"/><node id="b"/><edge source="a" target="b" directed="false"/>', '')
    _, view = page(tmp_path, "x.xgmml", text)
    assert len(view.arrowheads()) == 1


def test_gexf_labels_text_and_entities(tmp_path):
    text = gexf(
        '<nodes><node id="a" label="attr"><label>Tom &amp; Jerry</label></node>'
        '<node id="b" label="   "/><node id="c"><label><![CDATA[<raw>]]></label></node></nodes>'
        '<edges><edge source="a" target="b" label=" x "/><edge source="b" target="c" label="  "/>'
        '<edge source="c" target="a"><label>via &#x41;</label></edge></edges>')
    _, view = page(tmp_path, "l.gexf", text)
    assert view.node_labels() == ["Tom & Jerry", "node", "<raw>"]
    # A label of one letter between spaces keeps its spaces; a blank one is dropped.
    assert view.edge_labels() == [" x ", "via A"]


def test_graphml_labels_from_data_and_label_children(tmp_path):
    text = graphml(
        '<node id="a"><data key="d0">Alice</data><data key="d1">Bob</data></node>'
        '<node id="b"><data key="d0">  </data><data key="d1">Second</data></node>'
        '<node id="c"><data key="d0">ignored</data><nodelabel>Carol</nodelabel></node>'
        '<edge source="a" target="b"><data key="e0">1.0</data><data key="e1">friend</data></edge>'
        '<edge source="b" target="c"><data key="e0">x</data><label>named</label></edge>')
    _, view = page(tmp_path, "l.graphml", text)
    assert view.node_labels() == ["Alice", "Second", "Carol"]
    assert view.edge_labels() == ["1.0friend", "named"]


def outline_form(d):
    """An outline's commands with its points relative to the box's top-left corner."""
    numbers = [float(n) for n in re.findall(r"-?\d+(?:\.\d+)?", d)]
    xs, ys = numbers[0::2], numbers[1::2]
    left, top = min(xs), min(ys)
    letters = re.sub(r"[^A-Za-z]", "", d)
    return letters, tuple((round(x - left, 2), round(y - top, 2)) for x, y in zip(xs, ys))


def test_graphml_shapes(tmp_path):
    text = graphml(
        '<node id="r"><shape type="roundrectangle"/></node><node id="e"><shape type="Ellipse"/></node>'
        '<node id="d"><shape type="diamond"/></node><node id="y"><shape type="database"/></node>'
        '<node id="p"><shape type="hexagon"/></node><node id="q"><shape/></node>'
        '<node id="outer"><graph><node id="inner"><shape type="ellipse"/></node></graph></node>')
    _, view = page(tmp_path, "s.graphml", text)
    forms = [outline_form(d) for d in view.outlines()]
    assert len(forms) == 7
    rect = (("MLLLZ", ((0, 0), (130, 0), (130, 46), (0, 46))))
    assert forms[4] == forms[5] == forms[6] == rect
    assert forms[0][0] == "MLQLQLQLQZ"
    assert forms[1][0].startswith("MCCCC")
    assert forms[2] == ("MLLLZ", ((65, 0), (130, 23), (65, 46), (0, 23)))
    assert len({form for form in forms[:4]} | {rect}) == 5


def test_nested_nodes_graphs_and_direction_overrides(tmp_path):
    text = graphml(
        '<node id="a"><graph id="inner" edgedefault="directed"><node id="a"/><node id="a1"/></graph></node>'
        '<node id="b"/><edge source="a" target="b" directed="false"/><edge source="b" target="a" directed="FALSE"/>'
        '<edge source="a" target="a1"/>',
        ' id="outer" edgedefault="directed"')
    report, view = page(tmp_path, "n.graphml", text)
    assert view.node_labels() == ["node", "node"]
    assert report["warnings"] == [
        "GraphML omitted 1 edge(s) referencing unknown nodes",
        "GraphML omitted 1 nested graph element(s); only the first graph is rendered",
        "GraphML omitted 2 nested node element(s); compound-node layout is not reconstructed",
        "GraphML per-edge directed overrides were flattened to the graph default",
    ]
    # Overridden edges are still drawn with the graph's direction.
    assert len(view.arrowheads()) == 2
    assert title_of(view) == "GraphML \u2014 outer"


def test_second_graphml_graph_adds_its_nodes(tmp_path):
    text = (XML + '<graphml><graph id="one" edgedefault="undirected"><node id="a"/></graph>'
            '<graph id="two"><node id="b"/><edge source="a" target="b"/></graph></graphml>')
    report, view = page(tmp_path, "two.graphml", text)
    assert view.node_labels() == ["node", "node"]
    # The second graph's (absent) edgedefault made the graph directed again; the name stays.
    assert len(view.arrowheads()) == 1
    assert title_of(view) == "GraphML \u2014 one"
    assert report["warnings"] == ["GraphML omitted 1 nested graph element(s); only the first graph is rendered"]


def test_gexf_notices_in_byte_order(tmp_path):
    text = gexf(
        '<attributes class="node"><attribute id="0" title="w" type="float"/></attributes>'
        '<nodes><node id="a"><attvalues><attvalue for="0" value="1"/></attvalues>'
        '<spells><spell start="1"/></spells></node><node id="b"/></nodes>'
        '<edges><edge source="a" target="q"/></edges>')
    report, _ = page(tmp_path, "n.gexf", text)
    assert report["warnings"] == [
        "GEXF dynamic spells/time attributes were omitted; the static topology is shown",
        "GEXF node/edge attributes were omitted from the diagram labels",
        "GEXF omitted 1 edge(s) referencing unknown nodes",
    ]


def test_gexf_dynamic_mode_and_nested_node(tmp_path):
    text = gexf('<nodes><node id="a"><nodes><node id="a" label="child"/></nodes></node></nodes>',
                ' mode="Dynamic"')
    report, view = page(tmp_path, "d.gexf", text)
    assert view.node_labels() == ["node"]
    assert title_of(view) == "GEXF graph"
    assert report["warnings"] == [
        "GEXF dynamic spells/time attributes were omitted; the static topology is shown",
        "GEXF omitted 1 nested node element(s); compound-node layout is not reconstructed",
    ]


def test_xgmml_notices_and_label_name(tmp_path):
    text = (XML + '<graph label="" id="ID" directed="1" xmlns="http://www.cs.rpi.edu/XGMML">'
            '<att name="x" value="1"/><node id="a" label="A"><graphics type="ELLIPSE"/>'
            '<att name="y" value="2"/></node><edge source="a" target="a"/></graph>')
    report, view = page(tmp_path, "x.xgmml", text)
    # An empty label attribute still names the graph, so the title falls back.
    assert title_of(view) == "XGMML graph"
    assert report["warnings"] == [
        "XGMML graphics and layout coordinates were omitted; an automatic layered layout was used",
        "XGMML node/edge att attributes were omitted from diagram labels",
    ]


def test_attribute_names_ignore_case_and_prefix(tmp_path):
    text = gexf('<nodes><node ID="a" viz:Label="Alpha"/><node Id="b"/></nodes>'
                '<edges><edge SOURCE="a" Target="b"/></edges>')
    text = text.replace("<gexf ", '<gexf xmlns:viz="http://gexf.net/1.3/viz" ')
    _, view = page(tmp_path, "c.gexf", text)
    assert view.node_labels() == ["Alpha", "node"]
    assert len(view.arrowheads()) == 1


@pytest.mark.parametrize("name,text,message", [
    ("dup.gexf", gexf('<nodes><node id="a"/><node id="a"/></nodes>'), "invalid input: GEXF node id 'a' is duplicated"),
    ("dup.graphml", graphml('<node id="a"/><node id="a"/>'), "invalid input: GraphML node id 'a' is duplicated"),
    ("dup.xgmml", xgmml('<node id="a"/><node id="a"/>'), "invalid input: XGMML node id 'a' is duplicated"),
    ("noid.gexf", gexf('<nodes><node label="x"/></nodes>'), "invalid input: GEXF node is missing its id"),
    ("noid.graphml", graphml('<node/>'), "invalid input: GraphML node is missing its id attribute"),
    ("noid.xgmml", xgmml('<node label="x"/>'), "invalid input: XGMML node is missing its id"),
    ("nosrc.graphml", graphml('<node id="a"/><edge target="a"/>'),
     "invalid input: GraphML edge is missing its source attribute"),
    ("notgt.gexf", gexf('<nodes><node id="a"/></nodes><edges><edge source="a"/></edges>'),
     "invalid input: GEXF edge is missing its target"),
    ("emptyid.gexf", gexf('<nodes><node id=""/></nodes>'),
     "invalid input: GEXF node id is empty or exceeds 4096 bytes"),
    ("longid.graphml", graphml(f'<node id="{"x" * 4097}"/>'),
     "invalid input: GraphML node id is empty or exceeds 4096 bytes"),
    ("src.xgmml", xgmml('<node id="a"/><edge source="" target="a"/>'),
     "invalid input: XGMML edge source id is empty or exceeds 4096 bytes"),
    ("tgt.gexf", gexf(f'<nodes><node id="a"/></nodes><edges><edge source="a" target="{"t" * 4097}"/></edges>'),
     "invalid input: GEXF edge target id is empty or exceeds 4096 bytes"),
    ("root.gexf", XML + '<gexfx><gexf><node id="a"/></gexf></gexfx>', "invalid input: GEXF root element must be gexf"),
    ("root.graphml", XML + '<g:graph xmlns:g="x"><graphml><node id="a"/></graphml></g:graph>',
     "invalid input: GraphML root element must be graphml"),
    ("nonodes.gexf", gexf('<nodes><!-- <node id="a"/> --></nodes>'), "invalid input: GEXF contains no nodes"),
    ("open.graphml", XML + '<graphml><graph><node id="a"><data>x</data>', "invalid input: GraphML input ended inside a node or edge"),
    ("two.gexf", XML + '<gexf><graph><node id="a"/></graph><graph/></gexf>',
     "unsupported input: GEXF multiple graph elements are unsupported"),
    ("two.xgmml", xgmml('<node id="a"><att><graph/></att></node>'),
     "unsupported input: XGMML multiple graph elements are unsupported"),
    ("dtd.gexf", XML + '<!DOCTYPE gexf [<!ENTITY e "x">]><gexf><node id="a"/></gexf>',
     "unsupported input: GEXF DTD and external entity declarations are unsupported"),
    ("dtd.graphml", XML + '<!DOCTYPE graphml SYSTEM "graphml.dtd"><graphml><node id="a"/></graphml>',
     "unsupported input: GraphML DTD and external entity declarations are unsupported"),
])
def test_errors(tmp_path, name, text, message):
    assert failure(tmp_path, name, text) == message


@pytest.mark.parametrize("name,text,prefix", [
    ("ent.gexf", gexf('<nodes><node id="a"><label>A&nbsp;B</label></node></nodes>'), "invalid input: invalid GEXF entity: "),
    ("ent.graphml", graphml('<node id="a"/>') + "&bogus;", "invalid input: invalid GraphML entity: "),
    ("bad.gexf", gexf('<nodes><node id="a"></nodes>'), "invalid input: invalid GEXF XML: "),
    ("bad.xgmml", xgmml('<node id="a"/></nodes>'), "invalid input: invalid XGMML XML: "),
    ("utf.graphml", graphml('<node id="a"/>').encode() + b"\xff", "invalid input: GraphML input must be UTF-8: "),
])
def test_error_prefixes(tmp_path, name, text, prefix):
    assert failure(tmp_path, name, text).startswith(prefix)


def test_comment_only_document_is_empty(tmp_path):
    # Detection needs "<gexf" and "<node" in the head; here they sit inside the comment.
    assert failure(tmp_path, "c.gexf", XML + '<!-- <gexf> <node> -->') == "invalid input: GEXF input is empty"


def nested(depth, root="gexf"):
    inner = '<node id="a"/>'
    return XML + f"<{root}>" + "<x>" * (depth - 1) + inner + "</x>" * (depth - 1) + f"</{root}>"


def test_nesting_budget(tmp_path):
    report, _ = page(tmp_path, "ok.gexf", nested(128))
    assert report["page_count"] == 1
    assert failure(tmp_path, "deep.gexf", nested(129)) == "safety limit exceeded: GEXF XML nesting exceeds 128 levels"


def events_document(total):
    """A GEXF document of exactly `total` parser events, the end of input included: the XML
    declaration, <gexf>, comments, <node/> (two events) and </gexf>."""
    comments = total - 6
    return XML[:-1] + "<gexf>" + "<!---->" * comments + '<node id="a"/></gexf>'


def test_event_budget(tmp_path):
    report, _ = page(tmp_path, "ok.gexf", events_document(1000000))
    assert report["page_count"] == 1
    assert (failure(tmp_path, "big.gexf", events_document(1000001))
            == "safety limit exceeded: GEXF exceeds 1000000 XML events")


def test_node_and_edge_caps(tmp_path):
    nodes = "".join(f'<node id="n{i}"/>' for i in range(100001))
    assert failure(tmp_path, "many.graphml", graphml(nodes)) == "safety limit exceeded: GraphML exceeds 100000 nodes"
    edges = '<edge source="a" target="b"/>' * 200001
    assert (failure(tmp_path, "edges.gexf", gexf('<nodes><node id="a"/></nodes><edges>' + edges + "</edges>"))
            == "safety limit exceeded: GEXF exceeds 200000 edges")


def test_label_cap(tmp_path):
    big = "x" * 1048577
    assert (failure(tmp_path, "big.xgmml", xgmml(f'<node id="a" label="{big}"/>'))
            == "safety limit exceeded: XGMML label exceeds 1048576 bytes")
    assert (failure(tmp_path, "big.gexf", gexf(f'<nodes><node id="a"><label>{big}</label></node></nodes>'))
            == "safety limit exceeded: GEXF label exceeds 1048576 bytes")


@pytest.mark.lq_slow
def test_input_byte_cap(tmp_path):
    # The reader's own cap of 64 MiB holds under the driver's larger default.
    text = gexf('<nodes><node id="a"/></nodes>').encode()
    padded = text + b" " * (67108864 + 1 - len(text))
    assert (failure(tmp_path, "cap.graphml", padded.replace(b"gexf", b"graphml"))
            == "safety limit exceeded: GraphML input exceeds maximum bytes (67108864)")


def test_max_pages_zero_is_refused_by_the_sink(tmp_path):
    text = gexf('<nodes><node id="a"/></nodes>')
    assert "page count exceeds 0" in failure(tmp_path, "p.gexf", text, max_pages=0)
