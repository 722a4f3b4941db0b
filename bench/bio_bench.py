#!/usr/bin/env python3
"""Real bioinformatics files (fetched by bench/fetch_bio.sh) converted beside the peer tools
in one run: files tried per format, failures grouped by message, the records we report
against the peer's count, whole-word recall in reading order against the peer's text view,
and our time against the peer's.

    PYTHONPATH=python /usr/bin/python3 bench/bio_bench.py [--root DIR] [--worst N] [--json OUT]

The peers: samtools view, bcftools view -H, bedtools sort, gt gff3validator, seqkit fx2tab,
EMBOSS infoseq and infoalign, ape read.tree / read.nexus. Formats without a counting peer
(WIG, MAF, ARFF, bedGraph) are compared with their own data lines. Nothing is written
outside a temporary folder, which is removed at the end."""

import argparse
import collections
import json
import pathlib
import re
import shutil
import subprocess
import tempfile
import time
from html import unescape

from lanternquill import _native

ROOT = pathlib.Path.home() / ".cache/lanternquill-bench/bio"
BY_EXTENSION = {
    ".bed": "bed", ".bedgraph": "bedgraph", ".wig": "wig", ".gff": "gff3", ".gff3": "gff3", ".gtf": "gtf",
    ".vcf": "vcf", ".sam": "sam", ".maf": "maf", ".fa": "fasta", ".fasta": "fasta", ".fq": "fastq",
    ".fastq": "fastq", ".gb": "genbank", ".gbk": "genbank", ".embl": "embl", ".em": "embl", ".aln": "clustal",
    ".sth": "stockholm", ".sto": "stockholm", ".nwk": "newick", ".newick": "newick", ".tre": "newick",
    ".nex": "nexus", ".nexus": "nexus", ".nxs": "nexus", ".arff": "arff", ".txt": None, ".dat": None, ".swiss": None,
}
TABLE_FORMATS = {"bed", "bedgraph", "wig", "gff3", "gtf", "vcf", "sam", "maf", "embl", "arff", "fasta", "fastq",
                 "genbank", "uniprot", "clustal", "stockholm", "dif"}


def run(command, timeout=120):
    start = time.perf_counter()
    try:
        done = subprocess.run(command, capture_output=True, timeout=timeout)
    except subprocess.TimeoutExpired:
        return None, "", time.perf_counter() - start
    return done.returncode, done.stdout.decode("utf-8", "replace"), time.perf_counter() - start


def lines_of(text):
    return [line for line in text.splitlines() if line.strip()]


def data_lines(path, skip=("#", "track", "browser", "@", "%")):
    text = path.read_text(encoding="utf-8", errors="replace")
    return [line for line in text.splitlines() if line.strip() and not line.lstrip().startswith(skip)]


