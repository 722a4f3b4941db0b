"""The CCITTFaxDecode filter: fax pictures written by libtiff (through PIL, and tiffcp for the
Group 3 codings) read back under an imagemask as the picture they were made from, for each
K (Group 4, Group 3 one-dimensional, Group 3 mixed), byte-aligned lines, BlackIs1, and the
data read through a string, a hexadecimal or a base-85 filter or straight from the program
text; the program after the data is read on as program, and the line after the picture is
drawn."""

import base64
import io
import shutil
import subprocess

import pytest
from PIL import Image, ImageDraw

from postscript.test_postscript_data import convert, images, paths, pixels

W, H = 48, 24


def picture():
    im = Image.new("1", (W, H), 1)
    d = ImageDraw.Draw(im)
    d.rectangle([3, 3, 20, 15], outline=0, width=2)
    d.line([20, 9, 30, 9], fill=0, width=2)
    d.ellipse([30, 4, 45, 20], fill=0)
    return im


def strip(tiff):
    t = Image.open(io.BytesIO(tiff))
    offset, count = t.tag_v2[273], t.tag_v2[279]
    offset = offset[0] if isinstance(offset, tuple) else offset
    count = count[0] if isinstance(count, tuple) else count
    return tiff[offset:offset + count]


def fax_data(tmp_path, scheme):
    """The coded strip of the picture: PIL's own Group 4, or tiffcp's rewrite of it."""
    out = io.BytesIO()
    if scheme == "pil-g4":
        picture().save(out, "TIFF", compression="group4")
        return strip(out.getvalue())
    tool = shutil.which("tiffcp")
    assert tool, "tiffcp is installed by scripts/setup.sh (libtiff-tools)"
    picture().save(tmp_path / "plain.tif")
    subprocess.run([tool, "-c", scheme, "-r", str(H), str(tmp_path / "plain.tif"), str(tmp_path / "fax.tif")],
                   check=True, capture_output=True)
    return strip((tmp_path / "fax.tif").read_bytes())


# K and the coding's own parameters for each way of writing the picture.
CODINGS = {
    "pil-g4": "/K -1",
    "g3:1d": "/K 0",
    "g3:2d": "/K 1",
    "g3:1d:fill": "/K 0 /EncodedByteAlign true /EndOfLine true",
}
SOURCES = {
    "string": lambda data: ("<" + data.hex() + ">", ""),
    "hex": lambda data: ("currentfile /ASCIIHexDecode filter", data.hex() + ">\n"),
    "base85": lambda data: ("currentfile /ASCII85Decode filter", base64.a85encode(data).decode() + "~>\n"),
    "text": lambda data: ("currentfile", data.decode("latin-1") + "\n"),
}


def program(data, coding, source, black_is_1=True, rows=True):
    head, tail = SOURCES[source](data)
    params = f"/Columns {W} " + (f"/Rows {H} " if rows else "") + CODINGS[coding] + \
        (" /BlackIs1 true" if black_is_1 else "")
    return ("%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 96 60\n"
            f"gsave 0 12 translate {2 * W} {2 * H} scale {W} {H} true [{W} 0 0 -{H} 0 {H}]"
            f" {head} << {params} >> /CCITTFaxDecode filter imagemask\n{tail}"
            "grestore 0 4 moveto 96 4 lineto stroke\nshowpage\n")


def painted(page):
    [image] = images(page)
    return [[p[3] > 0 for p in row] for row in pixels(image)]


def source_ink(black_is_1):
    # The picture's 0 pixels are the coded white runs; imagemask paints the 1 bits.
    im = picture()
    return [[(im.getpixel((x, y)) == 0) != black_is_1 for x in range(W)] for y in range(H)]


@pytest.mark.parametrize("source", list(SOURCES))
@pytest.mark.parametrize("coding", list(CODINGS))
def test_fax_pictures_read_back_as_they_were_made_for_each_k(tmp_path, coding, source):
    data = fax_data(tmp_path, coding)
    report, pages = convert(tmp_path, program(data, coding, source).encode("latin-1"))
    assert painted(pages[0]) == source_ink(True)
    assert len(paths(pages[0])) == 1 and report["warnings"] == []


@pytest.mark.parametrize("coding", ["pil-g4", "g3:2d"])
def test_black_is_1_and_the_end_of_the_block_without_rows(tmp_path, coding):
    data = fax_data(tmp_path, coding)
    _, pages = convert(tmp_path / "plain", program(data, coding, "text", black_is_1=False).encode("latin-1"))
    assert painted(pages[0]) == source_ink(False)
    # Without Rows the block's end (EOFB, RTC) ends the picture, and the text goes on after it.
    report, pages = convert(tmp_path / "open", program(data, coding, "text", rows=False).encode("latin-1"))
    assert painted(pages[0]) == source_ink(True)
    assert len(paths(pages[0])) == 1 and report["warnings"] == []


def test_the_recipe_draws_its_picture_and_line(tmp_path):
    im = Image.new("1", (32, 32), 0)
    ImageDraw.Draw(im).rectangle([4, 4, 27, 27], outline=1, width=3)
    out = io.BytesIO()
    im.save(out, "TIFF", compression="group4")
    text = ("%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 100 100\n10 10 translate 64 64 scale\n"
            f"32 32 true [32 0 0 -32 0 32] <{strip(out.getvalue()).hex()}>"
            " << /Columns 32 /Rows 32 /K -1 /BlackIs1 true >> /CCITTFaxDecode filter imagemask\n"
            "0.02 setlinewidth 0 -0.1 moveto 1 -0.1 lineto stroke showpage\n")
    report, pages = convert(tmp_path, text)
    ink = painted(pages[0])
    # BlackIs1: the coded black runs (the picture's 1 pixels, the frame) are the mask's 1 bits.
    assert ink == [[im.getpixel((x, y)) == 1 for x in range(32)] for y in range(32)]
    assert len(paths(pages[0])) == 1 and report["warnings"] == []


@pytest.mark.parametrize("params, data, message", [
    ("/K -1 /Columns 0", "ffff", "PostScript CCITTFaxDecode parameters are out of range"),
    ("/K 0 /Columns 8 /Rows 2", "0f0f0f0f", "PostScript CCITTFaxDecode data could not be decoded"),
])
def test_fax_data_and_parameters_that_do_not_decode_stop_the_program(tmp_path, params, data, message):
    text = ("%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 10 10\n0 0 moveto 5 5 lineto stroke\n"
            f"8 2 true [8 0 0 -2 0 2] <{data}> << {params} >> /CCITTFaxDecode filter imagemask showpage\n")
    report, _ = convert(tmp_path, text)
    assert report["warnings"] == ["PostScript program stopped at an error: " + message]


def test_a_fax_picture_past_the_pixel_budget_is_refused(tmp_path):
    text = ("%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 10 10\n0 0 moveto 5 5 lineto stroke\n"
            "8 2 true [8 0 0 -2 0 2] <ffff> << /K -1 /Columns 100000 /Rows 100000 >> /CCITTFaxDecode filter"
            " imagemask showpage\n")
    with pytest.raises(ValueError, match="PostScript CCITTFaxDecode picture exceeds 16777216 pixels"):
        convert(tmp_path, text)
