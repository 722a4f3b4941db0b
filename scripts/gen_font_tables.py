#!/usr/bin/env python3
"""Generates the font layer's data tables from Debian-packaged sources.

    scripts/gen_font_tables.py [--deb PATH]

Reads the Adobe Font Metrics of the standard 14 fonts and the Adobe glyph lists shipped
inside the Debian package libpdfbox2-java (its pdfbox2.jar holds them as plain resources;
only those data files are read). Without --deb the package is fetched with
`apt-get download` into a temporary folder. Writes:

  src/fonts/standard_font_metrics.cpp  the eight width tables (sorted by glyph name) and the
                                       five base encodings (256 glyph names each)
  src/fonts/glyph_list.cpp             glyph name -> Unicode text, sorted by glyph name: the
                                       glyph list, the ZapfDingbats list, then the names the
                                       package adds for TeX's fonts (additional.txt)

Base encodings: Standard, Symbol and ZapfDingbats are the codes (C) of the Helvetica, Symbol
and ZapfDingbats metrics. WinAnsi and MacRoman are Python's cp1252 and mac_roman codecs,
each character but the control codes named by the Latin glyph set of the Helvetica metrics (then the Symbol
metrics, then the glyph list) with the four exceptions the encodings' definition makes:
no-break space and soft hyphen are named space and hyphen, MacRoman 0xDB is currency and
0xBD is Omega.
"""
import argparse
import os
import pathlib
import subprocess
import sys
import tempfile
import unicodedata
import zipfile

PACKAGE = "libpdfbox2-java"
JAR = "usr/share/java/pdfbox2.jar"
RES = "org/apache/pdfbox/resources/"
ROOT = pathlib.Path(__file__).resolve().parent.parent

METRIC_SETS = [  # (C++ name, AFM file)
    ("kHelvetica", "Helvetica"),
    ("kHelveticaBold", "Helvetica-Bold"),
    ("kTimesRoman", "Times-Roman"),
    ("kTimesBold", "Times-Bold"),
    ("kTimesItalic", "Times-Italic"),
    ("kTimesBoldItalic", "Times-BoldItalic"),
    ("kSymbol", "Symbol"),
    ("kZapfDingbats", "ZapfDingbats"),
]


def fetch_deb(workdir):
    subprocess.run(["apt-get", "download", PACKAGE], cwd=workdir, check=True,
                   stdout=subprocess.DEVNULL)
    debs = sorted(pathlib.Path(workdir).glob(PACKAGE + "_*.deb"))
    if not debs:
        sys.exit("apt-get download gave no " + PACKAGE + " package")
    return debs[-1]


def deb_version(deb):
    out = subprocess.run(["dpkg-deb", "-f", str(deb), "Package", "Version"], check=True,
                         capture_output=True, text=True).stdout
    fields = dict(line.split(": ", 1) for line in out.strip().splitlines())
    return fields["Package"], fields["Version"]


def read_jar(deb, workdir):
    subprocess.run(["dpkg-deb", "-x", str(deb), workdir], check=True)
    return zipfile.ZipFile(os.path.join(workdir, JAR))


def parse_afm(text):
    """[(code, name, width)] of the character metrics."""
    out = []
    inside = False
    for line in text.splitlines():
        line = line.strip()
        if line.startswith("StartCharMetrics"):
            inside = True
            continue
        if line.startswith("EndCharMetrics"):
            break
        if not inside or not line:
            continue
        code = name = width = None
        for part in line.split(";"):
            fields = part.split()
            if len(fields) >= 2 and fields[0] == "C":
                code = int(fields[1])
            elif len(fields) >= 2 and fields[0] == "WX":
                width = int(round(float(fields[1])))
            elif len(fields) >= 2 and fields[0] == "N":
                name = fields[1]
        if name is None or width is None or code is None:
            sys.exit("malformed metrics line: " + line)
        out.append((code, name, width))
    return out


def parse_glyph_list(text):
    out = {}
    for line in text.splitlines():
        if not line or line.startswith("#"):
            continue
        name, values = line.split(";", 1)
        out.setdefault(name, "".join(chr(int(v, 16)) for v in values.split()))
    return out


def code_table(metrics):
    table = [".notdef"] * 256
    for code, name, _ in metrics:
        if 0 <= code <= 255:
            table[code] = name
    return table


def codec_table(codec, name_sets, glyphs, overrides):
    by_unicode = []
    for names in name_sets:
        rev = {}
        for n in sorted(names):
            u = glyphs.get(n)
            if u is not None:
                rev.setdefault(u, n)
        by_unicode.append(rev)
    full = {}
    for n, u in glyphs.items():  # the glyph list in file order: the first name wins
        full.setdefault(u, n)
    by_unicode.append(full)
    table = [".notdef"] * 256
    for code in range(256):
        if code in overrides:
            table[code] = overrides[code]
            continue
        try:
            ch = bytes([code]).decode(codec)
        except UnicodeDecodeError:
            continue
        if unicodedata.category(ch) == "Cc":  # control codes have no glyph
            continue
        if ch == "\u00a0":
            table[code] = "space"
            continue
        if ch == "\u00ad":
            table[code] = "hyphen"
            continue
        for rev in by_unicode:
            if ch in rev:
                table[code] = rev[ch]
                break
    return table


