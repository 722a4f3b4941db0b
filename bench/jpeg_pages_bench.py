#!/usr/bin/env python3
"""JPEG and WebP pictures as pages, against their peers, on real files (bench/fetch_jpeg_pages.sh
lays them out) and on sets made here from the recipes.

    PYTHONPATH=python python3 bench/jpeg_pages_bench.py [ROOT] [--made-only | --real-only]
        [--limit N] [--before PYTHONPATH_OF_AN_OLDER_MODULE]

For every picture, converted alone (and every JPEG also as an HTML <img>), each in a process
of its own: our seconds (best of three), the page bytes over the file bytes, whether the page
still holds Exif or comment bytes, our notices; the peers' seconds in the same run: `djpeg`
(JPEG), ImageMagick `convert` to PNG and Pillow's full decode; whether `rsvg-convert` opens
the page and how long it takes (60 s at most). With --before, the same conversions by an
older module (its folder on PYTHONPATH) in the same run, for the before and after figures.
Prints one line per file, then per set: files, failures, median and worst page/file, our
time over each peer's (median of the per-file ratios), our peak memory (the converting
process's, interpreter included) and slowest file, rsvg refusals, and the worst files.
"""

import io
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests"))

CHILD = r"""
import json, os, sys, time
from lanternquill import _native
source, out = sys.argv[1], sys.argv[2]
times = []
for n in range(3):
    start = time.perf_counter()
    try:
        report = json.loads(_native._convert_json(source, out + str(n)))
        error = None
    except Exception as e:
        report, error = None, f"{type(e).__name__}: {e}"
    times.append(time.perf_counter() - start)
    if error:
        break
pages, notices = [], []
if report:
    pages = [os.path.join(out + "0", p["svg"]) for p in report["pages"]]
    notices = [w for p in report["pages"] for w in p["warnings"]]
# VmHWM, not ru_maxrss: the latter keeps the bench's own peak across the fork and exec.
peak = next(int(l.split()[1]) for l in open("/proc/self/status") if l.startswith("VmHWM")) / 1024
print(json.dumps({"seconds": min(times), "error": error, "pages": pages, "notices": notices, "peak_mib": peak}))
"""


def timed(command, timeout=120):
    start = time.perf_counter()
    try:
        done = subprocess.run(command, capture_output=True, timeout=timeout)
        return time.perf_counter() - start, done.returncode == 0, done.stderr.decode("latin-1")[-200:]
    except subprocess.TimeoutExpired:
        return None, False, "timeout"


def best_of(command, runs=3):
    times = [timed(command)[0] for _ in range(runs)]
    return min(t for t in times if t is not None) if all(t is not None for t in times) else None


def ours(pythonpath, source, out):
    env = dict(os.environ, PYTHONPATH=pythonpath)
    done = subprocess.run(["prlimit", "--as=4000000000", "--", sys.executable, "-c", CHILD, source, out],
                          capture_output=True, text=True, env=env, timeout=900)
    if done.returncode != 0:
        return {"seconds": None, "error": "crashed: " + done.stderr.strip()[-160:], "pages": [], "notices": [],
                "peak_mib": 0}
    return json.loads(done.stdout)


def page_facts(result, file_bytes, work):
    """Page bytes over file bytes, whether Exif/comment bytes remain, rsvg's opening."""
    pages = result["pages"]
    size = sum(os.path.getsize(p) for p in pages)
    text = b"".join(open(p, "rb").read() for p in pages)
    import base64
    import re
    blob = b"".join(base64.b64decode(m) for m in re.findall(rb'href="data:image/jpeg;base64,([^"]*)"', text))
    rsvg_seconds, rsvg_ok = None, True
    if pages:
        rsvg_seconds, rsvg_ok, _ = timed(["rsvg-convert", pages[0], "-o", os.path.join(work, "r.png")], timeout=60)
    return {"ratio": size / file_bytes, "exif": b"Exif\0\0" in blob or b"\xff\xfe" in blob[:4096],
            "rsvg_seconds": rsvg_seconds, "rsvg_ok": rsvg_ok}


