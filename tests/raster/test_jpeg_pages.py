"""The one path by which pages keep JPEG pictures, end to end through every carrier that embeds
them (a JPEG read alone, an HTML `<img>`, a PDF `/DCTDecode` image, an ODT picture): a stream
of thousands of scans ends within a small multiple of its six-scan twin's time and never
reaches a page; a stream cut short is encoded again with a notice naming it; a kept stream
leaves its Exif, XMP and comments out, its compressed picture unchanged; its Exif orientation
turns the picture."""

import base64
import io
import json
import re
import shutil
import subprocess
import sys
import textwrap

import pytest
from PIL import Image, ImageOps

import jpeg_fixtures as jf
from lanternquill import _native

MAX_SCANS = 300
CARRIERS = jf.CARRIERS


def convert(path, out):
    report = json.loads(_native._convert_json(str(path), str(out)))
    pages = [(out / page["svg"]).read_text(encoding="utf-8") for page in report["pages"]]
    return report, pages


def page_jpegs(svg):
    return [base64.b64decode(m) for m in re.findall(r'href="data:image/jpeg;base64,([^"]*)"', svg)]


def page_warnings(report):
    return [w for page in report["pages"] for w in page["warnings"]] + report["warnings"]


def one_page_jpeg(tmp_path, kind, data, name="p.jpg"):
    source = jf.carrier(kind, data, str(tmp_path / kind), name)
    report, pages = convert(source, tmp_path / (kind + "-out"))
    [jpeg] = [j for svg in pages for j in page_jpegs(svg)]
    return report, jpeg, pages[0]


# The timing runs in a process of its own, so that other cases and the interpreter's start
# stay out of it, in processor time (other work on the machine stretches wall time far more):
# the best of three conversions of each twin.
TIMING = textwrap.dedent("""
    import json, sys, time
    from lanternquill import _native
    def best(path, out):
        times = []
        for n in range(3):
            start = time.process_time()
            _native._convert_json(path, out + str(n))
            times.append(time.process_time() - start)
        return min(times)
    print(json.dumps([best(sys.argv[1], sys.argv[3]), best(sys.argv[2], sys.argv[4])]))
""")


@pytest.mark.lq_slow
@pytest.mark.parametrize("kind", CARRIERS)
def test_scan_bomb_ends_within_a_small_multiple_of_its_twin(tmp_path, kind):
    """The recipe's flat 2048 x 2048 progressive JPEG with its smallest scan repeated 10,000
    times took 118 times its six-scan twin as a .jpg and passed into HTML, PDF and ODT pages
    unchecked. Decoding stops at 300 scans; the page holds a stream encoded again from them,
    with a notice naming the count."""
    six = jf.carrier(kind, jf.scan_bomb(0), str(tmp_path / "six"))
    bomb = jf.carrier(kind, jf.scan_bomb(10000), str(tmp_path / "bomb"))
    run = subprocess.run([sys.executable, "-c", TIMING, six, bomb, str(tmp_path / "six-out"), str(tmp_path / "bomb-out")],
                         capture_output=True, text=True, check=True)
    six_time, bomb_time = json.loads(run.stdout)
    # Below 0.05 s a time is the noise of a loaded machine, and a ratio of two says nothing;
    # the fault took seconds.
    assert bomb_time < 20 * max(six_time, 0.05), (six_time, bomb_time)
    report, pages = convert(bomb, tmp_path / "check")
    [jpeg] = [j for svg in pages for j in page_jpegs(svg)]
    assert sum(1 for marker, _ in jf.segments(jpeg) if marker == 0xDA) <= MAX_SCANS
    assert any(re.search(r"holds 10006 scans, more than the 300 read; it was decoded from its first 300", w)
               for w in page_warnings(report)), page_warnings(report)


@pytest.mark.parametrize("kind, label", [
    ("jpg", "JPEG picture"), ("html", "local image p.jpg"), ("pdf", "PDF image Im1"),
    ("odt", "OpenDocument picture Pictures/p.jpg")])
