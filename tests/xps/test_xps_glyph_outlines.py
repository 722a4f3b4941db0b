"""XPS Glyphs in embedded fonts: drawn from the font's own glyphs (plain and obfuscated
parts), placed by their Indices advances and offsets or the font's own, with their
UnicodeString as the invisible text layer over the outlines."""

import json
import uuid
import xml.etree.ElementTree as ET

import pytest

from lanternquill import _native
from svg_glyph_runs import layer_texts, page_matrix, visible_text_nodes
from truetype_font_builder import truetype_font
from xps_builder import build_xps, fixed_page

SVG = "{http://www.w3.org/2000/svg}"
BAR = [[(100, 0), (400, 0), (400, 700), (100, 700)]]
# H, i and a space: a cmap for the characters, glyph ids 1, 2 and 3.
FONT = truetype_font({"H": (600, BAR), "i": (300, [[(100, 0), (200, 0), (200, 500), (100, 500)]]), "space": (250, [])},
                     cmap={0x48: "H", 0x69: "i", 0x20: "space"})
GUID = "0C9BEEF4-2A6D-4E1B-9F3C-5D7A8B1E2F30"


def obfuscated(data, guid=GUID):
    key = bytes.fromhex(guid.replace("-", ""))[::-1]
    head = bytes(b ^ key[i % 16] for i, b in enumerate(data[:32]))
    return head + data[32:]


def convert(tmp_path, glyphs, font_part="/Resources/f.ttf", font=FONT):
    body = glyphs.replace("{FONT}", font_part)
    data = build_xps([fixed_page(body, width=400, height=200)], extra={font_part.lstrip("/"): font})
    tmp_path.mkdir(parents=True, exist_ok=True)
    source = tmp_path / "doc.xps"
    source.write_bytes(data)
    out = tmp_path / "out"
    report = json.loads(_native._convert_json(str(source), str(out)))
    return report, (out / report["pages"][0]["svg"]).read_text()


def outlines(svg):
    return [p for p in ET.fromstring(svg).iter(SVG + "path") if p.get("data-content-kind") == "xps:glyphs-outline"]


def left_edges_of(d):
    """The leftmost x of each contour (each test glyph is one contour)."""
    edges = []
    for piece in d.split("M")[1:]:
        numbers = [float(v) for v in piece.replace("L", " ").replace("Z", " ").replace("Q", " ").split()]
        edges.append(round(min(numbers[0::2]), 3))
    return edges


@pytest.mark.parametrize("part, font", [
    ("/Resources/f.ttf", FONT),
    (f"/Resources/{GUID}.odttf", obfuscated(FONT)),
], ids=["plain", "obfuscated"])
@pytest.mark.parametrize("indices, text, left_edges", [
    # The font's own advances: H at 0, i at 0.6 em, H after the space (0.6 + 0.3 + 0.25 em).
    ("", "Hi Hi", [0.1, 0.7, 1.25, 1.85]),
    # Indices advances (hundredths of the em) set the pens apart: kerned and spaced.
    (' Indices=",50"', "Hi Hi", [0.1, 0.6, 1.15, 1.75]),
    # A glyph index in place of the map's, and a horizontal offset.
    (' Indices="2;1,,10"', "HH", [0.1, 0.4 + 0.1]),
    # A ligature cluster takes two characters for one glyph: the last H follows it, and no
    # character is drawn twice at the end.
    (' Indices="(2:1)1"', "HiH", [0.1, 0.7]),
    # A character drawn as two glyphs: the next character after both.
    (' Indices="(1:2)1;2"', "HH", [0.1, 0.7, 1.0]),
])
def test_embedded_glyphs_are_outlines_with_their_text_layer(tmp_path, part, font, indices, text, left_edges):
    glyphs = (f'<Glyphs FontUri="{{FONT}}" FontRenderingEmSize="20" OriginX="10" OriginY="100" '
              f'UnicodeString="{text}"{indices} Fill="#102030"/>')
    report, svg = convert(tmp_path, glyphs, part, font)
    [path] = outlines(svg)
    assert path.get("fill") == "#102030" and path.get("aria-label") is None
    assert path.get("transform") == "matrix(20 0 0 -20 10 100)"
    # Each glyph's left edge, in em from the origin (0.1 em in its own box; the i of glyph 2
    # is 0.1 em in too).
    assert left_edges_of(path.get("d")) == pytest.approx(left_edges, abs=0.01)
    assert layer_texts(svg) == [text]
    assert not visible_text_nodes(svg)
    assert not [w for w in report["warnings"] if "embedded fonts are not loaded" in w]


