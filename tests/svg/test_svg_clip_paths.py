"""clip-path in the SVG input: the shapes of a clipPath, in the clipped element's user space or
its bounding box, become the page's clip of everything the element draws, pictures included,
each shape filled by its clip-rule; nested clips are each within the one around them. The
clip-path may come from a style sheet too."""

import json
from xml.dom import minidom

import pytest

from lanternquill import _native


def page_of(tmp_path, body):
    source = tmp_path / "c.svg"
    source.write_text(f'<svg xmlns="http://www.w3.org/2000/svg" width="100" height="100">{body}</svg>',
                      encoding="utf-8")
    out = tmp_path / "out"
    out.mkdir()
    report = json.loads(_native._convert_json(str(source), str(out)))
    return minidom.parseString((out / report["pages"][0]["svg"]).read_bytes()).documentElement


def clip_chains(page, part, own):
    """For each drawn node, its id and the clips around it, outermost first, each as the list of
    `part` of its paths; with `own`, a clip on the node itself counts too."""
    clips = {c.getAttribute("id"): [part(p) for p in c.getElementsByTagName("path")]
             for c in page.getElementsByTagName("clipPath")}
    rows = []
    for node in page.getElementsByTagName("*"):
        if not node.getAttribute("id").startswith("svg-") or node.tagName == "clipPath":
            continue
        chain, up = [], node if own else node.parentNode
        while up is not None and up.nodeType == up.ELEMENT_NODE:
            ref = up.getAttribute("clip-path")
            if ref:
                chain.insert(0, clips[ref[len("url(#"):-1]])
            up = up.parentNode
        rows.append((node.getAttribute("id"), chain))
    return rows


def clipped(page):
    """For each drawn node, its id and the outlines of the clips around it, outermost first."""
    return clip_chains(page, lambda p: p.getAttribute("d"), own=False)


SQUARE = '<clipPath id="c"><rect x="10" y="10" width="30" height="20"/></clipPath>'
SQUARE_D = "M 10 10 L 40 10 L 40 30 L 10 30 L 10 10 Z"
BOX = ('<clipPath id="b" clipPathUnits="objectBoundingBox">'
       '<polygon points="0,0 .5,0 .5,1 0,1"/><rect x=".5" y=".5" width=".5" height=".5"/></clipPath>')
FULL = 'width="100" height="100"'


@pytest.mark.parametrize("body, rows", [
    pytest.param(f'<defs>{SQUARE}</defs><rect {FULL} clip-path="url(#c)"/><rect {FULL}/>',
                 [("svg-rect-1", [[SQUARE_D]]), ("svg-rect-2", [])], id="attribute"),
    pytest.param(f'{SQUARE}<path d="M0 0 H99 V99 Z" style="clip-path: url( \'#c\' )"/>',
                 [("svg-poly-1", [[SQUARE_D]])], id="style-quoted"),
    # User space: the clipped element's own transform applies to the clip too.
    pytest.param(f'{SQUARE}<g transform="translate(50 0)"><rect {FULL} transform="scale(.5)" clip-path="url(#c)"/></g>',
                 [("svg-rect-1", [["M 55 5 L 70 5 L 70 15 L 55 15 L 55 5 Z"]])], id="user-space-transformed"),
    pytest.param('<clipPath id="t" transform="translate(1 2)"><path d="M0 0 h5 v5 z" transform="scale(2)"/></clipPath>'
                 '<line x2="9" y2="9" stroke="red" clip-path="url(#t)"/>',
                 [("svg-line-1", [["M 1 2 L 11 2 L 11 12 L 1 2 Z"]])], id="clip-and-child-transforms"),
    # Bounding box: the clip's units are the box of what the element draws; each child is
    # a part of the union.
    pytest.param(f'{BOX}<rect x="20" y="40" width="40" height="20" clip-path="url(#b)"/>',
                 [("svg-rect-1", [["M 20 40 L 40 40 L 40 60 L 20 60 Z",
                                   "M 40 50 L 60 50 L 60 60 L 40 60 L 40 50 Z"]])], id="bounding-box"),
    pytest.param(f'{BOX}<g clip-path="url(#b)"><rect x="20" y="40" width="10" height="10"/>'
                 '<circle cx="55" cy="55" r="5"/></g>',
                 [("svg-rect-1", [["M 20 40 L 40 40 L 40 60 L 20 60 Z", "M 40 50 L 60 50 L 60 60 L 40 60 L 40 50 Z"]]),
                  ("svg-circle-2", [["M 20 40 L 40 40 L 40 60 L 20 60 Z",
                                     "M 40 50 L 60 50 L 60 60 L 40 60 L 40 50 Z"]])], id="bounding-box-of-group"),
    pytest.param(f'{SQUARE}{BOX}<g clip-path="url(#c)"><rect x="20" y="40" width="40" height="20" '
                 'clip-path="url(#b)"/></g>',
                 [("svg-rect-1", [[SQUARE_D], ["M 20 40 L 40 40 L 40 60 L 20 60 Z",
                                               "M 40 50 L 60 50 L 60 60 L 40 60 L 40 50 Z"]])], id="nested"),
    pytest.param(f'{SQUARE}<defs><rect id="r" {FULL}/></defs><use href="#r" x="5" clip-path="url(#c)"/>'
                 '<text x="1" y="9" clip-path="url(#c)">Hi</text>',
                 [("svg-rect-1", [[SQUARE_D]]), ("svg-text-2", [[SQUARE_D]])], id="use-and-text"),
    # A use inside a clipPath clips as the shape it uses, placed by its x, y and transform
    # (it clipped everything away); a use of a group adds nothing.
    pytest.param('<defs><rect id="cp" x="10" y="10" width="30" height="20"/></defs><clipPath id="u">'
                 '<use xlink:href="#cp" xmlns:xlink="http://www.w3.org/1999/xlink"/></clipPath>'
                 f'<rect {FULL} fill="blue" clip-path="url(#u)"/>',
                 [("svg-rect-1", [[SQUARE_D]])], id="use-in-clip"),
    pytest.param('<defs><path id="cq" d="M0 0 H30 V20 H0 Z" transform="translate(5 0)"/><g id="cg"><rect width="9" '
                 'height="9"/></g></defs><clipPath id="u"><use href="#cq" x="5" y="10"/><use href="#cg"/>'
                 f'<use href="#cq" transform="scale(2)" style="display:none"/></clipPath><rect {FULL} '
                 'clip-path="url(#u)"/>',
                 [("svg-rect-1", [["M 10 10 L 40 10 L 40 30 L 10 30 L 10 10 Z"]])], id="use-placed-in-clip"),
    # A reference to nothing, or to what is not a clipPath, clips nothing; an empty clipPath
    # hides what it clips.
    pytest.param(f'<rect id="n" {FULL} clip-path="url(#none)"/><rect {FULL} clip-path="url(#n)"/>'
                 f'<clipPath id="e"/><rect {FULL} clip-path="url(#e)"/>',
                 [("svg-rect-1", []), ("svg-rect-2", []), ("svg-rect-3", [[""]])], id="missing-and-empty"),
])
def test_clip_path(tmp_path, body, rows):
    assert clipped(page_of(tmp_path, body)) == rows


