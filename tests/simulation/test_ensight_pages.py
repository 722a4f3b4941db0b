"""EnSight Gold ASCII geometry and case files end to end: the header and its id modes,
extents, parts and element blocks, the case file's model entry with its time-set, option
and wildcard forms, the confinement of the geometry path to the case directory, notices and
messages."""

import json
import os
import re

import pytest

from cad.cad_helpers import convert
from lanternquill import _native
from simulation.sim_cells import outlines_and_bar

INVALID, LIMIT, UNSUPPORTED = "invalid input: ", "safety limit exceeded: ", "unsupported input: "
CASE_NOTE = "EnSight case variable files and solver metadata were not rendered (geometry: {})"


def geometry(parts, node_ids="off", element_ids="off", extents=None, name="  Wing  "):
    out = [name, "second description", f"node id {node_ids}", f"element id {element_ids}"]
    if extents is not None:
        out += ["extents"] + extents
    for part_id, coords, blocks, ids in parts:
        out += ["part", f"{part_id:10d}", "description", "coordinates", f"{len(coords):10d}"]
        if node_ids == "given":
            out += [str(i) for i in ids]
        for axis in range(3):
            out += [f"{c[axis]:12.5e}" for c in coords]
        for keyword, elements in blocks:
            out += [keyword, f"{len(elements):10d}"]
            if element_ids == "given":
                out += [str(i + 1) for i in range(len(elements))]
            out += [" ".join(f"{n:10d}" for n in e) for e in elements]
    return "\n".join(out) + "\n"


SQUARE = [(0, 0, 0), (1, 0, 0), (1, 1, 0), (0, 1, 0)]
QUAD_PART = (1, SQUARE, [("quad4", [[1, 2, 3, 4]])], [101, 102, 103, 104])
GEO = geometry([QUAD_PART])
QUAD_PAGE = ["M 24 1176 L 1176 1176 L 1176 24 L 24 24 Z"]


def cells(svg):
    return outlines_and_bar(svg)


def run(path, **options):
    out = path.parent / ("out-" + path.name)
    out.mkdir()
    report = json.loads(_native._convert_json(str(path), str(out), **options))
    return report, [(out / p["svg"]).read_text() for p in report["pages"]]


def error_of_file(path):
    with pytest.raises(Exception) as info:
        run(path)
    return str(info.value)


def through_case(tmp_path, text):
    (tmp_path / "g.geo").write_text(text)
    case = tmp_path / "g.case"
    case.write_text("GEOMETRY\nmodel: g.geo\n")
    return case


def geo_page(tmp_path, text):
    report, pages = run(through_case(tmp_path, text))
    assert len(pages) == 1
    return report, pages[0]


def geo_error(tmp_path, text):
    return error_of_file(through_case(tmp_path, text))


def test_geometry_page(tmp_path):
    report, pages = convert(tmp_path, "m.geo", GEO.encode())
    svg = pages[0]
    assert report["source_format"] == "ensight" and 'data-source-format="simulation"' in svg
    assert "<title>Wing</title>" in svg
    assert cells(svg) == QUAD_PAGE
    assert report["warnings"] == []


@pytest.mark.parametrize("variant", [
    geometry([QUAD_PART], node_ids="given", element_ids="given"),
    geometry([QUAD_PART], extents=["0 1", "0 1", "0 0"]),
    GEO.replace("part\n", "part # first\n").replace("quad4", "QUAD4"),
    GEO.replace("         1          2          3          4", "1.0 2.0\n3.0 4.0"),
])
def test_geometry_variants_give_the_same_page(tmp_path, variant):
    _, svg = geo_page(tmp_path, variant)
    assert cells(svg) == QUAD_PAGE


def test_nodes_are_numbered_across_parts_and_part_id_zero_is_noted(tmp_path):
    moved = [(x + 2, y, z) for x, y, z in SQUARE]
    text = geometry([(0, SQUARE, [("quad4", [[1, 2, 3, 4]])], []), (0, moved, [("tria3", [[1, 2, 3]])], [])])
    report, svg = geo_page(tmp_path, text)
    assert len(cells(svg)) == 2
    assert report["warnings"] == ["EnSight part id 0 was normalized through local node IDs"] * 2 + [
        CASE_NOTE.format("g.geo")]


