#!/usr/bin/env python3
"""Speed of the BED, GFF and SAM converters against their peers, in one run: our conversion
(in-process, every page written) against `bedtools sort -i` (BED, GFF3, GTF) and `samtools
view` (SAM), each a whole process. Timings are interleaved, ours then the peer's, file by
file, and each side's median of --rounds runs is taken; the ratio is ours / peer.

Sets: files made here (20 BED of 100 to 5,000 features, 15 GFF3 and 20 SAM of 100 to 5,000
records, with a fixed seed), and the 20 largest files of each format fetched by
bench/fetch_bio.sh. Prints the ratios per set (minimum, median, maximum) and the slowest files.

    PYTHONPATH=python /usr/bin/python3 bench/tracks_speed_bench.py [--rounds 5] [--root DIR]
"""

import argparse
import pathlib
import random
import shutil
import statistics
import subprocess
import tempfile
import time

from lanternquill import _native

ROOT = pathlib.Path.home() / ".cache/lanternquill-bench/bio"
PEERS = {"bed": ["bedtools", "sort", "-i"], "gff3": ["bedtools", "sort", "-i"], "gtf": ["bedtools", "sort", "-i"],
         "sam": ["samtools", "view"]}
EXTENSIONS = {".bed": "bed", ".gff": "gff3", ".gff3": "gff3", ".gtf": "gtf", ".sam": "sam"}


def sizes(count, low=100, high=5000):
    return [round(low + (high - low) * i / (count - 1)) for i in range(count)]


def made_bed(path, n, rng):
    with open(path, "w") as out:
        for i in range(n):
            start = rng.randint(0, 100_000_000)
            out.write(f"chr{rng.randint(1, 22)}\t{start}\t{start + rng.randint(50, 5000)}\tfeature{i}\t"
                      f"{rng.randint(0, 1000)}\t{rng.choice('+-')}\n")


def made_gff(path, n, rng):
    with open(path, "w") as out:
        out.write("##gff-version 3\n")
        for i in range(n):
            start = rng.randint(1, 100_000_000)
            kind = rng.choice(["gene", "mRNA", "exon", "CDS"])
            out.write(f"chr{rng.randint(1, 22)}\tsource\t{kind}\t{start}\t{start + rng.randint(50, 5000)}\t.\t"
                      f"{rng.choice('+-')}\t{'0' if kind == 'CDS' else '.'}\tID={kind}{i};Name=N{i};"
                      f"Parent=gene{i // 4};Note=made%20feature\n")


def made_sam(path, n, rng):
    with open(path, "w") as out:
        out.write("@HD\tVN:1.6\tSO:unsorted\n")
        for c in range(1, 23):
            out.write(f"@SQ\tSN:chr{c}\tLN:250000000\n")
        for i in range(n):
            seq = "".join(rng.choice("ACGT") for _ in range(100))
            qual = "".join(chr(rng.randint(35, 73)) for _ in range(100))
            out.write(f"read{i}\t{rng.choice([0, 16, 99, 147])}\tchr{rng.randint(1, 22)}\t{rng.randint(1, 10**8)}\t60\t"
                      f"100M\t=\t{rng.randint(1, 10**8)}\t300\t{seq}\t{qual}\tNM:i:0\tAS:i:100\n")


def made_sets(folder):
    rng = random.Random(107)
    sets = {}
    for fmt, count, maker, ext in (("bed", 20, made_bed, "bed"), ("gff3", 15, made_gff, "gff3"),
                                   ("sam", 20, made_sam, "sam")):
        files = []
        for n in sizes(count):
            path = folder / f"made_{n}.{ext}"
            maker(path, n, rng)
            files.append((fmt, path))
        sets[f"made {fmt}"] = files
    return sets


def real_sets(root):
    by_format = {}
    for path in root.rglob("*"):
        fmt = EXTENSIONS.get(path.suffix.lower())
        if fmt and path.is_file():
            by_format.setdefault("sam" if fmt == "sam" else "bed" if fmt == "bed" else "gff", []).append((fmt, path))
    return {f"real {k}": sorted(v, key=lambda fp: fp[1].stat().st_size, reverse=True)[:20]
            for k, v in by_format.items()}


def ours(path, scratch):
    out = scratch / "out"
    shutil.rmtree(out, ignore_errors=True)
    start = time.perf_counter()
    try:
        _native._convert_json(str(path), str(out), max_pages=2000)
    except (ValueError, OSError, RuntimeError):
        return None
    return time.perf_counter() - start


def peer(fmt, path):
    start = time.perf_counter()
    done = subprocess.run(PEERS[fmt] + [str(path)], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    seconds = time.perf_counter() - start
    return seconds if done.returncode == 0 else None


def measure(files, rounds, scratch):
    rows = []
    for fmt, path in files:
        mine, theirs = [], []
        for _ in range(rounds):
            mine.append(ours(path, scratch))
            theirs.append(peer(fmt, path))
        if None in mine or None in theirs:
            rows.append((path, None, None, "ours failed" if None in mine else "peer failed"))
            continue
        a, b = statistics.median(mine), statistics.median(theirs)
        rows.append((path, a, b, a / b))
    return rows


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--root", type=pathlib.Path, default=ROOT)
    parser.add_argument("--worst", type=int, default=3)
    args = parser.parse_args()
    scratch = pathlib.Path(tempfile.mkdtemp(prefix="tracks-speed-"))
    try:
        sets = {**made_sets(scratch), **(real_sets(args.root) if args.root.is_dir() else {})}
        for name, files in sets.items():
            rows = measure(files, args.rounds, scratch)
            ratios = sorted(r[3] for r in rows if isinstance(r[3], float))
            failed = [r for r in rows if not isinstance(r[3], float)]
            if ratios:
                print(f"{name:10s} files {len(rows):3d}  ours/peer min {ratios[0]:.2f}  median "
                      f"{statistics.median(ratios):.2f}  max {ratios[-1]:.2f}"
                      + (f"  not timed {len(failed)}" if failed else ""))
            for path, a, b, ratio in sorted((r for r in rows if isinstance(r[3], float)), key=lambda r: -r[3])[
                    :args.worst]:
                print(f"    {ratio:5.2f}  ours {a * 1000:7.1f} ms  peer {b * 1000:7.1f} ms  "
                      f"{path.stat().st_size:9d} B  {path.name[-60:]}")
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    main()
