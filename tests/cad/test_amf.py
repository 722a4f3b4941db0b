"""The AMF reader end to end: plain and zipped documents, the page and its notices, and the
messages of bad documents."""

import re

import pytest

from cad.cad_helpers import convert
from cad.mesh_builders import amf_text, zipped

TRI = [(0, 0, 0), (1, 0, 0), (0, 1, 1)]
OMITTED = ("AMF materials, textures, metadata, lattices, slices, color, and external references are omitted; "
           "no manufacturing operation runs")


def unit_notice(unit):
    return (f"AMF object/triangle mesh rendered as a shaded preview; declared unit {unit} is retained as metadata "
            "and not converted")


def test_plain_and_zipped_amf_give_the_same_page(tmp_path):
    data = amf_text([("Part 1", TRI, [(0, 1, 2)])], unit="inch")
    report, pages = convert(tmp_path, "part.amf", data)
    zreport, zpages = convert(tmp_path, "zipped.amf", zipped("part.amf", data))
    assert pages == zpages and report["source_format"] == zreport["source_format"] == "amf"
    svg = pages[0]
    assert "<title>AMF mesh</title>" in svg and 'data-source-format="amf"' in svg
    assert "materials, textures and manufacturing metadata are inert" in svg
    assert report["warnings"] == sorted([unit_notice("inch"), OMITTED])
    assert report["pages"][0]["warnings"] == [unit_notice("inch"), OMITTED]


def test_zipped_amf_is_found_by_content_and_under_the_entry_cap(tmp_path):
    data = amf_text([(None, TRI, [(0, 1, 2)])])
    report, _ = convert(tmp_path, "part.zip.amf", zipped("nested/model.AMF", data))
    assert report["source_format"] == "amf"
    with pytest.raises(ValueError, match="exceed"):
        convert(tmp_path, "big.amf", zipped("model.amf", data + b" " * 5000), max_zip_entry_bytes=1000)


def test_second_object_indices_are_its_own(tmp_path):
    # Object two's triangle (0, 1, 2) names its own vertices: the page equals one object
    # holding both triangles.
    second = [(5, 5, 5), (6, 5, 5), (5, 6, 6)]
    two = amf_text([("a", TRI, [(0, 1, 2)]), ("b", second, [(0, 1, 2)])])
    one = amf_text([("a", TRI + second, [(0, 1, 2), (3, 4, 5)])])
    assert convert(tmp_path, "two.amf", two)[1] == convert(tmp_path, "one.amf", one)[1]


def test_material_notice_and_default_unit(tmp_path):
    data = amf_text([(None, TRI, [(0, 1, 2)])], extra="<material id='1'/><metadata>x</metadata><color/>")
    report, _ = convert(tmp_path, "m.amf", data)
    assert report["warnings"] == sorted([unit_notice("millimeter"), OMITTED,
                                         "AMF material/texture definitions were present but not applied to the "
                                         "shaded preview"])


def test_upper_case_names_and_plus_index(tmp_path):
    data = (b"<AMF><Object><Mesh><Vertices>"
            + b"".join(f"<Vertex><Coordinates><X>{x}</X><Y>{y}</Y><Z>{z}</Z></Coordinates></Vertex>".encode()
                       for x, y, z in TRI)
            + b"</Vertices><Volume><Triangle><V1> +0 </V1><V2>1</V2><V3>2</V3></Triangle></Volume></Mesh></Object></AMF>")
    report, pages = convert(tmp_path, "u.amf", data)
    assert report["pages"][0]["node_count"] == 2 and pages[0].count('<path id=""') == 1


@pytest.mark.parametrize("data,message", [
    (b"<model><object/></model>", "invalid input: AMF document must have an amf root"),
    (amf_text([("a", TRI, [(0, 1, 3)])]), "invalid input: AMF triangle references a vertex outside its object"),
    (amf_text([("a", TRI, [(-1, 1, 2)])]), "invalid input: invalid AMF triangle index v1: invalid digit found in string"),
    (amf_text([("a", TRI, [("", 1, 2)])]),
     "invalid input: invalid AMF triangle index v1: cannot parse integer from empty string"),
    (amf_text([("a", TRI, [(2**64, 1, 2)])]),
     "invalid input: invalid AMF triangle index v1: number too large to fit in target type"),
    (amf_text([("a", [("abc", 0, 0)] + TRI[1:], [(0, 1, 2)])]), "invalid input: invalid AMF coordinate x: invalid float literal"),
    (amf_text([("a", [("", 0, 0)] + TRI[1:], [(0, 1, 2)])]),
     "invalid input: invalid AMF coordinate x: cannot parse float from empty string"),
    (amf_text([("a", TRI, [])]), "invalid input: AMF contains no renderable volume triangles"),
    (b"<amf><object><vertex><coordinates><x>1</x><y>1</y></coordinates></vertex></object></amf>",
     "invalid input: AMF coordinates missing z"),
    (amf_text([("a", [("inf", 0, 0)] + TRI[1:], [(0, 1, 2)])]),
     "invalid input: AMF vertex coordinate x is non-finite or outside ±1e12"),
    (amf_text([("a", [(1e300, 0, 0)] + TRI[1:], [(0, 1, 2)])]),
     "invalid input: AMF vertex coordinate x is non-finite or outside ±1e12"),
    (amf_text([("a", TRI, [(0, 1, 2)])]).replace(b"</amf>", b""), "invalid input: AMF XML ended with unclosed elements"),
])
def test_amf_errors(tmp_path, data, message):
    with pytest.raises(ValueError) as caught:
        convert(tmp_path, "bad.amf", data)
    assert str(caught.value).startswith(message)