def peer_view(fmt, path):
    """(count, text view, seconds) of the peer for one file; count None when it has none."""
    p = str(path)
    if fmt == "sam":
        rc, out, t = run(["samtools", "view", p])
        return (len(lines_of(out)) if rc == 0 else None), out, t
    if fmt == "vcf":
        rc, out, t = run(["bcftools", "view", "-H", p])
        return (len(lines_of(out)) if rc == 0 else None), out, t
    if fmt == "bed":
        rc, out, t = run(["bedtools", "sort", "-i", p])
        view = "\n".join(data_lines(path))
        return (len(lines_of(out)) if rc == 0 else None), view, t
    if fmt in ("gff3", "gtf"):
        rc, out, t = run(["gt", "gff3validator", p] if fmt == "gff3" else ["gt", "gtf_to_gff3", p])
        view = "\n".join(data_lines(path))
        return (len([l for l in data_lines(path) if l.count("\t") >= 8]) if rc == 0 else None), view, t
    if fmt in ("fasta", "fastq"):
        rc, out, t = run(["seqkit", "fx2tab", "-n", "-l", "-g", p])
        return (len(lines_of(out)) if rc == 0 else None), out, t
    if fmt in ("genbank", "embl", "uniprot"):
        sformat = {"genbank": "genbank", "embl": "embl", "uniprot": "swiss"}[fmt]
        rc, out, t = run(["infoseq", "-auto", "-sformat", sformat, "-nohead", "-only", "-name", "-length", p])
        return (len(lines_of(out)) if rc == 0 else None), out, t
    if fmt in ("clustal", "stockholm"):
        sformat = {"clustal": "clustal", "stockholm": "stockholm"}[fmt]
        rc, out, t = run(["infoalign", "-auto", "-sformat", sformat, "-nohead", "-only", "-name", "-alignlength",
                          "-sequence", p, "-outfile", "stdout"])
        return (len(lines_of(out)) if rc == 0 else None), out, t
    if fmt in ("newick", "nexus"):
        reader = "read.tree" if fmt == "newick" else "read.nexus"
        script = (f"library(ape); t <- {reader}('{p}'); if (inherits(t, 'multiPhylo')) t <- t[[1]]; "
                  "cat(Ntip(t) + Nnode(t), '\\n'); cat(t$tip.label, sep='\\n')")
        rc, out, t = run(["Rscript", "--vanilla", "-e", script])
        if rc != 0 or not out.strip():
            return None, "", t
        first, _, rest = out.partition("\n")
        return int(first.strip()), rest, t
    if fmt in ("wig", "maf", "arff", "bedgraph"):
        lines = data_lines(path, ("#", "track", "browser", "@", "%", "fixedStep", "variableStep", "a ", "i ", "e ",
                                  "q "))
        if fmt == "maf":
            lines = [l for l in lines if l.startswith("s ")]
        return len(lines), "\n".join(lines), 0.0
    return None, "", 0.0


def page_texts(page):
    return [unescape(t) for t in re.findall(r"<tspan[^>]*>([^<]*)</tspan>", page)]


def our_count(fmt, pages):
    if fmt in ("newick", "nexus"):
        # Each edge is one unfilled curve; a tree has one node more than edges.
        return sum(len(re.findall(r'<path [^>]*fill="none"', p)) for p in pages) + 1
    # Wide tables are split into column ranges: only the pages of the first range count.
    rows, first = 0, None
    for page in pages:
        header = re.findall(r'<tspan[^>]*font-weight="700"[^>]*>([^<]*)<', page)
        cells = len(re.findall(r'<tspan[^>]*font-weight="400"', page))
        first = header[:1] if first is None else first
        if header and header[:1] == first:
            rows += cells // len(header)
    return rows


def words(text, separators=""):
    for c in separators:
        text = text.replace(c, " ")
    return [w.rstrip("%").strip("'\"") for w in text.split()]


def recall_in_order(peer, ours, cap=20000):
    """The share of the peer's words (the first `cap`) found in our words in the same order."""
    peer = peer[:cap]
    if not peer:
        return None
    where = collections.defaultdict(list)
    for i, w in enumerate(ours):
        where[w].append(i)
    import bisect
    at, found = 0, 0
    for w in peer:
        positions = where.get(w)
        if not positions:
            continue
        k = bisect.bisect_left(positions, at)
        if k < len(positions):
            found += 1
            at = positions[k] + 1
    return found / len(peer)


