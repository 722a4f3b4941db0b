"""OpenFOAM polyMesh cases end to end: a case folder built in the test (plain and gzip
files), the wireframe page with its boundary overlay, the notice, the checks of the mesh,
and files that try to leave the case through links."""

import gzip
import json
import os
import re

import pytest

from lanternquill import _native

CUBE_POINTS = [(0, 0, 0), (1, 0, 0), (1, 1, 0), (0, 1, 0), (0, 0, 1), (1, 0, 1), (1, 1, 1), (0, 1, 1)]
CUBE_FACES = [(0, 3, 2, 1), (4, 5, 6, 7), (0, 1, 5, 4), (1, 2, 6, 5), (2, 3, 7, 6), (3, 0, 4, 7)]
NOTICE = ("OpenFOAM polyMesh faces render as an isometric wireframe; patch names, cell values and solver settings "
          "are not displayed")


def header(cls):
    return f'FoamFile\n{{\n    version 2.0;\n    format ascii;\n    class {cls};\n    note "a; b";\n' \
           f'    object x;\n}}\n// * * * //\n'


def files(points=CUBE_POINTS, faces=CUBE_FACES, owner=None, neighbour=(), boundary=None):
    owner = [0] * len(faces) if owner is None else owner
    if boundary is None:
        boundary = f"walls\n{{\n type wall;\n inGroups 1(wall);\n nFaces {len(faces)};\n startFace 0;\n}}"
        count = 1
    else:
        boundary, count = boundary
    return {
        "points": header("vectorField") + f"{len(points)}\n(\n" + "\n".join(f"({x} {y} {z})" for x, y, z in points)
        + "\n)\n",
        "faces": header("faceList") + f"{len(faces)}\n(\n" + "\n".join(f"{len(f)}({' '.join(map(str, f))})"
                                                                        for f in faces) + "\n)\n",
        "owner": header("labelList") + f"{len(owner)}\n(\n" + " ".join(map(str, owner)) + "\n)\n",
        "neighbour": header("labelList") + f"{len(neighbour)}\n(\n" + " ".join(map(str, neighbour)) + "\n)\n",
        "boundary": header("polyBoundaryMesh") + f"{count}\n(\n{boundary}\n)\n// end\n",
    }


def make_case(root, mesh, gz=()):
    poly = root / "constant" / "polyMesh"
    poly.mkdir(parents=True)
    for name, text in mesh.items():
        if name in gz:
            (poly / (name + ".gz")).write_bytes(gzip.compress(text.encode()))
        else:
            (poly / name).write_text(text)
    marker = root / "case.foam"
    marker.write_text("")
    return marker


def convert(tmp_path, marker):
    out = tmp_path / f"out{len(list(tmp_path.glob('out*')))}"
    out.mkdir()
    report = json.loads(_native._convert_json(str(marker), str(out)))
    return report, (out / report["pages"][0]["svg"]).read_text(encoding="utf-8")


def fails(tmp_path, marker):
    with pytest.raises(Exception) as info:
        convert(tmp_path, marker)
    return str(info.value)


def test_cube_wireframe_and_overlay(tmp_path):
    report, svg = convert(tmp_path, make_case(tmp_path / "cube", files(), gz=("points", "faces")))
    assert report["source_format"] == "openfoam"
    assert report["warnings"][0] == NOTICE
    assert "<title>OpenFOAM polyMesh</title>" in svg
    overlay = re.search(r'<path id="openfoam-boundary-patches" d="([^"]*)"([^>]*)>', svg)
    assert overlay and overlay.group(1).count("M ") == 12
    assert 'stroke="#f97316"' in overlay.group(2) and 'stroke-miterlimit="0"' not in overlay.group(2)
    assert 'data-semantic-role="simulation:mesh"' in svg and "obj:wireframe" not in svg


def test_plain_file_wins_over_its_gzip_twin(tmp_path):
    mesh = files()
    marker = make_case(tmp_path / "c", mesh)
    (marker.parent / "constant/polyMesh/points.gz").write_bytes(b"not gzip at all")
    convert(tmp_path, marker)


