"""PostScript programs that read their own data, written in the tests and converted end to
end: currentfile and the read operators, the decoding filters (the data read through one is
never read again as program), parts of strings, and sampled images (image, imagemask,
colorimage) drawn as embedded pictures."""

import base64
import io
import json
import random
import xml.etree.ElementTree as ET
import zlib

import pytest
from PIL import Image

from lanternquill import _native

SVG = "{http://www.w3.org/2000/svg}"
BOX = "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 200 100\n"
FONT = "/Times-Roman findfont 10 scalefont setfont 10 10 moveto\n"
LINE = "0 0 moveto 5 5 lineto stroke\n"


def convert(tmp_path, text, **options):
    tmp_path.mkdir(parents=True, exist_ok=True)
    source = tmp_path / "data.eps"
    source.write_bytes(text.encode("latin-1") if isinstance(text, str) else text)
    out = tmp_path / "out"
    report = json.loads(_native._convert_json(str(source), str(out), **options))
    return report, [ET.fromstring((out / page["svg"]).read_bytes()) for page in report["pages"]]


def error_of(tmp_path, text):
    with pytest.raises(ValueError) as info:
        convert(tmp_path, text)
    return str(info.value)


def shown(page):
    return "".join("".join(s.text or "" for s in t.iter(SVG + "tspan")) for t in page.iter(SVG + "text"))


def paths(page):
    return [e for e in page.iter(SVG + "path") if (e.get("id") or "").startswith("eps-path-")]


def images(page):
    return list(page.iter(SVG + "image"))


def pixels(image):
    data = base64.b64decode(image.get("href").split(",", 1)[1])
    picture = Image.open(io.BytesIO(data)).convert("RGBA")
    return [[picture.getpixel((x, y)) for x in range(picture.width)] for y in range(picture.height)]


def lzw(data):
    """LZW codes as the LZWDecode filter reads them (early change), clear code first."""
    table = {bytes([i]): i for i in range(256)}
    codes, word, width = [256], b"", 9
    for byte in data:
        grown = word + bytes([byte])
        if grown in table:
            word = grown
            continue
        codes.append(table[word])
        table[grown] = len(table) + 2
        word = bytes([byte])
    codes += [table[word], 257]
    bits, out, next_code = "", bytearray(), 258
    for i, code in enumerate(codes):
        bits += format(code, f"0{width}b")
        if 0 < i < len(codes) - 2:
            next_code += 1
            if next_code + 1 >= (1 << width) and width < 12:
                width += 1
    bits += "0" * (-len(bits) % 8)
    return bytes(int(bits[k:k + 8], 2) for k in range(0, len(bits), 8))


def hexed(data):
    return data.hex() + ">"


def a85(data):
    return base64.a85encode(data).decode() + "~>"


# Each: the filters over currentfile, the data that follows in the program, the bytes read.
FILTERS = [
    ("/ASCIIHexDecode filter", "48 65 6c\n6c 6f>", "Hello"),
    ("/ASCIIHexDecode filter", "48656c6c6f4>", "Hello@"),
    ("/ASCII85Decode filter", "87cURDZ~>", "Hello"),
    ("/ASCII85Decode filter", "8 7 c U R\nDZ ~>", "Hello"),
    ("/ASCIIHexDecode filter /RunLengthDecode filter", hexed(b"\x01Hi\xfeo\x80"), "Hiooo"),
    ("/ASCII85Decode filter /FlateDecode filter", a85(zlib.compress(b"Hello Hello Hello")), "Hello Hello Hello"),
    ("/ASCIIHexDecode filter /LZWDecode filter", hexed(lzw(b"TOBEORNOTTOBEORTOBEORNOT")), "TOBEORNOTTOBEORTOBEORNOT"),
    ("/ASCIIHexDecode filter << /Predictor 12 /Columns 3 >> /FlateDecode filter",
     hexed(zlib.compress(b"\x01A\x01\x01" + b"\x02\x01\x01\x01")), "ABCBCD"),
    ("0 (END) /SubFileDecode filter", "Hello worldEND", "Hello world"),
    ("1 (END) /SubFileDecode filter", "aENDbEND", "aENDb"),
    ("5 () /SubFileDecode filter", "Hello", "Hello"),
    ("<< /EODCount 0 /EODString (!!) >> /SubFileDecode filter", "Hel!lo!!", "Hel!lo"),
]


