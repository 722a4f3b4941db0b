#!/usr/bin/env python3
"""FITS and HDF5 beside their peers, on the files bench/fetch_fits_hdf5.sh lays out (plus two HDF5
files written here with h5py: the issue's recipe and a group of dense links).

FITS: our conversion against `fitscopy` (plain files) or `funpack` (tile-compressed ones) over
the same file; pages per file. HDF5: our conversion against `h5dump -H`; the share of the group
and dataset names it lists that appear on our pages. Speed is the ratio ours / peer of the
medians of three interleaved pairs after a warm-up (below 1: we are faster); the worst five
files of each family by ratio close the output.

    bench/fits_hdf5_bench.py [DIR]        DIR defaults to /tmp/lq-fits-hdf5
"""

import json
import pathlib
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent / "python"))
from lanternquill import _native  # noqa: E402


def ours(path, out):
    shutil.rmtree(out, ignore_errors=True)
    start = time.perf_counter()
    report = json.loads(_native._convert_json(str(path), str(out)))
    return time.perf_counter() - start, report


def peer(cmd, before=None):
    if before:
        before()
    start = time.perf_counter()
    done = subprocess.run(cmd, capture_output=True, text=True, errors="replace")
    return time.perf_counter() - start, done.stdout


def paired(path, out, cmd, before=None):
    """Medians of three interleaved pairs after a warm-up, and our last report and the peer's output."""
    ours(path, out)
    peer(cmd, before)
    mine, theirs = [], []
    for _ in range(3):
        t, report = ours(path, out)
        mine.append(t)
        t, dumped = peer(cmd, before)
        theirs.append(t)
    return statistics.median(mine), statistics.median(theirs), report, dumped


def fits(root, work):
    rows = []
    copy = work / "peer.fits"
    for path in sorted((root / "fits").glob("*.fits")):
        tiled = "-tiled-" in path.name
        cmd = ["funpack", "-O", str(copy), str(path)] if tiled else ["fitscopy", str(path), "!" + str(copy)]
        try:
            mine, theirs, report, _ = paired(path, work / "fits", cmd, lambda: copy.unlink(missing_ok=True))
        except ValueError as error:
            print(f"fits {path.name:32} refused: {error}")
            continue
        rows.append((mine / theirs, path.name))
        print(f"fits {path.name:32} pages {len(report['pages'])} ours {mine:.4f}s {cmd[0]} {theirs:.4f}s "
              f"ratio {mine / theirs:.2f}")
    return rows


def hdf5(root, work):
    files = sorted((root / "h5").glob("*.h5"))
    try:
        import h5py
        import numpy
        with h5py.File(work / "recipe.h5", "w") as f:
            f["temperature"] = numpy.arange(10.)
            f.create_group("run1")["pressure"] = numpy.zeros((3, 4), "f4")
        with h5py.File(work / "dense.h5", "w", libver="latest") as f:
            group = f.create_group("many")
            for i in range(40):
                group[f"d{i}"] = numpy.arange(i + 1)
        files += [work / "recipe.h5", work / "dense.h5"]
    except ImportError:
        pass
    rows, found, listed = [], 0, 0
    for path in files:
        try:
            mine, theirs, report, dumped = paired(path, work / "h5", ["h5dump", "-H", str(path)])
        except ValueError as error:
            print(f"hdf5 {path.name:32} refused: {error}")
            continue
        text = " ".join((work / "h5" / page["svg"]).read_text(encoding="utf-8") for page in report["pages"])
        names = [n for n in re.findall(r'^\s*(?:GROUP|DATASET) "([^"]+)"', dumped, re.M) if n != "/"]
        hits = sum(1 for n in names if n.replace("&", "&amp;").replace("<", "&lt;") in text)
        found += hits
        listed += len(names)
        rows.append((mine / theirs, path.name))
        print(f"hdf5 {path.name:32} names {hits}/{len(names)} ours {mine:.4f}s h5dump {theirs:.4f}s "
              f"ratio {mine / theirs:.2f}")
    print(f"hdf5: {found}/{listed} names of h5dump -H on our pages")
    return rows


def main(argv):
    root = pathlib.Path(argv[1] if len(argv) > 1 else "/tmp/lq-fits-hdf5")
    with tempfile.TemporaryDirectory() as tmp:
        work = pathlib.Path(tmp)
        for family, rows in (("fits", fits(root, work)), ("hdf5", hdf5(root, work))):
            if not rows:
                continue
            ratios = sorted(r for r, _ in rows)
            print(f"{family}: median ratio ours/peer {statistics.median(ratios):.2f} over {len(rows)} files; "
                  f"worst: {', '.join(f'{n} {r:.2f}' for r, n in sorted(rows, reverse=True)[:5])}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