def test_sub_dictionary_before_nfaces_converts(tmp_path):
    patch = ("walls\n{\n type wall;\n meta { a 1; b (1 2); }\n nFaces 6;\n startFace 0;\n}", 1)
    convert(tmp_path, make_case(tmp_path / "c", files(boundary=patch)))


def test_degenerate_faces(tmp_path):
    mesh = files(faces=[(0, 0, 0)] * 2)
    assert fails(tmp_path, make_case(tmp_path / "c", mesh)) == \
        "unsupported input: OpenFOAM polyMesh has no renderable edges"


@pytest.mark.parametrize("change, message", [
    (dict(owner=[1000000] * 6), "safety limit exceeded: OpenFOAM cell label exceeds 1000000"),
    (dict(owner=[0] * 5), "invalid input: OpenFOAM owner/neighbour counts do not match the face list"),
    (dict(faces=CUBE_FACES[:5] + [(0, 1, 9)]), "invalid input: OpenFOAM face references a point outside the points list"),
    (dict(boundary=("a { nFaces 4; startFace 0; }\nb { nFaces 3; startFace 3; }", 2)),
     "invalid input: OpenFOAM boundary patches overlap"),
    (dict(boundary=("a { nFaces 2; startFace 0; }\nb { nFaces 3; startFace 3; }", 2)),
     "invalid input: OpenFOAM boundary patches do not cover all boundary faces"),
    (dict(boundary=("a { nFaces 6; }", 1)), "invalid input: OpenFOAM patch 'a' is missing startFace"),
    (dict(faces=CUBE_FACES[:5] + [(0, 1)]), "invalid input: OpenFOAM face vertex count must be 3..=100000"),
    (dict(points=CUBE_POINTS[:7] + [(1e13, 0, 0)]), "invalid input: OpenFOAM point x is non-finite or outside ±1e12"),
])
def test_mesh_checks(tmp_path, change, message):
    assert fails(tmp_path, make_case(tmp_path / "c", files(**change))) == message


def test_header_and_list_messages(tmp_path):
    mesh = files()
    mesh["owner"] = mesh["owner"].replace("format ascii", "format binary")
    assert fails(tmp_path, make_case(tmp_path / "a", mesh)) == \
        "unsupported input: OpenFOAM 'labelList' files with format 'binary' are unsupported; ASCII is required"
    mesh = files()
    mesh["faces"] += "extra\n"
    assert fails(tmp_path, make_case(tmp_path / "b", mesh)) == \
        "invalid input: unexpected values after OpenFOAM mesh list"
    mesh = files()
    del mesh["faces"]
    assert fails(tmp_path, make_case(tmp_path / "c", mesh)) == "invalid input: OpenFOAM polyMesh file 'faces' is missing"


def test_links_out_of_the_case_are_refused(tmp_path):
    outside = tmp_path / "outside"
    outside.mkdir()
    (outside / "points").write_text(files()["points"])
    marker = make_case(tmp_path / "c", {k: v for k, v in files().items() if k != "points"})
    os.symlink(outside / "points", marker.parent / "constant/polyMesh/points")
    assert fails(tmp_path, marker) == "unsupported input: OpenFOAM polyMesh file escapes the case directory"
    other = make_case(tmp_path / "d", files())
    linked = tmp_path / "e"
    linked.mkdir()
    os.symlink(other, linked / "case.foam")
    assert fails(tmp_path, linked / "case.foam") == \
        "unsupported input: OpenFOAM marker symlink escapes its case directory"


def test_a_fifo_in_place_of_a_mesh_file_is_refused_without_waiting(tmp_path):
    marker = make_case(tmp_path / "c", {k: v for k, v in files().items() if k != "owner"})
    os.mkfifo(marker.parent / "constant/polyMesh/owner")
    assert fails(tmp_path, marker) == "invalid input: OpenFOAM polyMesh sidecar is not a regular file"
