"""3MF packages end to end: the start part through the root relationships, the model subset,
component expansion and the preview page, and the messages of every refusal."""

import io
import re
import zipfile

import pytest

from cad.cad_helpers import convert

NS = "http://schemas.microsoft.com/3dmanufacturing/core/2015/02"
TETRA = ([(0, 0, 0), (10, 0, 0), (0, 10, 0), (0, 0, 10)], [(0, 2, 1), (0, 1, 3), (0, 3, 2), (1, 2, 3)])
RELS = ('<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
        '{}</Relationships>')
MODEL_REL = '<Relationship Id="r0" Type="http://schemas.microsoft.com/3dmanufacturing/2013/01/3dmodel" Target="{}"{}/>'


def mesh_object(oid, mesh=TETRA, extra="", attrs=""):
    vertices, triangles = mesh
    v = "".join(f'<vertex x="{x}" y="{y}" z="{z}"/>' for x, y, z in vertices)
    t = "".join(f'<triangle v1="{a}" v2="{b}" v3="{c}"/>' for a, b, c in triangles)
    return f'<object id="{oid}" type="model"{attrs}><mesh><vertices>{v}</vertices><triangles>{t}</triangles></mesh>{extra}</object>'


def component_object(oid, children):
    comps = "".join(f'<component objectid="{c}"{f" transform={t!r}" if t else ""}/>' for c, t in children)
    return f'<object id="{oid}" type="model"><components>{comps}</components></object>'


def model(resources, build='<build><item objectid="1"/></build>', root_attrs=""):
    return f'<?xml version="1.0"?><model unit="millimeter" xmlns="{NS}"{root_attrs}><resources>{resources}</resources>{build}</model>'


def package(model_text, part="3D/3dmodel.model", rels=None):
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as z:
        if rels is not None:
            z.writestr("_rels/.rels", rels)
        z.writestr(part, model_text)
    return out.getvalue()


def faces(svg):
    """(outline, fill) of each face of the shaded-mesh page, in drawing order."""
    group = re.search(r'<g id="obj-mesh"[^>]*>(.*?)</g>', svg, re.S)
    return re.findall(r'<path id="" d="([^"]*)"[^>]*fill="(#[0-9a-f]{6})"', group.group(1)) if group else []


def test_tetrahedron_page(tmp_path):
    report, pages = convert(tmp_path, "t.3mf", package(model(mesh_object(1))))
    assert report["source_format"] == "threemf" and report["warnings"] == []
    svg = pages[0]
    assert 'data-source-format="3mf-model"' in svg and "<title>3MF 3D Model</title>" in svg
    assert "<desc>Z is drawn as the up axis</desc>" in svg
    assert len(faces(svg)) == 4
    assert all(re.fullmatch(r"M \d+\.\d{3} \d+\.\d{3} L \d+\.\d{3} \d+\.\d{3} L \d+\.\d{3} \d+\.\d{3} Z", d)
               for d, _ in faces(svg))


@pytest.mark.parametrize("target", ["3D/3dmodel.model", "/3D/./x/../3dmodel.model", "\\3D\\3dmodel.model"])
def test_relationship_targets_naming_the_same_part(tmp_path, target):
    plain = convert(tmp_path, "a.3mf", package(model(mesh_object(1))))[1]
    other = convert(tmp_path, "b.3mf", package(model(mesh_object(1)), part="3D/3dmodel.model",
                                              rels=RELS.format(MODEL_REL.format(target, ""))))[1]
    assert plain == other


@pytest.mark.parametrize("rels,message", [
    (RELS.format(MODEL_REL.format("../../etc/passwd", "")), "3MF start-model target escapes the package root"),
    (RELS.format(MODEL_REL.format("http://example.com/m.model", "")), "3MF start-model target must be a package part path"),
    (RELS.format(MODEL_REL.format("C:/m.model", "")), "3MF start-model target must be a package part path"),
    (RELS.format(MODEL_REL.format("3D/m.model", ' TargetMode="EXTERNAL"')), "3MF start-model relationship must be package-internal"),
    (RELS.format('<Relationship Type="x/3dmodel"/>'), "3MF start-model relationship has no target"),
    (RELS.format(MODEL_REL.format("/./", "")), "3MF start-model target is empty"),
    (RELS.format(MODEL_REL.format("3D/%33dmodel.model", "")), "3MF model part '3D/%33dmodel.model' is missing"),
])
def test_relationships_that_escape_or_are_unusable(tmp_path, rels, message):
    with pytest.raises(ValueError, match=re.escape(message)):
        convert(tmp_path, "r.3mf", package(model(mesh_object(1)), rels=rels))


