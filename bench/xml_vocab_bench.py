"""Real XML vocabulary files (bench/fetch_xml.sh) converted one by one, against the peers.

For every file: the format detection chose, the failure message if any, our conversion time
(pages written to a scratch folder) and the time of `xmllint --noout` on the same file, and
a count that both sides should agree on: for XSD the element declarations, for XSLT the
templates, for WSDL the port type operations, for OPML the outlines, for MODS the records,
for ALTO the OCR strings, for METS the files, for XBRL the facts, for JUnit the test cases,
for coverage reports the covered lines, for MARCXML the subfields, for ISO 19115 records the
identification, reference-system, quality and distribution sections, for CityGML the city
objects, for LandXML the surface points, for PLMXML the parts, for STEP-XML the cartesian
points, for IPC-2581 the components, for MathML the presentation tokens, and for the generic outline
the unique element paths it lists against `xmlstarlet el -u`. Turtle and N-Triples files are
compared by their statement count against `rapper` (raptor2-utils), and OpenSCAD sources by
their module count against a plain line search (the peer, openscad, evaluates files, which
this system never does).
RDF/XML files are compared by their predicate count against rapper's triples less the rdf:type
ones, XSL-FO by blocks, FHIR XML by resources (the root and what resource wrappers and contained
lists hold), BioPAX by its elements and OCEL XML by events, each against xmllint.

    PYTHONPATH=python /usr/bin/python3 bench/xml_vocab_bench.py [--scratch DIR] [--worst N] [--package P]

Prints a table per vocabulary and the totals; nothing is written outside the scratch folder,
which is removed at the end."""

import argparse
import collections
import json
import pathlib
import re
import shutil
import subprocess
import tempfile
import time
import xml.etree.ElementTree as ET

from lanternquill import _native

ROOT = pathlib.Path.home() / ".cache" / "lanternquill-bench" / "xml"
SVG = "{http://www.w3.org/2000/svg}"
SUFFIXES = {".xsl", ".xslt", ".xsd", ".wsdl", ".opml", ".xml", ".xmi", ".dmn", ".ttl", ".nt", ".nq", ".scad", ".marcxml",
            ".plmxml", ".stpx", ".cvg", ".mml"}


def ci_count(name, below_root=True):
    """An XPath count of the elements whose local name equals `name` in any ASCII case (the
    root element itself left out unless `below_root` is false)."""
    upper, lower = "ABCDEFGHIJKLMNOPQRSTUVWXYZ", "abcdefghijklmnopqrstuvwxyz"
    test = f'[translate(local-name(),"{upper}","{lower}")="{name.lower()}"]'
    return f"count(/*//*{test})" if below_root else f"count(//*{test})"


