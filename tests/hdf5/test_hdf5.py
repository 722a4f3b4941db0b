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
HDF5_NOTICE = ("HDF5 superblock metadata is rendered as bounded inert rows; groups, datasets, attributes, links "
               "and data filters are not traversed")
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
    table = found[found.index("Metric") + 2:]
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
    assert report["warnings"] == [HDF5_BOUNDARY]
    assert json.loads(page.find(SVG + "metadata").text)["warnings"] == [HDF5_BOUNDARY]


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
