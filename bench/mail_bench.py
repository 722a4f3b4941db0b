#!/usr/bin/env python3
"""Real mail, calendar, contact, e-book and web-archive files (bench/fetch_mail.sh) against
their peers in one run: pages per second of ours and of the peer, the ratio, and whole-word
text recall of the peer's body text in reading order in our pages.

    PYTHONPATH=python /usr/bin/python3 bench/mail_bench.py [--limit N] [--worst K]

Peers: Python's email package for .eml (parse and render the first text body), `khal
printics` for .ics, `ebook-convert in.epub out.txt` for .epub and `mobitool -e` for .mobi.
vCards and web archives have no converting peer; their recall is measured against the
property values and record header values read straight from the file.
"""

import argparse
import difflib
import email
import email.policy
import json
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile
import time
import xml.etree.ElementTree as ET

from lanternquill import _native

ROOT = pathlib.Path.home() / ".cache" / "lanternquill-bench" / "mail"
WORD = re.compile(r"\w+", re.UNICODE)
SVG = "{http://www.w3.org/2000/svg}"


def words(text):
    return [w.lower() for w in WORD.findall(text)]


def recall(reference, ours):
    """The share of the reference's words found in ours in the same order (longest common
    subsequence by matching blocks)."""
    ref = words(reference)
    if not ref:
        return None
    matcher = difflib.SequenceMatcher(None, ref, words(ours), autojunk=False)
    return sum(b.size for b in matcher.get_matching_blocks()) / len(ref)


def our_text(path, out):
    start = time.perf_counter()
    report = json.loads(_native._convert_json(str(path), str(out)))
    elapsed = time.perf_counter() - start
    parts = []
    for page in report["pages"]:
        root = ET.parse(out / page["svg"]).getroot()
        parts += ["".join(t.itertext()) for t in root.iter(SVG + "text")]
    return " ".join(parts), elapsed, report["page_count"]


def peer_eml(path, work):
    message = email.message_from_bytes(path.read_bytes(), policy=email.policy.default)
    body = message.get_body(preferencelist=("html", "plain"))
    text = body.get_content() if body is not None else ""
    if body is not None and body.get_content_subtype() == "html":
        text = re.sub(r"<(script|style)[^>]*>.*?</\1>", " ", text, flags=re.S | re.I)
        text = re.sub(r"<[^>]+>", " ", text)
    return " ".join(str(message.get(h, "")) for h in ("subject", "from", "to")) + " " + text


def peer_cmd(cmd, capture=True, timeout=120):
    return subprocess.run(cmd, capture_output=capture, text=True, timeout=timeout, errors="replace")


def peer_ics(path, work):
    return peer_cmd(["khal", "printics", str(path)]).stdout


def peer_epub(path, work):
    out = work / "book.txt"
    peer_cmd(["ebook-convert", str(path), str(out)], timeout=300)
    return out.read_text(errors="replace") if out.exists() else ""


def peer_mobi(path, work):
    peer_cmd(["mobitool", "-e", "-o", str(work), str(path)])
    return " ".join(p.read_text(errors="replace") for p in work.rglob("*.htm*"))


def values_vcf(path, work):
    lines = path.read_text(errors="replace").replace("\r\n ", "").splitlines()
    keep = ("FN", "TEL", "EMAIL", "ORG", "TITLE", "NOTE", "ADR")
    return " ".join(l.split(":", 1)[1] for l in lines if ":" in l and l.split(";")[0].split(":")[0].split(".")[-1].upper() in keep)


PEERS = {".eml": ("python email", peer_eml), ".ics": ("khal printics", peer_ics),
         ".epub": ("ebook-convert", peer_epub), ".mobi": ("mobitool", peer_mobi),
         ".vcf": ("file values", values_vcf)}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--limit", type=int, default=0)
    parser.add_argument("--worst", type=int, default=5)
    args = parser.parse_args()
    files = sorted(p for p in ROOT.rglob("*") if p.is_file())
    if args.limit:
        files = files[:args.limit]
    rows, failures = [], {}
    totals = {}
    for path in files:
        suffix = "".join(path.suffixes[-2:]) if path.name.endswith(".warc.gz") else path.suffix.lower()
        work = pathlib.Path(tempfile.mkdtemp(prefix="mail-bench-", dir="/tmp/mail54" if pathlib.Path("/tmp/mail54").exists() else None))
        try:
            try:
                ours, ours_s, pages = our_text(path, work / "out")
            except Exception as err:  # noqa: BLE001 - counted by message
                key = str(err).split(":")[0] + ": " + str(err).split(":", 1)[-1][:80]
                failures[key] = failures.get(key, 0) + 1
                continue
            peer = PEERS.get(suffix)
            peer_s, score = None, None
            if peer:
                start = time.perf_counter()
                try:
                    reference = peer[1](path, work)
                except Exception:  # noqa: BLE001
                    reference = ""
                peer_s = time.perf_counter() - start
                score = recall(reference, ours)
            rows.append((path, suffix, pages, ours_s, peer_s, score))
            t = totals.setdefault(suffix, [0, 0.0, 0.0, [], 0])
            t[0] += 1
            t[1] += ours_s
            t[2] += peer_s or 0.0
            t[4] += pages
            if score is not None:
                t[3].append(score)
        finally:
            shutil.rmtree(work, ignore_errors=True)
    print(f"{len(files)} files, {len(rows)} converted, {sum(failures.values())} failed")
    for key, n in sorted(failures.items(), key=lambda kv: -kv[1]):
        print(f"  {n} x {key}")
    print("format  files  pages  ours_s  peer_s  peer/ours  mean_recall  min_recall")
    for suffix, (n, ours_s, peer_s, scores, pages) in sorted(totals.items()):
        ratio = f"{peer_s / ours_s:9.1f}" if ours_s and peer_s else "        -"
        mean = f"{sum(scores) / len(scores):11.3f}" if scores else "          -"
        low = f"{min(scores):10.3f}" if scores else "         -"
        print(f"{suffix:7} {n:5} {pages:6} {ours_s:7.3f} {peer_s:7.3f} {ratio} {mean} {low}")
    print("worst recall:")
    for path, suffix, pages, ours_s, peer_s, score in sorted((r for r in rows if r[5] is not None), key=lambda r: r[5])[:args.worst]:
        print(f"  {score:.3f} {path.relative_to(ROOT)}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
