"""Independent readers for the outputs of the reverse conversion (used by reverse_bench.py).

Each reader takes a list of output files of one target and returns, per file, None when
the reader accepts it or a short text saying why it does not. The readers are other
people's programs wherever the machine has one (qpdf, ezdxf, meshio, assimp, gerbv, dot,
pdflatex, lxml, PIL, and the component compilers under ~/.cache/lanternquill-bench/readers,
installed there with npm); where none exists (G-code, HP-GL, STEP, IGES, path data, CSV,
Markdown) a grammar check written here stands in, and the report says which reader judged.
"""

import base64
import csv
import json
import os
import re
import shutil
import subprocess
import tempfile
import urllib.parse
import zipfile
import zlib

NODE_READERS = os.environ.get("LQ_BENCH_NODE_READERS",
                              os.path.expanduser("~/.cache/lanternquill-bench/readers"))


def _first_line(text, limit=100):
    text = (text or "").strip().splitlines()
    return (text[0] if text else "failed")[:limit]


def _run(args, timeout=60, **kw):
    try:
        r = subprocess.run(args, capture_output=True, text=True, timeout=timeout, **kw)
    except subprocess.TimeoutExpired:
        return "timed out"
    if r.returncode != 0:
        return _first_line(r.stderr or r.stdout)
    return None


def _xml_parse(data):
    from lxml import etree
    parser = etree.XMLParser(resolve_entities=False, no_network=True, huge_tree=True)
    return etree.fromstring(data, parser)


def read_package(paths):
    """OOXML and 3MF: the ZIP is intact and every XML part parses."""
    out = {}
    for p in paths:
        try:
            with zipfile.ZipFile(p) as z:
                bad = z.testzip()
                if bad:
                    raise ValueError(f"bad ZIP entry {bad}")
                names = z.namelist()
                if "[Content_Types].xml" not in names:
                    raise ValueError("no [Content_Types].xml")
                for n in names:
                    if n.endswith((".xml", ".rels", ".model")):
                        _xml_parse(z.read(n))
            out[p] = None
        except Exception as e:  # any fault is the reader's verdict
            out[p] = f"package: {type(e).__name__}: {str(e)[:80]}"
    return out


def read_pdf(paths):
    return {p: _run(["qpdf", "--check", p]) for p in paths}


def _drawio_diagram(d):
    if len(d):
        return
    text = (d.text or "").strip()
    if not text:
        return
    raw = zlib.decompress(base64.b64decode(text), -15)
    _xml_parse(urllib.parse.unquote(raw.decode("utf-8")).encode("utf-8"))


def read_drawio(paths):
    out = {}
    for p in paths:
        try:
            root = _xml_parse(open(p, "rb").read())
            if root.tag != "mxfile":
                raise ValueError(f"root is <{root.tag}>")
            for d in root.iter("diagram"):
                _drawio_diagram(d)
            out[p] = None
        except Exception as e:
            out[p] = f"drawio: {type(e).__name__}: {str(e)[:80]}"
    return out


def read_dxf(paths):
    import ezdxf
    out = {}
    for p in paths:
        try:
            ezdxf.readfile(p)
            out[p] = None
        except Exception as e:
            out[p] = f"ezdxf: {type(e).__name__}: {str(e)[:80]}"
    return out


def read_dot(paths):
    return {p: _run(["dot", "-Tsvg", "-o", os.devnull, p]) for p in paths}


def read_csv(paths):
    out = {}
    for p in paths:
        try:
            with open(p, newline="", encoding="utf-8") as f:
                rows = list(csv.reader(f, strict=True))
            out[p] = None if rows else "csv: empty"
        except Exception as e:
            out[p] = f"csv: {type(e).__name__}: {str(e)[:80]}"
    return out


