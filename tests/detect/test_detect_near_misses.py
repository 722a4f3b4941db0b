"""Content of common kinds that a sniffer of another format must not claim: source code,
configuration files, binaries and JSON documents of a neighbouring format, each as a small
snippet of the pattern that real files showed. Each is detected as what it is, or not at
all ("cannot determine format"), while the positives of the tightened sniffers, next to
them in the same table, still find their format."""

import struct

import pytest

from detect_cases import detected_format

UNDETERMINED = None
# Gzip data of no recognized format is refused as compressed input.
COMPRESSED = "compressed"


def detected_or_none(tmp_path, data, name):
    """The format id detection chose, or None when it could not determine one."""
    try:
        return detected_format(tmp_path, data, name)
    except AssertionError as err:
        if "cannot determine format for " in str(err):
            return UNDETERMINED
        if "compressed input is not supported" in str(err):
            return COMPRESSED
        raise


def elf_head():
    # An x86-64 executable: the identification bytes, a run of NULs, and later the
    # dynamic strings, whose commas and line feeds once passed for a CSV table.
    header = b"\x7fELF\x02\x01\x01" + b"\0" * 9 + struct.pack("<HHI", 3, 62, 1) + b"\0" * 40
    return header + b"\0" * 64 + b"GLIBC_2.2.5,libc.so.6\n__cxa_finalize,_ITM_deregister\nmain,x\n"


def gzip_heads():
    # Compressed manual pages: a gzip header, then deflate data in which a run of NULs once
    # passed for a reStructuredText underline, and commas between line feeds for a table.
    header = b"\x1f\x8b\x08\x00\x00\x00\x00\x00\x02\x03"
    return header + b"\xab\x9c\n" + b"\0" * 40 + b"\n\x6d", header + b"\xed,\x9c\n\xab,\x01\n\x33,\x44\n"


def mrc_map():
    # A density map: 56 header words with the "MAP " stamp at byte 208.
    header = bytearray(1024)
    struct.pack_into("<3i", header, 0, 4, 4, 4)
    struct.pack_into("<i", header, 12, 2)
    header[208:212] = b"MAP "
    return bytes(header) + b"\0" * 256


def nifti2_header():
    # A NIfTI-2 header: its size 540, the magic "n+2", a NUL and the check bytes.
    header = bytearray(544)
    struct.pack_into("<i", header, 0, 540)
    header[4:12] = b"n+2\0\r\n\x1a\n"
    struct.pack_into("<8q", header, 16, 3, 4, 4, 4, 1, 1, 1, 1)
    return bytes(header)


OPENAPI = ('{\n  "swagger": "2.0",\n  "info": {"title": "Petstore", "version": "1.0"},\n  "paths": {},\n'
           '  "definitions": {"Pet": {"type": "object", "properties": {"id": {"type": "integer"}}}}\n}\n')


def utf16(text, bom, codec):
    return bom + text.encode(codec)


XML_DECL = '<?xml version="1.0" encoding="UTF-16"?>\n<catalog><book id="1"/></catalog>\n'

DMN_NAMESPACE = "https://www.omg.org/spec/DMN/20191111/MODEL/"
# Program source that holds another format's text in a comment or a string, as real
# generators, converters and their tests do.
GO_PROTO_COMMENT = ("/*\nThe following message:\n\n  option (gogoproto.populate_all) = true;\n\n"
                    "  message B {\n\toptional A A = 1;\n  }\n*/\npackage p\n\nfunc F() int { return 1 }\n")
JS_DMN_STRING = ('const xml = `<?xml version="1.0"?>\n<definitions xmlns="%s" id="d" name="n">\n'
                 '</definitions>`;\n' % DMN_NAMESPACE)
