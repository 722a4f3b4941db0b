"""Rasterising pages for the ink score: our SVG pages with rsvg-convert, at the size of the
peer's picture so that both are seen alike; PDF pages with pdftoppm for benches that need it."""

import pathlib
import subprocess

from PIL import Image


def size(png) -> tuple[int, int]:
    with Image.open(png) as im:
        return im.size


def svg_to_png(svg, png, width: int, height: int, timeout: float = 120) -> bool:
    """Writes the SVG page as a PNG of exactly width x height on white; False when
    rsvg-convert cannot draw it in time."""
    try:
        proc = subprocess.run(["rsvg-convert", "-w", str(width), "-h", str(height), "-b", "white", str(svg), "-o",
                               str(png)], capture_output=True, timeout=timeout)
    except subprocess.TimeoutExpired:
        return False
    return proc.returncode == 0 and pathlib.Path(png).exists()


def svg_to_png_side(svg, png, side: int = 1600, timeout: float = 300):
    """Writes the SVG page fitted into a side x side square (aspect kept) on white."""
    subprocess.run(["rsvg-convert", "-a", "-w", str(side), "-h", str(side), "-b", "white", str(svg), "-o", str(png)],
                   check=True, capture_output=True, timeout=timeout)
    return png


def pdf_to_png_side(pdf, png, side: int = 1600, timeout: float = 300):
    """Writes the PDF's first page scaled to side pixels on its longer edge."""
    stem = str(png)[:-4]
    subprocess.run(["pdftoppm", "-scale-to", str(side), "-png", "-singlefile", str(pdf), stem], check=True,
                   capture_output=True, timeout=timeout)
    return png