def read_markdown(paths):
    """Every table has a header, a delimiter row and rows with the header's cell count."""
    out = {}
    for p in paths:
        try:
            lines = open(p, encoding="utf-8").read().splitlines()
            fault = None
            i = 0
            while i < len(lines):
                if lines[i].startswith("|"):
                    cells = lines[i].count("|") - lines[i].count("\\|")
                    if i + 1 >= len(lines) or not re.fullmatch(r"\|(\s*:?-+:?\s*\|)+", lines[i + 1].strip()):
                        fault = f"table at line {i + 1} has no delimiter row"
                        break
                    j = i + 2
                    while j < len(lines) and lines[j].startswith("|"):
                        if lines[j].count("|") - lines[j].count("\\|") != cells:
                            fault = f"row at line {j + 1} has another cell count"
                        j += 1
                    i = j
                else:
                    i += 1
            out[p] = fault
        except Exception as e:
            out[p] = f"markdown: {type(e).__name__}"
    return out


def read_tex(paths):
    if shutil.which("pdflatex") is None:
        return {p: "skipped: pdflatex not installed" for p in paths}
    out = {}
    for p in paths:
        with tempfile.TemporaryDirectory() as work:
            src = open(p, "rb").read()
            # A fragment is put into a minimal document; a whole document is taken as it is.
            if b"\\documentclass" not in src:
                src = b"\\documentclass{article}\\usepackage{amsmath}\\begin{document}\n" + src + \
                      b"\n\\end{document}\n"
            tex = os.path.join(work, "t.tex")
            open(tex, "wb").write(src)
            r = subprocess.run(["pdflatex", "-interaction=nonstopmode", "-halt-on-error", "-no-shell-escape",
                                "t.tex"], cwd=work, capture_output=True, text=True, timeout=120,
                               errors="replace")
            if r.returncode == 0:
                out[p] = None
            else:
                err = [line for line in r.stdout.splitlines() if line.startswith("!")]
                out[p] = "pdflatex: " + (err[0][:90] if err else "failed")
    return out


_NODE_CHECK = r"""
const fs = require('fs');
const [kind, list] = [process.argv[2], process.argv[3]];
const files = fs.readFileSync(list, 'utf8').split('\n').filter(Boolean);
const result = {};
for (const f of files) {
  const src = fs.readFileSync(f, 'utf8');
  try {
    if (kind === 'jsx') {
      require('@babel/parser').parse(src, {sourceType: 'module', plugins: ['jsx']});
    } else if (kind === 'tsx') {
      const ts = require('typescript');
      const out = ts.transpileModule(src, {reportDiagnostics: true, fileName: 'c.tsx',
        compilerOptions: {jsx: ts.JsxEmit.React}});
      if (out.diagnostics && out.diagnostics.length)
        throw new Error(ts.flattenDiagnosticMessageText(out.diagnostics[0].messageText, ' '));
      require('@babel/parser').parse(src, {sourceType: 'module', plugins: ['jsx', 'typescript']});
    } else if (kind === 'vue') {
      const sfc = require('@vue/compiler-sfc');
      const {descriptor, errors} = sfc.parse(src, {filename: 'c.vue'});
      if (errors.length) throw new Error(String(errors[0].message || errors[0]));
      const t = sfc.compileTemplate({source: descriptor.template.content, filename: 'c.vue', id: 'x'});
      if (t.errors.length) throw new Error(String(t.errors[0].message || t.errors[0]));
      for (const s of descriptor.styles) {
        const c = sfc.compileStyle({source: s.content, filename: 'c.vue', id: 'x'});
        if (c.errors.length) throw new Error(String(c.errors[0].message || c.errors[0]));
      }
    } else if (kind === 'svelte') {
      require('svelte/compiler').compile(src, {filename: 'C.svelte'});
    }
    result[f] = null;
  } catch (e) {
    result[f] = kind + ': ' + String(e.message || e).split('\n')[0].replace(/\(\d+:\d+\)/, '').slice(0, 90);
  }
}
process.stdout.write(JSON.stringify(result));
"""