def test_each_clip_drawn_counts_its_events(tmp_path):
    # A clipPath of many children that draw nothing, referenced by many shapes: each clip read
    # counts as a `use` copy does, so the work stays within the event budget.
    clip = '<clipPath id="k">' + "<g/>" * 1000 + "</clipPath>"
    source = tmp_path / "k.svg"
    source.write_text('<svg xmlns="http://www.w3.org/2000/svg">' + clip +
                      '<rect width="5" height="5" clip-path="url(#k)"/>' * 1000 + "</svg>", encoding="utf-8")
    out = tmp_path / "out"
    out.mkdir()
    with pytest.raises(ValueError) as info:
        _native._convert_json(str(source), str(out), max_xml_events=100000)
    assert str(info.value) == "safety limit exceeded: SVG exceeds 100000 XML events"


def clipped_with_rules(page):
    """For each drawn node, its id and the parts of the clips around it as (d, clip-rule),
    outermost first."""
    return clip_chains(page, lambda p: (p.getAttribute("d"), p.getAttribute("clip-rule")), own=True)


RING_CLIP = 'd="M0 0 H50 V50 H0 Z M10 10 H40 V40 H10 Z"'
RING_CLIP_D = "M 0 0 L 50 0 L 50 50 L 0 50 L 0 0 Z M 10 10 L 40 10 L 40 40 L 10 40 L 10 10 Z"
PIXEL = ("data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAFBQIAX8jx0gAAAABJ"
         "RU5ErkJggg==")
HALF = '<clipPath id="h" clipPathUnits="objectBoundingBox"><rect width=".5" height="1"/></clipPath>'


