#!/usr/bin/env python3
"""Format detection on real files: what it answers per kind of file, and how fast.

The files come from Debian binary packages (source code, headers, documentation and test
data that they ship, and their executables) and npm packages, fetched with the ordinary
clients into a cache directory outside the repository and unpacked there:

    apt-get download P && dpkg-deb -x P_*.deb DIR      npm pack P && tar -x

Every regular file of every package is a candidate; a package contributes at most
--per-package files, picked evenly over its sorted paths, so that a large package does not
drown the others. Each file gets an expected class from its path, its extension and its
first bytes: source code by language, configuration, binaries, plain-text documents, or a
format that detection knows. Source code, configuration and binaries have no format of
their own and should come out undetermined; the known formats should come out as
themselves.

The table prints, per class, how many files there were, the share misdetected and what
detection answered. --save writes the figures as JSON; --baseline reads such a file and
prints its share next to the current one, so a run before a change and one after it can
be compared. The speed line times detection alone over the whole list with the C++ driver
(bench/detect_real_bench.cpp) and libmagic's `file -f` and `file --mime-type -f` on the
same list, warm, best of three passes.

Source code taken for a data format is counted apart: every source file that detection
gives a format other than a plain-text view (Markdown, reStructuredText, AsciiDoc, Org) is
listed.

    python3 bench/detect_real.py [--cache DIR] [--build build] [--save F] [--baseline F]
"""

import argparse
import collections
import json
import os
import pathlib
import subprocess
import sys
import time

DEBIAN_PACKAGES = [
    # source code by language
    "libtcl8.6", "libtk8.6", "tcllib", "python3-astropy", "python3-rdflib", "python3-docutils", "python3-nibabel",
    "perl-modules-5.36", "libmoose-perl", "libxml-libxml-perl", "libgraphql-perl", "golang-github-stretchr-testify-dev",
    "golang-golang-x-text-dev", "zlib1g-dev", "libpng-dev", "libxml2-dev", "libjs-d3", "librust-regex-dev",
    "ruby-rack", "bash-completion", "lua-penlight", "php-symfony-console",
    # source code that holds data formats in its comments and strings: a schema generator's
    # Go (Protocol Buffers), a genomics library's Python (BED, bedGraph), a translation
    # toolkit's Python and its tests (PO, TBX, TMX, property lists, iCalendar)
    "golang-github-gogo-protobuf-dev", "python3-pybedtools", "python3-translate",
    # configuration
    "php8.2-common", "systemd", "xterm", "desktop-file-utils",
    # test data and documents of known formats
    "gerbv", "fonts-dejavu-core", "librsvg2-dev", "docutils-doc",
    # executables and compressed documentation
    "coreutils", "grep", "sed",
]

NPM_PACKAGES = [
    "lodash", "d3", "three", "rxjs", "source-map", "@types/node", "graphql", "typescript",
    "@readme/oas-examples", "nifti-reader-js", "bootstrap", "eslint",
]

SOURCE_EXTENSIONS = {
    "js": "javascript", "mjs": "javascript", "cjs": "javascript", "jsx": "javascript",
    "ts": "typescript", "tsx": "typescript", "mts": "typescript", "cts": "typescript",
    "py": "python", "pyx": "python", "pxd": "python",
    "c": "c", "h": "c", "cc": "c", "cpp": "c", "hpp": "c", "cxx": "c",
    "go": "go", "pl": "perl", "pm": "perl", "t": "perl", "pod": "perl", "tcl": "tcl",
    "sh": "shell", "bash": "shell", "rb": "ruby", "java": "java", "rs": "rust", "php": "php",
    "lua": "lua", "css": "stylesheet", "scss": "stylesheet",
}
CONFIG_EXTENSIONS = {"ini", "cfg", "conf", "desktop", "service", "socket", "target", "timer",
                     "mount", "path", "network", "link", "netdev", "slice", "automount", "theme"}
DOC_NAMES = {"readme", "changelog", "copyright", "news", "license", "authors", "todo", "thanks",
             "install", "copying", "changes", "history", "notice", "contributors"}

