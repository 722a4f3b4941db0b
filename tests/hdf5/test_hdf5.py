"""HDF5 and CGNS superblock summaries end to end: the signature found at a permitted offset,
the fields of version 0/1, 2/3 and later superblocks, the CGNS labels, the refusals, and files
written by the HDF5 library compared with what its own dump tool reports."""

import json
import os
import re
import shutil
import struct
import subprocess

import pytest

from netcdf.netcdf_pages import SVG, convert, failure, texts

SIGNATURE = b"\x89HDF\r\n\x1a\n"
HDF5_NOTICE = ("HDF5 superblock metadata and the object tree (groups and datasets by path, with their shapes, "
               "element types and attribute names) are rendered as bounded inert rows; dataset values and data "
               "filters are not read")
HDF5_BOUNDARY = ("HDF5 dataset values, compression filters, virtual datasets, external links and user-defined "
                 "callbacks are never loaded or executed")
CGNS_NOTICE = ("CGNS/HDF5 superblock metadata is rendered as bounded inert rows; CGNS SIDS nodes, grids and "
               "solution arrays are not traversed")
CGNS_BOUNDARY = ("CGNS datasets, links, external files, compression filters and solver operations are never "
                 "loaded or executed")


def v0(offset_width=8, length_width=8, flags=0, version=0):
    return (SIGNATURE + bytes([version, 0, 0, 0, 0, offset_width, length_width, 0]) + struct.pack("<HH", 4, 16)
            + struct.pack("<I", flags) + b"\0" * 40)


def v2(offset_width=8, length_width=8, flags=0, version=2):
    return SIGNATURE + bytes([version, offset_width, length_width, flags]) + b"\0" * 36


def rows(pages):
    found = texts(pages)
    table = found[found.index("Metric") + 2:found.index("Objects") if "Objects" in found else None]
    return dict(zip(table[0::2], table[1::2]))


def test_version0_at_the_start(tmp_path):
    data = v0(flags=5)
    report, [page] = convert(tmp_path, data, name="x.h5")
    assert rows([page]) == {"Container bytes": str(len(data)), "Signature offset": "0", "Superblock version": "0",
                            "Offset width": "8 bytes", "Length width": "8 bytes",
                            "File consistency flags": "0x00000005"}
    assert texts([page])[0] == "HDF5 scientific dataset"
    assert page.get("data-source-format") == "hdf5"
    assert page.find(SVG + "desc").text == HDF5_NOTICE
    # The superblock alone: its root group cannot be reached.
    cut = "HDF5 root group could not be read: the superblock ends before the root group's address"
    assert report["warnings"] == [HDF5_BOUNDARY, cut]
    assert json.loads(page.find(SVG + "metadata").text)["warnings"] == [HDF5_BOUNDARY, cut]


@pytest.mark.parametrize("offset,found", [(512, True), (2048, True), (768, False)])
def test_signature_after_a_user_block(tmp_path, offset, found):
    data = b"\0" * offset + v2()
    if found:
        _, pages = convert(tmp_path, data, name="x.h5")
        assert rows(pages)["Signature offset"] == str(offset)
    else:
        assert failure(tmp_path, data, name="x.h5") == (
            "invalid input: hdf5 input does not contain an HDF5 signature at a permitted offset")


def test_version2_fields(tmp_path):
    _, pages = convert(tmp_path, v2(), name="x.h5")
    table = rows(pages)
    assert table["Offset width"] == table["Length width"] == "8 bytes"
    assert table["File consistency flags"] == "0x00000000"


def test_version4_is_found_without_fields(tmp_path):
    report, pages = convert(tmp_path, v2(version=4), name="x.h5")
    table = rows(pages)
    assert "File consistency flags" not in table
    assert table["Offset width"] == "0 bytes" and table["Superblock version"] == "4"
    assert report["warnings"] == sorted([HDF5_BOUNDARY, "HDF5 superblock version 4 is newer than the documented 0\u20133 range"])


def test_cgns_labels(tmp_path):
    report, [page] = convert(tmp_path, v0(), name="flow.cgns")
    assert texts([page])[0] == "CGNS/HDF5 CFD database"
    assert page.get("data-source-format") == "cgns"
    assert page.find(SVG + "desc").text == CGNS_NOTICE
    assert report["warnings"] == [CGNS_BOUNDARY]


@pytest.mark.parametrize("data,message", [
    (v2(8, 6), "HDF5 superblock has unsupported offset/length widths (8/6)"),
    (v0(3, 8), "HDF5 superblock has unsupported offset/length widths (3/8)"),
    (SIGNATURE, "HDF5 signature is missing a superblock version"),
    (SIGNATURE + b"\0" * 10, "HDF5 v0/v1 superblock is truncated"),
    (SIGNATURE + b"\x02\x08\x08", "HDF5 v2/v3 superblock is truncated"),
    (SIGNATURE[:7], "hdf5 input does not contain an HDF5 signature at a permitted offset"),
])
def test_refusals(tmp_path, data, message):
    assert failure(tmp_path, data, name="x.h5") == "invalid input: " + message


def test_input_cap(tmp_path):
    data = v0()
    assert failure(tmp_path, data, name="x.h5", max_input_bytes=len(data) - 1).startswith("safety limit exceeded: ")