def test_a_font_that_does_not_open_sets_the_glyphs_as_text(tmp_path):
    glyphs = '<Glyphs FontUri="{FONT}" FontRenderingEmSize="20" OriginX="10" OriginY="100" UnicodeString="Hi"/>'
    report, svg = convert(tmp_path, glyphs, font=b"not a font at all")
    assert outlines(svg) == [] and layer_texts(svg) == []
    assert ["".join(t.itertext()).strip() for t in visible_text_nodes(svg)] == ["Hi"]
    assert "XPS embedded fonts are not loaded; text uses a system fallback font" in report["warnings"]


def test_an_obfuscated_part_with_a_name_that_is_no_guid_is_set_as_text(tmp_path):
    glyphs = '<Glyphs FontUri="{FONT}" FontRenderingEmSize="20" OriginX="10" OriginY="100" UnicodeString="Hi"/>'
    _, svg = convert(tmp_path, glyphs, "/Resources/notaguid.odttf", obfuscated(FONT))
    assert outlines(svg) == [] and len(visible_text_nodes(svg)) == 1


def test_opacity_and_render_transform_apply_to_outline_and_layer(tmp_path):
    glyphs = ('<Glyphs FontUri="{FONT}" FontRenderingEmSize="10" OriginX="5" OriginY="50" UnicodeString="Hi" '
              'Opacity="0.5" RenderTransform="2,0,0,2,100,0"/>')
    _, svg = convert(tmp_path, glyphs)
    root = ET.fromstring(svg)
    [group] = [g for g in root.iter(SVG + "g") if g.get("opacity") == "0.5"]
    [path] = outlines(svg)
    assert group.find(f".//{SVG}text") is None
    # The layer paints nothing: it is read in the page's text layer, at the outline's place.
    [text] = [t for t in root.iter(SVG + "text") if t.get("data-content-kind") == "text-layer"]
    text_at, text_groups = page_matrix(root, text)
    [drawn] = [p for p in root.iter(SVG + "path") if p.get("data-content-kind") == "xps:glyphs-outline"]
    path_at, _ = page_matrix(root, drawn)
    assert text_groups == ["text-layer"] and text_at[4:] == pytest.approx(path_at[4:])
    assert path.get("transform") == "matrix(20 0 0 -20 110 100)"
    # The layer stands at the outline's origin, set at the size the outline shows (the
    # render transform's scale goes into its font size; the page's scale from XPS units to
    # points, of the group it was drawn in, is composed into its transform).
    assert text.get("transform") == "matrix(0.75 0 0 0.75 82.5 75)"
    assert text.find(SVG + "tspan").get("font-size") == "20"


def test_a_random_guid_part_round_trips(tmp_path):
    guid = str(uuid.UUID(int=0x1234567890ABCDEF1122334455667788)).upper()
    glyphs = '<Glyphs FontUri="{FONT}" FontRenderingEmSize="20" OriginX="10" OriginY="100" UnicodeString="iH"/>'
    _, svg = convert(tmp_path, glyphs, f"/Resources/{guid}.odttf", obfuscated(FONT, guid))
    assert len(outlines(svg)) == 1 and layer_texts(svg) == ["iH"]
