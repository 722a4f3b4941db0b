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


SIDES = "\n".join(f"{name} {{ type patch; nFaces 1; startFace {k}; }}"
                  for k, name in enumerate(["bottom", "top", "front", "right", "back", "left"]))


def test_cube_wireframe_and_overlay(tmp_path):
    # Six patches, one per side: they meet along the twelve edges of the cube.
    report, svg = convert(tmp_path, make_case(tmp_path / "cube", files(boundary=(SIDES, 6)), gz=("points", "faces")))
    assert report["source_format"] == "openfoam"
    assert report["warnings"][0] == NOTICE
    assert "<title>OpenFOAM polyMesh</title>" in svg
    overlay = re.search(r'<path id="openfoam-boundary-patches" d="([^"]*)"([^>]*)>', svg)
    assert overlay and overlay.group(1).count("M ") == 12
    assert 'stroke="#f97316"' in overlay.group(2) and 'stroke-miterlimit="0"' not in overlay.group(2)
    assert 'data-semantic-role="simulation:mesh"' in svg and "obj:wireframe" not in svg
    # One patch over the whole closed surface meets no other and has no outline.
    _, single = convert(tmp_path, make_case(tmp_path / "single", files()))
    assert "openfoam-boundary-patches" not in single


def block_case(nx, ny, nz, size, patch_of, empty=()):
    """A block of nx x ny x nz hexahedra over `size`, its boundary faces in patches named by
    patch_of(axis, side); patches named in `empty` are of type empty."""
    def p(i, j, k):
        return (k * (ny + 1) + j) * (nx + 1) + i
    points = [(i * size[0] / nx, j * size[1] / ny, k * size[2] / nz)
              for k in range(nz + 1) for j in range(ny + 1) for i in range(nx + 1)]

    def face(axis, i, j, k):
        if axis == 0:
            return (p(i, j, k), p(i, j + 1, k), p(i, j + 1, k + 1), p(i, j, k + 1))
        if axis == 1:
            return (p(i, j, k), p(i, j, k + 1), p(i + 1, j, k + 1), p(i + 1, j, k))
        return (p(i, j, k), p(i + 1, j, k), p(i + 1, j + 1, k), p(i, j + 1, k))
    counts = (nx, ny, nz)
    internal, boundary = [], {}
    for axis in range(3):
        for i in range(nx + (axis == 0)):
            for j in range(ny + (axis == 1)):
                for k in range(nz + (axis == 2)):
                    at = (i, j, k)[axis]
                    f = face(axis, i, j, k)
                    if 0 < at < counts[axis]:
                        internal.append(f)
                    else:
                        boundary.setdefault(patch_of(axis, at > 0), []).append(f)
    faces, text = list(internal), []
    for name, members in boundary.items():
        kind = "empty" if name in empty else "patch"
        text.append(f"{name} {{ type {kind}; nFaces {len(members)}; startFace {len(faces)}; }}")
        faces += members
    return files(points, faces, [0] * len(faces), [0] * len(internal), ("\n".join(text), len(text)))


def segments(d):
    return {tuple(sorted(((float(a), float(b)), (float(c), float(e)))))
            for a, b, c, e in re.findall(r"M ([-\d.]+) ([-\d.]+) L ([-\d.]+) ([-\d.]+)", d)}


def mesh_lines(svg):
    group = svg[svg.index('data-semantic-role="simulation:mesh"'):]
    return re.findall(r'<path id="" d="([^"]*)"', group)


def mesh_and_overlay(svg):
    """The page segments of the mesh lines and of the overlay (lines that the view lays on
    top of each other count once)."""
    mesh = set().union(*(segments(d) for d in mesh_lines(svg)))
    overlay = re.search(r'<path id="openfoam-boundary-patches" d="([^"]*)"', svg)
    return mesh, segments(overlay.group(1)) if overlay else set()


def channel_patch(axis, far):
    return ("outlet" if far else "inlet") if axis == 0 else "walls" if axis == 1 else "frontAndBack"