XML_FAMILY = {
    "xml", "svg", "xfdf", "landxml", "mathml", "xmp", "xdp", "spreadsheetml", "projectxml", "bpmn",
    "dmn", "cmmn", "reqif", "xmi", "georss", "feed", "gml", "citygml", "graphgml", "gpx", "kml",
    "plist", "premis", "drawio", "graphml", "gexf", "xgmml", "collada", "x3d", "ifcxml", "html",
    "docbook", "dublin-core", "iso19115", "ubl", "xbrl", "dita", "ead", "eac-cpf", "cml", "rdf-xml",
    "flat-opc", "amf", "plmxml", "stepxml", "b2mml", "jdf", "xjdf", "tmx", "tbx", "gbxml", "oaipmh",
    "onix", "xpdl", "fb2", "mets", "mods", "visio", "jats", "tei", "s1000d", "marcxml", "ttml",
    "xliff", "opendrive", "openscenario", "alto", "wsdl", "opml", "junit", "coverage", "cyclonedx",
    "fhir-xml", "cda", "iso20022", "sbml", "cellml", "ocel-xml", "sedml", "sbgnml", "xdmf", "pvd",
    "abiword", "neuroml", "biopax", "xsd", "xslt", "xsl-fo", "ipc2581", "xproc", "wadl",
    "opensearch", "saml", "xacml",
}
JSON_FAMILY = {
    "json", "geojson", "topojson", "cityjson", "chart", "jsonld", "iiif", "excalidraw", "jupyter",
    "openlabel", "openapi", "asyncapi", "jsonschema", "har", "postman", "kubernetes", "compose",
    "sarif", "terraform-plan", "cyclonedx", "spdx", "stix-json", "taxii-json", "csl-json",
    "jsonpatch", "jsonfeed", "cloudevents", "fhir-json", "avro", "otlp-json", "ocel-json",
    "json-api", "gltf",
}
YAML_FAMILY = {"yaml", "kubernetes", "compose", "github-actions", "openapi", "asyncapi", "jsonschema"}
GERBER_EXTENSIONS = {"art", "cmp", "gbl", "gbo", "gbr", "gerber", "gko", "gm1", "gm2", "gtl",
                     "gto", "gts", "pho", "sol", "sts", "gtp", "gbp", "gbs", "grb", "gbx"}
RASTER_EXTENSIONS = {"png", "jpg", "jpeg", "gif", "bmp", "webp", "tif", "tiff"}

UNDETERMINED = "-"
# What a source file may come out as without being taken for data: nothing, an error (an
# empty file), or a plain-text view.
TEXT_VIEWS = {UNDETERMINED, "!", "markdown", "rst", "asciidoc", "org"}


def run(cmd, **kw):
    return subprocess.run(cmd, check=True, **kw)


def fetch(cache):
    """Downloads and unpacks the packages not yet in the cache; returns package roots."""
    debs, npms, tree = cache / "debs", cache / "npm", cache / "tree"
    for d in (debs, npms, tree):
        d.mkdir(parents=True, exist_ok=True)
    roots = []
    for pkg in DEBIAN_PACKAGES:
        root = tree / "deb" / pkg
        if not root.is_dir():
            if not list(debs.glob(f"{pkg}_*.deb")):
                run(["apt-get", "download", "-q", pkg], cwd=debs, stdout=subprocess.DEVNULL)
            deb = sorted(debs.glob(f"{pkg}_*.deb"))[-1]
            tmp = root.with_suffix(".partial")
            tmp.mkdir(parents=True, exist_ok=True)
            run(["dpkg-deb", "-x", str(deb), str(tmp)])
            tmp.rename(root)
        roots.append(("deb", pkg, root))
    for pkg in NPM_PACKAGES:
        slug = pkg.replace("@", "").replace("/", "-")
        root = tree / "npm" / slug
        if not root.is_dir():
            tarballs = list(npms.glob(f"{slug}-[0-9]*.tgz"))
            if not tarballs:
                run(["npm", "pack", "--silent", pkg], cwd=npms, stdout=subprocess.DEVNULL)
                tarballs = list(npms.glob(f"{slug}-[0-9]*.tgz"))
            tmp = root.with_suffix(".partial")
            tmp.mkdir(parents=True, exist_ok=True)
            run(["tar", "-xzf", str(sorted(tarballs)[-1]), "-C", str(tmp)])
            tmp.rename(root)
        roots.append(("npm", pkg, root))
    return roots


def pick_files(roots, per_package):
    files = []
    for _, pkg, root in roots:
        found = sorted(p for p in root.rglob("*") if p.is_file() and not p.is_symlink()
                       and os.access(p, os.R_OK) and "\n" not in str(p))
        if len(found) > per_package:
            step = len(found) / per_package
            found = [found[int(i * step)] for i in range(per_package)]
        files.extend((pkg, p) for p in found)
    return files


def head_of(path, n=64):
    try:
        with open(path, "rb") as f:
            return f.read(n)
    except OSError:
        return b""


