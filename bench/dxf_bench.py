#!/usr/bin/env python3
"""DXF drawings against npm dxf-to-svg and ezdxf, on the same real files in one run.

Inputs: the parts library of Debian's librecad-data and the drawings of freecad-common,
fetched by bench/fetch_cad.sh into ~/.cache/lanternquill-bench/cad/. The files are sorted
by size and a sample of growing size is taken (all of them with --all).

For every sampled file the bench converts it
- with lanternquill, in process (the conversion time) and once in a child process (wall
  time and peak memory as a command would cost, measured by /usr/bin/time),
- with `dxf-to-svg in.dxf out.svg` (npm dxf) in a child process,
- with `python3 -m ezdxf draw -o out.svg in.dxf` (ezdxf with matplotlib) in a child process,
and prints drawings per second and peak memory of each, the ratios (ours / peer), and the
pixel agreement of our picture with each peer's: every SVG is rasterised by rsvg-convert,
reduced to an ink mask (pixels that differ from the picture's background), cropped to the
ink's box and scaled to a common grid; the score is the F1 of the two masks where an ink
pixel counts as matched when the other mask has ink within 3 grid cells. The lowest-scoring
files are listed.
Then, over all files: the entity kinds of the ENTITIES and BLOCKS sections, how many files
use each, and whether we draw it or skip it; the same for the IGES files' entity types.

    python3 bench/dxf_bench.py [--cache DIR] [--sample N | --all] [--no-ezdxf] [--save F]
"""

import argparse
import collections
import json
import os
import pathlib
import re
import statistics
import subprocess
import sys
import tempfile
import time

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent / "python"))
from lanternquill import _native  # noqa: E402
import peer_speed  # noqa: E402

PEER_BIN = pathlib.Path.home() / ".cache/lanternquill-peers/node_modules/.bin/dxf-to-svg"
DRAWN = {"LINE", "POINT", "CIRCLE", "ARC", "ELLIPSE", "POLYLINE", "LWPOLYLINE", "SPLINE", "SOLID", "TRACE",
         "TEXT", "MTEXT", "INSERT", "HATCH", "DIMENSION", "LEADER", "MULTILEADER"}
PART_OF_POLYLINE = {"VERTEX", "SEQEND"}
IGES_DRAWN = {100, 106, 110}
IGES_PLACEMENT = {124}
GRID = 200


def run_child(cmd, timeout):
    """(seconds, peak KiB, return code) of one child process. The peak is measured by
    /usr/bin/time around the command: a child forked straight from this process would
    inherit this process's high-water mark in ru_maxrss."""
    started = time.monotonic()
    try:
        done = subprocess.run(["/usr/bin/time", "-f", "%M", *cmd], stdout=subprocess.DEVNULL,
                              stderr=subprocess.PIPE, timeout=timeout)
    except subprocess.TimeoutExpired:
        return time.monotonic() - started, 0, -1
    elapsed = time.monotonic() - started
    lines = done.stderr.decode("utf-8", "replace").strip().splitlines()
    kib = int(lines[-1]) if lines and lines[-1].strip().isdigit() else 0
    return elapsed, kib, done.returncode


def ours_in_process(path, out_dir):
    best = None
    for _ in range(3):
        for f in out_dir.glob("*"):
            f.unlink()
        started = time.perf_counter()
        _native._convert_json(str(path), str(out_dir))
        elapsed = time.perf_counter() - started
        best = elapsed if best is None else min(best, elapsed)
    return best


OURS_CHILD = ("import sys; sys.path.insert(0, sys.argv[3]); from lanternquill import _native; "
              "_native._convert_json(sys.argv[1], sys.argv[2])")


def ink_mask(png_path):
    from PIL import Image
    im = Image.open(png_path).convert("RGB")
    pixels = im.load()
    w, h = im.size
    corners = [pixels[0, 0], pixels[w - 1, 0], pixels[0, h - 1], pixels[w - 1, h - 1]]
    background = collections.Counter(corners).most_common(1)[0][0]
    gray = im.convert("L")
    bg_level = sum(background) / 3
    mask = gray.point(lambda v: 255 if abs(v - bg_level) > 40 else 0)
    box = mask.getbbox()
    if box is None:
        return None
    mask = mask.crop(box)
    side = max(mask.size)
    square = Image.new("L", (side, side), 0)
    square.paste(mask, (0, 0))
    return square.resize((GRID, GRID), Image.Resampling.BOX).point(lambda v: 255 if v > 20 else 0)