def convert(path, scratch):
    out = scratch / "out"
    shutil.rmtree(out, ignore_errors=True)
    out.mkdir()
    start = time.perf_counter()
    try:
        report = json.loads(_native._convert_json(str(path), str(out), max_pages=2000))
    except (ValueError, OSError) as error:
        return None, str(error), time.perf_counter() - start
    seconds = time.perf_counter() - start
    pages = [(out / p["svg"]).read_text(encoding="utf-8") for p in report["pages"]]
    return (report, pages), None, seconds


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", type=pathlib.Path, default=ROOT)
    parser.add_argument("--worst", type=int, default=8)
    parser.add_argument("--json", type=pathlib.Path)
    args = parser.parse_args()
    scratch = pathlib.Path(tempfile.mkdtemp(prefix="bio-bench-"))
    results = []
    try:
        for path in sorted(args.root.rglob("*")):
            if not path.is_file() or path.suffix.lower() not in BY_EXTENSION:
                continue
            expected = BY_EXTENSION[path.suffix.lower()]
            done, error, ours_s = convert(path, scratch)
            fmt = done[0]["source_format"] if done else expected
            if expected is None and fmt not in TABLE_FORMATS | {"newick", "nexus"}:
                continue  # a text file of another kind
            if expected is None and not done:
                continue
            peer_count, peer_text, peer_s = peer_view(fmt, path)
            entry = {"file": str(path.relative_to(args.root)), "package": path.relative_to(args.root).parts[0],
                     "format": fmt, "ok": done is not None, "error": error, "ours_s": ours_s, "peer_s": peer_s,
                     "peer_count": peer_count}
            if done:
                report, pages = done
                entry["our_count"] = our_count(fmt, pages)
                entry["pages"] = len(pages)
                # A preview (SAM, FASTQ, BED, GFF past 5,000 records) agrees when it shows the
                # peer's first records and says the file holds more.
                shown = [w for w in report["warnings"] if " preview shows the first " in w]
                if shown and peer_count is not None and entry["our_count"] < peer_count:
                    entry["peer_count"] = min(peer_count, entry["our_count"])
                    entry["preview_of"] = peer_count
                ours = words(" ".join(" ".join(page_texts(p)) for p in pages))
                # ARFF rows are comma-separated and quoted; their cells are single bare values.
                entry["recall"] = recall_in_order(words(peer_text, ",'\"{}" if fmt == "arff" else ""), ours)
            results.append(entry)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)

    by_format = collections.defaultdict(list)
    for r in results:
        by_format[r["format"]].append(r)
    print(f"{'format':10} {'files':>5} {'ok':>4} {'peer ok':>7} {'counts =':>8} {'recall':>7} {'ours s':>8} "
          f"{'peer s':>8} {'ratio':>6} {'pages/s':>8}")
    for fmt in sorted(by_format):
        rs = by_format[fmt]
        ok = [r for r in rs if r["ok"]]
        peer_ok = [r for r in rs if r["peer_count"] is not None]
        both = [r for r in ok if r["peer_count"] is not None]
        equal = sum(r["our_count"] == r["peer_count"] for r in both)
        recalls = [r["recall"] for r in ok if r.get("recall") is not None]
        ours_s = sum(r["ours_s"] for r in rs)
        peer_s = sum(r["peer_s"] for r in rs)
        ratio = f"{peer_s / ours_s:.1f}" if ours_s and peer_s else "-"
        recall = f"{sum(recalls) / len(recalls):.3f}" if recalls else "-"
        pages = sum(r.get("pages", 0) for r in ok)
        rate = f"{pages / ours_s:.0f}" if ours_s else "-"
        print(f"{fmt:10} {len(rs):5} {len(ok):4} {len(peer_ok):7} {equal:>4}/{len(both):<3} {recall:>7} "
              f"{ours_s:8.2f} {peer_s:8.2f} {ratio:>6} {rate:>8}")
    failures = collections.Counter(re.sub(r"\d+", "N", r["error"]) for r in results if not r["ok"])
    print("\nfailures by message:")
    for message, n in failures.most_common():
        print(f"  {n:4}  {message}")
    print("\ncount differences:")
    for r in results:
        if r["ok"] and r["peer_count"] is not None and r["our_count"] != r["peer_count"]:
            print(f"  {r['format']:9} ours {r['our_count']:6} peer {r['peer_count']:6}  {r['file']}")
    print(f"\nlowest recall ({args.worst}):")
    scored = sorted((r for r in results if r.get("recall") is not None), key=lambda r: r["recall"])
    for r in scored[:args.worst]:
        print(f"  {r['recall']:.3f}  {r['format']:9} {r['file']}")
    packages = collections.Counter(r["package"] for r in results)
    print("\nfiles by package: " + ", ".join(f"{p} {n}" for p, n in sorted(packages.items())))
    if args.json:
        args.json.write_text(json.dumps(results, indent=1))


if __name__ == "__main__":
    main()
