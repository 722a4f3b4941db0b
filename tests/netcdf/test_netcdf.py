"""NetCDF classic and 64-bit-offset headers end to end: the summary document (dimensions,
attributes, per-variable value previews), record variables and the streaming record count,
the Exodus II labels, and the refusals of malformed or over-budget headers."""

import json
import struct

import pytest

from netcdf.netcdf_builder import ABSENT, Var, netcdf
from netcdf.netcdf_pages import SVG, convert, failure, texts

EXODUS = ("Exodus-specific mesh topology, element blocks, sets, result semantics, and solver operations "
          "are not reconstructed")
STREAMING = "NetCDF numrecs uses the streaming sentinel; record count was derived from file length"


def sample(version=1):
    return netcdf(dims=[("time", 0), ("lat", 2), ("lon", 3)],
                  gattrs=[("title", "char", "Test set\0\0"), ("ints", "int", list(range(1, 18)))],
                  variables=[Var("lat", "float", [1], [1.5, -2.25], attrs=[("units", "char", "degrees")]),
                             Var("temp", "float", [0, 1, 2],
                                 [[0, 0.1, 0.2, 0.3, 0.4, 0.5], [1e20, 1e-7, -0.0, 3, 4, float("inf")]],
                                 attrs=[("_FillValue", "float", [4.0])]),
                             Var("code", "short", [0], [[7], [-8]]),
                             Var("s", "double", [], [0.125])],
                  records=2, version=version)


@pytest.mark.parametrize("version", [1, 2])
def test_summary_document(tmp_path, version):
    report, pages = convert(tmp_path, sample(version))
    found = texts(pages)
    assert found[0] == f"NetCDF CDF-{version} dataset"
    assert report["warnings"] == []
    assert all(p.get("data-source-format") == "netcdf" for p in pages)
    joined = "|".join(found)
    assert "Dimensions|Name|Length|Role|time|2|unlimited record dimension|lat|2|fixed|lon|3|fixed" in joined
    assert "|char|Test set|" in joined
    assert "ints|int|1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, \u2026" in joined
    assert "lat (float, lat)|Attribute|Type|Value|units|char|degrees|Index|Value|0|1.5|1|-2.25" in joined
    assert "temp (float, time \u00d7 lat \u00d7 lon)" in joined
    # Floats are the shortest round-trip text, positional; the one-valued _FillValue is named.
    values = joined.split("temp (float")[1].split("code (short")[0]
    assert ("|0|0|1|0.1|2|0.2|3|0.3|4|0.4|5|0.5|6|100000000000000000000|7|0.0000001|8|-0|9|3|10|_FillValue|11|inf|"
            in values.replace("|Index|Value", ""))
    assert "code (short, time)|Index|Value|0|7|1|-8|s (double, scalar)|Index|Value|0|0.125" in joined


def test_empty_dataset_is_the_heading_alone(tmp_path):
    data = b"CDF\x01" + b"\0\0\0\0" + ABSENT * 3
    assert len(data) == 32
    _, [page] = convert(tmp_path, data)
    assert texts([page]) == ["NetCDF CDF-1 dataset"]


def test_variable_without_attributes_then_its_type_vsize_begin(tmp_path):
    data = netcdf(dims=[("n", 2)], variables=[Var("a", "int", [0], [5, 6]), Var("b", "byte", [0], [-1, 2])])
    _, pages = convert(tmp_path, data)
    assert "a (int, n)|Index|Value|0|5|1|6|b (byte, n)|Index|Value|0|-1|1|2" in "|".join(texts(pages))


def test_streaming_record_count_is_derived(tmp_path):
    """One int record variable of two values (vsize 8) from byte 100 of a 132-byte file: 4 records."""
    head = netcdf(dims=[("t", 0), ("two", 2)], variables=[Var("v", "int", [0, 1], begin=100, vsize=8)],
                  numrecs=0xFFFFFFFF)
    data = head + b"\0" * (100 - len(head)) + struct.pack(">8i", *range(8))
    assert len(data) == 132
    report, pages = convert(tmp_path, data)
    joined = "|".join(texts(pages))
    assert "t|4|unlimited record dimension" in joined
    assert "|7|7" in joined
    assert report["warnings"] == [STREAMING]


def test_char_variable_and_lone_small_record_variable(tmp_path):
    """A lone short record variable is stored unpadded: records lie 2 bytes apart."""
    data = netcdf(dims=[("t", 0), ("c", 3)],
                  variables=[Var("name", "char", [1], b"a\xe9z"), Var("h", "short", [0], [[1], [2], [3]])], records=3)
    _, pages = convert(tmp_path, data)
    joined = "|".join(texts(pages))
    assert "name (char, c)|Index|Value|0|a|1|\ufffd|2|z" in joined
    assert "h (short, t)|Index|Value|0|1|1|2|2|3" in joined