def agreement(a, b):
    """F1 of two ink masks with a tolerance of 3 grid cells."""
    from PIL import ImageChops, ImageFilter
    if a is None or b is None:
        return 0.0
    grow = ImageFilter.MaxFilter(7)
    a_grown, b_grown = a.filter(grow), b.filter(grow)
    ink_a = sum(1 for v in a.getdata() if v)
    ink_b = sum(1 for v in b.getdata() if v)
    if ink_a == 0 or ink_b == 0:
        return 0.0
    hit_a = sum(1 for v in ImageChops.multiply(a, b_grown).getdata() if v)
    hit_b = sum(1 for v in ImageChops.multiply(b, a_grown).getdata() if v)
    precision, recall = hit_a / ink_a, hit_b / ink_b
    return 0.0 if precision + recall == 0 else 2 * precision * recall / (precision + recall)


def rasterise(svg, png):
    done = subprocess.run(["rsvg-convert", "-w", "800", "-b", "white", str(svg), "-o", str(png)],
                          capture_output=True, timeout=120)
    return done.returncode == 0 and png.exists()


def entity_kinds(path):
    """Entity type names of the ENTITIES and BLOCKS sections."""
    lines = path.read_bytes().decode("utf-8", "replace").splitlines()
    kinds = collections.Counter()
    section, expect_name = None, False
    i = 0
    while i + 1 < len(lines):
        code, value = lines[i].strip(), lines[i + 1].strip()
        i += 2
        if code == "0" and value.upper() == "SECTION":
            expect_name = True
            continue
        if expect_name and code == "2":
            section, expect_name = value.upper(), False
            continue
        if code == "0" and value.upper() == "ENDSEC":
            section = None
            continue
        if code == "0" and section in ("ENTITIES", "BLOCKS") and value.upper() not in ("BLOCK", "ENDBLK"):
            kinds[value.upper()] += 1
    return kinds


def iges_types(path):
    kinds = collections.Counter()
    for line in path.read_bytes().decode("latin-1").splitlines():
        if len(line) >= 80 and line[72] == "D" and int(line[73:80] or 0) % 2 == 1:
            try:
                kinds[int(line[:8])] += 1
            except ValueError:
                pass
    return kinds