PY_BEDGRAPH_DOCSTRING = '"""Writes a bedGraph.\n\n    chr1\t100\t200\t0.5\n    chr1\t200\t300\t0.7\n"""\nimport os\n'
PY_BED_STRING = "import pybedtools\n\nA = '''\nchr1\t0\t1000\nchr1\t2000\t3000\n'''\n"
PY_PO_STRING = '# tests\nimport unittest\n\nPOSOURCE = """\nmsgid "foo"\nmsgstr "bar"\n"""\n'
PY_TBX_STRING = ('from translate.storage import tbx\n\nSOURCE = """<?xml version="1.0"?>\n'
                 '<martif type="TBX"><text><body/></text></martif>"""\n')
PY_PLIST_STRING = 'import plistlib\n\nDATA = b"""<?xml version="1.0"?>\n<plist version="1.0"><dict/></plist>"""\n'

NEAR_MISSES = [
    # JSON is parsed, not guessed from the first byte.
    ("ini-section", "setup.cfg", "[metadata]\nname = demo\nversion = 1.0\n", UNDETERMINED),
    ("desktop-entry", "app.desktop", "[Desktop Entry]\nName=Viewer\nExec=viewer %f\nType=Application\n",
     UNDETERMINED),
    ("systemd-unit", "getty-static.service",
     "[Unit]\nDescription=getty on tty2-tty6\nConditionPathExists=!/usr/bin/dbus-daemon\n", UNDETERMINED),
    ("json-array", "data", '[{"a": 1}, {"a": 2}]\n', "json"),
    ("json-cut-in-a-string", "data", '{"name": "a long value cut by the end of the he', "json"),
    ("json-lines", "events", '{"id": 1}\n{"id": 2}\n', "json"),
    # .map: a source map is JSON, a density map stays one.
    ("source-map", "index.js.map", '{"version":3,"file":"index.js","sources":["index.ts"],"names":[],'
     '"mappings":"AAAA,SAAS"}', "json"),
    ("density-map", "emd_1234.map", mrc_map(), "mrc"),
    # .msg: a message catalogue is text; an Outlook item is a compound file.
    ("tcl-message-catalogue", "de.msg", 'namespace eval ::tk {\n    ::msgcat::mcset de "&Abort" "&Abbruch"\n}\n',
     UNDETERMINED),
    ("outlook-item", "mail.msg", b"\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1" + b"\0" * 1016, "msg"),
    # A NUL byte ends every text sniffer.
    ("elf-executable", "base32", elf_head(), UNDETERMINED),
    ("gzip-nul-underline", "base32.1.gz", gzip_heads()[0], COMPRESSED),
    ("gzip-commas", "nib-ls.1.gz", gzip_heads()[1], COMPRESSED),
    # Nastran: GRID names a point by number.
    ("python-grid-attribute", "conf.py", "class Conf:\n    grid_samples = 1000\n    grid = True\n", UNDETERMINED),
    ("nastran-free-field", "deck", "BEGIN BULK\nGRID,1,,0.0,0.0,0.0\nENDDATA\n", "nastran"),
    ("nastran-small-field", "deck", "$ plate\nGRID           1               0.      0.      0.\n", "nastran"),
    ("nastran-large-field", "deck", "GRID*   1               0.0\r\n", "nastran"),
    # Markdown: '#' comments atop code are no heading.
    ("python-license-comment", "paths.py", "# Licensed under a 3-clause BSD style license\n\nimport os\n",
     UNDETERMINED),
    ("perl-mode-lines", "Status.pm", "# -*- Mode: cperl -*-\n# vim: ts=4:\npackage CPAN::Status;\nuse strict;\n",
     UNDETERMINED),
    ("config-license-block", "logind.conf", "#  This file is part of systemd.\n#\n[Login]\n#KillUserProcesses=no\n",
     UNDETERMINED),
    ("tcl-double-hash-comments", "el.msg", "## Messages for Greek.\n## Please keep sorted.\nnamespace eval ::tk {\n",
     UNDETERMINED),
    ("modprobe-options", "mod.conf", "# Load no bonding devices\noptions bonding max_bonds=0\n", UNDETERMINED),
    ("bash-completion", "2to3", "# bash completion for 2to3   -*- shell-script -*-\n\n_2to3()\n{\n    local cur\n",
     UNDETERMINED),
    ("ruby-require", "basic.rb", "# frozen_string_literal: true\n\nrequire_relative 'abstract/handler'\n",
     UNDETERMINED),
    ("perl-generated-table", "Age.pl", "# !!!!!!!   DO NOT EDIT THIS FILE   !!!!!!!\n"
     "$Unicode::UCD::SwashInfo{'ToAge'}{'format'} = 'f';\n", UNDETERMINED),
    ("shell-test", "profile", "# guard\n[[ $- == *i* ]] || return\n", UNDETERMINED),
    ("markdown-heading", "notes", "# Title\n\nSome text.\n", "markdown"),
    ("markdown-shell-prompt", "notes", "# Install\n\n$ npm install demo\n", "markdown"),
    ("markdown-subheading", "notes", "Intro paragraph.\n\n## Usage\n\nRun it.\n", "markdown"),
    ("markdown-obj-comment", "cube", "# Blender 3.6\n# www.blender.org\nmtllib cube.mtl\nv 1 1 1\nf 1 1 1\n",
     "markdown"),
    ("markdown-code-fence", "notes", "# Demo\n\n```python\nimport demo\n```\n", "markdown"),
    # OpenSCAD needs its statements at the start of lines and no script constructs.
    ("js-function-rotate", "rotate.js",
     "function rotate(point, angle) {\n  return translate(point, angle);\n}\nmodule.exports = rotate;\n",
     UNDETERMINED),
    ("js-bundle", "d3.js", "!function() {\n  d3.rotate = function(x) { return translate(x); };\n"
     "  d3.version = \"3.5.17\";\n}();\n", UNDETERMINED),
    ("ts-arrow-translate", "geometry.ts", "translate(p: Point): Point {\n  return p;\n}\nrotate = (a) => a;\n",
     UNDETERMINED),
    ("python-rotate", "utils.py", "import numpy as np\n\nrotate(matrix, 90);\n", UNDETERMINED),
    ("shell-variable-fname", "makepkg", "_makepkg()\n{\n    complete -F $fname makepkg\n    $fname\n}\n",
     UNDETERMINED),
    ("scss-variable-factor", "_rfs.scss", "@function divide($a, $b) {\n  $factor: 10;\n  @return $a / $b;\n}\n",
     UNDETERMINED),
    ("openscad-statement", "part", "cube(10);\n", "openscad"),
    ("openscad-special-variable", "part", "$fn = 64;\nwall = 2;\n", "openscad"),
    ("openscad-after-assignment", "part", "x = 1; cube(2);\n", "openscad"),
    ("openscad-modifier-and-module", "part", "module gear (teeth=8) {\n  #cylinder(r=teeth);\n}\n", "openscad"),
    ("openscad-function", "part", "function double(x) = x * 2;\n", "openscad"),
    ("openscad-let", "part", "let (r = 5)\n  circle(r);\n", "openscad"),
    ("unit-comment-module-word", "config.mount", "# loaded. udev starts this unit for the\n"
     "# module but the kernel sends it too early; see issue#17586.\n[Mount]\nWhat=configfs\n", UNDETERMINED),
    # GraphQL needs a type body with field lines, not an alias or a program's interface.
    ("ts-type-alias", "types.ts", "type Handler = (event: Event) => void;\ntype Id = string | number;\n",
     UNDETERMINED),
    ("ts-interface", "options.d.ts", "interface Options {\n  retries?: number;\n  name: string;\n}\n",
     UNDETERMINED),
    ("ts-exported-interface", "api.ts", "export interface Api {\n  get(url: string): Promise<Response>\n}\n",
     UNDETERMINED),
    ("go-struct", "compare.go", "package assert\n\ntype CompareType int\n\ntype Pair struct {\n\tA string\n}\n",
     UNDETERMINED),
    ("c-enum", "color.h", "enum color {\n  RED,\n  GREEN\n};\n", UNDETERMINED),
    ("perl-interface-word", "Util.pm", "package Moose::Util;\nuse strict;\ninterface Foo {\n  bar: 1\n}\n", UNDETERMINED),
    ("graphql-type", "schema", "type Query {\n  books(first: Int): [Book]\n}\n", "graphql"),
    ("graphql-enum-inline", "schema", "enum Color { RED }\n", "graphql"),
    ("graphql-union", "schema", "union SearchResult = Human | Droid\n", "graphql"),
    ("graphql-described", "schema", "\"\"\"A book\"\"\"\ntype Book {\n  \"the title\"\n  title: String!\n}\n",
     "graphql"),
    # Protocol Buffers: declarations with bodies, dotted packages.
    ("perl-package", "Status.pm", "package CPAN::Status;\nuse vars qw($VERSION);\n$VERSION = \"5.5\";\n"
     "sub new {\n  my ($class) = @_;\n}\n", UNDETERMINED),
    ("js-message-variable", "hint.mjs", "let message = 'Did you mean ';\nmessage += suggestions[0];\n"
     "const x = 1;\n", UNDETERMINED),
    ("go-package-enum-comment", "option.go", "package cldrtree\n\nenum options are kept in a map\n", UNDETERMINED),
    ("protobuf-package-message", "person", "package tutorial;\nmessage Person {\n  string name = 1;\n}\n",
     "protobuf"),
    ("protobuf-message-field", "person", "message Person {\n  int32 id = 2;\n}\n", "protobuf"),
    # Newick: a tree up to its ';', no script.
    ("js-iife", "iife.js", "(function() {\n  var x = 1;\n  run(x);\n})();\n", UNDETERMINED),
    ("js-iife-minified", "min.js", "(function(){var a=1;return a})();", UNDETERMINED),
    ("newick-tree", "tree", "((raccoon:19.2,bear:6.8):0.8,dog:25.5);\n", "newick"),
    ("newick-nhx-comment", "tree", "((A:0.1,B:0.2)[&&NHX:S=human],'C d');\n", "newick"),
    # BibTeX: the entry type is one of BibTeX's.
    ("python-decorator", "altaz.py", "@format_doc(base_doc, components=doc_components,\n"
     "            footer=doc_footer)\nclass AltAz(BaseCoordinateFrame):\n    pass\n", UNDETERMINED),
    ("bib-article", "refs", "% refs\n@Article{knuth1984,\n  title={x}}\n", "bib"),
    ("bib-book-parenthesis", "refs", "@Book ( key_2 , title = \"t\")\n", "bib"),
    # Turtle: directives name a prefix and an IRI.
    ("python-prefix-constant", "keys.py", "PREFIX = 'http://www.w3.org/ns/'\nBASE = PREFIX + 'x'\n", UNDETERMINED),
    ("turtle-prefix", "data", "@prefix ex: <http://example.org/> .\nex:a ex:b ex:c .\n", "turtle"),
    ("sparql-empty-prefix", "data", "PREFIX : <http://example.org/>\n", "turtle"),
    ("python-docstring-turtle", "container.py", 'from rdflib import Graph\n\n"""\n'
     '    @prefix rdf: <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"""\n', UNDETERMINED),
    # JSON-LD is JSON; D2 is no program source.
    ("python-jsonld-keys", "keys.py", 'import json\nCONTEXT = {"@context": {}, "@id": "x"}\n', UNDETERMINED),
    ("jsonld-document", "person", '{"@context": "https://schema.org", "@id": "x", "name": "A"}', "jsonld"),
    ("perl-arrow-and-key", "Attribute.pm", "sub new {\n    my $self = shift;\n"
     "    $self->init(opts => { direction: 'x' });\n}\n", UNDETERMINED),
    ("d2-diagram", "flow", "a -> b: {\n  shape: circle\n}\n", "d2"),
    # EnergyPlus: class names in program source are no input data.
    ("js-import-list", "loader.js", "import {\n\tMaterial,\n\tMesh\n} from 'three';\n", UNDETERMINED),
    ("python-annotation", "odrl.py", "class ODRL2:\n    output: URIRef  # the output\n", UNDETERMINED),
    ("energyplus-objects", "model", "Version,9.4;\nBuilding,\n  One Zone,   !- Name\n  0;\n",
     "energyplus-idf"),
    ("energyplus-group-class", "model", "Output:Variable,*,Zone Mean Air Temperature,hourly;\n", "energyplus-idf"),
    # HTML, reStructuredText and ACIS text held in or shaped like program source.
    ("python-html-template", "page.py", 'import string\n\nPAGE = """<!DOCTYPE html>\n<html><body></body></html>"""\n',
     UNDETERMINED),
    ("html-after-text", "page", "Saved page\n<html><body>x</body></html>\n", "html"),
    ("python-comment-banner", "test_base.py", '"""Testing the base class."""\n\n'
     "##############################\n# IMPORTS\n\nimport abc\n", UNDETERMINED),
    ("rst-title", "guide", "Title\n=====\n\nSome text.\n", "rst"),
    ("rst-indented-code", "guide", "Usage\n=====\n\n::\n\n    import demo\n", "rst"),
    ("python-entity-words", "misc.py", "from docutils.transforms import Transform\n\nclass Misc(Transform):\n"
     '    """Usage is satisfied here."""\n    transform = None\n', UNDETERMINED),
    # An API description with schemas is OpenAPI, not JSON Schema.
    ("openapi-json-named", "petstore.json", OPENAPI, "openapi"),
    ("openapi-json", "petstore", OPENAPI, "openapi"),
    ("json-schema-still", "schema.json", '{"title": "T", "properties": {"a": {}}}', "jsonschema"),
    # NIfTI-2 besides NIfTI-1.
    ("nifti2-header", "brain", nifti2_header(), "nifti"),
    # Gerber under board-house names, by content.
    ("gerber-arc-mode", "top.gtp", "G75*\nG70*\n%OFA0B0*%\n%FSLAX24Y24*%\n%IPPOS*%\n", "gerber"),
    ("gerber-empty-block-then-comment", "paste.gbp", "*\r\nG04 Job   : board.pcb*\r\nG04 User  : x*\r\n", "gerber"),
    ("gerber-file-attribute", "board.grb", "%TF.GenerationSoftware,KiCad,Pcbnew,7.0*%\n%TF.FileFunction,Copper*%\n",
     "gerber"),
    ("gerber-comment", "layer", "G04 comment*\n", "gerber"),
    ("tex-comment-is-no-gerber", "macro", "%TFoo bar, no closing mark\n", UNDETERMINED),
    # XML in UTF-16 with a byte-order mark, or without one (the declaration in two-byte units).
    ("xml-utf16-le", "catalog.xml", utf16(XML_DECL, b"\xff\xfe", "utf-16-le"), "xml"),
    ("xml-utf16-be", "catalog.xml", utf16(XML_DECL, b"\xfe\xff", "utf-16-be"), "xml"),
    ("xml-utf16-le-unnamed", "catalog", utf16(XML_DECL, b"\xff\xfe", "utf-16-le"), "xml"),
    ("tmx-utf16-unnamed", "memory", utf16('<tmx version="1.4"><header/><body/></tmx>', b"\xff\xfe", "utf-16-le"),
     "tmx"),
    ("tmx-utf16-named-xml", "memory.xml", utf16('<tmx version="1.4"><body/></tmx>', b"\xfe\xff", "utf-16-be"),
     "tmx"),
    ("xml-utf16-le-no-mark", "catalog", utf16(XML_DECL, b"", "utf-16-le"), "xml"),
    ("xml-utf16-be-no-mark", "catalog.xml", utf16(XML_DECL, b"", "utf-16-be"), "xml"),
    ("utf16-prose", "letter", utf16("Dear reader, no markup here.\n", b"\xff\xfe", "utf-16-le"), UNDETERMINED),
    # A file that opens as XML is XML before any plain-text sniffer is asked.
    ("xml-with-class-word", "c.xml", '<?xml version="1.0"?>\n<article>\n<p>See the\noutput:</p>\n</article>\n',
     "xml"),
    ("xml-root-with-class-word", "notes", "<notes>\nOutput:Variable is a class\n</notes>\n", "xml"),
    ("turtle-iri-is-no-tag", "data",
     "<http://example.org/a> <http://example.org/b> <http://example.org/c> .\n@prefix ex: <http://example.org/> .\n",
     "turtle"),
    # Program source: a sniffer claims it only when its format's head opens the file.
    ("go-proto-in-comment", "p2.go", GO_PROTO_COMMENT, UNDETERMINED),
    ("protobuf-after-licence-comment", "schema",
     "/* Licensed under the Apache License */\nsyntax = \"proto3\";\nmessage A {\n  int32 a = 1;\n}\n", "protobuf"),
    ("js-dmn-in-string", "d.js", JS_DMN_STRING, UNDETERMINED),
    ("dmn-model", "model", '<?xml version="1.0"?>\n<definitions xmlns="%s" id="d" name="n"/>\n' % DMN_NAMESPACE,
     "dmn"),
    ("python-bedgraph-docstring", "b.py", PY_BEDGRAPH_DOCSTRING, UNDETERMINED),
    ("python-bed-string", "test_issues.py", PY_BED_STRING, UNDETERMINED),
    ("bedgraph-after-track", "signal", "track type=bedGraph name=x\nchr1\t0\t10\t1.5\n", "bedgraph"),
    ("python-po-string", "t.py", PY_PO_STRING, UNDETERMINED),
    ("po-after-comments", "messages", '# French\n#, fuzzy\nmsgid ""\nmsgstr ""\n\nmsgid "a"\nmsgstr "b"\n', "po"),
    ("python-tbx-string", "test_tbx.py", PY_TBX_STRING, UNDETERMINED),
    ("python-plist-string", "test_plist.py", PY_PLIST_STRING, UNDETERMINED),
    # A name that says program source: text read anywhere in the head decides nothing,
    # whatever the source quotes (a calendar, a translation memory, subtitles, CSV rows).
    ("python-ical-string", "test_ical.py", 'DATA = """\nBEGIN:VCALENDAR\nVERSION:2.0\nBEGIN:VEVENT\n'
     'DTSTART:20200101T000000Z\nEND:VEVENT\nEND:VCALENDAR\n"""\n', UNDETERMINED),
    ("python-tmx-string", "test_tmx.py", 'X = """<tmx version="1.4"><header/><body/></tmx>"""\n', UNDETERMINED),
    ("python-srt-string", "test_po2sub.py", 'SRT = """1\n00:00:01,000 --> 00:00:02,000\nHello\n"""\n',
     UNDETERMINED),
    ("js-comma-chains", "lodash.js", "var a = require('./a'),\n    b = require('./b'),\n    c = require('./c');\n",
     UNDETERMINED),
    ("tmx-named-xml-still", "memory.tmx.xml", '<?xml version="1.0"?>\n<tmx version="1.4"><body/></tmx>\n', "tmx"),
    ("xml-under-source-name-opens-as-xml", "icon.js", '<?xml version="1.0"?>\n<tmx version="1.4"><body/></tmx>\n',
     "tmx"),
    # JSON is YAML: an OpenAPI document written as JSON is OpenAPI under a YAML name too.
    ("openapi-json-yml", "petstore.yml", OPENAPI, "openapi"),
    ("openapi-json-yaml", "petstore.yaml", OPENAPI, "openapi"),
    ("yaml-still", "config.yml", "name: demo\nitems:\n  - a\n", "yaml"),
]


@pytest.mark.parametrize("name,data,expected", [c[1:] for c in NEAR_MISSES], ids=[c[0] for c in NEAR_MISSES])
def test_near_miss_is_detected_as_what_it_is(tmp_path, name, data, expected):
    assert detected_or_none(tmp_path, data, name) == expected