@pytest.mark.parametrize("chain, data, expected", FILTERS)
def test_filters_decode_and_the_program_reads_on_after_their_data(tmp_path, chain, data, expected):
    program = (BOX + FONT + "/go { currentfile " + chain + " 100 string readstring pop show } def\ngo\n" + data +
               "\n" + LINE)
    report, pages = convert(tmp_path, program)
    assert shown(pages[0]) == expected
    assert len(paths(pages[0])) == 1
    assert not any("undefined" in w for w in report["warnings"])


@pytest.mark.parametrize("data", [
    b"a" * 20000,  # a code one past the table at every step, strings hundreds of bytes long
    bytes(random.Random(3).randrange(4) for _ in range(3000)) + b"xy" * 3000,
])
def test_lzw_strings_of_many_codes_decode_whole(tmp_path, data):
    program = (BOX + f"/s {len(data)} string def /go {{ currentfile /ASCIIHexDecode filter /LZWDecode filter s "
               f"readstring pop pop }} def\ngo\n{hexed(lzw(data))}\ns <{data.hex()}> eq {{ 0 1 0 setrgbcolor }} if\n"
               + LINE)
    _, pages = convert(tmp_path, program)
    assert [p.get("stroke").lower() for p in paths(pages[0])] == ["#00ff00"]


@pytest.mark.parametrize("program, message", [
    ("/go { currentfile /ASCIIHexDecode filter 9 string readstring } def\ngo\n4x>\n",
     "PostScript ASCIIHexDecode data holds a byte that is not a hexadecimal digit"),
    ("/go { currentfile /ASCII85Decode filter 9 string readstring } def\ngo\nvvvvv~>\n",
     "PostScript ASCII85Decode data holds a byte outside '!' to 'u'"),
    ("(abc) /Bogus filter", "PostScript filter 'Bogus' is not supported"),
    ("/f { { f 9 string readstring pop } /ASCIIHexDecode filter } def f 9 string readstring",
     "PostScript data procedures nest deeper than 4 levels"),
    ("(00) 1 1 100 { pop /ASCIIHexDecode filter } for", "PostScript filters chain deeper than 64"),
    ("(00) << /Predictor 12 /Colors 32 /BitsPerComponent 16 /Columns 16777216 >> /FlateDecode filter",
     "PostScript predicted rows exceed 16777216 bytes"),
    ("<~87cU~", "PostScript ASCII85 string is not terminated"),
    ("<~8~>", "PostScript ASCII85 string ends inside a group"),
])
def test_filter_refusals(tmp_path, program, message):
    assert message in error_of(tmp_path, BOX + program + "\n")


@pytest.mark.parametrize("source, expected", [
    # The strings a procedure gives one after another, until an empty one ends the data.
    ("/parts [(48656c) (6c6f) ()] def /i 0 def { parts i get /i i 1 add def }", "Hello"),
    # An image's data as pdftops keeps it: an array of strings walked by an index on the stack.
    ("[(48656c6c6f) ()] 0 { 2 copy exch length lt { 2 copy get exch 1 add exch } { () } ifelse }", "Hello"),
    # A procedure reading on from the program text.
    ("{ currentfile 4 string readstring pop }", "Hello"),
])
def test_filters_read_the_strings_of_a_data_procedure(tmp_path, source, expected):
    program = (BOX + FONT + "/go { " + source + " /ASCIIHexDecode filter 5 string readstring pop show } def go\n" +
               ("48656c6c6f>\n" if "currentfile" in source else "") + LINE)
    report, pages = convert(tmp_path, program)
    assert shown(pages[0]) == expected
    assert len(paths(pages[0])) == 1 and report["warnings"] == []


def test_a_filter_run_as_program_is_read_whole_then_run(tmp_path):
    inner = (FONT + "(Decoded) show\n" + LINE).encode()
    program = BOX + "currentfile /ASCII85Decode filter cvx exec\n" + a85(inner) + "\n20 0 moveto 25 5 lineto stroke\n"
    _, pages = convert(tmp_path, program)
    assert shown(pages[0]) == "Decoded"
    assert len(paths(pages[0])) == 2


# The header lines an image program reads before its samples (as ImageMagick's EPS prolog
# does: x and y on a line, read with readline and token). Read as program, the lines once
# left `exch` without operands.
def test_header_lines_are_read_from_the_program_text(tmp_path):
    program = (BOX + "/buffer 64 string def\n"
               "/go { currentfile buffer readline pop token pop /x exch def token pop /y exch def pop\n"
               "      x y moveto x 10 add y lineto stroke } def\n"
               "go\n40 30\n" + LINE)
    report, pages = convert(tmp_path, program)
    assert [p.get("d") for p in paths(pages[0])] == ["M 40.00,70.00 L 50.00,70.00 ", "M 0.00,100.00 L 5.00,95.00 "]
    assert report["warnings"] == []