# A two-dimensional case (one cell thick, or with a patch of type empty) is drawn face-on in
# the plane of its two larger axes: a 6 x 4 rectangle of 58 lines, the overlay marking its
# outline only. A slab thinner along y is drawn in the xz plane the same way.
@pytest.mark.parametrize("size, empty, thin", [
    ((6, 4, 0.1), ("frontAndBack",), 2),
    ((6, 4, 0.1), (), 2),
    ((6, 0.1, 4), (), 1),
], ids=["empty patch", "one cell thick", "thin along y"])
def test_two_dimensional_case_is_drawn_face_on(tmp_path, size, empty, thin):
    counts = [6, 4, 1] if thin == 2 else [6, 1, 4]

    def patch_of(axis, far):
        return channel_patch({thin: 2, 2: thin}.get(axis, axis), far)
    report, svg = convert(tmp_path, make_case(tmp_path / "c", block_case(*counts, size, patch_of, empty)))
    assert report["warnings"][0] == (
        "OpenFOAM polyMesh faces of this two-dimensional case render face-on as a wireframe; patch names, cell "
        "values and solver settings are not displayed")
    mesh, overlay = mesh_and_overlay(svg)
    xs = {x for s in mesh for x, _ in s}
    ys = {y for s in mesh for _, y in s}
    assert len(mesh) == len(mesh_lines(svg)) == 58 and len(xs) == 7 and len(ys) == 5
    # Every line is horizontal or vertical: the face-on rectangle, not a rhombus.
    assert all(a[0] == b[0] or a[1] == b[1] for a, b in mesh)
    assert (max(xs) - min(xs)) / (max(ys) - min(ys)) == pytest.approx(1.5, rel=1e-3)
    assert len(overlay) == 20 and overlay <= mesh


def test_three_dimensional_tank_overlay_leaves_the_patch_lines_visible(tmp_path):
    # A 3 x 3 x 3 block whose top is one patch and all other sides another: they meet along
    # the top's outline; the lines inside each patch stay uncovered.
    case = block_case(3, 3, 3, (1, 1, 1), lambda axis, far: "atmosphere" if axis == 2 and far else "walls")
    report, svg = convert(tmp_path, make_case(tmp_path / "tank", case))
    assert report["warnings"][0] == NOTICE
    mesh, overlay = mesh_and_overlay(svg)
    assert len(overlay) == 12 and overlay <= mesh and len(mesh_lines(svg)) == 144


def test_plain_file_wins_over_its_gzip_twin(tmp_path):
    mesh = files()
    marker = make_case(tmp_path / "c", mesh)
    (marker.parent / "constant/polyMesh/points.gz").write_bytes(b"not gzip at all")
    convert(tmp_path, marker)


def test_sub_dictionary_before_nfaces_converts(tmp_path):
    patch = ("walls\n{\n type wall;\n meta { a 1; b (1 2); }\n nFaces 6;\n startFace 0;\n}", 1)
    convert(tmp_path, make_case(tmp_path / "c", files(boundary=patch)))


# Two unit cubes side by side: point (x, y, z) is x + 3y + 6z; face 0 is the shared internal
# face, faces 1 to 10 are the boundary.
TWIN_POINTS = [(x, y, z) for z in (0, 1) for y in (0, 1) for x in (0, 1, 2)]
TWIN_FACES = [(1, 4, 10, 7), (0, 6, 9, 3), (2, 5, 11, 8), (0, 1, 7, 6), (1, 2, 8, 7), (3, 9, 10, 4), (4, 10, 11, 5),
              (0, 3, 4, 1), (1, 4, 5, 2), (6, 7, 10, 9), (7, 8, 11, 10)]
TWIN_OWNER = [0, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1]
TWIN_PATCH = ("walls\n{\n type wall;\n nFaces 10;\n startFace 1;\n}", 1)


def twin_case(root, neighbour):
    return make_case(root, files(TWIN_POINTS, TWIN_FACES, TWIN_OWNER, neighbour, TWIN_PATCH))


def test_neighbour_list_with_boundary_run_reads_as_internal_faces_only(tmp_path):
    # older files list a neighbour for every face, -1 for each boundary face
    _, short = convert(tmp_path, twin_case(tmp_path / "a", [1]))
    _, full = convert(tmp_path, twin_case(tmp_path / "b", [1] + [-1] * 10))
    assert full == short
    assert len(mesh_lines(full)) == 20


@pytest.mark.parametrize("neighbour, message", [
    ([-1, 1] + [-1] * 9, "invalid input: invalid OpenFOAM neighbour value '-1'"),
    ([1, -1, 0] + [-1] * 8, "invalid input: invalid OpenFOAM neighbour value '-1'"),
    ([1, -2] + [-1] * 9, "invalid input: invalid OpenFOAM neighbour value '-2'"),
    ([1] + [-1] * 9 + ["-01"], "invalid input: invalid OpenFOAM neighbour value '-01'"),
])
def test_neighbour_values_other_than_a_trailing_run_still_fail(tmp_path, neighbour, message):
    assert fails(tmp_path, twin_case(tmp_path / "c", neighbour)) == message


