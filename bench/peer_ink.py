"""Ink agreement of two rasterised pages, the score the map, CAD and fabrication peer benches
share: each picture is reduced to its ink (pixels whose darkest channel, over white, is below
240), cropped to the ink's box and fitted into a 600 x 600 box (centred, aspect kept); a pixel
inked in either picture agrees when each picture that has no ink there has ink within one
pixel of it. The score is the agreeing share of the pixels inked in either; two empty
pictures agree (1.0), one empty picture against ink scores 0."""

import subprocess

import numpy as np
from PIL import Image

BOX = 600


def ink_mask(png):
    """The fitted ink of a PNG as a BOX x BOX boolean array, or None when it has no ink."""
    im = Image.open(png).convert("RGBA")
    white = Image.new("RGBA", im.size, (255, 255, 255, 255))
    rgb = np.asarray(Image.alpha_composite(white, im).convert("RGB"))
    ink = rgb.min(axis=2) < 240
    ys, xs = np.nonzero(ink)
    if len(xs) == 0:
        return None
    crop = ink[ys.min():ys.max() + 1, xs.min():xs.max() + 1]
    h, w = crop.shape
    scale = BOX / max(h, w)
    size = (max(1, round(w * scale)), max(1, round(h * scale)))
    small = np.asarray(Image.fromarray(crop.astype(np.uint8) * 255).resize(size, Image.Resampling.BOX)) > 32
    out = np.zeros((BOX, BOX), dtype=bool)
    y0, x0 = (BOX - small.shape[0]) // 2, (BOX - small.shape[1]) // 2
    out[y0:y0 + small.shape[0], x0:x0 + small.shape[1]] = small
    return out


def ink_extent(png):
    """Width and height in pixels of the picture's ink box (0, 0 when it has none)."""
    im = Image.open(png).convert("RGBA")
    white = Image.new("RGBA", im.size, (255, 255, 255, 255))
    ink = np.asarray(Image.alpha_composite(white, im).convert("RGB")).min(axis=2) < 240
    ys, xs = np.nonzero(ink)
    return (0, 0) if len(xs) == 0 else (int(xs.max() - xs.min() + 1), int(ys.max() - ys.min() + 1))


def grown(mask):
    out = mask.copy()
    for dy in (-1, 0, 1):
        for dx in (-1, 0, 1):
            out |= np.roll(np.roll(mask, dy, axis=0), dx, axis=1)
    return out


def agreement(a, b):
    if a is None and b is None:
        return 1.0
    if a is None or b is None:
        return 0.0
    union = a | b
    agree = union & (~a | grown(b)) & (~b | grown(a))
    return float(agree.sum()) / float(union.sum())


def rasterise_svg(svg, png, side=1600):
    subprocess.run(["rsvg-convert", "-a", "-w", str(side), "-h", str(side), "-b", "white", str(svg), "-o", str(png)],
                   check=True, capture_output=True, timeout=300)
    return png


def rasterise_pdf(pdf, png, side=1600):
    stem = str(png)[:-4]
    subprocess.run(["pdftoppm", "-scale-to", str(side), "-png", "-singlefile", str(pdf), stem], check=True,
                   capture_output=True, timeout=300)
    return png