@pytest.mark.parametrize("program, expected", [
    ("/s (wxyz) def s 1 2 getinterval 0 (AB) putinterval s show", "wABz"),
    ("/s (wxyz) def /t s 2 2 getinterval def s 2 (QR) putinterval t show", "QR"),
    ("/s (abcdef) def s (cd) search pop pop pop 0 (X) putinterval s show", "abcdXf"),
    ("/s (....) def (ab) s copy pop s show", "ab.."),
    ("/s 5 string def 12 s cvs pop s 0 2 getinterval show", "12"),
])

def test_parts_of_strings_share_their_bytes(tmp_path, program, expected):
    _, pages = convert(tmp_path, BOX + FONT + program + "\n")
    assert shown(pages[0]) == expected


def test_base_85_strings_are_read_as_their_bytes(tmp_path):
    program = "<~87cURDZ~> show <~5sb~> show <~ 8 7cURD\nZ ~> length 5 eq { (!) show } if\n"
    _, pages = convert(tmp_path, BOX + FONT + program)
    assert shown(pages[0]) == "HelloAB!"


def test_readline_and_read_report_the_end_of_the_data(tmp_path):
    program = (BOX + FONT + "/f (one\r\ntwo) 0 () /SubFileDecode filter def\n"
               "f 10 string readline pop show f 10 string readline { (!) show } if show\n"
               "f read { (more) show } { (end) show } ifelse\n")
    _, pages = convert(tmp_path, program)
    assert shown(pages[0]) == "onetwoend"


W, B, R = (255, 255, 255, 255), (0, 0, 0, 255), (255, 0, 0, 255)

# Each: the image program (drawn on a 200 x 100 page), then the picture's pixels as RGBA.
IMAGES = [
    ("2 1 8 [2 0 0 1 0 0] {<00ff>} image", [[B, W]]),
    ("8 1 1 [8 0 0 1 0 0] {<a5>} image", [[W, B, W, B, B, W, B, W]]),
    ("4 1 2 [4 0 0 1 0 0] {<1b>} image", [[B, (85, 85, 85, 255), (170, 170, 170, 255), W]]),
    ("2 1 4 [2 0 0 1 0 0] {<f0>} image", [[W, B]]),
    ("2 1 12 [2 0 0 1 0 0] {<fff000>} image", [[W, B]]),
    ("1 1 16 [1 0 0 1 0 0] {<8000>} image", [[(128, 128, 128, 255)]]),
    ("2 1 8 [2 0 0 1 0 0] {<ff000000ff00>} false 3 colorimage", [[R, (0, 255, 0, 255)]]),
    ("1 1 8 [1 0 0 1 0 0] {<ff>} {<00>} {<00>} true 3 colorimage", [[R]]),
    ("1 1 8 [1 0 0 1 0 0] {<00ffff00>} false 4 colorimage", [[R]]),
    ("/DeviceGray setcolorspace << /ImageType 1 /Width 2 /Height 1 /BitsPerComponent 8 /Decode [1 0]"
     " /ImageMatrix [2 0 0 1 0 0] /DataSource <00ff> >> image", [[W, B]]),
    ("[/Indexed /DeviceRGB 1 <ff0000 0000ff>] setcolorspace << /ImageType 1 /Width 2 /Height 1"
     " /BitsPerComponent 1 /ImageMatrix [2 0 0 1 0 0] /DataSource <40> >> image", [[R, (0, 0, 255, 255)]]),
    ("/DeviceRGB setcolorspace << /ImageType 1 /Width 1 /Height 2 /BitsPerComponent 8 /ImageMatrix [1 0 0 2 0 0]"
     " /MultipleDataSources true /DataSource [<ff00> <0000> <00ff>] >> image", [[R], [(0, 0, 255, 255)]]),
    ("1 0 0 setrgbcolor 4 1 true [4 0 0 1 0 0] {<a0>} imagemask", [[R, (0, 0, 0, 0), R, (0, 0, 0, 0)]]),
    ("1 0 0 setrgbcolor << /ImageType 1 /Width 2 /Height 1 /ImageMatrix [2 0 0 1 0 0] /Decode [1 0]"
     " /DataSource <80> >> imagemask", [[R, (0, 0, 0, 0)]]),
    ("/n 0 def 1 2 8 [1 0 0 2 0 0] { /n n 1 add def n 1 eq {<00>} {<ff>} ifelse } image", [[B], [W]]),
    ("[/DeviceN [/a /b /c /d /e /f] /DeviceGray {pop pop pop pop pop}] setcolorspace << /ImageType 1 /Width 2"
     " /Height 1 /BitsPerComponent 8 /ImageMatrix [2 0 0 1 0 0] /DataSource <ff0000000000 000000000000> >> image",
     [[B, W]]),
]


