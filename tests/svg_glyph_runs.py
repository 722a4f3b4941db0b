"""Text drawn as glyph outlines in a page, whatever its form: a path of all its glyphs, or a
glyph run (a group whose use elements place the page's glyph outlines by reference). Each is
read as one outline whose attributes are the element's and whose data are its glyphs'
outlines at their places, as one path would hold them, so that tests compare shapes and
positions in either form."""

import re
import xml.etree.ElementTree as ET

SVG = "{http://www.w3.org/2000/svg}"
TOKEN = re.compile(r"[A-Za-z]|-?[0-9.]+(?:e-?[0-9]+)?")


def _number(v):
    text = f"{v:.5f}".rstrip("0").rstrip(".")
    return "0" if text == "-0" else text


def _placed(d, scale, dx, dy):
    """Path data moved by (dx, dy) after scaling by `scale`: the numbers come in x, y pairs
    after each command letter (M, L, Q, C; Z has none). Unmoved numbers keep their text."""
    out, axis = [], 0
    for token in TOKEN.findall(d):
        if token.isalpha():
            out.append(token)
            axis = 0
            continue
        shift = dx if axis == 0 else dy
        out.append(token if scale == 1 and shift == 0 else _number(float(token) * scale + shift))
        axis ^= 1
    return " ".join(out)


def _matrix(text):
    return [float(v) for v in re.findall(r"-?[0-9.]+(?:e-?[0-9]+)?", text)]


class Outline:
    """One outlined string: `get(name)` reads the element's attribute, and "d" the data of all
    its glyphs; `uses` is the number of glyphs placed by reference (0 for a path)."""

    def __init__(self, element, d, uses=0, text=None):
        self.element = element
        self.d = d
        self.uses = uses
        self.tag = element.tag
        # What the string reads as: its text-layer node's characters (None without one).
        self.text = text

    def get(self, name, default=None):
        if name == "d":
            return self.d
        return self.element.get(name, default)


def text_outlines(svg, prefix="pdf-text-outline-"):
    """The page's outlined strings in document order (ids starting with `prefix`)."""
    root = ET.fromstring(svg) if isinstance(svg, str) else svg
    defs = {p.get("id"): p.get("d") for d in root.iter(SVG + "defs") for p in d.iter(SVG + "path") if p.get("id")}
    layers = {t.get("id"): "".join(t.itertext()).strip() for t in root.iter(SVG + "text")
              if t.get("data-content-kind") == "text-layer"}
    found = []
    for element in root.iter():
        if not (element.get("id") or "").startswith(prefix):
            continue
        if element.tag == SVG + "path":
            found.append(Outline(element, element.get("d"), text=layers.get(element.get("id") + "-t")))
        elif element.tag == SVG + "g":
            pieces, uses = [], 0
            for use in element.findall(SVG + "use"):
                href = use.get("href") or use.get("{http://www.w3.org/1999/xlink}href") or ""
                d = defs[href[1:]]
                uses += 1
                if use.get("transform"):
                    s, _, _, _, e, f = _matrix(use.get("transform"))
                else:
                    s, e, f = 1, float(use.get("x", "0")), float(use.get("y", "0"))
                pieces.append(_placed(d, s, e, f))
            found.append(Outline(element, " ".join(pieces), uses, layers.get(element.get("id") + "-t")))
    return found


def _multiply(m, t):
    return [m[0] * t[0] + m[2] * t[1], m[1] * t[0] + m[3] * t[1], m[0] * t[2] + m[2] * t[3], m[1] * t[2] + m[3] * t[3],
            m[0] * t[4] + m[2] * t[5] + m[4], m[1] * t[4] + m[3] * t[5] + m[5]]


def page_matrix(root, element):
    """The element's transform composed with its ancestors' (the matrix into the page), and
    the ids of its ancestor groups from the page down."""
    parents = {child: parent for parent in root.iter() for child in parent}
    chain = [element]
    while chain[-1] in parents:
        chain.append(parents[chain[-1]])
    m = [1, 0, 0, 1, 0, 0]
    for node in reversed(chain):
        if node.get("transform"):
            m = _multiply(m, _matrix(node.get("transform")))
    return m, [node.get("id") for node in reversed(chain[1:]) if node.tag == SVG + "g"]


def visible_text_nodes(svg):
    """The page's text elements that paint (not the text layer over glyph outlines)."""
    root = ET.fromstring(svg) if isinstance(svg, str) else svg
    return [t for t in root.iter(SVG + "text") if t.get("data-content-kind") != "text-layer"]


def layer_texts(svg):
    """The texts of the page's text layer over glyph outlines, in document order."""
    root = ET.fromstring(svg) if isinstance(svg, str) else svg
    return ["".join(t.itertext()).strip() for t in root.iter(SVG + "text") if t.get("data-content-kind") == "text-layer"]


def word_recall(expected, found):
    """The share of the expected words found among `found`, each found word counted once."""
    have = {}
    for word in found:
        have[word] = have.get(word, 0) + 1
    hits = 0
    for word in expected:
        if have.get(word, 0) > 0:
            have[word] -= 1
            hits += 1
    return hits / max(1, len(expected))