def expected(path):
    """(class, set of acceptable ids) for a file; the set is None for files not scored."""
    name = path.name.lower()
    parts = name.split(".")
    ext = parts[-1] if len(parts) > 1 else ""
    head = head_of(path)
    if head.startswith(b"\x7fELF"):
        return "binary: ELF", {UNDETERMINED}
    if head.startswith(b"\x1f\x8b"):
        if name.endswith((".nii.gz", ".svgz", ".svg.gz", ".warc.gz", ".fits.gz", ".fit.gz")):
            pass
        else:
            return "binary: gzip", {UNDETERMINED}
    if head.startswith(b"!<arch>"):
        return "binary: ar archive", {UNDETERMINED}
    if ext == "mo" and head[:4] in (b"\xde\x12\x04\x95", b"\x95\x04\x12\xde"):
        return "binary: gettext catalogue", {UNDETERMINED}
    if name.endswith((".js.map", ".d.ts.map", ".css.map", ".mjs.map", ".cjs.map")):
        return "json: source map", {"json"}
    if ext == "msg" and ("tcl" in str(path) or "/msgs/" in str(path)):
        return "source: tcl message catalogue", {UNDETERMINED}
    if ext in SOURCE_EXTENSIONS:
        return "source: " + SOURCE_EXTENSIONS[ext], {UNDETERMINED}
    if not ext and head.startswith(b"#!"):
        return "source: script without extension", {UNDETERMINED}
    if "/bash-completion/completions/" in str(path):
        return "source: shell", {UNDETERMINED}
    if ext in CONFIG_EXTENSIONS and head.lstrip().startswith((b"<?xml", b"<!DOCTYPE")):
        return "format: xml", XML_FAMILY  # D-Bus policies and the like
    if ext in CONFIG_EXTENSIONS:
        return "config: " + ("desktop entry" if ext == "desktop" else
                             "ini" if ext in ("ini", "cfg", "conf", "theme") else "systemd unit"), {UNDETERMINED}
    if ext in GERBER_EXTENSIONS:
        # board houses name drill files like the copper layers
        return "format: gerber", {"gerber", "excellon"} if "drill" in name else {"gerber"}
    if name.endswith((".nii", ".nii.gz")):
        return "format: nifti", {"nifti"}
    if ext == "xml":
        return "format: xml", XML_FAMILY
    if ext == "svg":
        return "format: svg", {"svg"}
    if ext == "json":
        top = head_of(path, 512)
        if b'"openapi"' in top or b'"swagger"' in top:
            return "format: openapi (json)", {"openapi"}
        return "format: json", JSON_FAMILY
    if ext in ("yml", "yaml"):
        top = head_of(path, 512)
        if top.startswith((b"openapi:", b"swagger:")):
            return "format: openapi (yaml)", {"openapi"}
        if top.lstrip().startswith(b"{") and (b'"openapi"' in top or b'"swagger"' in top):
            return "format: openapi (json in yaml)", {"openapi"}
        return "format: yaml", YAML_FAMILY
    if ext in ("html", "htm"):
        return "format: html", {"html"}
    if ext in RASTER_EXTENSIONS:
        return "format: raster", {"raster", "tiff"}
    if ext == "pdf":
        return "format: pdf", {"pdf"}
    if ext in ("md", "markdown"):
        return "format: markdown", {"markdown"}
    if ext == "txt":
        return "text: .txt", {"markdown"}
    if ext == "rst":
        return "format: rst", {"rst"}
    if ext == "po":
        return "format: po", {"po"}
    if (not ext and name in DOC_NAMES) or (name.split(".")[0] in DOC_NAMES and ext not in ("md", "rst")):
        return "text: documentation", {UNDETERMINED, "markdown", "rst", "asciidoc", "org"}
    return "other: ." + ext if ext else "other: no extension", None


def detect(build, list_file):
    out = run([str(build / "detect_real_bench"), "ids", str(list_file)], capture_output=True, text=True).stdout
    ids = {}
    for line in out.splitlines():
        fid, _, path = line.partition("\t")
        ids[path] = fid
    return ids


