"""_transform_svg end to end: every switch alone and in combination, with the exact bytes
it returns, and its two errors as Python sees them."""

import itertools
from xml.dom import minidom
from xml.parsers.expat import ExpatError

import pytest

from lanternquill import _native

SVG_NS = 'xmlns="http://www.w3.org/2000/svg"'


def transform(svg, **switches):
    return _native._transform_svg(svg.encode("utf-8") if isinstance(svg, str) else svg, **switches)


SWITCH_CASES = [
    pytest.param(
        {},
        "<?xml version=\"1.0\"?>\n<!-- c --><svg  xmlns='http://www.w3.org/2000/svg'><rect  x='1' />"
        "<text>a &amp; b</text><?pi x?><![CDATA[<raw>]]></svg>",
        f"<?xml version=\"1.0\"?>\n<!-- c --><svg {SVG_NS}><rect x=\"1\"/><text>a &amp; b</text>"
        "<?pi x?><![CDATA[<raw>]]></svg>",
        id="no-switch-normalises-tags-only"),
    pytest.param(
        {},
        "<svg><rect x='1' x='2' y = \"3\" bad w=4 h='5'/><text t='a \"q\" &amp;'>x</text></svg>",
        "<svg><rect x=\"1\" y=\"3\" h=\"5\"/><text t=\"a &quot;q&quot; &amp;\">x</text></svg>",
        id="malformed-attributes-dropped-quotes-escaped"),
    pytest.param(
        {"minify": True},
        "<?xml version=\"1.0\"?>\n<!DOCTYPE svg>\n<svg>\n  <!-- c -->\n  <text> A </text>\n  <?pi keep?>\n"
        "  <text> x &amp; y </text>\n</svg>\n",
        "<svg><text>A</text><?pi keep?><text>x&amp;y</text></svg>",
        id="minify"),
    pytest.param(
        {"remove_metadata": True},
        "<svg data-source-format='pdf' datum='1'><title>t</title><desc>d<g><b/></g></desc><metadata/>"
        "<x:metadata>kept</x:metadata><g data-role='r' id='g'/></svg>",
        "<svg datum=\"1\"><title>t</title><x:metadata>kept</x:metadata><g id=\"g\"/></svg>",
        id="remove-metadata"),
    pytest.param(
        {"responsive": True},
        "<svg width='10cm' height='5cm'><svg width='100%' height='10'/>"
        "<svg width='1in' height='2' viewBox='0 0 1 1'/></svg>",
        "<svg viewBox=\"0 0 377.9527559055118 188.9763779527559\"><svg/><svg viewBox=\"0 0 1 1\"/></svg>",
        id="responsive"),
    pytest.param(
        {"monochrome": "#000"},
        "<svg fill='red'><rect fill='none' stroke='url(#g)' color='blue' stop-color='x' "
        "style='fill:none;stroke:red'/><g fill='transparent' stop-color='red'/>"
        "<style>a > b{fill:red}</style></svg>",
        "<svg fill=\"red\"><rect fill=\"none\" stroke=\"#000\" color=\"#000\" stop-color=\"#000\" "
        "style=\"fill:none; stroke: #000\"/><g fill=\"#000\" stop-color=\"#000\"/>"
        "<style>a &gt; b{fill: #000}</style></svg>",
        id="monochrome"),
    pytest.param(
        {"precision": 2},
        "<svg width='10.12345'><rect x='1.23456' id='a1.23456' transform='translate(10.000 5.5)' "
        "opacity='0.123456' d='M0.5.25 1e3 -0.001 7'/></svg>",
        "<svg width=\"10.12\"><rect x=\"1.23\" id=\"a1.23456\" transform=\"translate(10 5.5)\" "
        "opacity=\"0.123456\" d=\"M0.50.25 1000 0 7\"/></svg>",
        id="precision"),
    pytest.param(
        {"clean_paths": True},
        "<svg><path d=' '/><path d='M10,10 L10,10 L20,10.5 20 10.5 h0 z z'/><path d=''></path>"
        "<path d='M0 0a5 5 0 01 10 0'/></svg>",
        "<svg><path d=\"M 10 10 L 20 10.5 Z\"/><path d=\"\"></path><path d=\"M 0 0 a 5 5 0 0 1 10 0\"/></svg>",
        id="clean-paths"),
    pytest.param(
        {"strip_empty_groups": True},
        "<svg><g id='a'> <!-- c --> </g><g><g>\n</g></g><g id='r'><rect/></g><g/></svg>",
        "<svg> <!-- c --> \n<g id=\"r\"><rect/></g><g/></svg>",
        id="strip-empty-groups"),
]