def cpp_string(s):
    out = []
    for b in s.encode("utf-8"):
        if 0x20 <= b < 0x7F and b not in (0x22, 0x5C, 0x3F):
            out.append(chr(b))
        else:
            out.append("\\%03o" % b)
    return '"' + "".join(out) + '"'


def encoding_array(cname, table):
    """The C++ definition of a 256-name encoding table."""
    out = ["constexpr std::array<std::string_view, 256> %s = {\n" % cname]
    for i in range(0, 256, 8):
        out.append("    " + " ".join(cpp_string(n) + "," for n in table[i:i + 8]) + "\n")
    return "".join(out) + "};\n\n"


def header(source):
    return ("// GENERATED by scripts/gen_font_tables.py from the Debian package " + source +
            ". Do not edit.\n")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--deb", help="the " + PACKAGE + " .deb to read (default: apt-get download)")
    args = ap.parse_args()
    with tempfile.TemporaryDirectory() as work:
        deb = pathlib.Path(args.deb) if args.deb else fetch_deb(work)
        package, version = deb_version(deb)
        if package != PACKAGE:
            sys.exit("expected " + PACKAGE + ", got " + package)
        jar = read_jar(deb, os.path.join(work, "x"))
        afm = {name: parse_afm(jar.read(RES + "afm/" + name + ".afm").decode("latin-1"))
               for _, name in METRIC_SETS}
        glyphlist_text = jar.read(RES + "glyphlist/glyphlist.txt").decode("latin-1")
        glyphs = parse_glyph_list(glyphlist_text)
        for extra in ("zapfdingbats.txt", "additional.txt"):
            for n, u in parse_glyph_list(jar.read(RES + "glyphlist/" + extra).decode("latin-1")).items():
                glyphs.setdefault(n, u)
    source = package + " " + version
    notice = [l for l in glyphlist_text.splitlines() if l.startswith("#")]
    notice = notice[:next((i for i, l in enumerate(notice) if "Format:" in l), len(notice))]

    latin = [n for _, n, _ in afm["Helvetica"]]
    symbol = [n for _, n, _ in afm["Symbol"]]
    encodings = [
        ("kStandardEncoding", code_table(afm["Helvetica"])),
        ("kWinAnsiEncoding", codec_table("cp1252", [latin, symbol], glyphs, {})),
        ("kMacRomanEncoding", codec_table("mac_roman", [latin, symbol], glyphs, {0xDB: "currency", 0xBD: "Omega"})),
        ("kSymbolEncoding", code_table(afm["Symbol"])),
        ("kZapfDingbatsEncoding", code_table(afm["ZapfDingbats"])),
    ]

    out = [header(source), "// Character metrics (advance widths, 1/1000 em) of the standard 14 fonts and the\n",
           "// base encodings; the encodings of WinAnsi and MacRoman come from Python's " +
           "cp1252 and mac_roman\n// codecs named through the glyph list.\n",
           '#include "fonts/font_tables.hpp"\n\nnamespace lq::fonts {\n\nnamespace {\n\n']
    for cname, afm_name in METRIC_SETS:
        rows = sorted((n.encode(), w) for _, n, w in afm[afm_name])
        out.append("// %s: %d glyphs.\nconstexpr GlyphWidth %s[] = {\n" % (afm_name, len(rows), cname))
        for n, w in rows:
            out.append("    {%s, %d},\n" % (cpp_string(n.decode()), w))
        out.append("};\n\n")
    for cname, table in encodings:
        out.append(encoding_array(cname, table))
    out.append("}  // namespace\n\n")
    out.append("std::span<const GlyphWidth> standard_metrics(StandardMetricSet set) {\n  switch (set) {\n")
    for cname, afm_name in METRIC_SETS:
        out.append("    case StandardMetricSet::%s: return %s;\n" % (cname[1:], cname))
    out.append("  }\n  return {};\n}\n\n")
    out.append("const std::array<std::string_view, 256>& base_encoding_table(BaseEncoding encoding) {\n"
               "  switch (encoding) {\n")
    for cname, _ in encodings:
        out.append("    case BaseEncoding::%s: return %s;\n" % (cname[1:-len("Encoding")], cname))
    out.append("  }\n  return kStandardEncoding;\n}\n\n}  // namespace lq::fonts\n")
    (ROOT / "src/fonts/standard_font_metrics.cpp").write_text("".join(out))

    rows = sorted((n.encode(), u) for n, u in glyphs.items())
    out = [header(source), "// Glyph names to Unicode text (UTF-8): the Adobe Glyph List, the ZapfDingbats\n",
           "// glyph list and the package's additional names (the TeX fonts' math glyphs: angbracketleft,\n",
           "// epsilon1, integraldisplay, ...), sorted by name. The glyph list's notice:\n"]
    out += ["//" + l[1:] + "\n" for l in notice]
    out.append('#include "fonts/font_tables.hpp"\n\nnamespace lq::fonts {\n\nnamespace {\n\n')
    out.append("constexpr GlyphUnicode kGlyphList[] = {\n")
    for n, u in rows:
        out.append("    {%s, %s},\n" % (cpp_string(n.decode()), cpp_string(u)))
    out.append("};\n\n}  // namespace\n\nstd::span<const GlyphUnicode> glyph_list() { return kGlyphList; }\n\n"
               "}  // namespace lq::fonts\n")
    (ROOT / "src/fonts/glyph_list.cpp").write_text("".join(out))
    print("wrote tables from", source, "(%d glyph names)" % len(rows))


if __name__ == "__main__":
    main()
