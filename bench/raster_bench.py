#!/usr/bin/env python3
"""Raster converter against ImageMagick on real images (bench/fetch_raster.sh lays them out).

    PYTHONPATH=python python3 bench/raster_bench.py [ROOT] [--limit N]

For every image, in order of growing size: our conversion (decode and trace) and the peer's
PNG conversion (`convert x y.png`), timed in the same run, and pixel agreement between our
traced dark pixels and the peer's decode (luminance (299R + 587G + 114B) / 1000 below 128 with
alpha 128 or more; first frame only). The picture page (the default conversion) is measured
too: its size against the file's, and whether librsvg's `rsvg-convert` opens it. Prints one
line per failing or disagreeing file, then per kind: files, converted, failures by message,
mean and worst agreement, the ratio of the peer's time to ours (above 1 means we are faster),
the median page/file size ratio, the pages rsvg-convert refuses and the five largest ratios."""

import collections
import json
import os
import re
import statistics
import subprocess
import sys
import tempfile
import time

from lanternquill import _native

PEER = "/usr/bin/convert"
RSVG = "/usr/bin/rsvg-convert"


def our_dark(svg_text, width, height):
    dark = bytearray(width * height)
    d = re.search(r'id="vectorized_path" d="([^"]*)"', svg_text).group(1)
    for x, y, w, h in re.findall(r"M (\d+),(\d+) h (\d+) v (\d+)", d):
        x, y, w, h = int(x), int(y), int(w), int(h)
        for row in range(y, y + h):
            dark[row * width + x: row * width + x + w] = b"\1" * w
    return dark


def peer_dark(path):
    out = subprocess.run([PEER, path + "[0]", "-depth", "8", "rgba:-"], capture_output=True, check=True).stdout
    ident = subprocess.run(["/usr/bin/identify", "-format", "%w %h\n", path + "[0]"], capture_output=True, check=True)
    w, h = (int(v) for v in ident.stdout.split()[:2])
    dark = bytearray(w * h)
    for i in range(min(w * h, len(out) // 4)):
        r, g, b, a = out[4 * i: 4 * i + 4]
        dark[i] = 1 if a >= 128 and (299 * r + 587 * g + 114 * b) // 1000 < 128 else 0
    return w, h, dark


def main(argv):
    root = argv[1] if len(argv) > 1 and not argv[1].startswith("--") else os.path.expanduser(
        "~/.cache/lanternquill-bench/raster")
    limit = int(argv[argv.index("--limit") + 1]) if "--limit" in argv else 10**9
    files = []
    for kind in sorted(os.listdir(root)):
        folder = os.path.join(root, kind)
        if kind in ("deb", "pkg") or not os.path.isdir(folder):
            continue
        files += [(kind, os.path.join(folder, f)) for f in sorted(os.listdir(folder))][:limit]
    files.sort(key=lambda kf: os.path.getsize(kf[1]))
    stats = collections.defaultdict(lambda: {"files": 0, "ok": 0, "fail": collections.Counter(), "agree": [],
                                             "ours": 0.0, "peer": 0.0, "page_ratio": [], "rsvg_refused": []})
    with tempfile.TemporaryDirectory() as tmp:
        for n, (kind, path) in enumerate(files):
            s = stats[kind]
            s["files"] += 1
            out = os.path.join(tmp, f"o{n}")
            t0 = time.perf_counter()
            try:
                report = json.loads(_native._convert_json(path, out, trace_raster=True))
            except Exception as exc:  # noqa: BLE001 - every failure is counted by message
                s["fail"][re.sub(r"\d+", "N", str(exc))[:90]] += 1
                print(f"FAIL {path}: {exc}")
                continue
            t1 = time.perf_counter()
            subprocess.run([PEER, path + "[0]", os.path.join(tmp, f"p{n}.png")], capture_output=True)
            t2 = time.perf_counter()
            s["ok"] += 1
            s["ours"] += t1 - t0
            s["peer"] += t2 - t1
            picture = os.path.join(tmp, f"q{n}")
            try:
                shown = json.loads(_native._convert_json(path, picture))
                svg = os.path.join(picture, shown["pages"][0]["svg"])
                s["page_ratio"].append((os.path.getsize(svg) / max(1, os.path.getsize(path)), path))
                opened = subprocess.run([RSVG, svg, "-o", os.path.join(tmp, f"r{n}.png")], capture_output=True)
                if opened.returncode != 0:
                    s["rsvg_refused"].append(path)
                    print(f"RSVG {path}: {opened.stderr.decode(errors='replace').strip()[:120]}")
            except Exception as exc:  # noqa: BLE001 - the picture page fails as the trace did not
                print(f"PICTURE {path}: {exc}")
            page = report["pages"][0]
            width, height = int(page["width_points"]), int(page["height_points"])
            with open(os.path.join(out, page["svg"])) as fh:
                ours = our_dark(fh.read(), width, height)
            try:
                pw, ph, theirs = peer_dark(path)
            except subprocess.CalledProcessError:
                continue
            if (pw, ph) != (width, height):
                print(f"SIZE {path}: ours {width}x{height}, peer {pw}x{ph}")
                s["agree"].append((0.0, path))
                continue
            same = sum(1 for a, b in zip(ours, theirs) if a == b) / max(1, len(ours))
            s["agree"].append((same, path))
            if same < 0.999:
                print(f"DIFF {same:.4f} {path}")
    for kind, s in sorted(stats.items()):
        agree = [a for a, _ in s["agree"]]
        worst = min(s["agree"]) if s["agree"] else (1.0, "-")
        ratio = s["peer"] / s["ours"] if s["ours"] else float("nan")
        print(f"{kind}: files {s['files']}, converted {s['ok']}, failures {dict(s['fail'])}, "
              f"agreement mean {sum(agree) / max(1, len(agree)):.4f} worst {worst[0]:.4f} ({os.path.basename(worst[1])}), "
              f"peer/ours time {ratio:.1f}")
        if s["page_ratio"]:
            ratios = sorted(s["page_ratio"], reverse=True)
            print(f"  pictures: page/file median {statistics.median(r for r, _ in ratios):.2f}, "
                  f"rsvg-convert refused {len(s['rsvg_refused'])}; largest ratios: " +
                  ", ".join(f"{r:.2f} {os.path.basename(p)}" for r, p in ratios[:5]))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