def test_first_matching_relationship_wins(tmp_path):
    rels = RELS.format(MODEL_REL.format("3D/3dmodel.model", "") + MODEL_REL.format("../x", ""))
    convert(tmp_path, "f.3mf", package(model(mesh_object(1)), rels=rels))


def test_components_expand_and_cycles_fail(tmp_path):
    twice = model(mesh_object(2) + component_object(1, [(2, None), (2, "1 0 0 0 1 0 0 0 1 20 0 0")]))
    _, pages = convert(tmp_path, "c.3mf", package(twice))
    assert len(faces(pages[0])) == 8
    cycle = model(component_object(1, [(2, None)]) + component_object(2, [(1, None)]))
    with pytest.raises(ValueError, match="3MF component reference cycle includes object 1$"):
        convert(tmp_path, "y.3mf", package(cycle))


def test_component_nesting_depth(tmp_path):
    def chain(levels):
        objs = mesh_object(levels + 1)
        objs += "".join(component_object(i, [(i + 1, None)]) for i in range(1, levels + 1))
        return package(model(objs))
    convert(tmp_path, "ok.3mf", chain(64))
    with pytest.raises(ValueError, match="3MF component nesting exceeds 64$"):
        convert(tmp_path, "deep.3mf", chain(65))


def test_wide_component_graph_is_bounded(tmp_path):
    # Each level uses the one below 1000 times: 10^6 expansions would be needed.
    comps = lambda child: [(child, None)] * 1000
    objs = mesh_object(3, mesh=([(0, 0, 0)], [])) + component_object(2, comps(3)) + component_object(1, comps(2))
    with pytest.raises(ValueError, match="3MF object expansion exceeds 1000000 visits"):
        convert(tmp_path, "wide.3mf", package(model(objs)))


def test_mirroring_transform_swaps_the_winding(tmp_path):
    tri = ([(0, 0, 0), (10, 0, 0), (0, 10, 0)], [(0, 1, 2)])
    plain = model(mesh_object(1, tri))
    mirrored = model(mesh_object(1, ([(0, 0, 0), (-10, 0, 0), (0, 10, 0)], [(0, 2, 1)])),
                     build='<build><item objectid="1" transform="-1 0 0 0 1 0 0 0 1 0 0 0"/></build>')
    a = faces(convert(tmp_path, "p.3mf", package(plain))[1][0])
    b = faces(convert(tmp_path, "m.3mf", package(mirrored))[1][0])
    assert a == b


def test_no_build_section_previews_unreferenced_objects(tmp_path):
    report, pages = convert(tmp_path, "n.3mf", package(model(mesh_object(2) + component_object(1, [(2, None)]), build="")))
    assert report["warnings"] == [
        "3MF model has no build section; previewing top-level object resources as a compatibility fallback"]
    assert len(faces(pages[0])) == 4


def test_notices_and_units(tmp_path):
    text = model(mesh_object(1, attrs=' pid="1"'), root_attrs=' recommendedextensions="m"').replace(
        'unit="millimeter"', 'unit="inch"')
    report, pages = convert(tmp_path, "u.3mf", package(text))
    assert report["warnings"] == ["3MF model recommends extensions that are not interpreted by this previewer",
                                  "3MF material and property colors are not rendered in this preview"]
    assert report["pages"][0]["warnings"] == []


