#!/usr/bin/env python3
"""RIS exports in the forms other tools write, read by the RIS converter beside bibutils'
ris2xml in one run: files tried, files refused, and our record count against the peer's.

The set is made here from BibTeX files (by default every .bib under ~/.cache/lanternquill-bench):
bibutils writes each as RIS (bib2xml | xml2ris), and each export is also written in two forms
met in real exports: PubMed's, whose author lines align the name parts with tabs
("AU  - Fantini\\t    , Damiano\\t"), and a Windows-1252 file holding a byte that charset leaves
undefined in a title (0x81). Nothing is written outside a temporary folder.

    PYTHONPATH=python /usr/bin/python3 bench/ris_forms_bench.py [BIB...]
"""

import collections
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile

from lanternquill import _native

ROOT = pathlib.Path.home() / ".cache/lanternquill-bench"


def export(bib, folder):
    """bibutils' RIS of a BibTeX file, or None when it gives nothing."""
    xml = subprocess.run(["bib2xml", str(bib)], capture_output=True).stdout
    ris = subprocess.run(["xml2ris"], input=xml, capture_output=True).stdout
    if b"TY  - " not in ris:
        return None
    path = folder / (bib.stem + ".ris")
    path.write_bytes(ris)
    return path


def pubmed_form(text):
    """Author lines with the tab-aligned name parts of PubMed exports."""
    return re.sub(rb"^(AU  - )([^,\n]+), ([^\n]+)$", rb"\1\2\t    , \3\t", text, flags=re.M)


def undefined_byte_form(text):
    """The export as Windows-1252 with an undefined byte (0x81) in each title."""
    decoded = text.decode("utf-8-sig", "replace").encode("cp1252", "replace")
    return re.sub(rb"^(TI  - [^\n]*)$", lambda m: m.group(1) + b" \x81", decoded, flags=re.M)


def peer_records(path):
    done = subprocess.run(["ris2xml", str(path)], capture_output=True)
    return done.stdout.count(b"<mods ") if done.returncode == 0 else None


def our_records(path, out):
    shutil.rmtree(out, ignore_errors=True)
    try:
        _native._convert_json(str(path), str(out), max_pages=5000)
    except (ValueError, OSError, RuntimeError) as error:
        return None, str(error)
    skipped = len(re.findall(r"RIS record \d+ was skipped", (out / "conversion.json").read_text(encoding="utf-8")))
    rows = 0
    for page in sorted(out.glob("page-*.svg")):
        # The record number is the leftmost right-aligned cell of each row.
        cells = re.findall(r'<text id="" x="([\d.]+)" y="[\d.]+" text-anchor="end"[^>]*>\s*<tspan[^>]*'
                           r'font-weight="400"[^>]*>\d+</tspan>', page.read_text(encoding="utf-8"))
        if cells:
            first = min(float(x) for x in cells)
            rows += sum(float(x) == first for x in cells)
    return rows + skipped, None


def main():
    bibs = [pathlib.Path(a) for a in sys.argv[1:]] or sorted(ROOT.rglob("*.bib"))
    scratch = pathlib.Path(tempfile.mkdtemp(prefix="ris-forms-"))
    try:
        tried, refused, equal = collections.Counter(), collections.Counter(), collections.Counter()
        messages = collections.Counter()
        for i, bib in enumerate(bibs):
            folder = scratch / f"b{i}"
            folder.mkdir()
            plain = export(bib, folder)
            if plain is None:
                continue
            forms = {"bibutils": plain}
            for name, make in (("pubmed tabs", pubmed_form), ("undefined byte", undefined_byte_form)):
                path = folder / f"{name.replace(' ', '_')}.ris"
                path.write_bytes(make(plain.read_bytes()))
                forms[name] = path
            for name, path in forms.items():
                tried[name] += 1
                peer = peer_records(path)
                ours, error = our_records(path, folder / "out")
                if error:
                    refused[name] += 1
                    messages[re.sub(r"\d+", "N", error)] += 1
                elif ours == peer:
                    equal[name] += 1
        for name in tried:
            print(f"{name:15} files {tried[name]:4}  refused {refused[name]:3}  records equal to the peer "
                  f"{equal[name]}/{tried[name]}")
        for message, count in messages.most_common(8):
            print(f"  {count:4}  {message}")
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    main()