@pytest.mark.parametrize("switches, svg, expected", SWITCH_CASES)
def test_each_switch(switches, svg, expected):
    assert transform(svg, **switches) == expected.encode("utf-8")


COMBINED_INPUT = (
    "<?xml version='1.0'?>\n<svg width='12.34' height='5' data-x='1'>\n  <desc>about</desc>\n"
    "  <g fill='red' stop-color='red' data-k='v'>\n"
    "    <path d='M 0.26 0 L 0.26 0 L 1.26 2.04' stroke='blue'/>\n  </g>\n"
    "  <g><path d=''/></g>\n  <g><metadata>m</metadata></g>\n</svg>\n")


def test_every_switch_at_once():
    out = transform(COMBINED_INPUT, minify=True, monochrome="#111", responsive=True, precision=1,
                    remove_metadata=True, clean_paths=True, strip_empty_groups=True)
    assert out == (b'<svg viewBox="0 0 12.3 5"><g fill="#111" stop-color="red">'
                   b'<path d="M 0.3 0 L 1.3 2" stroke="#111"/></g></svg>')


GROUPS_INPUT = "<svg>\n<g>\n<!-- c -->\n<g> </g>\n</g>\n<g> text </g>\n</svg>"


@pytest.mark.parametrize("switches, expected", [
    pytest.param({"minify": True, "strip_empty_groups": True}, b"<svg><g>text</g></svg>", id="minify-groups"),
    # Blank text and comments inside a pending group are written at once, ahead of it.
    pytest.param({"strip_empty_groups": True}, b"<svg>\n\n<!-- c -->\n \n\n<g> text </g>\n</svg>",
                 id="groups-keep-blanks-and-comments"),
    pytest.param({"minify": True}, b"<svg><g><g></g></g><g>text</g></svg>", id="minify-keeps-groups"),
])
def test_group_combinations(switches, expected):
    assert transform(GROUPS_INPUT, **switches) == expected


def test_precision_responsive_and_cleaning_together():
    out = transform("<svg width='1.5in' height='1pt'><path d='M0.4 0.4 L 2.6 2.6'/></svg>",
                    precision=0, clean_paths=True, responsive=True)
    assert out == b'<svg viewBox="0 0 144 1"><path d="M 0 0 L 3 3"/></svg>'


def test_metadata_removal_before_recolouring():
    out = transform("<svg><metadata><rect fill='red'/></metadata><rect fill='red' data-id='1'/></svg>",
                    remove_metadata=True, monochrome="black")
    assert out == b'<svg><rect fill="black"/></svg>'


def test_bytes_like_inputs_and_empty_input():
    assert _native._transform_svg(bytearray(b"<a  b='1'/>")) == b'<a b="1"/>'
    assert _native._transform_svg([60, 97, 47, 62]) == b"<a/>"
    assert _native._transform_svg(b"") == b""


def test_not_utf8_is_refused():
    with pytest.raises(ValueError) as info:
        _native._transform_svg(b"<svg>\xff</svg>")
    assert str(info.value) == "invalid input: SVG is not valid UTF-8: 1 byte at offset 5 forms no character"


