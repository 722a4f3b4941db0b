#!/usr/bin/env python3
"""The reference examples of the common Markdown grammar (npm commonmark-spec, unpacked by
`npm pack commonmark-spec && tar xzf commonmark-spec-*.tgz` in DIR) scored on what a reader
sees: for every example whose expected HTML holds <em>, <strong> or <code> inside a
paragraph, heading or list item, whether our page draws that text italic, bold or monospace;
and for every example, whether our page's words equal the words of the expected HTML's text.

    PYTHONPATH=python /usr/bin/python3 bench/commonmark_styles_bench.py DIR

Prints, per structure, the examples that show it and the share we draw so."""

import html
import json
import pathlib
import re
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

from lanternquill import _native

SVG = "{http://www.w3.org/2000/svg}"
WORD = re.compile(r"\w+", re.UNICODE)
TAGS = {"em": "italic", "strong": "bold", "code": "monospace"}


def examples(folder):
    script = "console.log(JSON.stringify(require(%s).tests))" % json.dumps(str(pathlib.Path(folder) / "package"))
    return json.loads(subprocess.run(["node", "-e", script], check=True, capture_output=True, text=True).stdout)


def spans_of(markup, tag):
    """The texts of the tag's spans outside <pre> blocks, entities decoded, tags removed."""
    markup = re.sub(r"<pre>.*?</pre>", "", markup, flags=re.S)
    out = []
    for m in re.finditer(r"<%s>(.*?)</%s>" % (tag, tag), markup, flags=re.S):
        text = html.unescape(re.sub(r"<[^>]+>", "", m.group(1)))
        if text.strip():
            out.append(text)
    return out


def runs(svg_root):
    out = []
    for node in svg_root.iter(SVG + "text"):
        for span in node.iter(SVG + "tspan"):
            out.append((span.text or "", span.get("font-style") == "italic", span.get("font-weight") == "700",
                        span.get("font-family") == "monospace"))
    return out


def drawn_as(page_runs, text, kind):
    """Whether the span's characters (white space aside) stand, in order, in the runs drawn in
    that style: a span split over several runs (strong text holding emphasis) counts whole."""
    styled = "".join(t for t, it, bold, mono in page_runs
                     if (kind == "italic" and it) or (kind == "bold" and bold) or (kind == "monospace" and mono))
    wanted = re.sub(r"\s+", "", text)
    return bool(wanted) and wanted in re.sub(r"\s+", "", styled)


def convert(markdown, work):
    src = work / "ex.md"
    src.write_text(markdown, encoding="utf-8")
    out = work / "out"
    if out.exists():
        for f in out.iterdir():
            f.unlink()
    else:
        out.mkdir()
    try:
        report = json.loads(_native._convert_json(str(src), str(out)))
    except Exception:
        return []
    return [ET.fromstring((out / p["svg"]).read_bytes()) for p in report["pages"]]


def main():
    tests = examples(sys.argv[1])
    shown = {k: 0 for k in TAGS.values()}
    right = {k: 0 for k in TAGS.values()}
    words_pass = 0
    with tempfile.TemporaryDirectory() as tmp:
        work = pathlib.Path(tmp)
        for ex in tests:
            pages = convert(ex["markdown"], work)
            page_runs = [r for root in pages for r in runs(root)]
            expected_words = WORD.findall(html.unescape(re.sub(r"<[^>]+>", " ", ex["html"])))
            ours = WORD.findall(" ".join(t for t, *_ in page_runs))
            words_pass += ours == expected_words
            for tag, kind in TAGS.items():
                spans = spans_of(ex["html"], tag)
                if not spans:
                    continue
                shown[kind] += 1
                right[kind] += all(drawn_as(page_runs, s, kind) for s in spans)
    print(f"examples {len(tests)}, words equal {words_pass}")
    for kind in TAGS.values():
        print(f"{kind}: {right[kind]}/{shown[kind]} examples drawn so")


if __name__ == "__main__":
    main()