# Per format: the xmllint XPath count and how to read the same figure from our page texts.
PEER_COUNTS = {
    "xsd": ('count(//*[local-name()="element"])', lambda t: cell_after(t, "Declarations")),
    "xslt": ('count(//*[local-name()="template"])', lambda t: field(t, "templates=")),
    "wsdl": ('count(//*[local-name()="portType"]/*[local-name()="operation"])'
             ' + count(//*[local-name()="interface"]/*[local-name()="operation"])',
             lambda t: line_value(t, "Operations: ")),
    "opml": ('count(//*[local-name()="body"]//*[local-name()="outline"])', lambda t: line_value(t, "Outlines: ")),
    "mods": ('count(/*[local-name()="mods"]) + count(/*[local-name()="modsCollection"]/*[local-name()="mods"])',
             lambda t: line_value(t, "Records: ")),
    "alto": ('count(//*[local-name()="String"])', lambda t: line_value(t, "OCR strings: ")),
    "mets": ('count(//*[local-name()="file"])', lambda t: line_value(t, "Files: ")),
    "xbrl": ('count(/*/*[@contextRef])', lambda t: line_value(t, "Facts: ")),
    "junit": ("count(//testcase)", lambda t: line_value(t, "Tests: ")),
    # JaCoCo package LINE counters, or Cobertura lines with hits (one of the two is 0).
    "coverage": ('sum(//package/counter[@type="LINE"]/@covered) + count(//class/lines/line[@hits>0])',
                 lambda t: line_value(t, "Lines covered/missed: ")),
    "marcxml": ('count(//*[local-name()="datafield"]/*[local-name()="subfield"])',
                lambda t: line_value(t, "Subfields: ")),
    # ISO 19115: the four section counts of the paragraph together.
    "iso19115": ('count(//*[local-name()="identificationInfo" or local-name()="referenceSystemInfo" or '
                 'local-name()="dataQualityInfo" or local-name()="distributionInfo"])',
                 lambda t: sum(line_value(t, p) or 0 for p in ("Identification sections: ", "Reference systems: ",
                                                                "Data quality sections: ", "Distribution sections: "))),
    "citygml": ("count(//*[" + " or ".join(f'local-name()="{n}"' for n in (
        "Road", "Track", "Railway", "Square", "TrafficArea", "AuxiliaryTrafficArea", "TransportationComplex",
        "Building", "Bridge", "Tunnel", "WaterBody", "WaterBoundarySurface", "PlantCover",
        "SolitaryVegetationObject", "VegetationObject", "LandUse", "ReliefFeature", "CityFurniture",
        "GenericCityObject", "ClosureSurface")) + "])", lambda t: line_value(t, "Objects: ")),
    "landxml": ('count(//*[local-name()="Surface"]//*[local-name()="P"])',
                lambda t: int(re.search(r"\((\d+) points", next(x for x in t if x.startswith("Surfaces: "))).group(1))),
    # Engineering documents: one count of each summary.
    "plmxml": (ci_count("Part"), lambda t: field(t, "parts=")),
    "stepxml": (ci_count("cartesian_point"), lambda t: field(t, "points=")),
    "ipc2581": (ci_count("Component", below_root=False), lambda t: cell_after(t, "Components")),
    # All six presentation token elements (mi, mn and mo are most of them).
    "mathml": ('count(//*[local-name()="mi" or local-name()="mn" or local-name()="mo" or local-name()="ms"'
               ' or local-name()="mtext" or local-name()="mspace"])', lambda t: line_value(t, "Tokens: ")),
}

# RDF/XML, XSL-FO, FHIR XML, BioPAX and OCEL XML. RDF/XML is compared against rapper's triples
# without the rdf:type ones (rdf_xml_triples); the others by xmllint counts.
SUFFIXES |= {".rdf", ".rdfs", ".owl", ".fo"}
RDF_SUFFIXES = (".rdf", ".rdfs", ".owl")
PEER_COUNTS.update({
    "xsl-fo": ('count(//*[local-name()="block"]) + count(//*[local-name()="block-container"])',
               lambda t: cell_after(t, "Text")),
    # Resources: the root and the capitalised children of resource wrappers, contained lists,
    # entries and Bundles (resource type names are capitalised, element names are not).
    "fhir-xml": ('count(/*) + count(//*[local-name()="resource" or local-name()="contained" or local-name()="entry"'
                 ' or local-name()="Bundle"]/*[translate(substring(local-name(), 1, 1), "ABCDEFGHIJKLMNOPQRSTUVWXYZ",'
                 ' "") = ""])', lambda t: field(t, "resources=")),
    "biopax": ('count(//*[contains(namespace-uri(), "biopax.org/release/biopax-level")])',
               lambda t: cell_after(t, "Entities")),
    "ocel-xml": ('count(//*[local-name()="event"])', lambda t: field(t, "events=")),
})


def rdf_xml_triples(path):
    """rapper's triples of an RDF/XML file: all of them, and those whose predicate is not rdf:type."""
    out = subprocess.run(["rapper", "-q", "-i", "rdfxml", "-o", "ntriples", str(path)], capture_output=True,
                         text=True, errors="replace", timeout=300)
    lines = [line for line in out.stdout.splitlines() if line.strip()]
    typed = sum(1 for line in lines if " <http://www.w3.org/1999/02/22-rdf-syntax-ns#type> " in line)
    return len(lines), len(lines) - typed