def test_mismatched_end_tag_is_refused():
    with pytest.raises(ValueError) as info:
        _native._transform_svg(b"<svg><g></svg>")
    assert str(info.value) == ("invalid input: failed to parse SVG input: mismatched end tag: expected </g>, "
                               "found </svg> at line 1 column 9")


# Well-formed input gives well-formed output under every combination of the switches, as
# an independent XML parser judges it. The colour is hostile on purpose: every character
# that needs escaping, and the end of a CDATA section.
ENTITY = '<!DOCTYPE svg [<!ENTITY c "red"><!ENTITY p "M0 0 L1.5 1.5">]>'
WELL_FORMED_INPUTS = [
    pytest.param(ENTITY + f'<svg {SVG_NS}><text> &c; </text></svg>', id="entity-in-text"),
    pytest.param(ENTITY + f'<svg {SVG_NS}><g fill="&c;"><rect stroke="&c;" x="1.25" data-k="&c;"/></g>'
                 '<g stroke="&c;"></g></svg>', id="entity-in-attributes"),
    pytest.param(ENTITY + f'<svg {SVG_NS}><rect style="fill:&c;"/><style>a{{fill:&c;}}</style></svg>',
                 id="entity-in-styles"),
    pytest.param(ENTITY + f'<svg {SVG_NS}><desc>&c;</desc><metadata>&c;</metadata></svg>', id="entity-in-metadata"),
    pytest.param(ENTITY + f'<svg {SVG_NS}><path d="&p;"/><path d="&p;"></path></svg>', id="entity-in-path-data"),
    pytest.param(ENTITY + f'<svg {SVG_NS} width="&c;" height="2.5"/>', id="entity-in-root-size"),
    pytest.param(f'<!DOCTYPE svg SYSTEM "svg.dtd"><svg {SVG_NS}><text>&ext;</text></svg>', id="external-subset"),
    pytest.param('<!DOCTYPE svg [<!ATTLIST svg xmlns:x CDATA #FIXED "urn:x">]>'
                 f'<svg {SVG_NS}><x:shape x:k="1.5"/></svg>', id="namespace-declared-by-the-subset"),
    pytest.param('<!DOCTYPE svg [<!ENTITY a "x>y"><!-- ] > --><!ENTITY a1.5 "7">]>'
                 f'<svg {SVG_NS}><rect x="&a1.5;" y="1.5&#x2e9;2.25" width="&#x1e3;"/><text>&a;</text></svg>',
                 id="references-with-digits"),
    pytest.param(f'<svg {SVG_NS}><style><![CDATA[a>b{{fill:red}} c{{stroke:blue}}]]></style>'
                 '<text><![CDATA[a<b&c]]]]><![CDATA[>]]></text></svg>', id="cdata"),
    pytest.param(f'<?xml version="1.0"?><!-- head - part --><svg {SVG_NS}><!-- a - b --><g><!--x--></g>'
                 '<g> <!-- y --> </g></svg><!-- tail -->', id="comments"),
    pytest.param('<?xml version="1.0" encoding="UTF-8"?>\n<?xml-stylesheet href="a.css"?>\n'
                 f'<svg {SVG_NS}><?pi x?><g><?pi y?></g></svg>\n<?tail?>', id="processing-instructions"),
    pytest.param(f'<svg {SVG_NS} xmlns:dc="http://purl.org/dc/elements/1.1/" xmlns:rdf="urn:rdf" data-a="1">'
                 '<metadata><rdf:RDF><dc:title>t</dc:title></rdf:RDF></metadata><dc:note data-x="2"/>'
                 '<rect dc:y="1.5" data-z="3"/></svg>', id="namespaced-metadata"),
    pytest.param(f'<svg {SVG_NS}><style>rect{{fill:red}} @media x{{a{{fill:blue}}}} b{{color:"q"}}</style>'
                 '<style/><style></style><rect/></svg>', id="style-elements"),
    pytest.param(f'<svg {SVG_NS}><rect fill=\'a"b\' stroke="&lt;&amp;&gt;" style=\'fill:"x"&amp;;stroke:&apos;\' '
                 'x="1.5&#x31;" title=\'"&lt;\' stop-color="&quot;"/><g color=\'"\'><circle r="&#49;.5"/></g></svg>',
                 id="attributes-with-special-characters"),
    pytest.param(f'<svg {SVG_NS}><text> &lt;a&gt; &amp; b &#60; &#x3C; </text><title>x]]&gt;y</title></svg>',
                 id="escaped-text"),
    pytest.param(f'<svg {SVG_NS}><g fill="red"> <g><!--c--></g> </g><g/><g><g><path d=" "/></g></g>'
                 '<g stop-color="x"><rect/></g></svg>', id="groups"),
    pytest.param(f'\ufeff<?xml version="1.0"?>\n<!DOCTYPE svg>\n<svg {SVG_NS} width="10cm" height="1e308in"/>',
                 id="byte-order-mark-and-lengths"),
    pytest.param(f'<desc {SVG_NS} data-a="1">d<b/></desc>', id="desc-document-element"),
    pytest.param('<metadata><x/>text</metadata>', id="metadata-document-element"),
    pytest.param(f'<g {SVG_NS}> &amp; <g></g></g>', id="group-document-element"),
    pytest.param(f'<path {SVG_NS} d=" "/>', id="path-document-element"),
]
SWITCH_VALUES = {
    "minify": (False, True),
    "monochrome": (None, '#0"<&\'>]]>'),
    "responsive": (False, True),
    "precision": (None, 2),
    "remove_metadata": (False, True),
    "clean_paths": (False, True),
    "strip_empty_groups": (False, True),
}


