"""Real text records and catalogues (bench/fetch_text.sh) through our converters and their
peers in one run: files tried, failures by message, our entry count against the peer's on
every file, and our pages per second against the peer's files per second.

    /usr/bin/python3 bench/records_bench.py [--limit N] [--formats po,xliff,...]

Needs the module on PYTHONPATH and the peers (scripts/debian-packages-bench.txt): gettext's msgfmt
for PO catalogues; a Java runtime, whose own properties loader counts the keys of each
properties file; xmllint counting XLIFF units (and translate-toolkit's xliff2po for speed);
pandoc counting BibTeX entries; bibutils' ris2xml counting RIS records; yaz-marcdump counting
MARC records; LibreOffice's CSV export counting SYLK cells; pdftk counting FDF fields (its
fill_form into the form the data belongs to, then dump_data_fields)."""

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
ENTRY_START = {"po": "Source: ", "properties": '$["', "xliff": "Unit", "bib": "@"}
FORMS = FILES.parent / "scratch"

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
    fmt = report["source_format"]
    texts = []
    for page in report["pages"]:
        root = ET.fromstring((out / page["svg"]).read_text(encoding="utf-8"))
        texts.append(["".join("".join(run.itertext()) for run in t.iter(SVG + "tspan")) for t in root.iter(SVG + "text")])
    shutil.rmtree(out, ignore_errors=True)
    return count_entries(fmt, texts), len(report["pages"]), elapsed, None


def count_entries(fmt, pages):
    """Our entry count from the text runs of each page, in the peer's unit."""
    flat = [t for page in pages for t in page]
    if fmt in ENTRY_START:
        return sum(1 for t in flat if t.startswith(ENTRY_START[fmt]))
    if fmt == "ris":  # every page: 11 header cells, then 11 cells a record
        return sum(len(page) // 11 - 1 for page in pages)
    if fmt == "marc21":
        return int(next(t for t in flat if t.startswith("Records: ")).split(": ")[1])
    if fmt == "fdf":
        return int(next(t for t in flat if t.startswith("Fields: ")).split(": ")[1])
    if fmt == "sylk":  # non-empty cells, the header row's included
        return sum(1 for t in flat if t.strip())
    return None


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


def timed_counts(paths, count_one):
    counts, start = [], time.perf_counter()
    for path in paths:
        try:
            counts.append(count_one(path))
        except Exception:  # noqa: BLE001 - a peer failure is no count
            counts.append(None)
    return counts, time.perf_counter() - start


def run(args, **kw):
    return subprocess.run(args, capture_output=True, text=True, errors="replace", timeout=300, **kw)


def peer_xliff(paths):
    """xmllint counts the units that hold a source; xliff2po's conversion is timed on its own."""
    def count(path):
        expr = ("count(//*[(local-name()='trans-unit' or local-name()='unit') and "
                ".//*[local-name()='source']])")
        out = run(["xmllint", "--xpath", expr, str(path)])
        return int(float(out.stdout.strip())) if out.returncode == 0 else None
    counts, _ = timed_counts(paths, count)
    start = time.perf_counter()
    with tempfile.TemporaryDirectory() as tmp:
        for path in paths:
            run(["xliff2po", "--progress=none", str(path), str(pathlib.Path(tmp) / (path.name + ".po"))])
    return counts, time.perf_counter() - start


def peer_bib(paths):
    return timed_counts(paths, lambda p: len(json.loads(run(["pandoc", "-f", "bibtex", "-t", "csljson", str(p)],
                                                             check=True).stdout)))


def peer_ris(paths):
    return timed_counts(paths, lambda p: run(["ris2xml", str(p)], check=True).stdout.count("<mods "))


def peer_marc(paths):
    return timed_counts(paths, lambda p: run(["yaz-marcdump", "-o", "marcxml", str(p)]).stdout.count("<record"))


def peer_sylk(paths):
    def count(path):
        with tempfile.TemporaryDirectory() as tmp:
            run(["soffice", "--headless", "--convert-to", "csv", "--outdir", tmp, str(path)], check=True)
            text = (pathlib.Path(tmp) / (path.stem + ".csv")).read_text(encoding="utf-8", errors="replace")
            import csv
            return sum(1 for row in csv.reader(text.splitlines()) for cell in row if cell.strip())
    return timed_counts(paths, count)


def peer_fdf(paths):
    """pdftk fills the form the data belongs to and lists the form's fields; a full export of the
    form (pdftk's own generate_fdf) names every one of them, a partial one fewer."""
    form = FORMS / "fill-pdf_form.pdf"

    def count(path):
        with tempfile.TemporaryDirectory() as tmp:
            filled = pathlib.Path(tmp) / "filled.pdf"
            run(["pdftk", str(form), "fill_form", str(path), "output", str(filled)], check=True)
            fields = run(["pdftk", str(filled), "dump_data_fields"], check=True).stdout
            return fields.count("FieldName:")
    return timed_counts(paths, count)


PEERS = {"xliff": peer_xliff, "bib": peer_bib, "ris": peer_ris, "marc": peer_marc, "sylk": peer_sylk,
         "fdf": peer_fdf}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--limit", type=int, default=0)
    parser.add_argument("--formats", default="po,properties,xliff,bib,ris,marc,sylk,fdf")
    args = parser.parse_args()
    if not FILES.is_dir():
        sys.exit(f"no files: run bench/fetch_text.sh first ({FILES})")
    with tempfile.TemporaryDirectory(prefix="records-bench-") as tmp:
        scratch = pathlib.Path(tmp)
        for fmt in args.formats.split(","):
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
            if fmt == "po":
                peer_counts, peer_time = peer_po(paths)
            elif fmt == "properties":
                peer_counts, peer_time = peer_properties(paths, scratch)
            else:
                peer_counts, peer_time = PEERS[fmt](paths)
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