def dump_superblock(path):
    env = {k: v for k, v in os.environ.items() if k not in ("LD_PRELOAD", "ASAN_OPTIONS", "UBSAN_OPTIONS")}
    done = subprocess.run(["h5dump", "-B", "-H", str(path)], capture_output=True, text=True, check=True, env=env,
                          timeout=60)
    fields = dict(re.findall(r"^\s*(SUPERBLOCK_VERSION|OFFSET_SIZE|LENGTH_SIZE|USER_BLOCK_SIZE) (\d+)", done.stdout, re.M))
    return fields


@pytest.mark.parametrize("libver,userblock", [("earliest", 0), ("latest", 0), ("earliest", 1024)])
def test_files_of_the_hdf5_library(tmp_path, libver, userblock):
    h5py = pytest.importorskip("h5py")
    path = tmp_path / "lib.h5"
    with h5py.File(path, "w", libver=libver, userblock_size=userblock) as f:
        f.create_dataset("grid", data=list(range(100)))
        f.attrs["title"] = "made in a test"
    _, pages = convert(tmp_path / "out", path.read_bytes(), name="lib.h5")
    table = rows(pages)
    assert table["Container bytes"] == str(path.stat().st_size)
    assert table["Signature offset"] == str(userblock)
    if shutil.which("h5dump"):
        fields = dump_superblock(path)
        assert table["Superblock version"] == fields["SUPERBLOCK_VERSION"]
        assert table["Offset width"] == fields["OFFSET_SIZE"] + " bytes"
        assert table["Length width"] == fields["LENGTH_SIZE"] + " bytes"


def objects(pages):
    """The texts of the objects table joined by spaces (a cell wraps over lines), without the
    header that repeats on each page of a long table."""
    found = texts(pages)
    if "Objects" not in found:
        return ""
    return " ".join(t for t in found[found.index("Objects") + 1:] if t).replace("Path Kind Shape Type Attributes ", "")


def dumped_names(path):
    """The paths of the groups and datasets the HDF5 library's dump tool lists."""
    env = {k: v for k, v in os.environ.items() if k not in ("LD_PRELOAD", "ASAN_OPTIONS", "UBSAN_OPTIONS")}
    done = subprocess.run(["h5dump", "-H", str(path)], capture_output=True, text=True, check=True, env=env,
                          timeout=60)
    names, stack = [], []
    for line in done.stdout.splitlines():
        m = re.match(r'^(\s*)(GROUP|DATASET) "([^"]*)"', line)
        if m:
            depth = len(m.group(1)) // 3
            stack[depth:] = [m.group(3)]
            names.append("/" + "/".join(stack[1:]) if depth else "/")
    return names


@pytest.mark.parametrize("libver,userblock", [("earliest", 0), ("latest", 0), ("earliest", 512)])
def test_object_tree_is_listed(tmp_path, libver, userblock):
    """Groups and datasets by path with shape, type and attribute names, in symbol-table groups
    (earliest), link messages (latest; the 30 links of 'many' go to the dense fractal heap)
    and behind a user block; links to other objects and files are named, never followed."""
    h5py = pytest.importorskip("h5py")
    numpy = pytest.importorskip("numpy")
    path = tmp_path / "tree.h5"
    with h5py.File(path, "w", libver=libver, userblock_size=userblock) as f:
        f["temperature"] = numpy.arange(10.0)
        f["temperature"].attrs["units"] = "K"
        f["temperature"].attrs["scale"] = 2
        run = f.create_group("run1")
        run["pressure"] = numpy.zeros((3, 4), "f4")
        run["counts"] = numpy.zeros((2,), ">i8")
        run["same"] = run["pressure"]
        run["alias"] = h5py.SoftLink("/temperature")
        run["far"] = h5py.ExternalLink("other.h5", "/x")
        many = f.create_group("many")
        for i in range(30):
            many["v%02d" % i] = numpy.arange(i + 1, dtype="u2")
        f.attrs["title"] = "made in a test"
    _, pages = convert(tmp_path / "out", path.read_bytes(), name="tree.h5")
    listed = objects(pages)
    rows = ["/ group title", "/many group", "/many/v00 dataset 1 uint16", "/many/v29 dataset 30 uint16",
            "/run1 group", "/run1/alias soft link (not followed)", "/run1/counts dataset 2 int64 big-endian",
            "/run1/far external link (not followed)", "/run1/pressure dataset 3 \u00d7 4 float32",
            "/run1/same hard link to /run1/pressure", "/temperature dataset 10 float64 units, scale"]
    at = 0
    for row in rows:  # in path order
        assert row in listed[at:], (row, listed)
        at = listed.index(row, at)
    assert all("/many/v%02d dataset" % i in listed for i in range(30))
    if shutil.which("h5dump"):
        paths = set(re.findall(r"(/[^ ]*) (?:group|dataset|hard link)", listed))
        assert set(dumped_names(path)) <= paths


def test_object_tree_faults_are_warnings(tmp_path):
    """A superblock whose root group cannot be read keeps its summary and names the fault."""
    report, pages = convert(tmp_path, v0(), name="x.h5")
    assert objects(pages) == ""
    assert report["warnings"] == [HDF5_BOUNDARY, "HDF5 root group could not be read: the superblock ends before the "
                                  "root group's address"]
    # A whole version 0 superblock whose root entry points at the signature itself.
    whole = v0() + b"\0" * 48
    report, pages = convert(tmp_path / "w", whole, name="x.h5")
    assert objects(pages) == ""
    assert report["warnings"] == [HDF5_BOUNDARY, "HDF5 root group could not be read: an object header has an unknown "
                                  "version"]
