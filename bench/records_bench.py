"""Real text records and catalogues (bench/fetch_text.sh) through our converters and their
peers in one run: files tried, failures by message, our entry count against the peer's on
every file, and our pages per second against the peer's files per second.

    /usr/bin/python3 bench/records_bench.py [--limit N]

Needs the module on PYTHONPATH and the peers: gettext's msgfmt for PO catalogues, and a
Java runtime, whose own properties loader counts the keys of each properties file."""

import argparse
import collections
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

FILES = pathlib.Path.home() / ".cache/lanternquill-bench/text63/files"
SVG = "{http://www.w3.org/2000/svg}"

# Each paragraph's first line starts so; a wrapped line never does in these catalogues.
ENTRY_START = {"po": "Source: ", "properties": '$["'}

JAVA_COUNT = """
import java.io.FileInputStream;
import java.util.Properties;
public class CountKeys {
  public static void main(String[] args) throws Exception {
    for (String name : args) {
      Properties p = new Properties();
      try (FileInputStream in = new FileInputStream(name)) { p.load(in); System.out.println(p.size()); }
      catch (Exception e) { System.out.println("error " + e.getMessage()); }
    }
  }
}
"""

MSGFMT_STATS = re.compile(r"(\d+) (?:translated message|fuzzy translation|untranslated message)")


def ours(path, scratch):
    """(entries, pages, seconds, failure message)."""
    out = scratch / "out"
    start = time.perf_counter()
    try:
        report = json.loads(_native._convert_json(str(path), str(out)))
    except Exception as e:  # noqa: BLE001 - the message is the figure
        shutil.rmtree(out, ignore_errors=True)
        return None, 0, time.perf_counter() - start, re.sub(r"\d+", "N", str(e))[:110]
    elapsed = time.perf_counter() - start
    prefix = ENTRY_START[report["source_format"]]
    entries = 0
    for page in report["pages"]:
        root = ET.fromstring((out / page["svg"]).read_text(encoding="utf-8"))
        for t in root.iter(SVG + "text"):
            if "".join("".join(run.itertext()) for run in t.iter(SVG + "tspan")).startswith(prefix):
                entries += 1
    shutil.rmtree(out, ignore_errors=True)
    return entries, len(report["pages"]), elapsed, None


def peer_po(paths):
    counts, start = [], time.perf_counter()
    for path in paths:
        run = subprocess.run(["msgfmt", "--statistics", "-o", "/dev/null", str(path)], capture_output=True, text=True)
        found = MSGFMT_STATS.findall(run.stderr)
        counts.append(sum(int(n) for n in found) if run.returncode == 0 else None)
    return counts, time.perf_counter() - start


def peer_properties(paths, scratch):
    source = scratch / "CountKeys.java"
    source.write_text(JAVA_COUNT)
    subprocess.run(["javac", "-d", str(scratch), str(source)], check=True)
    start = time.perf_counter()
    run = subprocess.run(["java", "-cp", str(scratch), "CountKeys", *map(str, paths)], capture_output=True, text=True)
    elapsed = time.perf_counter() - start
    counts = [int(line) if line.isdigit() else None for line in run.stdout.splitlines()]
    return counts, elapsed


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--limit", type=int, default=0)
    args = parser.parse_args()
    if not FILES.is_dir():
        sys.exit(f"no files: run bench/fetch_text.sh first ({FILES})")
    with tempfile.TemporaryDirectory(prefix="records-bench-") as tmp:
        scratch = pathlib.Path(tmp)
        for fmt in ("po", "properties"):
            paths = sorted((FILES / fmt).glob("*"))
            if args.limit:
                paths = paths[:args.limit]
            if not paths:
                continue
            failures = collections.Counter()
            ours_entries, our_pages, our_time = [], 0, 0.0
            for path in paths:
                entries, pages, seconds, failure = ours(path, scratch)
                ours_entries.append(entries)
                our_pages += pages
                our_time += seconds
                if failure:
                    failures[failure] += 1
            peer_counts, peer_time = peer_po(paths) if fmt == "po" else peer_properties(paths, scratch)
            equal = sum(1 for a, b in zip(ours_entries, peer_counts) if a is not None and a == b)
            print(f"{fmt}: {len(paths)} files, {len(paths) - sum(failures.values())} converted, "
                  f"entry counts equal to the peer's on {equal}/{len(paths)}")
            print(f"  ours {our_pages} pages in {our_time:.2f} s ({our_pages / max(our_time, 1e-9):.0f} pages/s, "
                  f"{len(paths) / max(our_time, 1e-9):.0f} files/s); peer {len(paths) / max(peer_time, 1e-9):.0f} "
                  f"files/s; ours/peer time {our_time / max(peer_time, 1e-9):.2f}")
            for message, n in failures.most_common():
                print(f"  failure x{n}: {message}")
            for path, a, b in zip(paths, ours_entries, peer_counts):
                if a != b:
                    print(f"  differs: {path.name}: ours {a}, peer {b}")


if __name__ == "__main__":
    main()