def _read_node(kind, paths):
    if not os.path.isdir(os.path.join(NODE_READERS, "node_modules")) or shutil.which("node") is None:
        return {p: "skipped: component compilers not installed" for p in paths}
    with tempfile.TemporaryDirectory() as work:
        script = os.path.join(work, "check.js")
        listing = os.path.join(work, "files.txt")
        open(script, "w").write(_NODE_CHECK)
        open(listing, "w").write("\n".join(paths))
        env = dict(os.environ, NODE_PATH=os.path.join(NODE_READERS, "node_modules"))
        r = subprocess.run(["node", script, kind, listing], capture_output=True, text=True, env=env, timeout=600)
        if r.returncode != 0:
            return {p: f"{kind}: reader crashed: {_first_line(r.stderr)}" for p in paths}
        return json.loads(r.stdout)


def read_jsx(paths):
    return _read_node("jsx", paths)


def read_tsx(paths):
    return _read_node("tsx", paths)


def read_vue(paths):
    return _read_node("vue", paths)


def read_svelte(paths):
    return _read_node("svelte", paths)


def read_data_uri(paths):
    out = {}
    for p in paths:
        try:
            text = open(p, encoding="ascii").read()
            prefix = "data:image/svg+xml;base64,"
            if not text.startswith(prefix) or text.count("data:") != 1:
                raise ValueError("not one SVG data URI")
            _xml_parse(base64.b64decode(text[len(prefix):], validate=True))
            out[p] = None
        except Exception as e:
            out[p] = f"datauri: {type(e).__name__}: {str(e)[:80]}"
    return out


def read_raster(paths):
    from PIL import Image
    out = {}
    for p in paths:
        try:
            with Image.open(p) as im:
                im.load()
            out[p] = None
        except Exception as e:
            out[p] = f"PIL: {type(e).__name__}: {str(e)[:80]}"
    return out


def read_html(paths):
    """One document: one doctype, html, head and body; every svg element well formed."""
    from lxml import etree
    out = {}
    for p in paths:
        text = open(p, encoding="utf-8").read()
        counts = {t: len(re.findall(t, text, re.I)) for t in ("<!doctype html", "<html", "<head>", "<body>")}
        bad = [t for t, n in counts.items() if n != 1]
        if bad:
            out[p] = f"html: {bad[0]} occurs {counts[bad[0]]} times"
            continue
        body = text[text.lower().index("<body>"):text.lower().rindex("</body>") + 7]
        try:
            _xml_parse(body.encode("utf-8"))
            out[p] = None
        except etree.XMLSyntaxError as e:
            out[p] = f"html: body is not well formed: {str(e)[:70]}"
    return out


def read_mesh(paths):
    import meshio
    out = {}
    for p in paths:
        try:
            meshio.read(p)
            out[p] = None
        except Exception as e:
            out[p] = f"meshio: {type(e).__name__}: {str(e)[:80]}"
    return out


def _vtk_fault(text):
    tokens = text.split("\n", 3)
    if len(tokens) < 4 or not tokens[0].startswith("# vtk DataFile Version") or tokens[2].strip() != "ASCII":
        return "no legacy ASCII header"
    words = tokens[3].split()
    if words[:2] != ["DATASET", "POLYDATA"]:
        return "not POLYDATA"
    i, points = 2, None
    while i < len(words):
        key = words[i]
        if key == "POINTS":
            points = int(words[i + 1])
            values = words[i + 3:i + 3 + 3 * points]
            if len(values) != 3 * points:
                return "POINTS runs short"
            [float(v) for v in values]
            i += 3 + 3 * points
        elif key in ("VERTICES", "LINES", "POLYGONS", "TRIANGLE_STRIPS"):
            cells, size = int(words[i + 1]), int(words[i + 2])
            j, seen = i + 3, 0
            for _ in range(cells):
                k = int(words[j])
                idx = [int(v) for v in words[j + 1:j + 1 + k]]
                if len(idx) != k or points is None or any(v < 0 or v >= points for v in idx):
                    return f"{key} cell refers past the points"
                j += 1 + k
                seen += 1 + k
            if seen != size:
                return f"{key} size {size} but {seen} numbers"
            i = j
        elif key == "POINT_DATA":
            if int(words[i + 1]) != points:
                return "POINT_DATA count is not the point count"
            if words[i + 2:i + 7][:1] != ["SCALARS"]:
                return "POINT_DATA without SCALARS"
            values = words[i + 8:i + 8 + points]
            [float(v) for v in values]
            if len(values) != points:
                return "SCALARS run short"
            i += 8 + points
        else:
            return f"unknown section {key[:20]}"
    return None if points is not None else "no POINTS"


