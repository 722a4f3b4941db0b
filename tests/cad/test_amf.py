"""The AMF reader end to end: plain and zipped documents, the page and its notices, and the
messages of bad documents."""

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