@pytest.mark.parametrize("text, message", [
    ("a\nb\nnode id off\nelement id off\n", INVALID + "EnSight geometry header is truncated"),
    ("a\nb\n" + "x\n" * 14 + "node id off\nelement id off\npart\n", INVALID + "EnSight geometry node id mode is missing"),
    ("a\nb\nnode id off\n# c\n\n\n", INVALID + "EnSight geometry element id mode is missing"),
    ("a\nb\nnode id off\nelements off\npart\n", INVALID + "EnSight geometry header is missing element id mode"),
    (GEO.replace("element id off\n", "element id off\n\nextents\n0 1\n0 1\n0 0\n"),
     INVALID + "EnSight geometry expected 'part' at line 6"),
    (geometry([QUAD_PART], extents=["0 1", "0 1", "0 0 7"]), INVALID + "EnSight extents contains more values than declared"),
    (GEO.replace("coordinates\n", "coordinates # c\n"), INVALID + "EnSight part 1 is missing coordinates section"),
    (GEO.replace("coordinates\n", "block\n"), INVALID + "EnSight part 1 is missing coordinates section"),
    (GEO.replace("         4\n", "         0\n", 1), LIMIT + "EnSight part 1 coordinate count 0 is invalid"),
    (GEO.replace("part\n         1", "part\n        x1"), INVALID + "EnSight part id x1 is not an integer"),
    (GEO.replace(" 1.00000e+00", "   1.0zz", 1), INVALID + "EnSight x coordinates token 1.0zz is not numeric"),
    (GEO.replace(" 1.00000e+00", "     inf", 1), INVALID + "EnSight x coordinates contains a non-finite value"),
    (geometry([(1, SQUARE, [("quad4", [[101, 102, 103, 104]])], [101, 102, 103, 104])], node_ids="given"),
     INVALID + "EnSight quad4 references unknown node 101"),
    (geometry([(1, SQUARE, [("quad4", [[1, 2, 3, 4]])], [7, 8, 7, 9])], node_ids="given"),
     INVALID + "EnSight part 1 contains duplicate node id 7"),
    (GEO.replace("         1          2          3          4", "1 2 3 -4"), INVALID + "EnSight connectivity contains invalid integer -4"),
    (GEO.replace("         1          2          3          4", "1 2 3 2.5"), INVALID + "EnSight connectivity contains invalid integer 2.5"),
    (GEO.replace("quad4", "nsided"), UNSUPPORTED + "EnSight element type nsided is unsupported"),
    (GEO.replace("         1          2          3          4", "1 2 3"), INVALID + "EnSight connectivity is missing"),
    (geometry([(1, SQUARE, [], [])]), INVALID + "EnSight geometry contains no renderable cells"),
])
def test_geometry_messages(tmp_path, text, message):
    assert geo_error(tmp_path, text) == message


def case_text(model_line, extra=""):
    return f"FORMAT\ntype: ensight gold\n\nGEOMETRY\n{model_line}\n{extra}VARIABLE\nscalar per node: p p.****\n"


def write_case(tmp_path, model_line, files=None, extra=""):
    for name, text in (files or {"geo.geo": GEO}).items():
        path = tmp_path / name
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text(text)
    case = tmp_path / "run.case"
    case.write_text(case_text(model_line, extra))
    return case


@pytest.mark.parametrize("model_line", [
    "model: geo.geo",
    "model: 1 geo.geo change_coords_only",
    "model:   1   2   geo.geo",
    "model: 1 geo.geo change_coords_only cstep",
])
def test_case_model_forms(tmp_path, model_line):
    report, pages = run(write_case(tmp_path, model_line))
    assert report["source_format"] == "ensight" and "<title>EnSight: Wing</title>" in pages[0]
    assert cells(pages[0]) == QUAD_PAGE
    assert report["warnings"] == [CASE_NOTE.format("geo.geo")]


