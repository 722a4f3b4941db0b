"""Real SVG files through every CAD, fabrication and mesh writer, each output opened by a
real reader: DXF in ezdxf, STL/OBJ/PLY/3MF in assimp, Gmsh meshes in meshio, STEP and IGES
in gmsh (OpenCASCADE), Gerber and Excellon in gerbv; VTK, G-code and HP-GL against their
grammar. Prints failures by message and the time per format.

Run: bench/fetch_svgs.sh && PYTHONPATH=python python3 bench/cad_real.py [--dir DIR] [--max N]
(gmsh, a large package, is installed by hand for this bench: apt-get install gmsh.)
"""

import argparse
import collections
import json
import os
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile
import time

from lanternquill import _native

DEFAULT_DIR = pathlib.Path.home() / ".cache/lanternquill-bench/svg/files"
SUFFIXES = ["dxf", "stl", "obj", "ply", "3mf", "msh", "vtk", "step", "igs", "gbr", "drl", "gcode", "hpgl"]


def run(cmd, timeout=120):
    done = subprocess.run(cmd, capture_output=True, text=True, timeout=timeout)
    return done.returncode, done.stdout + done.stderr


def check_vtk(path):
    rows = path.read_text().split("\n")
    points = int(rows[4].split()[1])
    cells_at = 5 + points
    m, total = map(int, rows[cells_at].split()[1:3])
    cells = rows[cells_at + 1:cells_at + 1 + m]
    assert sum(len(c.split()) for c in cells) == total, "POLYGONS size does not match its cells"
    assert all(int(i) < points for c in cells for i in c.split()[1:]), "cell index beyond POINTS"
    assert rows[cells_at + 1 + m] == f"POINT_DATA {points}", "POINT_DATA count"
    return None


GCODE_LINE = re.compile(r"^(|\([^)]*\)|G0[0-1]( [XYZ]-?\d+\.\d{3})+( F\d+\.\d)?( \([^)]*\))?|G2[01].*|G9[04].*|G17.*|M0[235]( S\d+)?)$")
HPGL = re.compile(r"^IN;DF;SP1;((SP\d;(PW\d+\.\d\d;)?)|(PA-?\d+,-?\d+;(PD(-?\d+,-?\d+,)+;PU;|CI\d+;)))*SP0;\n$")


def check(suffix, path, scratch):
    if suffix == "dxf":
        import ezdxf
        doc = ezdxf.readfile(path)
        auditor = doc.audit()
        return f"ezdxf audit: {auditor.errors[0].message}" if auditor.has_errors else None
    if suffix in ("stl", "obj", "ply", "3mf"):
        code, text = run(["assimp", "info", str(path)])
        return None if code == 0 and "Faces:" in text else "assimp: " + text.strip().splitlines()[-1]
    if suffix == "msh":
        import meshio
        meshio.read(path)
        return None
    if suffix == "vtk":
        return check_vtk(path)
    if suffix in ("step", "igs"):
        code, text = run(["gmsh", str(path), "-1", "-o", str(scratch / "check.msh")])
        m = re.search(r"(\d+) nodes", text)
        if code != 0 or "Error" in text:
            return "gmsh: " + next((l for l in text.splitlines() if "Error" in l), "exit %d" % code)
        return None if m and int(m.group(1)) > 0 else "gmsh: no curves read"
    if suffix in ("gbr", "drl"):
        code, text = run(["gerbv", "-x", "png", "-o", str(scratch / "check.png"), str(path)])
        return None if code == 0 and "rror" not in text else "gerbv: " + text.strip()[:120]
    if suffix == "gcode":
        bad = [l for l in path.read_text().split("\n") if not GCODE_LINE.match(l)]
        return f"G-code line: {bad[0]!r}" if bad else None
    if suffix == "hpgl":
        return None if HPGL.match(path.read_text()) else "HP-GL grammar"
    return None


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--dir", type=pathlib.Path, default=DEFAULT_DIR)
    parser.add_argument("--max", type=int, default=400)
    parser.add_argument("--formats", default=",".join(SUFFIXES))
    args = parser.parse_args()
    files = sorted(args.dir.glob("*.svg"))[: args.max]
    if not files:
        sys.exit(f"no SVG files in {args.dir}; run bench/fetch_svgs.sh")
    formats = args.formats.split(",")
    failures = collections.Counter()
    convert_time = collections.Counter()
    examples = {}
    with tempfile.TemporaryDirectory() as tmp:
        scratch = pathlib.Path(tmp)
        for svg in files:
            for suffix in formats:
                out = scratch / f"out.{suffix}"
                if out.exists():
                    out.unlink()
                start = time.perf_counter()
                try:
                    _native._reverse_json(str(svg), str(out))
                except Exception as error:  # noqa: BLE001 - the message is the figure
                    message = f"{suffix}: convert: {error}"
                else:
                    convert_time[suffix] += time.perf_counter() - start
                    try:
                        problem = check(suffix, out, scratch)
                    except Exception as error:  # noqa: BLE001
                        problem = f"{type(error).__name__}: {error}"
                    message = f"{suffix}: {problem}" if problem else None
                if message:
                    failures[message] += 1
                    examples.setdefault(message, svg.name)
    total = len(files) * len(formats)
    print(f"files {len(files)}, outputs {total}, failed {sum(failures.values())}")
    for message, count in failures.most_common():
        print(f"  {count:5d}  {message}   (e.g. {examples[message]})")
    for suffix in formats:
        print(f"  {suffix:6s} {1000 * convert_time[suffix] / len(files):7.2f} ms per file")


if __name__ == "__main__":
    main()