def read_vtk(paths):
    """Legacy POLYDATA (which meshio does not read): every section's counts and indices."""
    out = {}
    for p in paths:
        try:
            fault = _vtk_fault(open(p, encoding="ascii").read())
        except Exception as e:
            fault = f"{type(e).__name__}"
        out[p] = None if fault is None else "vtk (structure check): " + fault
    return out


def read_assimp(paths):
    out = {}
    for p in paths:
        r = _run(["assimp", "info", p], timeout=60)
        out[p] = None if r is None else "assimp: " + r
    return out


def read_gerbv(paths):
    out = {}
    for p in paths:
        with tempfile.TemporaryDirectory() as work:
            try:
                r = subprocess.run(["gerbv", "-x", "png", "-o", os.path.join(work, "o.png"), p],
                                   capture_output=True, text=True, timeout=60)
            except subprocess.TimeoutExpired:
                out[p] = "gerbv: timed out"
                continue
            err = [line for line in (r.stderr + r.stdout).splitlines()
                   if "rror" in line or "nknown" in line or "ould not" in line]
            ok = r.returncode == 0 and os.path.exists(os.path.join(work, "o.png")) and not err
            out[p] = None if ok else "gerbv: " + (err[0][:90] if err else _first_line(r.stderr))
    return out


_GCODE_WORD = re.compile(r"\s*([A-Z][+-]?\d+(\.\d+)?\s*)*(\(.*\))?\s*")


def read_gcode(paths):
    out = {}
    for p in paths:
        fault = None
        for n, line in enumerate(open(p, encoding="ascii", errors="replace"), 1):
            line = line.split(";", 1)[0]
            if line.strip() in ("%", "") or _GCODE_WORD.fullmatch(line.rstrip("\n")):
                continue
            fault = f"gcode (grammar check): line {n} is not G-code words"
            break
        out[p] = fault
    return out


_HPGL_CMD = re.compile(r"[A-Z]{2}[^;]*")


def read_hpgl(paths):
    out = {}
    for p in paths:
        text = open(p, encoding="latin-1").read().replace("\n", "").replace("\r", "")
        fault = None
        if not text.startswith("IN"):
            fault = "hpgl (grammar check): does not start with IN"
        for cmd in filter(None, text.split(";")):
            if fault:
                break
            if cmd.startswith("LB"):
                continue
            if not _HPGL_CMD.fullmatch(cmd) or not re.fullmatch(r"[A-Z]{2}([-\d., ]*)", cmd):
                fault = f"hpgl (grammar check): bad command {cmd[:20]!r}"
        out[p] = fault
    return out


def read_step(paths):
    out = {}
    for p in paths:
        text = open(p, encoding="latin-1").read()
        fault = None
        if not text.startswith("ISO-10303-21;") or "END-ISO-10303-21;" not in text:
            fault = "step (structure check): no ISO-10303-21 frame"
        else:
            data = text.split("DATA;", 1)[-1].split("ENDSEC;", 1)[0]
            ids = set(re.findall(r"^#(\d+)\s*=", data, re.M))
            refs = set(re.findall(r"#(\d+)", data))
            missing = refs - ids
            if not ids:
                fault = "step (structure check): no entities"
            elif missing:
                fault = f"step (structure check): #{min(missing, key=int)} is referenced but not defined"
        out[p] = fault
    return out