@pytest.mark.parametrize("text,message", [
    (model(mesh_object(1)).replace('unit="millimeter"', 'unit="Millimeter"'), "unsupported 3MF model unit 'Millimeter'"),
    (model(mesh_object(1), root_attrs=' requiredextensions="p"'), "3MF model requires extensions that this previewer does not implement"),
    (model(mesh_object(1), build='<build><item objectid="1" transform="1 0 0 0 1 0 0 0 1 0 0"/></build>'), "3MF transform must contain exactly 12 numbers"),
    (model(mesh_object(1), build='<build><item objectid="1" transform="1 0 0 0 1 0 0 0 1 0 0 inf"/></build>'), "3MF transform contains a non-finite or out-of-range value"),
    (model(mesh_object(1)).replace('v1="0" v2="2"', 'v1="-0" v2="2"'), "3MF triangle has a missing or invalid index"),
    (model(mesh_object(1)).replace('v1="0" v2="2" v3="1"', 'v1="0" v2="2" v3="4"'), "3MF triangle refers to vertex 4, but its mesh has 4 vertices"),
    (model(mesh_object(1)).replace('x="10"', 'x="1e13"'), "3MF vertex has a non-finite or out-of-range coordinate"),
    (model(mesh_object(1) + mesh_object(1)), "3MF resource id 1 is defined more than once"),
    (model(mesh_object(1), build="<build/>"), "3MF build section contains no items to preview"),
    (model(mesh_object(1), build='<build><item objectid="7"/></build>'), "3MF object reference 7 is not defined"),
    (model(mesh_object(1, ([(0, 0, 0)], [])), build='<build><item objectid="1"/></build>'), "3MF model contains no vertices or faces"),
    ('<!DOCTYPE m [<!ENTITY a "b">]>' + model(mesh_object(1)), "3MF model document type declarations are not supported"),
    (model(mesh_object(1)).replace("</resources>", "</resourcex>"), "mismatched 3MF model end tag 'resourcex'"),
    ('<?xml version="1.0"?><resources/>', "3MF model part has no model root"),
])
def test_model_errors(tmp_path, text, message):
    with pytest.raises(ValueError, match=re.escape(message)):
        convert(tmp_path, "e.3mf", package(text))


def test_event_budget_and_entry_cap(tmp_path):
    data = package(model(mesh_object(1)))
    with pytest.raises(ValueError, match="3MF model exceeds 10 XML events"):
        convert(tmp_path, "ev.3mf", data, max_xml_events=10)
    with pytest.raises(ValueError, match="3MF model exceeds maximum entry size of 100 bytes"):
        convert(tmp_path, "cap.3mf", data, max_zip_entry_bytes=100)


def test_a_reverse_written_3mf_reads_back(tmp_path):
    from lanternquill import _native
    svg = tmp_path / "in.svg"
    svg.write_text('<svg xmlns="http://www.w3.org/2000/svg" width="100" height="100">'
                   '<rect x="10" y="10" width="50" height="30"/></svg>')
    _native._reverse_json(str(svg), str(tmp_path / "out.3mf"))
    report, pages = convert(tmp_path, "back.3mf", (tmp_path / "out.3mf").read_bytes())
    assert report["source_format"] == "threemf" and len(faces(pages[0])) >= 2


# Vertex and triangle values are read from the document's bytes where they are plain ASCII and
# resolved where they hold references: both give the page of the plain values. The first
# attribute of a local name counts, prefixed or not.
@pytest.mark.parametrize("old,new", [
    ('x="10"', 'x="&#49;0"'),
    ('v1="1" v2="2" v3="3"', 'v1="&#x31;" v2="2" v3="3"'),
    ('y="10"', 'p:y="1&#48;" y="7" xmlns:p="urn:x"'),
    ('z="10"', 'z="10" q:z="3" xmlns:q="urn:x"'),
    ('v1="0" v2="2" v3="1"', 'v1="0" v2="2" v3="1" pid="1" p1="0"'),
])
def test_referenced_and_prefixed_values_read_as_plain_ones(tmp_path, old, new):
    plain = model(mesh_object(1))
    assert old in plain
    (tmp_path / "a").mkdir()
    (tmp_path / "b").mkdir()
    _, want = convert(tmp_path / "a", "a.3mf", package(plain))
    _, got = convert(tmp_path / "b", "b.3mf", package(plain.replace(old, new)))
    assert faces(got[0]) == faces(want[0])


@pytest.mark.parametrize("value", ["1&#32;", "&#x2B;1x", "\u0661"])
def test_referenced_values_that_are_not_numbers_are_refused(tmp_path, value):
    with pytest.raises(ValueError, match=re.escape("3MF vertex x is missing or invalid")):
        convert(tmp_path, "e.3mf", package(model(mesh_object(1)).replace('x="10"', f'x="{value}"')))