def test_changing_geometry_draws_the_first_step(tmp_path):
    time = "TIME\ntime set: 1\nnumber of steps: 2\nfilename start number: 5\nfilename increment: 1\ntime values: 0 1\n"
    case = tmp_path / "run.case"
    (tmp_path / "geo.0005").write_text(GEO)
    (tmp_path / "geo.0006").write_text("not read")
    case.write_text("FORMAT\ntype: ensight gold\nGEOMETRY\nmodel: 1 geo.****\n" + time)
    report, pages = run(case)
    assert cells(pages[0]) == QUAD_PAGE
    assert report["warnings"] == [
        "EnSight geometry changes over time; only the first time step is drawn (geometry: geo.0005)",
        CASE_NOTE.format("geo.0005")]


def test_subdirectory_and_bare_case_name(tmp_path, monkeypatch):
    case = write_case(tmp_path, "model: data/geo.geo", files={"data/geo.geo": GEO})
    report, _ = run(case)
    assert report["warnings"] == [CASE_NOTE.format("geo.geo")]
    monkeypatch.chdir(tmp_path)
    out = tmp_path / "bare-out"
    out.mkdir()
    json.loads(_native._convert_json("run.case", str(out)))


def test_paths_out_of_the_case_directory_are_refused_unread(tmp_path):
    outside = tmp_path / "outside"
    outside.mkdir()
    secret = outside / "secret.geo"
    secret.write_text(GEO)
    inner = tmp_path / "case"
    inner.mkdir()
    os.symlink(secret, inner / "link.geo")
    stay = INVALID + "EnSight geometry path must stay inside the case directory"
    for line, message in [
        ("model: ../outside/secret.geo", stay),
        ("model: sub/../geo.geo", stay),
        (f"model: {secret}", stay),
        ("model: link.geo", INVALID + "EnSight geometry path escapes the case directory"),
    ]:
        (inner / "run.case").write_text(case_text(line))
        before = os.stat(secret).st_atime_ns
        assert error_of_file(inner / "run.case") == message
        assert os.stat(secret).st_atime_ns == before
        for leftover in inner.glob("out-*"):
            leftover.rmdir()


@pytest.mark.parametrize("text, message", [
    ("GEOMETRY\nmodel: a.geo\nmeasured: b.geo\n", UNSUPPORTED + "multiple EnSight geometry models are unsupported"),
    ("model: geo.geo\nGEOMETRY\n", INVALID + "EnSight case has no GEOMETRY model entry"),
    ("GEOMETRY\nVARIABLE\nmodel: geo.geo\n", INVALID + "EnSight case has no GEOMETRY model entry"),
    ("GEOMETRY\nmodel:   \n", INVALID + "EnSight GEOMETRY model path is empty"),
    ("FORMAT\n# TYPE: ENSIGHT GOLD BINARY\nGEOMETRY\nmodel: geo.geo\n",
     UNSUPPORTED + "binary EnSight case files are unsupported; use an ASCII Gold geometry"),
    ("GEOMETRY\nmodel: missing.geo\n", INVALID + "EnSight geometry sidecar cannot be resolved: No such file or directory"),
    ("GEOMETRY\nmodel: sub\n", INVALID + "EnSight geometry sidecar cannot be resolved: not a regular file"),
    ("#" * 1048577 + "\nFORMAT\ntype: ensight gold binary\n", LIMIT + "EnSight case line exceeds 1048576 bytes"),
])
def test_case_messages(tmp_path, text, message):
    (tmp_path / "geo.geo").write_text(GEO)
    (tmp_path / "sub").mkdir()
    case = tmp_path / "run.case"
    case.write_text(text)
    assert error_of_file(case) == message


def test_case_text_checks(tmp_path):
    case = tmp_path / "run.case"
    case.write_bytes(b"GEOMETRY\nmodel: geo.geo\n\xff")
    assert error_of_file(case) == INVALID + "EnSight case file is not UTF-8: 1 byte at offset 24 forms no character"
    (tmp_path / "geo.geo").write_bytes(GEO.encode() + b"\xff")
    case = tmp_path / "second.case"
    case.write_text("GEOMETRY\nmodel: geo.geo\n")
    assert error_of_file(case) == (INVALID + "EnSight ASCII geometry is not UTF-8: 1 byte at offset "
                                   f"{len(GEO)} forms no character")