def read_iges(paths):
    out = {}
    for p in paths:
        lines = open(p, encoding="latin-1").read().split("\n")
        lines = [l for l in lines if l]
        fault = None
        if any(len(l) != 80 for l in lines):
            fault = "iges (structure check): a record is not 80 columns"
        else:
            counts = {}
            for l in lines:
                counts[l[72]] = counts.get(l[72], 0) + 1
            t = lines[-1]
            if t[72] != "T":
                fault = "iges (structure check): no terminate record"
            else:
                want = {"S": int(t[1:8]), "G": int(t[9:16]), "D": int(t[17:24]), "P": int(t[25:32])}
                for k, v in want.items():
                    if counts.get(k, 0) != v:
                        fault = f"iges (structure check): {k} count {counts.get(k, 0)} != {v}"
        out[p] = fault
    return out


_PATH_DATA = re.compile(r"\s*([MmZzLlHhVvCcSsQqTtAa]|[-+]?(\d+\.?\d*|\.\d+)([eE][-+]?\d+)?|[,\s])*")


def read_path_data(paths):
    out = {}
    for p in paths:
        fault = None
        for n, line in enumerate(open(p, encoding="utf-8").read().split("\n"), 1):
            if not line.strip():
                continue
            if not _PATH_DATA.fullmatch(line) or not line.strip()[0] in "Mm":
                fault = f"path data (grammar check): line {n} is not path data"
                break
        out[p] = fault
    return out


def read_excellon(paths):
    return read_gerbv(paths)


# Target (the report's output_format) -> (extension, reader, the reader's name).
READERS = {
    "pptx": ("pptx", read_package, "zip+lxml"),
    "docx": ("docx", read_package, "zip+lxml"),
    "xlsx": ("xlsx", read_package, "zip+lxml"),
    "pdf": ("pdf", read_pdf, "qpdf --check"),
    "drawio": ("drawio", read_drawio, "lxml+inflate"),
    "dxf": ("dxf", read_dxf, "ezdxf"),
    "dot": ("dot", read_dot, "dot"),
    "mermaid": ("mmd", read_dot, "dot"),
    "markdown": ("md", read_markdown, "table check"),
    "csv": ("csv", read_csv, "python csv strict"),
    "tex": ("tex", read_tex, "pdflatex"),
    "jsx": ("jsx", read_jsx, "@babel/parser"),
    "tsx": ("tsx", read_tsx, "typescript"),
    "vue": ("vue", read_vue, "@vue/compiler-sfc"),
    "datauri": ("datauri", read_data_uri, "base64+lxml"),
    "png": ("png", read_raster, "PIL"),
    "gcode": ("gcode", read_gcode, "grammar check"),
    "gerber": ("gbr", read_gerbv, "gerbv"),
    "hpgl": ("plt", read_hpgl, "grammar check"),
    "excellon": ("drl", read_excellon, "gerbv"),
    "stl": ("stl", read_mesh, "meshio"),
    "obj": ("obj", read_mesh, "meshio"),
    "ply": ("ply", read_mesh, "meshio"),
    "step": ("step", read_step, "structure check"),
    "gmsh": ("msh", read_mesh, "meshio"),
    "vtk": ("vtk", read_vtk, "structure check"),
    "threemf": ("3mf", read_assimp, "assimp"),
    "iges": ("igs", read_iges, "structure check"),
    "svelte": ("svelte", read_svelte, "svelte/compiler"),
    "pathdata": ("path", read_path_data, "grammar check"),
    "html": ("html", read_html, "structure+lxml"),
    "webp": ("webp", read_raster, "PIL"),
}