def test_preview_is_cut_with_a_warning(tmp_path):
    data = netcdf(dims=[("n", 1200)], variables=[Var("big", "int", [0], list(range(1200)))])
    report, pages = convert(tmp_path, data)
    joined = texts(pages)
    assert "499" in joined and "500" not in joined[joined.index("499"):]
    assert report["warnings"] == ["netcdf variable 'big' shows its first 500 of 1200 values; 700 rows are left out"]
    for page in pages:
        meta = json.loads(page.find(SVG + "metadata").text)
        assert meta["warnings"] == report["warnings"]


def test_zero_values_warns(tmp_path):
    data = netcdf(dims=[("t", 0)], variables=[Var("v", "int", [0])], records=0)
    report, _ = convert(tmp_path, data)
    assert report["warnings"] == ["netcdf variable 'v' has no values within the preview budget"]


@pytest.mark.parametrize("begin", [None, 1000, 0xFFFFFFF0])
def test_record_variables_of_no_records_may_begin_past_the_end(tmp_path, begin):
    """A classic file of 0 records: the writer puts the record variables' begin where the first
    record would go, past the end of the file; there is no data to check, and the page lists
    the variables."""
    data = netcdf(dims=[("time", 0), ("x", 1)],
                  variables=[Var("time", "double", [0], begin=begin), Var("x", "float", [1], [1.0]),
                             Var("v", "float", [0, 1], begin=None if begin is None else begin + 8)], records=0)
    report, pages = convert(tmp_path, data)
    joined = "|".join(texts(pages))
    assert "time|0|unlimited record dimension|x|1|fixed" in joined
    assert "time (double, time)|x (float, x)|Index|Value|0|1|v (float, time \u00d7 x)" in joined
    assert report["warnings"] == ["netcdf variable 'time' has no values within the preview budget",
                                  "netcdf variable 'v' has no values within the preview budget"]


def test_exodus_labels(tmp_path):
    report, pages = convert(tmp_path, sample(2), name="mesh.exo")
    assert texts(pages)[0] == "Exodus II dataset (CDF-2)"
    assert report["warnings"] == [EXODUS]
    for page in pages:
        assert page.get("data-source-format") == "exodus"


def test_six_variables_of_300000_values_pass_the_value_budget(tmp_path):
    """Five count 1000000 values toward the budget and pass; a sixth fails."""
    dims = [("n", 300000)]
    five = [Var(f"v{i}", "byte", [0], begin=0, vsize=300000) for i in range(5)]
    data = netcdf(dims=dims, variables=five, tail=b"\0" * 300000)
    report, pages = convert(tmp_path / "a", data)
    assert len(report["warnings"]) == 5
    six = netcdf(dims=dims, variables=five + [Var("v5", "byte", [0], begin=0, vsize=300000)], tail=b"\0" * 300000)
    assert failure(tmp_path / "b", six) == "safety limit exceeded: NetCDF values exceed 1000000"


def header(*words, version=1):
    return b"CDF" + bytes([version]) + b"".join(struct.pack(">I", w) if isinstance(w, int) else w for w in words)


def name(text):
    raw = text.encode() if isinstance(text, str) else text
    return struct.pack(">I", len(raw)) + raw + b"\0" * (-len(raw) % 4)


@pytest.mark.parametrize("data,message", [
    (b"CDX\x01", "invalid input: NetCDF CDF magic is missing"),
    (b"CD", "invalid input: NetCDF CDF magic is missing"),
    (b"CDF\x05" + b"\0" * 28, "unsupported input: NetCDF CDF-5 uses a different 64-bit header model and is unsupported"),
    (b"CDF\x03" + b"\0" * 28, "unsupported input: NetCDF CDF version 3 is unsupported; expected CDF-1 or CDF-2"),
    (b"CDF\x01\0\0", "invalid input: NetCDF numrecs ends before the header is complete"),
    (header(3, ABSENT, ABSENT, ABSENT), "invalid input: NetCDF has a nonzero record count but no unlimited dimension"),
    (header(0, 10, 1, name(""), 1), "safety limit exceeded: NetCDF dimension name length 0 is outside the supported range"),
    (header(0, 10, 1025), "safety limit exceeded: NetCDF dimensions count 1025 exceeds 1024"),
    (header(0, 10, 2, name("a"), 0, name("b"), 0), "invalid input: NetCDF declares more than one unlimited dimension"),
    (header(0, 9, 0), "invalid input: NetCDF dimension list has unexpected tag 9"),
    (header(0, 0, 3), "invalid input: NetCDF dimension list is marked absent but has count 3"),
    (header(0, ABSENT, 12, 1, name("a"), 7, 1), "unsupported input: NetCDF type tag 7 is unsupported"),
    (header(0, ABSENT, 12, 4097), "safety limit exceeded: NetCDF global attributes count 4097 exceeds 4096"),
    (header(0, ABSENT, 13, 0), "invalid input: NetCDF global attributes has unexpected tag 13"),
    (header(0, ABSENT, 12, 1, name("a"), 4, 200001),
     "safety limit exceeded: NetCDF attribute values count 200001 exceeds 200000"),
    (header(0, ABSENT, 12, 1, name("a"), 4, 3, 1), "invalid input: NetCDF attribute values ends before the header is complete"),
    (header(0, ABSENT, 12, 1, name(b"a\0"), 4), "invalid input: NetCDF attribute name contains NUL"),
    (header(0, ABSENT, 12, 1, name(b"a\xff"), 4),
     "invalid input: NetCDF attribute name is not UTF-8: 1 byte at offset 1 forms no character"),
    (header(0, ABSENT, ABSENT, 11, 1025), "safety limit exceeded: NetCDF variables count 1025 exceeds 1024"),
    (header(0, ABSENT, ABSENT, 11, 1, name("v"), 1025),
     "safety limit exceeded: NetCDF variable dimensions count 1025 exceeds 1024"),
    (header(0, ABSENT, ABSENT, 11, 1, name("v"), 1, 1024),
     "invalid input: NetCDF variable dimension index 1024 is out of range"),
    (header(0, ABSENT, ABSENT, 11, 1, name("v"), 1, 2, ABSENT, 4, 4, 0),
     "invalid input: NetCDF variable 'v' references unknown dimension 2"),
    (header(0, ABSENT, ABSENT, 11, 1, name("v"), 0, ABSENT, 4, 4, 100),
     "invalid input: NetCDF variable 'v' data extends beyond the file"),
    (header(0, ABSENT, ABSENT, 11, 1, name("v"), 0, ABSENT, 4, 4, 0xFFFFFFFF),
     "invalid input: NetCDF variable 'v' data extends beyond the file"),
    (header(0, ABSENT, ABSENT, 11, 1, name("v"), 0, ABSENT, 4, 2, 62),
     "invalid input: NetCDF variable data ends before a complete value"),
    (header(0, ABSENT, ABSENT, 11, 1, name("v"), 0, ABSENT, 4, 4, 0, version=2),
     "invalid input: NetCDF variable begin offset ends before the header is complete"),
    (header(0, ABSENT, ABSENT, 0, 1), "invalid input: NetCDF variable list is marked absent but has count 1"),
])
def test_refusals(tmp_path, data, message):
    """Named .cdf, which always reaches this reader (a malformed .nc may be detected as another format)."""
    assert failure(tmp_path, data, name="x.cdf") == message