@pytest.mark.parametrize("body, rows", [
    # clip-rule: each part fills by its own rule, which it inherits from its clipPath.
    pytest.param(f'<clipPath id="r"><path {RING_CLIP} clip-rule="evenodd"/><path {RING_CLIP}/></clipPath>'
                 f'<rect {FULL} clip-path="url(#r)"/>',
                 [("svg-rect-1", [[(RING_CLIP_D, "evenodd"), (RING_CLIP_D, "nonzero")]])], id="clip-rule-attribute"),
    pytest.param(f'<clipPath id="r" style="clip-rule:evenodd"><path {RING_CLIP}/><path {RING_CLIP} '
                 f'style="clip-rule: nonzero"/></clipPath><rect {FULL} clip-path="url(#r)"/>',
                 [("svg-rect-1", [[(RING_CLIP_D, "evenodd"), (RING_CLIP_D, "nonzero")]])],
                 id="clip-rule-inherited-and-style"),
    pytest.param(f'<style>.eo{{clip-rule:evenodd}}</style><clipPath id="r"><path class="eo" {RING_CLIP}/>'
                 f'</clipPath><rect {FULL} clip-path="url(#r)"/>',
                 [("svg-rect-1", [[(RING_CLIP_D, "evenodd")]])], id="clip-rule-style-sheet"),
    # clip-path from a style sheet, on a shape and on a group; the rule wins over a
    # presentation attribute (the cascade), the element's own style over the rule.
    pytest.param(f'<style>.k{{clip-path:url(#c)}} g.k {{ clip-path: url("#c") }}</style>{SQUARE}'
                 f'<rect class="k" {FULL}/><g class="k"><circle r="5"/></g><rect class="k" {FULL} '
                 f'clip-path="none"/><rect class="k" {FULL} style="clip-path:none"/>',
                 [("svg-rect-1", [[(SQUARE_D, "nonzero")]]), ("svg-circle-2", [[(SQUARE_D, "nonzero")]]),
                  ("svg-rect-3", [[(SQUARE_D, "nonzero")]]), ("svg-rect-4", [])], id="style-sheet-clip-path"),
    # Pictures: their own clip-path, that of their group, and a sliced picture's own box within.
    pytest.param(f'{SQUARE}<image width="20" height="20" href="{PIXEL}" clip-path="url(#c)"/>'
                 f'<g clip-path="url(#c)"><image width="20" height="10" href="{PIXEL}" '
                 'preserveAspectRatio="xMidYMid slice"/></g>',
                 [("svg-image-1", [[(SQUARE_D, "nonzero")]]),
                  ("svg-image-2", [[(SQUARE_D, "nonzero")], [("M 0 0 h 20 v 10 h -20 Z", "nonzero")]])],
                 id="pictures"),
    pytest.param(f'{HALF}<image x="10" y="20" width="40" height="10" href="{PIXEL}" preserveAspectRatio="none" '
                 'clip-path="url(#h)"/>',
                 [("svg-image-1", [[("M 10 20 L 30 20 L 30 30 L 10 30 L 10 20 Z", "nonzero")]])],
                 id="picture-bounding-box"),
    # A text's box, in bounding-box units, is where the sans face sets it: its advance along
    # the baseline from where its anchor puts it, its ascent above and descent below.
    pytest.param(f'{HALF}<text x="10" y="80" font-size="20" clip-path="url(#h)">Hello</text>'
                 '<text x="50" y="80" font-size="20" text-anchor="middle" clip-path="url(#h)">Hello</text>',
                 [("svg-text-1", [[("M 10 61.9 L 32.78 61.9 L 32.78 84.24 L 10 84.24 L 10 61.9 Z", "nonzero")]]),
                  ("svg-text-2", [[("M 27.22 61.9 L 50 61.9 L 50 84.24 L 27.22 84.24 L 27.22 61.9 Z",
                                    "nonzero")]])], id="text-bounding-box"),
])
def test_clip_rules_sheets_pictures_and_text_boxes(tmp_path, body, rows):
    assert clipped_with_rules(page_of(tmp_path, body)) == rows


def test_a_style_sheet_clip_is_read_once_and_charged_each_time(tmp_path):
    # A rule names a clipPath with a 1 MB id for 20,000 shapes: each is clipped, without the
    # id and the clipPath being copied and read again for each (which took 20 s).
    name = "c" * 1000000
    source = tmp_path / "s.svg"
    source.write_text(f'<svg xmlns="http://www.w3.org/2000/svg"><style>rect{{clip-path:url(#{name})}}</style>'
                      f'<clipPath id="{name}"><rect width="5" height="5"/></clipPath>'
                      + '<rect width="9" height="9"/>' * 20000 + "</svg>", encoding="utf-8")
    out = tmp_path / "out"
    out.mkdir()
    report = json.loads(_native._convert_json(str(source), str(out)))
    page = (out / report["pages"][0]["svg"]).read_text(encoding="utf-8")
    assert page.count("<clipPath ") == 20000
    assert page.count('clip-path="url(#svg-clip-') == 20000
    # A kept clip counts its events each time it is drawn, as one read again does.
    clip = '<clipPath id="k">' + "<g/>" * 1000 + "</clipPath>"
    source.write_text('<svg xmlns="http://www.w3.org/2000/svg"><style>.k{clip-path:url(#k)}</style>' + clip +
                      '<rect class="k" width="5" height="5"/>' * 1000 + "</svg>", encoding="utf-8")
    with pytest.raises(ValueError) as info:
        _native._convert_json(str(source), str(tmp_path / "out2"), max_xml_events=100000)
    assert str(info.value) == "safety limit exceeded: SVG exceeds 100000 XML events"