def made_set(folder):
    """The recipes: the photo at 3000 x 2000 as JPEG and WebP (quality 90), at 5400 x 3600 as
    WebP of quality 97, a 4096 x 4096 WebP, a 16 MB 5640 x 3172 JPEG; the scan bomb and its
    twin; the cut noise JPEG; the Exif photo; the portrait of orientation 6."""
    import numpy as np
    from PIL import Image
    import jpeg_fixtures as jf

    def photo(width, height):
        y, x = np.mgrid[0:height, 0:width]
        a = np.stack([(x / 20) % 256, (y / 11) % 256, (x + y) / 31 % 256], -1)
        a = a + np.random.default_rng(0).normal(0, 12, (height, width, 3))
        return Image.fromarray(np.clip(a, 0, 255).astype("uint8"))

    files = {}
    p = photo(3000, 2000)
    p.save(os.path.join(folder, "photo-3000.jpg"), quality=90)
    p.save(os.path.join(folder, "photo-3000.webp"), quality=90)
    big = photo(5400, 3600)
    big.save(os.path.join(folder, "photo-5400-q97.webp"), quality=97)
    photo(4096, 4096).save(os.path.join(folder, "photo-4096.webp"), quality=90)
    photo(5640, 3172).save(os.path.join(folder, "photo-5640-q100.jpg"), quality=100)
    files.update({
        "bomb-1e4.jpg": jf.scan_bomb(10000), "six-scans.jpg": jf.scan_bomb(0),
        "cut-noise.jpg": jf.truncated(jf.noise_jpeg()), "exif.jpg": None, "portrait-o6.jpg": None})
    e = Image.Exif()
    e[0x010F] = "Maker"
    e[0x8825] = {1: "N", 2: (51.0, 30.0, 0.0)}
    files["exif.jpg"] = jf.jpeg(Image.new("RGB", (64, 64)), exif=e.tobytes(), comment=b"hello")
    files["portrait-o6.jpg"] = jf.jpeg(Image.new("RGB", (400, 200), "white"), exif=jf.exif(orientation=6))
    for name, data in files.items():
        open(os.path.join(folder, name), "wb").write(data)
    return sorted(os.path.join(folder, f) for f in os.listdir(folder))


def measure(path, pythonpaths, work):
    file_bytes = os.path.getsize(path)
    row = {"file": os.path.basename(path), "bytes": file_bytes}
    carriers = [("alone", path)]
    if path.lower().endswith((".jpg", ".jpeg")):
        html = os.path.join(work, "page.html")
        shutil.copy(path, os.path.join(work, "p.jpg"))
        open(html, "w").write('<html><body><p>x</p><img src="p.jpg"></body></html>')
        carriers.append(("html", html))
    for label, pythonpath in pythonpaths:
        for carrier, source in carriers:
            out = os.path.join(work, f"out-{label}-{carrier}")
            result = ours(pythonpath, source, out)
            facts = page_facts(result, file_bytes, work) if result["pages"] else {}
            row[f"{label}-{carrier}"] = {**result, **facts}
            for n in range(3):
                shutil.rmtree(out + str(n), ignore_errors=True)
    png = os.path.join(work, "peer.png")
    if path.lower().endswith((".jpg", ".jpeg")):
        row["djpeg"] = best_of(["djpeg", "-outfile", os.devnull, path])
    row["convert"] = best_of(["convert", path + "[0]", png])
    row["pil"] = best_of([sys.executable, "-c", "import sys; from PIL import Image; Image.open(sys.argv[1]).load()",
                          path])
    return row