def test_record_count_limit(tmp_path):
    data = netcdf(dims=[("t", 0)], variables=[Var("v", "int", [0], begin=0, vsize=0)], numrecs=200001)
    assert failure(tmp_path, data) == "safety limit exceeded: NetCDF record count exceeds 200000"


def test_unlimited_dimension_after_the_first(tmp_path):
    data = netcdf(dims=[("t", 0), ("x", 2)], variables=[Var("bad", "int", [1, 0], begin=0, vsize=0)])
    assert failure(tmp_path, data) == (
        "unsupported input: NetCDF variable 'bad' uses an unlimited dimension after its first dimension")


def test_two_valued_fill_value_is_ignored(tmp_path):
    data = netcdf(dims=[("n", 2)], variables=[Var("v", "int", [0], [4, 5], attrs=[("_FillValue", "int", [4, 5])])])
    _, pages = convert(tmp_path, data)
    assert "Index|Value|0|4|1|5" in "|".join(texts(pages))


def test_input_cap(tmp_path):
    data = sample()
    assert failure(tmp_path, data, max_input_bytes=len(data) - 1).startswith("safety limit exceeded: ")


@pytest.mark.parametrize("fmt,version", [("NETCDF3_CLASSIC", 1), ("NETCDF3_64BIT_OFFSET", 2)])
def test_files_written_by_the_netcdf_library(tmp_path, fmt, version):
    """The reference library's own files: its dimensions, variables and values come out."""
    netCDF4 = pytest.importorskip("netCDF4")
    np = pytest.importorskip("numpy")
    path = tmp_path / "lib.nc"
    with netCDF4.Dataset(path, "w", format=fmt) as ds:
        ds.createDimension("time", None)
        ds.createDimension("x", 3)
        ds.history = "made in a test"
        t = ds.createVariable("time", "f8", ("time",))
        v = ds.createVariable("speed", "f4", ("time", "x"), fill_value=-1.0)
        b = ds.createVariable("flag", "i1", ("time",))
        c = ds.createVariable("grid", "i2", ("x",))
        v.units = "m/s"
        t[:] = [0.5, 1.5]
        v[0, :] = [1.25, 2.5, -1.0]
        v[1, :] = [3.0, 4.0, 5.0]
        b[:] = [1, -2]
        c[:] = [10, 20, 30]
    report, pages = convert(tmp_path, path.read_bytes())
    joined = "|".join(texts(pages))
    assert joined.startswith(f"NetCDF CDF-{version} dataset|Dimensions|Name|Length|Role|time|2|unlimited record dimension|x|3|fixed")
    assert "time (double, time)|Index|Value|0|0.5|1|1.5" in joined
    assert "speed (float, time \u00d7 x)" in joined
    assert "|Index|Value|0|1.25|1|2.5|2|_FillValue|3|3|4|4|5|5" in joined.replace("|Index|Value|3|", "|3|")
    assert "flag (byte, time)|Index|Value|0|1|1|-2" in joined
    assert "grid (short, x)|Index|Value|0|10|1|20|2|30" in joined
    assert report["warnings"] == []