@pytest.mark.parametrize("svg", WELL_FORMED_INPUTS)
def test_every_switch_combination_gives_well_formed_output(svg):
    data = svg.encode("utf-8")
    minidom.parseString(data)
    failures = []
    for values in itertools.product(*SWITCH_VALUES.values()):
        switches = dict(zip(SWITCH_VALUES, values))
        out = _native._transform_svg(data, **switches)
        try:
            minidom.parseString(out)
        except ExpatError as error:
            failures.append(f"{switches}: {error}: {out!r}")
    assert not failures, "\n".join(failures)


@pytest.mark.parametrize("switches, svg, expected", [
    pytest.param({"minify": True}, "<?pi a?>" + ENTITY + "<!-- c --><svg><text>&c;</text></svg>",
                 "<?pi a?>" + ENTITY + "<svg><text>&c;</text></svg>", id="minify-keeps-a-needed-doctype"),
    pytest.param({"minify": True, "remove_metadata": True}, ENTITY + "<svg><desc>&c;</desc><text>&amp;</text></svg>",
                 "<svg><text>&amp;</text></svg>", id="minify-drops-an-unneeded-doctype"),
    pytest.param({"remove_metadata": True}, "<metadata id='m'><x/></metadata>", '<metadata id="m"></metadata>',
                 id="metadata-document-element-keeps-its-tags"),
    pytest.param({"strip_empty_groups": True}, "<g><g></g></g>", "<g></g>", id="group-document-element-stays"),
    pytest.param({"precision": 1}, "<svg><rect x='&#x2e9;1.25' width='&#x1e3;'/></svg>",
                 '<svg><rect x="&#x2e9;1.2" width="&#x1e3;"/></svg>', id="rounding-passes-over-references"),
])
def test_well_formedness_repairs(switches, svg, expected):
    assert transform(svg, **switches) == expected.encode("utf-8")


def test_monochrome_colour_that_xml_cannot_hold_is_refused():
    with pytest.raises(ValueError) as info:
        _native._transform_svg(b"<svg/>", monochrome="#00\x00")
    assert str(info.value) == "invalid input: monochrome colour contains a character that XML does not allow"
