"""Content evidence decides before an ambiguous extension: a ".nc" file with the HDF5
signature (netCDF-4) or a "CDF" head is never taken for a G-code program."""

import json
import os
import subprocess
import shutil

import pytest

from detect_cases import _detect

from lanternquill import _native

CDL = "netcdf t {\ndimensions:\n  x = 3 ;\nvariables:\n  int v(x) ;\ndata:\n  v = 1, 2, 3 ;\n}\n"
# An HDF5 superblock of version 0 as netCDF-4 writes it would be long; the signature and a
# short version-2 superblock suffice for the detection by name.
HDF5_SIGNATURE = b"\x89HDF\r\n\x1a\n"


def detect(tmp_path, name, data):
    path = tmp_path / name
    path.write_bytes(data)
    return _detect.detect_format(str(path))


@pytest.mark.parametrize("name, data, expected", [
    ("t4.nc", HDF5_SIGNATURE + b"\x02" + b"\x00" * 60, "hdf5"),
    ("c3.nc", b"CDF\x03" + b"\x00" * 32, "netcdf"),
    ("c1.nc", b"CDF\x01" + b"\x00" * 32, "netcdf"),
    ("part.nc", b"G21\nG0 X0 Y0\nG1 X10 Y0\n", "gcode"),
])
def test_nc_files_go_by_their_content(tmp_path, name, data, expected):
    assert detect(tmp_path, name, data) == expected


@pytest.mark.skipif(shutil.which("ncgen") is None, reason="ncgen (netcdf-bin) is not installed")
def test_a_netcdf4_file_is_drawn_as_hdf5_not_gcode(tmp_path):
    (tmp_path / "t.cdl").write_text(CDL)
    # The sanitizer run preloads its runtime into every child; the system's ncgen is not built
    # for it (it hangs there), so it runs without.
    env = {k: v for k, v in os.environ.items() if k not in ("LD_PRELOAD", "ASAN_OPTIONS", "UBSAN_OPTIONS")}
    subprocess.run(["ncgen", "-k", "nc4", "-o", str(tmp_path / "t4.nc"), str(tmp_path / "t.cdl")], check=True,
                   env=env, timeout=120)
    report = json.loads(_native._convert_json(str(tmp_path / "t4.nc"), str(tmp_path / "out")))
    assert report["source_format"] == "hdf5"
