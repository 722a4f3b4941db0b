"""Files whose name or neighbours suggest another format get a title or message naming what
they are: AVS UCD meshes in .inp files, OpenFOAM tensor fields plain and gzipped, and
COLLADA and X3D documents."""

import gzip
import itertools

import pytest

from cad.test_up_axis import Y_LONG, collada, x3d
from simulation.test_openfoam_field import field
from simulation.test_sim_pages import error_of, page

_names = itertools.count()

UCD = ("# AVS UCD mesh\n4 2 0 0 0\n1 0.0 0.0 0.0\n2 1.0 0.0 0.0\n3 1.0 1.0 0.0\n4 0.0 1.0 0.0\n"
       "1 0 tri 1 2 3\n2 0 tri 1 3 4\n").encode()
TENSOR = field("nonuniform List<tensor> 1((3 0 0 0 4 0 0 0 0))", "volTensorField")


@pytest.mark.parametrize("name, data, title", [
    ("B", TENSOR, "<title>OpenFOAM field</title>"),
    ("B.gz", gzip.compress(TENSOR, mtime=0), "<title>OpenFOAM field</title>"),
    ("scene.dae", collada(Y_LONG), "<title>COLLADA 3D Model</title>"),
    ("scene.x3d", x3d(Y_LONG), "<title>X3D 3D Model</title>"),
])
def test_pages_are_titled_by_what_they_are(tmp_path, name, data, title):
    folder = tmp_path / f"run{next(_names)}"
    folder.mkdir()
    _, svg = page(folder, name, data)
    assert title in svg


def test_gzipped_tensor_field_reads_as_the_plain_one(tmp_path):
    plain = tmp_path / "plain"
    zipped = tmp_path / "zipped"
    plain.mkdir(), zipped.mkdir()
    plain_report, plain_svg = page(plain, "B", TENSOR)
    zipped_report, zipped_svg = page(zipped, "B.gz", gzip.compress(TENSOR, mtime=0))
    assert zipped_svg == plain_svg and zipped_report["source_format"] == plain_report["source_format"]
    assert "Class: volTensorField" in plain_svg


@pytest.mark.parametrize("data", [
    UCD,
    UCD.replace(b"# AVS UCD mesh\n", b""),
    UCD.replace(b"\n", b"\r\n"),
])
def test_avs_ucd_in_an_inp_file_is_named(tmp_path, data):
    assert error_of(tmp_path, f"mesh{next(_names)}.inp", data) == (
        "unsupported input: the file is an AVS UCD mesh, not an Abaqus input deck; AVS UCD is not read")