def test_truncated_jpeg_is_encoded_again_with_a_notice(tmp_path, kind, label):
    """The recipe's first half of a 1024 x 1024 noise JPEG was kept as its cut bytes, with no
    notice, which a viewer draws with the lower half flat grey: what decoded is encoded
    again (the rest as the decoder fills it), with a notice naming the picture."""
    cut = jf.truncated(jf.noise_jpeg())
    report, jpeg, _ = one_page_jpeg(tmp_path, kind, cut)
    assert jpeg != cut
    picture = Image.open(io.BytesIO(jpeg))
    picture.load()  # the page's stream decodes in full
    assert picture.size == (1024, 1024)
    # The upper half is the noise as decoded; the lower half is what the decoder filled in.
    upper = picture.crop((0, 0, 1024, 400)).convert("L")
    assert max(upper.getextrema()) - min(upper.getextrema()) > 200
    notice = "does not decode in full (Premature end of JPEG file)"
    assert any(w.startswith(label + " " + notice) for w in page_warnings(report)), page_warnings(report)


def test_whole_jpeg_is_kept_without_a_notice(tmp_path):
    data = jf.noise_jpeg(side=256)
    for kind in CARRIERS:
        report, jpeg, _ = one_page_jpeg(tmp_path, kind, data)
        assert jpeg == data, kind
        assert not any("decode" in w or "scans" in w for w in page_warnings(report)), kind


def exif_photo():
    """The recipe: a 64 x 64 picture with a maker, a GPS position and a comment."""
    e = Image.Exif()
    e[0x010F] = "Maker"
    e[0x8825] = {1: "N", 2: (51.0, 30.0, 0.0)}
    return jf.jpeg(Image.new("RGB", (64, 64)), exif=e.tobytes(), comment=b"hello")


@pytest.mark.parametrize("kind", CARRIERS)
def test_kept_jpeg_leaves_its_metadata_out(tmp_path, kind):
    """A kept JPEG carried its Exif (maker, GPS position) and comment into the page: the page
    holds the compressed picture unchanged, without them."""
    data = exif_photo()
    assert b"Maker" in data and b"hello" in data
    report, jpeg, svg = one_page_jpeg(tmp_path, kind, data)
    assert jpeg == jf.without_metadata(data)
    assert b"Maker" not in jpeg and b"hello" not in jpeg and b"Exif" not in jpeg
    assert [marker for marker, _ in jf.segments(jpeg)] == [
        marker for marker, _ in jf.segments(data) if marker not in (0xE1, 0xFE)]


def test_icc_profile_stays(tmp_path):
    """The segments that change how the picture decodes stay: the ICC profile (and the Adobe
    colour transform) are kept where they stand while the Exif segment goes."""
    from PIL import ImageCms
    icc = ImageCms.ImageCmsProfile(ImageCms.createProfile("sRGB")).tobytes()
    data = jf.jpeg(Image.new("RGB", (64, 64), (10, 200, 30)), icc_profile=icc, exif=jf.exif(maker="M"))
    _, jpeg, _ = one_page_jpeg(tmp_path, "html", data)
    markers = [marker for marker, _ in jf.segments(jpeg)]
    assert 0xE2 in markers and 0xE1 not in markers
    assert Image.open(io.BytesIO(jpeg)).info["icc_profile"] == icc


