#!/usr/bin/python3
"""Makes src/fonts/data/substitute-sans.ttf, the outlines behind text clips of fonts
that are not embedded: the Latin glyphs of the sans face of Debian's fonts-liberation2
(SIL Open Font License 1.1, see OFL.txt beside the face), without hinting or layout
tables, renamed as the licence asks of a modified version.

Run as: scripts/make-substitute-face.py [source.ttf]
"""
import sys
from pathlib import Path

from fontTools import subset
from fontTools.ttLib import TTFont

SOURCE = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf"
NAME = "Quill Substitute Sans"
OUT = Path(__file__).resolve().parent.parent / "src/fonts/data/substitute-sans.ttf"

# WinAnsi, Latin-1, Latin Extended-A, the general punctuation of Western text, the euro,
# the trade mark sign and the fi/fl ligatures.
UNICODES = (list(range(0x20, 0x7F)) + list(range(0xA0, 0x180)) + [0x192, 0x2C6, 0x2C7, 0x2D8, 0x2D9, 0x2DA, 0x2DB,
            0x2DC, 0x2DD] + list(range(0x2010, 0x2027)) + [0x2030, 0x2039, 0x203A, 0x2044, 0x20AC, 0x2122, 0x2212,
            0xFB01, 0xFB02])


def main() -> None:
    source = sys.argv[1] if len(sys.argv) > 1 else SOURCE
    options = subset.Options()
    options.hinting = False
    options.layout_features = []
    options.name_IDs = [0, 1, 2, 3, 4, 5, 6, 13, 14]
    options.notdef_outline = True
    options.glyph_names = False
    font = TTFont(source)
    subsetter = subset.Subsetter(options)
    subsetter.populate(unicodes=UNICODES)
    subsetter.subset(font)
    for table in ("GSUB", "GPOS", "GDEF", "kern", "gasp", "prep", "fpgm", "cvt ", "DSIG", "hdmx", "LTSH", "VDMX"):
        if table in font:
            del font[table]
    names = font["name"]
    for record in names.names:
        if record.nameID in (1, 4):
            record.string = NAME
        elif record.nameID == 3:
            record.string = NAME + " 2.1.5 subset"
        elif record.nameID == 6:
            record.string = NAME.replace(" ", "")
    OUT.parent.mkdir(parents=True, exist_ok=True)
    font.save(OUT)
    print(OUT, OUT.stat().st_size, "bytes,", len(font.getGlyphOrder()), "glyphs")


if __name__ == "__main__":
    main()
