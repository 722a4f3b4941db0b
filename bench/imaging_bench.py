#!/usr/bin/env python3
"""Imaging bench: real DICOM and JPEG 2000 files (bench/fetch_imaging.sh lays them out) converted
by lanternquill and by the peers in one run: dcm2pnm (dcmj2pnm for compressed transfer syntaxes)
for DICOM images, with the same display step (the file's first window when it has one, else
min-max), and opj_decompress for JPEG 2000. Prints per file our time, the peer's, the speed
ratio (peer / ours; above 1 means we are faster) and the pixel agreement of our embedded PNG with
the peer's PNG: the share of pixels whose samples all differ by at most one.

    bench/imaging_bench.py [DIR]          DIR defaults to /work/realfiles/imaging
"""

import base64
import io
import json
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile
import time

from PIL import Image

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent / "python"))
from lanternquill import _native  # noqa: E402

COMPRESSED = ("1.2.840.10008.1.2.4.", "1.2.840.10008.1.2.5")


def our_frames(path, out):
    shutil.rmtree(out, ignore_errors=True)
    start = time.perf_counter()
    report = json.loads(_native._convert_json(str(path), str(out)))
    elapsed = time.perf_counter() - start
    images = []
    for page in report["pages"]:
        svg = (out / page["svg"]).read_text(encoding="utf-8")
        m = re.search(r'href="data:image/png;base64,([^"]+)"', svg)
        if m:
            images.append(Image.open(io.BytesIO(base64.b64decode(m.group(1)))))
    return elapsed, images


def dicom_peer(path, out):
    dump = subprocess.run(["dcmdump", "+P", "0002,0010", "+P", "0028,1050", str(path)], capture_output=True, text=True)
    syntax = re.search(r"\[([\d.]+)\]", dump.stdout.split("\n")[0] if dump.stdout else "")
    tool = "dcmj2pnm" if syntax and syntax.group(1).startswith(COMPRESSED) else "dcm2pnm"
    window = ["+Wi", "1"] if "(0028,1050)" in dump.stdout else ["+Wm"]
    target = out / "peer.png"
    start = time.perf_counter()
    done = subprocess.run([tool, "--write-png", *window, str(path), str(target)], capture_output=True)
    elapsed = time.perf_counter() - start
    return elapsed, (Image.open(target) if done.returncode == 0 and target.exists() else None)


def jpeg2000_peer(path, out):
    target = out / "peer.png"
    start = time.perf_counter()
    done = subprocess.run(["opj_decompress", "-i", str(path), "-o", str(target)], capture_output=True)
    elapsed = time.perf_counter() - start
    return elapsed, (Image.open(target) if done.returncode == 0 and target.exists() else None)


def agreement(ours, peer):
    if ours is None or peer is None or ours.size != peer.size:
        return None
    mode = "RGB" if "RGB" in (ours.mode, peer.mode) or ours.mode == "P" else "L"
    a, b = ours.convert(mode).tobytes(), peer.convert(mode).tobytes()
    step = 3 if mode == "RGB" else 1
    good = sum(1 for i in range(0, len(a), step) if all(abs(a[i + k] - b[i + k]) <= 1 for k in range(step)))
    return good / (len(a) // step)


def main(argv):
    root = pathlib.Path(argv[1] if len(argv) > 1 else "/work/realfiles/imaging")
    files = sorted(p for p in (root / "files").iterdir() if p.is_file())
    ratios, scores = [], []
    with tempfile.TemporaryDirectory() as tmp:
        tmp = pathlib.Path(tmp)
        print(f"{'file':58} {'ours s':>8} {'peer s':>8} {'ratio':>6} {'agree':>6}")
        for path in files:
            try:
                ours, images = our_frames(path, tmp / "ours")
            except (ValueError, OSError) as error:
                print(f"{path.name[:58]:58} failed: {error}")
                continue
            peer_dir = tmp / "peer"
            shutil.rmtree(peer_dir, ignore_errors=True)
            peer_dir.mkdir()
            jpeg2000 = path.suffix in (".jp2", ".j2k", ".jpx")
            peer_time, peer = (jpeg2000_peer if jpeg2000 else dicom_peer)(path, peer_dir)
            score = agreement(images[0] if images else None, peer)
            ratio = peer_time / ours if ours > 0 else 0
            if images and peer is not None:
                ratios.append(ratio)
            if score is not None:
                scores.append(score)
            shown = "-" if score is None else f"{score:.4f}"
            print(f"{path.name[:58]:58} {ours:8.4f} {peer_time:8.4f} {ratio:6.1f} {shown:>6}")
    if ratios:
        ratios.sort()
        print(f"median speed ratio (peer / ours): {ratios[len(ratios) // 2]:.1f} over {len(ratios)} files")
    if scores:
        print(f"mean pixel agreement: {sum(scores) / len(scores):.4f} over {len(scores)} files; "
              f"identical (1.0): {sum(1 for s in scores if s == 1.0)}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