def arrow(width=40, height=20):
    """A picture whose corners tell its orientation: red top-left quarter, blue top-right."""
    picture = Image.new("RGB", (width, height), (255, 255, 255))
    picture.paste((255, 0, 0), (0, 0, width // 2, height // 2))
    picture.paste((0, 0, 255), (width // 2, 0, width, height // 2))
    return picture


def render(svg_path, png_path):
    rsvg = shutil.which("rsvg-convert")
    if rsvg is None:
        pytest.skip("rsvg-convert is not installed")
    subprocess.run([rsvg, "--dpi-x", "72", "--dpi-y", "72", str(svg_path), "-o", str(png_path)], check=True)
    return Image.open(png_path).convert("RGB")


@pytest.mark.parametrize("orientation", range(1, 9))
def test_exif_orientation_turns_the_jpeg_page(tmp_path, orientation):
    """A JPEG with Orientation 6 (a phone's upright portrait) was drawn as stored on a landscape
    page: every orientation is applied, the page sized to the turned picture, the kept stream
    turned by the image's transform. The page as drawn matches the picture turned by the
    orientation (as viewers show it)."""
    picture = arrow()
    data = jf.jpeg(picture, quality=95, exif=jf.exif(orientation=orientation))
    source = tmp_path / "o.jpg"
    source.write_bytes(data)
    report, [svg] = convert(source, tmp_path / "out")
    turned = orientation >= 5
    page = report["pages"][0]
    assert (page["width_points"], page["height_points"]) == ((20, 40) if turned else (40, 20))
    assert page_jpegs(svg) == [jf.without_metadata(data)]
    expected = ImageOps.exif_transpose(Image.open(io.BytesIO(data))).convert("RGB")
    drawn = render(tmp_path / "out" / "page-0001.svg", tmp_path / "page.png")
    assert drawn.size == expected.size
    for x, y in [(3, 3), (expected.width - 4, 3), (3, expected.height - 4), (expected.width - 4, expected.height - 4)]:
        assert all(abs(a - b) < 40 for a, b in zip(drawn.getpixel((x, y)), expected.getpixel((x, y)))), (x, y)


def test_recipe_portrait_is_a_portrait_page(tmp_path):
    """The recipe: a 400 x 200 white JPEG with Orientation 6 gives a 200 x 400 pt page."""
    e = Image.Exif()
    e[0x0112] = 6
    source = tmp_path / "o.jpg"
    source.write_bytes(jf.jpeg(Image.new("RGB", (400, 200), "white"), exif=e.tobytes()))
    report, _ = convert(source, tmp_path / "out")
    assert (report["pages"][0]["width_points"], report["pages"][0]["height_points"]) == (200, 400)


def image_boxes(svg):
    """(width, height, transform) of each image element with a JPEG."""
    return [(float(w), float(h), t) for w, h, t in re.findall(
        r'<image [^>]*href="data:image/jpeg[^"]*" x="[^"]*" y="[^"]*" width="([^"]*)" height="([^"]*)" '
        r'transform="matrix\(([^)]*)\)"', svg)]


@pytest.mark.parametrize("kind", ["html", "odt", "md"])
def test_exif_orientation_turns_pictures_in_documents(tmp_path, kind):
    """Pictures embedded by HTML, Markdown and office documents are turned alike: the stored
    picture (400 x 200) stands in a portrait box, turned a quarter clockwise."""
    data = jf.jpeg(arrow(400, 200), exif=jf.exif(orientation=6))
    if kind == "md":
        folder = tmp_path / "md"
        folder.mkdir()
        (folder / "p.jpg").write_bytes(data)
        (folder / "doc.md").write_text("Text\n\n![photo](p.jpg)\n")
        source = folder / "doc.md"
    elif kind == "odt":
        # The frame is the size the office suite showed the picture at: upright, portrait.
        body = ('<text:p>x</text:p><text:p><draw:frame draw:name="P" svg:width="5cm" svg:height="10cm" '
                'text:anchor-type="paragraph"><draw:image xlink:href="Pictures/p.jpg"/></draw:frame></text:p>')
        import odf_builder
        source = tmp_path / "doc.odt"
        source.write_bytes(odf_builder.package("text", body, entries={"Pictures/p.jpg": data}))
    else:
        source = jf.carrier(kind, data, str(tmp_path / kind))
    _, pages = convert(source, tmp_path / "out")
    [(width, height, transform)] = [box for svg in pages for box in image_boxes(svg)]
    a, b, c, d = (float(v) for v in transform.split()[:4])
    # The node draws the stored landscape picture; the transform turns it a quarter clockwise.
    assert width > height and (a, b, c, d) == (0, 1, -1, 0)
