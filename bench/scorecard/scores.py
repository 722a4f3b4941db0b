"""The scores, one home for every bench.

Words: whole words (runs of letters and digits, lower-cased) of the page text in reading order.
Our page text is the characters of SVG text elements only (with their tspans), so text drawn as
outlines scores nothing however it is labelled; titles and descriptions inside are not text.

  * recall: the longest common subsequence of the peer's words and ours over the peer's count
    (what a search or a copy finds, in order);
  * precision: the share of our words the peer has (counted with repeats): garbage scores low;
  * ink: each picture reduced to its ink (pixels whose darkest channel over white is below 240),
    cropped to the ink's box and fitted into a 600 x 600 box, aspect kept; a pixel inked in
    either picture agrees when the other has ink within one pixel of it; the score is the
    agreeing share of the pixels inked in either. Two empty pictures agree (1.0), one empty
    picture against ink scores 0."""

import collections
import re
import xml.etree.ElementTree as ET

import numpy as np
from PIL import Image

WORD = re.compile(r"\w+", re.UNICODE)
SVG = "{http://www.w3.org/2000/svg}"
NOT_TEXT = {SVG + "title", SVG + "desc", SVG + "metadata", SVG + "style", SVG + "script"}
BOX = 600
# Word lists longer than these are cut (the first words kept) before the subsequence is taken:
# the bit-parallel walk costs the product of the two lengths over the machine word.
MAX_PEER_WORDS = 60000
MAX_OUR_WORDS = 90000


# The Latin ligature characters read as their letters: one reader gives "oﬃce" where another
# gives "office" for the same glyph, and a search for the word finds either.
LIGATURES = str.maketrans({"\ufb00": "ff", "\ufb01": "fi", "\ufb02": "fl", "\ufb03": "ffi", "\ufb04": "ffl",
                           "\ufb05": "st", "\ufb06": "st"})


def words(text: str) -> list[str]:
    return [w.lower() for w in WORD.findall(text.translate(LIGATURES))]


def _element_text(elem) -> str:
    parts = [elem.text or ""]
    for child in elem:
        if child.tag not in NOT_TEXT:
            parts.append(_element_text(child))
        parts.append(child.tail or "")
    return "".join(parts)


def svg_text(source) -> str:
    """The text of every text element of an SVG page (a path or a file object), its runs
    joined as they stand, the elements apart, in document order."""
    out = []
    depth = 0
    for event, elem in ET.iterparse(source, events=("start", "end")):
        if elem.tag != SVG + "text":
            continue
        if event == "start":
            depth += 1
            continue
        depth -= 1
        if depth == 0:
            out.append(_element_text(elem))
            elem.clear()
    return " ".join(out)


def lcs_length(a: list[str], b: list[str]) -> int:
    """Length of the longest common subsequence of two word lists (the bit-parallel walk:
    one row per word of `a`, the row of `b` held in one integer)."""
    if not a or not b:
        return 0
    masks: dict[str, int] = {}
    positions = collections.defaultdict(list)
    for i, w in enumerate(b):
        positions[w].append(i)
    for w in set(a):
        ps = positions.get(w)
        if ps:
            bits = bytearray((ps[-1] >> 3) + 1)
            for p in ps:
                bits[p >> 3] |= 1 << (p & 7)
            masks[w] = int.from_bytes(bits, "little")
    full = (1 << len(b)) - 1
    v = full
    for w in a:
        m = masks.get(w)
        if m:
            u = v & m
            v = ((v + u) | (v - u)) & full
    return len(b) - bin(v).count("1")


def recall(peer_words: list[str], our_words: list[str]) -> float | None:
    """Ordered recall of the peer's words in ours; None when the peer has no words."""
    peer_words, our_words = peer_words[:MAX_PEER_WORDS], our_words[:MAX_OUR_WORDS]
    if not peer_words:
        return None
    return lcs_length(peer_words, our_words) / len(peer_words)


def precision(peer_words: list[str], our_words: list[str]) -> float | None:
    """Share of our words (with repeats) the peer has; None when we have no words."""
    peer_words, our_words = peer_words[:MAX_PEER_WORDS], our_words[:MAX_OUR_WORDS]
    if not our_words:
        return None
    theirs = collections.Counter(peer_words)
    ours = collections.Counter(our_words)
    return sum(min(n, theirs[w]) for w, n in ours.items()) / len(our_words)


def ink(png) -> np.ndarray:
    """The picture's ink: pixels whose darkest channel, composed over white, is below 240."""
    im = Image.open(png).convert("RGBA")
    white = Image.new("RGBA", im.size, (255, 255, 255, 255))
    return np.asarray(Image.alpha_composite(white, im).convert("RGB")).min(axis=2) < 240


def ink_mask(png, box: int = BOX) -> np.ndarray | None:
    """The ink of a PNG cropped to its box and fitted into a box x box boolean array (centred,
    aspect kept), or None when it has no ink."""
    dark = ink(png)
    ys, xs = np.nonzero(dark)
    if len(xs) == 0:
        return None
    crop = dark[ys.min():ys.max() + 1, xs.min():xs.max() + 1]
    h, w = crop.shape
    scale = box / max(h, w)
    size = (max(1, round(w * scale)), max(1, round(h * scale)))
    small = np.asarray(Image.fromarray(crop.astype(np.uint8) * 255).resize(size, Image.Resampling.BOX)) > 32
    out = np.zeros((box, box), dtype=bool)
    y0, x0 = (box - small.shape[0]) // 2, (box - small.shape[1]) // 2
    out[y0:y0 + small.shape[0], x0:x0 + small.shape[1]] = small
    return out


def ink_extent(png) -> tuple[int, int]:
    """Width and height in pixels of the picture's ink box (0, 0 when it has none)."""
    ys, xs = np.nonzero(ink(png))
    return (0, 0) if len(xs) == 0 else (int(xs.max() - xs.min() + 1), int(ys.max() - ys.min() + 1))


def grown(mask: np.ndarray) -> np.ndarray:
    """The mask with every pixel within one pixel of ink inked (no wrap at the edges)."""
    padded = np.pad(mask, 1)
    out = np.zeros_like(mask)
    h, w = mask.shape
    for dy in (0, 1, 2):
        for dx in (0, 1, 2):
            out |= padded[dy:dy + h, dx:dx + w]
    return out


def agreement(a: np.ndarray | None, b: np.ndarray | None) -> float:
    if a is None and b is None:
        return 1.0
    if a is None or b is None:
        return 0.0
    union = a | b
    if not union.any():
        return 1.0
    agree = union & (~a | grown(b)) & (~b | grown(a))
    return float(agree.sum()) / float(union.sum())


def ink_agreement(a_png, b_png) -> float:
    """Ink agreement of two PNG pictures (each fitted into the box first)."""
    return agreement(ink_mask(a_png), ink_mask(b_png))