def best_of(cmd, passes=3):
    best = None
    for _ in range(passes):
        start = time.perf_counter()
        subprocess.run(cmd, check=False, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        took = time.perf_counter() - start
        best = took if best is None else min(best, took)
    return best


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--cache", default=os.path.expanduser("~/.cache/lanternquill-bench/detect-real"))
    ap.add_argument("--build", default="build")
    ap.add_argument("--per-package", type=int, default=400)
    ap.add_argument("--examples", type=int, default=3, help="misdetected paths shown per answer")
    ap.add_argument("--save", help="write the per-class figures as JSON to this file")
    ap.add_argument("--baseline", help="figures saved by an earlier run, shown beside these")
    ap.add_argument("--no-speed", action="store_true")
    args = ap.parse_args()

    cache = pathlib.Path(args.cache)
    build = pathlib.Path(args.build)
    files = pick_files(fetch(cache), args.per_package)
    list_file = cache / "files.txt"
    list_file.write_text("".join(f"{p}\n" for _, p in files))
    ids = detect(build, list_file)

    classes = collections.defaultdict(lambda: {"files": 0, "misdetected": 0, "answers": collections.Counter(),
                                               "scored": False, "examples": collections.defaultdict(list)})
    for pkg, path in files:
        cls, ok = expected(path)
        got = ids.get(str(path), "!")
        c = classes[cls]
        c["files"] += 1
        c["answers"][got] += 1
        if ok is not None:
            c["scored"] = True
            if got not in ok:
                c["misdetected"] += 1
                if len(c["examples"][got]) < args.examples:
                    c["examples"][got].append(f"{pkg}: {path.relative_to(cache / 'tree')}")

    baseline = json.loads(pathlib.Path(args.baseline).read_text())["classes"] if args.baseline else {}
    total = sum(c["files"] for c in classes.values())
    scored = [(k, c) for k, c in classes.items() if c["scored"]]
    print(f"{total} files from {len(DEBIAN_PACKAGES)} Debian and {len(NPM_PACKAGES)} npm packages "
          f"('-' = cannot determine format, '!' = other error)\n")
    head = f"{'class':34} {'files':>6} {'misdetected':>11}"
    if baseline:
        head += f" {'before':>8}"
    print(head + "  answers")
    for name, c in sorted(scored):
        share = c["misdetected"] / c["files"]
        line = f"{name:34} {c['files']:6} {share:10.1%} "
        if baseline:
            b = baseline.get(name)
            line += f" {b['misdetected'] / b['files']:7.1%} " if b else f" {'':>7} "
        answers = ", ".join(f"{k} {v}" for k, v in c["answers"].most_common(8))
        print(line + " " + answers)
    mis = sum(c["misdetected"] for _, c in scored)
    n_scored = sum(c["files"] for _, c in scored)
    line = f"{'all scored':34} {n_scored:6} {mis / max(1, n_scored):10.1%} "
    if baseline:
        bm = sum(b["misdetected"] for b in baseline.values())
        bn = sum(b["files"] for b in baseline.values())
        line += f" {bm / max(1, bn):7.1%} "
    print(line)

    print("\nnot scored (no expectation), what detection answered:")
    for name, c in sorted((k, c) for k, c in classes.items() if not c["scored"]):
        answers = ", ".join(f"{k} {v}" for k, v in c["answers"].most_common(6))
        print(f"  {name:32} {c['files']:6}  {answers}")

    taken = sorted((pkg, path, ids.get(str(path), "!")) for pkg, path in files
                   if expected(path)[0].startswith("source: ") and ids.get(str(path), "!") not in TEXT_VIEWS)
    n_source = sum(c["files"] for k, c in classes.items() if k.startswith("source: "))
    print(f"\nsource files taken for data formats: {len(taken)} of {n_source}")
    for pkg, path, got in taken:
        print(f"  {got:16} {pkg}: {path.relative_to(cache / 'tree')}")

    print("\nmisdetections, a few paths per answer:")
    for name, c in sorted(scored):
        for got, paths in sorted(c["examples"].items()):
            print(f"  {name} -> {got} ({c['answers'][got]}): " + "; ".join(paths))

    figures = {"classes": {k: {"files": c["files"], "misdetected": c["misdetected"]} for k, c in scored},
               "source_taken_for_data": {"files": n_source, "taken": len(taken)}}
    if not args.no_speed:
        exe = str(build / "detect_real_bench")
        subprocess.run(["file", "-f", str(list_file)], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        out = run([exe, "time", str(list_file), "3"], capture_output=True, text=True).stdout
        ours = float(out.split("seconds=")[1].split()[0])
        magic = best_of(["file", "-f", str(list_file)])
        mime = best_of(["file", "--mime-type", "-f", str(list_file)])
        rate = lambda s: total / s if s > 0 else 0.0
        print(f"\nspeed over {total} files, warm, best of 3:")
        print(f"  detect_format          {rate(ours):10.0f} files/s")
        print(f"  file -f                {rate(magic):10.0f} files/s   ratio {magic / ours:5.2f}x")
        print(f"  file --mime-type -f    {rate(mime):10.0f} files/s   ratio {mime / ours:5.2f}x")
        figures["speed"] = {"detect_format": rate(ours), "file": rate(magic), "file_mime": rate(mime)}
    if args.save:
        pathlib.Path(args.save).write_text(json.dumps(figures, indent=1))


if __name__ == "__main__":
    sys.exit(main())
