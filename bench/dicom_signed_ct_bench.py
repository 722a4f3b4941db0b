#!/usr/bin/env python3
"""Signed CTs whose JPEG 2000 codestream says unsigned, made here, drawn by the DICOM
converter beside dcmtk in one run: the recipe's frame (air -2000, a square of 40, 13 bits
stored, window 40/100) and eleven more of other air, tissue and Bits Stored, each encoded by
opj_compress as two's-complement patterns in an unsigned image. The peer is `gdcmconv --raw`
then `dcmj2pnm +Wi 1`; per file the largest pixel difference, then the worst over the set.

    PYTHONPATH=python /usr/bin/python3 bench/dicom_signed_ct_bench.py
"""

import json
import pathlib
import random
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

HERE = pathlib.Path(__file__).resolve().parent
sys.path[:0] = [str(HERE.parent / "tests" / "imaging"), str(HERE.parent / "tests")]

from imaging_case_helpers import png_pixels  # noqa: E402
from test_dicom_images import signed_ct  # noqa: E402

from lanternquill import _native  # noqa: E402


def cases():
    fixed = [(-2000, 40, 13), (-1000, 90, 12), (-1, 0, 16), (-1024, 40, 12), (-3000, 100, 14), (-500, 20, 13)]
    rng = random.Random(5)
    return fixed + [(rng.randint(-4000, -200), rng.randint(-50, 120), rng.choice([12, 13, 14, 15, 16]))
                    for _ in range(6)]


def peer_pixels(path, work):
    raw, pgm = work / "raw.dcm", work / "peer.pgm"
    subprocess.run(["gdcmconv", "--raw", str(path), str(raw)], check=True, capture_output=True)
    subprocess.run(["dcmj2pnm", "+Wi", "1", str(raw), str(pgm)], check=True, capture_output=True)
    parts = pgm.read_bytes().split(maxsplit=4)
    width, height = int(parts[1]), int(parts[2])
    return width, parts[4][-width * height:]


def main():
    worst = 0
    with tempfile.TemporaryDirectory() as scratch:
        for i, (air, tissue, bits) in enumerate(cases()):
            work = pathlib.Path(scratch) / f"c{i}"
            work.mkdir()
            path = work / "ct.dcm"
            path.write_bytes(signed_ct(work, "f.j2k", air, tissue, bits))
            report = json.loads(_native._convert_json(str(path), str(work / "out")))
            ours = png_pixels(ET.parse(work / "out" / report["pages"][0]["svg"]).getroot())[3]
            width, theirs = peer_pixels(path, work)
            diff = max(abs(ours[y][x] - theirs[y * width + x]) for y in range(len(ours)) for x in range(width))
            worst = max(worst, diff)
            print(f"air {air:6} tissue {tissue:4} stored {bits:2}: ours corner {ours[0][0]:3} square "
                  f"{ours[32][32]:3}, peer {theirs[0]:3} {theirs[32 * width + 32]:3}, largest difference {diff}")
    print(f"worst difference over the set: {worst}")


if __name__ == "__main__":
    main()
