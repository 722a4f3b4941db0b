"""Ink agreement of two rasterised pages, for the benches that compare pictures: the scorecard's
score (bench/scorecard/scores.py), under the names these benches import. Each picture is
reduced to its ink (pixels whose darkest channel, over white, is below 240), cropped to the
ink's box and fitted into a 600 x 600 box (centred, aspect kept); a pixel inked in either
picture agrees when each picture that has no ink there has ink within one pixel of it. The score
is the agreeing share of the pixels inked in either; two empty pictures agree (1.0), one empty
picture against ink scores 0."""

from scorecard.raster import pdf_to_png_side as rasterise_pdf  # noqa: F401
from scorecard.raster import svg_to_png_side as rasterise_svg  # noqa: F401
from scorecard.scores import BOX, agreement, grown, ink_extent, ink_mask  # noqa: F401