def sample_files(files, n):
    if n >= len(files):
        return files
    step = (len(files) - 1) / (n - 1)
    return [files[round(i * step)] for i in range(n)]


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--cache", type=pathlib.Path, default=pathlib.Path.home() / ".cache/lanternquill-bench/cad")
    ap.add_argument("--sample", type=int, default=40)
    ap.add_argument("--all", action="store_true")
    ap.add_argument("--no-ezdxf", action="store_true")
    ap.add_argument("--timeout", type=float, default=120)
    ap.add_argument("--save", type=pathlib.Path)
    args = ap.parse_args()

    dxf_files = sorted((p for p in args.cache.rglob("*") if p.suffix.lower() == ".dxf"), key=lambda p: p.stat().st_size)
    iges_files = sorted(p for p in args.cache.rglob("*") if p.suffix.lower() in (".igs", ".iges"))
    if not dxf_files:
        sys.exit("no DXF files: run bench/fetch_cad.sh first")
    chosen = dxf_files if args.all else sample_files(dxf_files, args.sample)
    peers = {"dxf-to-svg": lambda src, out: ["node", str(PEER_BIN.resolve()), str(src), str(out)]}
    if not args.no_ezdxf:
        peers["ezdxf"] = lambda src, out: ["/usr/bin/python3", "-m", "ezdxf", "draw", "-o", str(out), str(src)]

    rows = []
    failures = collections.Counter()
    with tempfile.TemporaryDirectory() as tmp:
        tmp = pathlib.Path(tmp)
        for index, src in enumerate(chosen):
            row = {"file": src.name, "bytes": src.stat().st_size}
            out = tmp / f"ours{index}"
            out.mkdir()
            try:
                row["ours_s"] = ours_in_process(src, out)
            except Exception as error:  # noqa: BLE001
                failures[str(error)[:100]] += 1
                continue
            child_out = tmp / f"child{index}"
            child_out.mkdir()
            row["ours_child_s"], row["ours_kib"], _ = run_child(
                ["/usr/bin/python3", "-c", OURS_CHILD, str(src), str(child_out), str(HERE.parent / "python")], args.timeout)
            ours_png = tmp / f"ours{index}.png"
            ours_mask = ink_mask(ours_png) if rasterise(out / "page-0001.svg", ours_png) else None
            for name, command in peers.items():
                peer_svg = tmp / f"{name}{index}.svg"
                seconds, kib, code = run_child(command(src, peer_svg), args.timeout)
                row[f"{name}_s"], row[f"{name}_kib"] = seconds, kib
                peer_png = tmp / f"{name}{index}.png"
                if code == 0 and peer_svg.exists() and rasterise(peer_svg, peer_png):
                    row[f"{name}_agree"] = agreement(ours_mask, ink_mask(peer_png))
                else:
                    row[f"{name}_agree"] = None
            rows.append(row)
            print(f"{index + 1:3d}/{len(chosen)} {row['bytes']:>9} B  ours {row['ours_s'] * 1000:7.1f} ms  " +
                  "  ".join(f"{n} {row[n + '_s'] * 1000:7.0f} ms agree {row[n + '_agree'] or 0:.2f}" for n in peers),
                  flush=True)

    print(f"\nDXF files converted: {len(rows)} of {len(chosen)} sampled ({len(dxf_files)} in the cache)")
    for message, count in failures.most_common():
        print(f"  failed {count}: {message}")
    total_ours = sum(r["ours_s"] for r in rows)
    total_child = sum(r["ours_child_s"] for r in rows)
    print(f"lanternquill: {len(rows) / total_ours:.1f} drawings/s in process, {len(rows) / total_child:.1f} as a command; "
          f"peak memory median {statistics.median(r['ours_kib'] for r in rows) / 1024:.1f} MiB, "
          f"max {max(r['ours_kib'] for r in rows) / 1024:.1f} MiB")
    for name in peers:
        total = sum(r[f"{name}_s"] for r in rows)
        agree = [r[f"{name}_agree"] for r in rows if r[f"{name}_agree"] is not None]
        kib = [r[f"{name}_kib"] for r in rows]
        print(f"{name}: {len(rows) / total:.1f} drawings/s; ratio ours/peer {total / total_ours:.0f}x in process, "
              f"{total / total_child:.1f}x as commands; peak memory median {statistics.median(kib) / 1024:.1f} MiB "
              f"(ours/peer {statistics.median(r['ours_kib'] for r in rows) / statistics.median(kib):.2f}); "
              f"pixel agreement median {statistics.median(agree) if agree else 0:.3f}, mean "
              f"{statistics.mean(agree) if agree else 0:.3f} over {len(agree)} pictures")
        worst = sorted((r for r in rows if r[f"{name}_agree"] is not None), key=lambda r: r[f"{name}_agree"])[:5]
        for r in worst:
            print(f"    lowest against {name}: {r[f'{name}_agree']:.3f} {r['file']}")
    # the largest file, alone: the growth of the time with size
    by_size = sorted(rows, key=lambda r: r["bytes"])
    if len(by_size) >= 4:
        small, large = by_size[: len(by_size) // 4], by_size[-(len(by_size) // 4):]
        rate = lambda rs, key: sum(r["bytes"] for r in rs) / sum(r[key] for r in rs) / 1e6
        print(f"throughput small quarter {rate(small, 'ours_s'):.1f} MB/s, large quarter {rate(large, 'ours_s'):.1f} MB/s")

    census = collections.Counter()
    occurrences = collections.Counter()
    for path in dxf_files:
        kinds = entity_kinds(path)
        occurrences.update(kinds)
        census.update(kinds.keys())
    print(f"\nEntity kinds over all {len(dxf_files)} DXF files (files using it, occurrences):")
    for kind, files in census.most_common():
        state = "drawn" if kind in DRAWN else "part of POLYLINE" if kind in PART_OF_POLYLINE else "SKIPPED"
        print(f"  {kind:<14} {files:>5} files {occurrences[kind]:>8}  {state}")

    if iges_files:
        print(f"\nIGES files: {len(iges_files)}")
        for path in iges_files:
            types = iges_types(path)
            with tempfile.TemporaryDirectory() as out:
                try:
                    report = json.loads(_native._convert_json(str(path), out))
                    paths = report["pages"][0]["node_count"]
                    result = f"{paths} wireframe paths"
                except Exception as error:  # noqa: BLE001
                    result = f"failed: {error}"
            skipped = ", ".join(f"{t}x{n}" for t, n in sorted(types.items()) if t not in IGES_DRAWN | IGES_PLACEMENT)
            drawn = ", ".join(f"{t}x{n}" for t, n in sorted(types.items()) if t in IGES_DRAWN)
            placed = ", ".join(f"{t}x{n}" for t, n in sorted(types.items()) if t in IGES_PLACEMENT)
            print(f"  {path.name}: {result}; read {drawn}; placement {placed or '-'}; not drawn {skipped}")

    if args.save:
        args.save.write_text(json.dumps(rows, indent=1))

    # LibreCAD on the sheet frames, per command and with the conversion in process.
    named = ("A3_Landscape_ISO7200.dxf", "A0H.dxf")
    frames = [p for p in sorted(args.cache.rglob("*.dxf")) if p.name in named]
    peer_speed.report(frames, "LibreCAD", "librecad",
                      lambda path, out: ["env", "QT_QPA_PLATFORM=offscreen", "librecad", "dxf2pdf", "-a", "-m", "-t",
                                         str(out), str(path)])


if __name__ == "__main__":
    main()