def test_vertex_without_coordinates_is_never_a_triangle_corner(tmp_path):
    # The second vertex has no coordinates: a triangle through it is refused instead of
    # being shifted onto the next written vertex.
    data = (b"<amf><object><vertex><coordinates><x>0</x><y>0</y><z>0</z></coordinates></vertex><vertex/>"
            b"<vertex><coordinates><x>1</x><y>0</y><z>0</z></coordinates></vertex>"
            b"<vertex><coordinates><x>0</x><y>1</y><z>0</z></coordinates></vertex>"
            b"<volume><triangle><v1>0</v1><v2>1</v2><v3>2</v3></triangle></volume></object></amf>")
    with pytest.raises(ValueError, match="AMF triangle references a vertex without coordinates"):
        convert(tmp_path, "hole.amf", data)


FLAT = [(0, 0, 0), (1, 0, 0), (0, 1, 0)]


def geometry(svg):
    """(d, fill) of every face."""
    return re.findall(r'<path id="" d="([^"]*)"[^>]*fill="(#[0-9a-f]{6})"', svg)


def constellation_amf(instances, objects=(("1", FLAT, [(0, 1, 2)]),), extra=""):
    body = "".join(f'<instance objectid="{oid}">' + "".join(f"<{k}>{v}</{k}>" for k, v in moves.items()) + "</instance>"
                   for oid, moves in instances)
    text = amf_text(list(objects)).decode()
    return text.replace("</amf>", f'<constellation id="c">{body}</constellation>{extra}</amf>').encode()


def test_constellation_places_moved_and_turned_copies(tmp_path):
    # Two instances of one triangle: at its place, and moved by 10 in x after a quarter turn about z.
    data = constellation_amf([("1", {}), ("1", {"deltax": 10, "rz": 90})])
    _, pages = convert(tmp_path, "c.amf", data)
    turned = [(10 - y, x, z) for x, y, z in FLAT]
    _, expected = convert(tmp_path, "same.amf", amf_text([("1", FLAT + turned, [(0, 1, 2), (3, 4, 5)])]))
    assert geometry(pages[0]) == geometry(expected[0]) and len(geometry(pages[0])) == 2


def test_objects_outside_constellations_are_drawn_once_and_nested_constellations_place_theirs(tmp_path):
    # Object 2 is in no constellation; constellation "outer" places "c" twice, 20 apart in y.
    objects = (("1", FLAT, [(0, 1, 2)]), ("2", [(5, 5, 5), (6, 5, 5), (5, 6, 5)], [(0, 1, 2)]))
    outer = '<constellation id="outer"><instance objectid="c"/><instance objectid="c"><deltay>20</deltay></instance></constellation>'
    data = constellation_amf([("1", {})], objects=objects, extra=outer)
    _, pages = convert(tmp_path, "n.amf", data)
    points = [(5, 5, 5), (6, 5, 5), (5, 6, 5)] + FLAT + [(x, y + 20, z) for x, y, z in FLAT]
    _, expected = convert(tmp_path, "same2.amf", amf_text([("1", points, [(0, 1, 2), (3, 4, 5), (6, 7, 8)])]))
    assert geometry(pages[0]) == geometry(expected[0])


def test_constellation_walk_is_bounded(tmp_path):
    # Each constellation names the one before it twenty times: far more instances than allowed.
    chain = "".join(f'<constellation id="k{n}">' + f'<instance objectid="{"c" if n == 1 else f"k{n - 1}"}"/>' * 20
                    + "</constellation>" for n in range(1, 6))
    data = constellation_amf([("1", {})], extra=chain)
    with pytest.raises(ValueError) as caught:
        convert(tmp_path, "w.amf", data)
    assert str(caught.value) == "safety limit exceeded: AMF constellation instances exceed 100000"