def summary(rows, label, carrier):
    key = f"{label}-{carrier}"
    got = [r for r in rows if key in r]
    if not got:
        return
    fails = [r for r in got if r[key]["error"]]
    ok = [r for r in got if not r[key]["error"]]
    ratios = sorted((r[key]["ratio"], r["file"]) for r in ok if "ratio" in r[key])
    line = f"{key:14} files {len(got):3}  failures {len(fails):2}"
    if ratios:
        line += f"  page/file median {statistics.median(v for v, _ in ratios):.2f} worst {ratios[-1][0]:.2f}"
    for peer in ("djpeg", "convert", "pil"):
        pr = [r[key]["seconds"] / r[peer] for r in ok if r.get(peer) and r[key]["seconds"]]
        if pr:
            line += f"  ours/{peer} {statistics.median(pr):.2f}"
    peaks = sorted((r[key]["peak_mib"], r["file"]) for r in got)
    if peaks:
        line += f"  peak MiB median {statistics.median(v for v, _ in peaks):.0f} worst {peaks[-1][0]:.0f}"
    slowest = max((r[key]["seconds"] or 0, r["file"]) for r in got)
    line += f"  slowest {slowest[0]:.2f}s"
    refused = [r["file"] for r in ok if r[key].get("rsvg_ok") is False]
    exif = [r["file"] for r in ok if r[key].get("exif")]
    line += f"  rsvg refused {len(refused)}  Exif kept {len(exif)}"
    print(line)
    if ratios:
        print("    largest pages:", ", ".join(f"{f} {v:.2f}" for v, f in ratios[-3:]))
    print("    largest peaks:", ", ".join(f"{f} {v:.0f} MiB" for v, f in peaks[-3:]))
    print("    slowest:", ", ".join(f"{f} {t:.2f}s" for t, f in sorted(((r[key]["seconds"] or 0, r["file"])
                                                                       for r in got))[-3:]))
    for r in fails:
        print("    failed:", r["file"], r[key]["error"][:120])


def main(argv):
    made_only = "--made-only" in argv
    real_only = "--real-only" in argv
    limit = int(argv[argv.index("--limit") + 1]) if "--limit" in argv else 10**9
    before = argv[argv.index("--before") + 1] if "--before" in argv else None
    args = [a for i, a in enumerate(argv[1:], 1) if not a.startswith("--") and argv[i - 1] not in ("--limit", "--before")]
    root = args[0] if args else os.path.expanduser("~/.cache/lanternquill-bench/jpeg_pages")
    pythonpaths = [("after", os.environ.get("PYTHONPATH", "python"))] + ([("before", before)] if before else [])
    with tempfile.TemporaryDirectory() as tmp:
        made = os.path.join(tmp, "made")
        os.mkdir(made)
        sets = {} if real_only else {"made": made_set(made)}
        if not made_only:
            for kind in ("jpeg", "webp"):
                folder = os.path.join(root, kind)
                if os.path.isdir(folder):
                    sets[kind] = sorted(os.path.join(folder, f) for f in os.listdir(folder))[:limit]
        for name, paths in sets.items():
            rows = []
            for path in paths:
                work = tempfile.mkdtemp(dir=tmp)
                row = measure(path, pythonpaths, work)
                shutil.rmtree(work, ignore_errors=True)
                rows.append(row)
                cells = []
                for label, _ in pythonpaths:
                    for carrier in ("alone", "html"):
                        r = row.get(f"{label}-{carrier}")
                        if r:
                            cells.append(f"{label}-{carrier} " + (r["error"][:60] if r["error"] else
                                         f"{r['seconds']:.3f}s {r['peak_mib']:.0f}MiB x{r.get('ratio', 0):.2f}"
                                         f"{' EXIF' if r.get('exif') else ''}"
                                         f"{'' if r.get('rsvg_ok', True) else ' RSVG-FAIL'}"
                                         f"{' [' + '; '.join(n[:70] for n in r['notices']) + ']' if r['notices'] else ''}"))
                peers = " ".join(f"{p} {row[p]:.3f}s" for p in ("djpeg", "convert", "pil") if row.get(p))
                print(f"{name:5} {row['file'][:48]:48} {row['bytes']:>9}  " + " | ".join(cells) + "  " + peers)
            print(f"== {name}")
            for label, _ in pythonpaths:
                for carrier in ("alone", "html"):
                    summary(rows, label, carrier)


if __name__ == "__main__":
    main(sys.argv)
