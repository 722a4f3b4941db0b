"""The words of a draw.io file's labels and the share of them our pages show.

The labels are read from the file itself, independently of the converter: every diagram
of the mxfile (compressed ones inflated and URL-decoded), every cell's value (or the label
of its UserObject / object wrapper), HTML labels reduced to their text with a break at every
block, cell and line-break tag and entities decoded. Cells of hidden layers, placeholders
(%name%) and cells without a vertex or edge role are left out. The score of a file is the
share of those words, as a multiset, that the texts of its pages hold.
"""

import base64
import collections
import html
import html.parser
import re
import urllib.parse
import xml.etree.ElementTree as ET
import zlib

SVG = "{http://www.w3.org/2000/svg}"
BREAKS = {"br", "div", "p", "li", "tr", "td", "th", "table", "h1", "h2", "h3", "h4", "h5", "h6", "hr", "ul", "ol"}


class _Text(html.parser.HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.parts = []

    def handle_starttag(self, tag, attrs):
        if tag in BREAKS:
            self.parts.append(" ")

    def handle_endtag(self, tag):
        if tag in BREAKS:
            self.parts.append(" ")

    def handle_data(self, data):
        self.parts.append(data)


def label_text(value, is_html):
    if not is_html:
        return value
    parser = _Text()
    parser.feed(value)
    parser.close()
    return "".join(parser.parts).replace("\xa0", " ")


def models(path):
    """The mxGraphModel elements of the file, compressed diagrams inflated."""
    root = ET.parse(path).getroot()
    if root.tag == "mxGraphModel":
        return [root]
    found = []
    for diagram in root.iter("diagram"):
        model = diagram.find("mxGraphModel")
        if model is not None:
            found.append(model)
            continue
        data = (diagram.text or "").strip()
        if not data:
            continue
        try:
            raw = zlib.decompress(base64.b64decode(data), -15)
            found.append(ET.fromstring(urllib.parse.unquote(raw.decode("utf-8"))))
        except (ValueError, zlib.error, ET.ParseError):
            continue
    return found


def _style(cell):
    return cell.get("style") or ""


def label_words(path):
    words = []
    for model in models(path):
        cells = {}
        for element in model.iter():
            if element.tag == "mxCell":
                cells[element.get("id")] = (element, None)
            elif element.tag in ("UserObject", "object") and element.find("mxCell") is not None:
                cells[element.get("id")] = (element.find("mxCell"), element)
        hidden = {i for i, (c, _) in cells.items() if c.get("visible") == "0"}
        for ident, (cell, wrapper) in cells.items():
            if cell.get("vertex") != "1" and cell.get("edge") != "1":
                continue
            if cell.get("visible") == "0" or cell.get("parent") in hidden:
                continue
            value = wrapper.get("label") if wrapper is not None else cell.get("value")
            if not value:
                continue
            style = _style(cell)
            if "noLabel=1" in style:
                continue
            text = label_text(value, "html=1" in style)
            words += [w for w in text.split() if "%" not in w]
    return words


def page_words(pages):
    found = []
    for svg in pages:
        root = ET.fromstring(svg.encode("utf-8"))
        for t in root.iter(SVG + "text"):
            found += "".join(t.itertext()).split()
    return collections.Counter(found)


def recall(path, pages):
    """(words of the labels, of them shown)."""
    wanted = collections.Counter(label_words(path))
    shown = page_words(pages)
    return sum(wanted.values()), sum(min(n, shown[w]) for w, n in wanted.items())


def unescape(text):
    return html.unescape(re.sub(r"\s+", " ", text))