def table_rows(folder, report):
    """The rows of the pages' tables: a row starts at a first-column cell whose previous
    cell text lay in another column (the lines of a wrapped cell follow one another)."""
    rows = 0
    for page in report["pages"]:
        root = ET.parse(folder / page["svg"]).getroot()
        cells = [t for t in root.iter(SVG + "text") if t.get("data-semantic-role") == "table-cell"]
        if not cells:
            continue
        first = min(float(t.get("x")) for t in cells)
        previous = None
        for t in cells:
            at_first = float(t.get("x")) == first
            if at_first and previous is not True:
                rows += 1
            previous = at_first
    return rows


def rapper_count(path):
    syntax = {".ttl": "turtle", ".nt": "ntriples", ".nq": "nquads"}[path.suffix.lower()]
    out = subprocess.run(["rapper", "-q", "-i", syntax, "-o", "ntriples", str(path)], capture_output=True,
                         text=True, timeout=300)
    return sum(1 for line in out.stdout.splitlines() if line.strip())


def scad_modules(path):
    text = path.read_text(encoding="utf-8", errors="replace")
    return sum(1 for line in text.splitlines() if re.match(r"\s*module\s", line))


def cell_after(texts, kind):
    for i, text in enumerate(texts):
        if text == kind and i + 1 < len(texts):
            return int(texts[i + 1])
    return None


def field(texts, prefix):
    for text in texts:
        m = re.search(re.escape(prefix) + r"(\d+)", text)
        if m:
            return int(m.group(1))
    return None


def line_value(texts, prefix):
    for text in texts:
        if text.startswith(prefix):
            return int(text[len(prefix):].split("/")[0].split(" ")[0])
    return None


def page_texts(folder, report):
    texts = []
    for page in report["pages"]:
        root = ET.parse(folder / page["svg"]).getroot()
        texts += ["".join(t.itertext()).strip() for t in root.iter(SVG + "text")]
    return texts


def outline_paths(texts):
    """The unique element paths of an outline, indexes and generated prefixes removed. Long
    lines wrap over several texts, so the texts are joined and the element lines found by
    their marker; a path starts after the end of the previous line (a quote or a paren)."""
    joined = "".join(texts[1:])  # the heading "XML document" comes first
    paths = set()
    for m in re.finditer(r'(?:(?<=[")])|^)(/[^\s"]*?)\s?\(element\)', joined):
        path = re.sub(r"\[\d+\]", "", m.group(1))
        path = re.sub(r"(^|/)ns\d+:", r"\1", path)
        paths.add(path.lstrip("/"))
    return paths


def peer_paths(path):
    out = subprocess.run(["xmlstarlet", "el", "-u", str(path)], capture_output=True, text=True, errors="replace", timeout=300)
    return {re.sub(r"(^|/)[\w.-]+:", r"\1", line.strip()) for line in out.stdout.splitlines() if line.strip()}