def uncounted_boundary(patches):
    return header("polyBoundaryMesh") + "// * * //\n\n(\n" + patches + "\n)\n// end\n"


def test_boundary_list_without_its_count_converts(tmp_path):
    # older boundary files open the patch list without a count
    patches = "walls\n{\n type wall;\n nFaces 11;\n startFace 0;\n}"
    split = ("a { nFaces 4; startFace 1; }\nb { type wall; nFaces 6; startFace 5; }", 2)
    _, counted = convert(tmp_path, make_case(tmp_path / "a", files(
        TWIN_POINTS, TWIN_FACES, TWIN_OWNER, [1], split)))
    mesh = files(TWIN_POINTS, TWIN_FACES, TWIN_OWNER, [1] + [-1] * 10)
    mesh["boundary"] = uncounted_boundary(split[0])
    _, uncounted = convert(tmp_path, make_case(tmp_path / "b", mesh))
    assert uncounted == counted
    mesh["boundary"] = uncounted_boundary(patches)
    assert fails(tmp_path, make_case(tmp_path / "c", mesh)) == \
        "invalid input: OpenFOAM patch face range is outside the boundary face list"


@pytest.mark.parametrize("boundary, message", [
    (header("polyBoundaryMesh") + "(\na { nFaces 6; startFace 0; }\n",
     "invalid input: OpenFOAM boundary list end is missing"),
    (header("polyBoundaryMesh") + "(\na { nFaces 6; startFace 0; }\n; )",
     "invalid input: OpenFOAM boundary patch name must be a word or value"),
    (header("polyBoundaryMesh") + "{ }", "invalid input: OpenFOAM boundary patch count must be a word or value"),
    (uncounted_boundary("p { nFaces 0; startFace 6; }\n" * 100001),
     "safety limit exceeded: OpenFOAM boundary patches exceed 100000"),
])
def test_uncounted_boundary_list_messages(tmp_path, boundary, message):
    mesh = files()
    mesh["boundary"] = boundary
    assert fails(tmp_path, make_case(tmp_path / "c", mesh)) == message


def test_owner_list_takes_no_boundary_run(tmp_path):
    mesh = files(TWIN_POINTS, TWIN_FACES, TWIN_OWNER[:1] + [-1] * 10, [1], TWIN_PATCH)
    assert fails(tmp_path, make_case(tmp_path / "c", mesh)) == "invalid input: invalid OpenFOAM owner value '-1'"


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


@pytest.mark.parametrize("place", ["absolute link to the case folder", "relative link in polyMesh",
                                   "link through a linked folder inside the case"])
def test_links_to_files_inside_the_case_are_read(tmp_path, place):
    _, expected = convert(tmp_path, make_case(tmp_path / "plain", files()))
    marker = make_case(tmp_path / "c", {k: v for k, v in files().items() if k != "points"})
    case, poly = marker.parent, marker.parent / "constant/polyMesh"
    if place.startswith("absolute"):
        (case / "keep-points").write_text(files()["points"])
        os.symlink(case / "keep-points", poly / "points")
    elif place.startswith("relative"):
        (poly / "points.orig").write_text(files()["points"])
        os.symlink("points.orig", poly / "points")
    else:
        (case / "store").mkdir()
        (case / "store/points").write_text(files()["points"])
        os.symlink(case / "store", case / "alias")
        os.symlink("../../alias/points", poly / "points")
    _, svg = convert(tmp_path, marker)
    assert svg == expected


def test_links_to_a_folder_sharing_the_case_name_prefix_are_refused(tmp_path):
    # "c" and "c-other" share their first letter, not a whole path component.
    (tmp_path / "c-other").mkdir()
    (tmp_path / "c-other/points").write_text(files()["points"])
    marker = make_case(tmp_path / "c", {k: v for k, v in files().items() if k != "points"})
    os.symlink("../../../c-other/points", marker.parent / "constant/polyMesh/points")
    assert fails(tmp_path, marker) == "unsupported input: OpenFOAM polyMesh file escapes the case directory"
    os.remove(marker.parent / "constant/polyMesh/points")
    os.symlink("missing", marker.parent / "constant/polyMesh/points")
    assert fails(tmp_path, marker) == "invalid input: OpenFOAM polyMesh file 'points' is missing"


def test_a_fifo_in_place_of_a_mesh_file_is_refused_without_waiting(tmp_path):
    marker = make_case(tmp_path / "c", {k: v for k, v in files().items() if k != "owner"})
    os.mkfifo(marker.parent / "constant/polyMesh/owner")
    assert fails(tmp_path, marker) == "invalid input: OpenFOAM polyMesh sidecar is not a regular file"