@pytest.mark.parametrize("program, expected", IMAGES)
def test_image_samples_become_the_picture(tmp_path, program, expected):
    report, pages = convert(tmp_path, BOX + program + "\n")
    [image] = images(pages[0])
    assert pixels(image) == expected
    assert image.get("id") == "eps-image-1" and report["warnings"] == []


def test_image_data_from_a_filter_on_the_program_text(tmp_path):
    program = (BOX + "/DeviceGray setcolorspace\n"
               "<< /ImageType 1 /Width 3 /Height 1 /BitsPerComponent 8 /ImageMatrix [3 0 0 1 0 0]\n"
               "   /DataSource currentfile /ASCII85Decode filter >> image\n" + a85(b"\x00\x80\xff") + "\n" + LINE)
    report, pages = convert(tmp_path, program)
    assert pixels(images(pages[0])[0]) == [[B, (128, 128, 128, 255), W]]
    assert len(paths(pages[0])) == 1 and report["warnings"] == []


def test_jpeg_samples_through_dct_decode(tmp_path):
    picture = Image.new("RGB", (16, 8), (200, 30, 40))
    buffer = io.BytesIO()
    picture.save(buffer, "JPEG", quality=95)
    program = (BOX + "/DeviceRGB setcolorspace\n"
               "<< /ImageType 1 /Width 16 /Height 8 /BitsPerComponent 8 /ImageMatrix [16 0 0 -8 0 8]\n"
               "   /DataSource currentfile /ASCII85Decode filter /DCTDecode filter >> image\n" +
               a85(buffer.getvalue()) + "\n" + LINE)
    _, pages = convert(tmp_path, program)
    got = pixels(images(pages[0])[0])
    assert len(got) == 8 and len(got[0]) == 16
    assert all(abs(a - b) <= 6 for a, b in zip(got[3][7][:3], (200, 30, 40)))
    assert len(paths(pages[0])) == 1


def test_image_is_placed_by_its_matrix_and_the_transform(tmp_path):
    _, pages = convert(tmp_path, BOX + "10 20 translate 30 40 scale 2 2 8 [2 0 0 -2 0 2] {<00ff00ff>} image\n")
    [image] = images(pages[0])
    assert (image.get("width"), image.get("height")) == ("1", "1")
    assert image.get("transform") == "matrix(30 0 0 40 10 40)"
    assert image.get("image-rendering") == "pixelated"


def test_missing_rows_are_left_undrawn(tmp_path):
    _, pages = convert(tmp_path, BOX + "0 0 moveto 1 1 lineto stroke 1 4 8 [1 0 0 4 0 0] {()} image\n"
                       "2 4 8 [2 0 0 4 0 0] { currentfile 4 string readhexstring pop } image\n00ff0000\n")
    [image] = images(pages[0])
    assert pixels(image) == [[B, W], [B, B]]
    assert image.get("transform") == "matrix(1 0 0 -0.5 0 100)"


@pytest.mark.parametrize("program, message", [
    ("2 1 3 [2 0 0 1 0 0] {<00>} image", "PostScript image has 3 bits per sample, not 1, 2, 4, 8, 12 or 16"),
    ("0 1 8 [1 0 0 1 0 0] {<00>} image", "PostScript image has an image size out of range"),
    ("1 1 8 [1 0 0] {<00>} image", "PostScript image is missing operands or has operands of the wrong type"),
    ("<< /ImageType 2 >> image", "PostScript image image type 2 is not supported"),
])
def test_image_refusals(tmp_path, program, message):
    assert message in error_of(tmp_path, BOX + program + "\n")


def test_running_out_of_operations_keeps_the_pages_drawn(tmp_path):
    report, pages = convert(tmp_path, BOX + LINE + "showpage\n{ } loop\n")
    assert len(pages) == 1 and len(paths(pages[0])) == 1
    assert "PostScript program stopped at an error: PostScript exceeds 50000000 operations" in report["warnings"]