def timed(cmd):
    start = time.perf_counter()
    out = subprocess.run(cmd, capture_output=True, text=True, errors="replace", timeout=300)
    return time.perf_counter() - start, out


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--scratch", default=None)
    parser.add_argument("--worst", type=int, default=5)
    parser.add_argument("--package", action="append", default=None,
                        help="only the files fetched from this package folder (repeatable)")
    args = parser.parse_args()
    scratch = pathlib.Path(args.scratch or tempfile.mkdtemp(prefix="xml-vocab-bench-"))
    scratch.mkdir(parents=True, exist_ok=True)
    roots = [ROOT / name for name in args.package] if args.package else [ROOT]
    files = sorted(p for r in roots for p in r.rglob("*") if p.is_file() and p.suffix.lower() in SUFFIXES)
    by_format = collections.defaultdict(lambda: {"files": 0, "ok": 0, "pages": 0, "ours": 0.0, "peer": 0.0,
                                                 "agree": 0, "compared": 0})
    failures = collections.Counter()
    worst = []
    for n, path in enumerate(files):
        out = scratch / f"case{n}"
        out.mkdir()
        start = time.perf_counter()
        try:
            report = json.loads(_native._convert_json(str(path), str(out)))
            error = None
        except Exception as exc:  # the message is the figure
            report, error = None, str(exc)
        ours = time.perf_counter() - start
        suffix = path.suffix.lower()
        if suffix in (".ttl", ".nt", ".nq"):
            peer_time, _ = timed(["rapper", "-q", "-c", "-i", {".ttl": "turtle", ".nt": "ntriples",
                                                                ".nq": "nquads"}[suffix], str(path)])
        elif suffix == ".scad":
            peer_time, _ = timed(["grep", "-c", "module", str(path)])
        elif suffix in RDF_SUFFIXES:
            peer_time, _ = timed(["rapper", "-q", "-c", "-i", "rdfxml", str(path)])
        else:
            peer_time, _ = timed(["xmllint", "--noout", str(path)])
        fmt = report["source_format"] if report else "failed"
        row = by_format[fmt]
        row["files"] += 1
        row["ours"] += ours
        row["peer"] += peer_time
        if error:
            failures[re.sub(r"\d+", "N", error)] += 1
            worst.append((float("inf"), path.name, error))
        else:
            row["ok"] += 1
            row["pages"] += report["page_count"]
            texts = page_texts(out, report)
            if fmt in PEER_COUNTS:
                xpath, ours_of = PEER_COUNTS[fmt]
                peer = subprocess.run(["xmllint", "--xpath", xpath, str(path)], capture_output=True, text=True, errors="replace")
                try:
                    expected = int(float(peer.stdout.strip()))
                except ValueError:
                    expected = None
                got = ours_of(texts)
                row["compared"] += 1
                if expected == got:
                    row["agree"] += 1
                else:
                    worst.append((abs((got or 0) - (expected or 0)), path.name, f"{fmt}: ours {got} peer {expected}"))
            elif fmt == "turtle":
                expected, got = rapper_count(path), table_rows(out, report)
                row["compared"] += 1
                if expected == got:
                    row["agree"] += 1
                else:
                    worst.append((abs(got - expected), path.name, f"turtle: ours {got} rapper {expected}"))
            elif fmt == "rdf-xml":
                triples, untyped = rdf_xml_triples(path)
                got = line_value(texts, "Predicates: ")
                row["compared"] += 1
                if got == untyped:
                    row["agree"] += 1
                else:
                    worst.append((abs((got or 0) - untyped), path.name,
                                  f"rdf-xml: ours {got} predicates, rapper {untyped} untyped of {triples} triples"))
            elif fmt == "openscad":
                expected, got = scad_modules(path), cell_after(texts, "Declarations")
                row["compared"] += 1
                if expected == got:
                    row["agree"] += 1
                else:
                    worst.append((abs((got or 0) - expected), path.name, f"openscad: ours {got} grep {expected}"))
            elif fmt == "xml":
                listed, expected = outline_paths(texts), peer_paths(path)
                row["compared"] += 1
                missing = expected - listed
                if not missing:
                    row["agree"] += 1
                else:
                    worst.append((len(missing), path.name, f"xml: {len(missing)} of {len(expected)} paths missing"))
        shutil.rmtree(out)
    print(f"{'format':14} {'files':>5} {'ok':>4} {'pages':>6} {'agree':>9} {'ours s':>8} {'xmllint s':>9} "
          f"{'pages/s':>8} {'ratio':>6}")
    for fmt, row in sorted(by_format.items()):
        ratio = row["ours"] / row["peer"] if row["peer"] else 0
        rate = row["pages"] / row["ours"] if row["ours"] else 0
        print(f"{fmt:14} {row['files']:5} {row['ok']:4} {row['pages']:6} {row['agree']:4}/{row['compared']:<4} "
              f"{row['ours']:8.3f} {row['peer']:9.3f} {rate:8.1f} {ratio:6.2f}")
    print("failures by message:")
    for message, count in failures.most_common():
        print(f"  {count:4}  {message}")
    print("worst files:")
    for score, name, what in sorted(worst, reverse=True)[:args.worst]:
        print(f"  {name}: {what}")
    if not args.scratch:
        shutil.rmtree(scratch)


if __name__ == "__main__":
    main()
