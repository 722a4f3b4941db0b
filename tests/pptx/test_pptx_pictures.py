"""Pictures, image fills, metafiles and media in PPTX decks built in the tests: parts typed by
their content, cropping with its clip, the notices of missing, external and oversized
pictures, EMF and WMF converted to SVG, video and audio posters and placeholders, and the
embedding budget of a page."""

import base64
import json
import re
import shutil
import struct
import subprocess
import xml.etree.ElementTree as ET

import pytest

from lanternquill import _native
from pptx_builder import build_pptx, slide_xml, sp, xfrm
from pptx_media_fixtures import JPEG, crop, emf, pic, png, wmf

SVG = "{http://www.w3.org/2000/svg}"
IMAGE_REL = "image"


def convert(tmp_path, slides, rels, parts, **options):
    data = build_pptx(slides, slide_rels={i: r for i, r in enumerate(rels)}, extra_parts=parts)
    source = tmp_path / "deck.pptx"
    source.write_bytes(data)
    out = tmp_path / "out"
    report = json.loads(_native._convert_json(str(source), str(out), **options))
    pages = [ET.fromstring((out / page["svg"]).read_bytes()) for page in report["pages"]]
    return [page["warnings"] for page in report["pages"]], pages


def one_slide(tmp_path, shapes, rels=(), parts=None):
    [warnings], [page] = convert(tmp_path, [slide_xml(shapes)], [list(rels)], parts or {})
    return warnings, page


def by_id(page, node_id):
    return next((e for e in page.iter() if e.get("id") == node_id), None)


def clip_of(page, element):
    """The clip of an element: its own, or that of the group the writer wraps it in."""
    if element.get("clip-path"):
        return element.get("clip-path")
    parents = {child: parent for parent in page.iter() for child in parent}
    parent = parents.get(element)
    return parent.get("clip-path") if parent is not None and parent.get("id") is None else None


def text_of(element):
    return "".join(t.text or "" for t in element.iter(SVG + "tspan"))


def href_of(element):
    return element.get("href") or element.get("{http://www.w3.org/1999/xlink}href")


def box_of(element):
    return tuple(round(float(element.get(k)), 2) for k in ("x", "y", "width", "height"))


def image_rel(target, rid="rId5"):
    return (rid, IMAGE_REL, target)


# ---- typing by content ----

@pytest.mark.parametrize("name, data, mime", [
    ("image1.jpg", png(), "image/png"),              # a PNG under a JPEG name
    ("image1.png", JPEG, "image/jpeg"),              # a JPEG under a PNG name
    ("image1.gif", b"not a known signature", "image/gif"),
    ("image1.bin", b"not a known signature", "image/png"),
    ("image1.webp", b"RIFF\x00\x00\x00\x00WEBPVP8 ", "image/webp"),
])
def test_picture_parts_are_typed_by_content_then_name(tmp_path, name, data, mime):
    warnings, page = one_slide(tmp_path, pic(), [image_rel(f"../media/{name}")], {f"ppt/media/{name}": data})
    image = by_id(page, "pptx-slide-1-1")
    assert image.tag == SVG + "image" and warnings == []
    assert href_of(image) == f"data:{mime};base64," + base64.b64encode(data).decode()
    assert box_of(image) == (10, 20, 100, 50)
    assert image.get("data-content-kind") == "image"


def test_jpeg_picture_is_kept_through_the_shared_jpeg_path(tmp_path):
    """A slide's JPEG loses its Exif and comment, keeps its compressed picture, and its
    orientation turns it within the frame (a portrait frame holding a landscape stream)."""
    import io
    from PIL import Image
    import jpeg_fixtures
    e = Image.Exif()
    e[0x0112] = 6
    e[0x010F] = "Maker"
    out = io.BytesIO()
    Image.new("RGB", (40, 20), (0, 90, 200)).save(out, "JPEG", exif=e.tobytes(), comment=b"hello")
    data = out.getvalue()
    warnings, page = one_slide(tmp_path, pic(frame=(10, 20, 50, 100)), [image_rel("../media/p.jpg")],
                               {"ppt/media/p.jpg": data})
    image = by_id(page, "pptx-slide-1-1")
    assert warnings == []
    assert href_of(image) == "data:image/jpeg;base64," + base64.b64encode(jpeg_fixtures.without_metadata(data)).decode()
    # The stored 40 x 20 stream is drawn 100 x 50 and turned a quarter into the 50 x 100 frame.
    assert (image.get("width"), image.get("height")) == ("100", "50")
    assert image.get("transform").startswith("matrix(0 1 -1 0 ")


def test_cut_jpeg_picture_is_encoded_again_with_a_notice(tmp_path):
    import jpeg_fixtures
    cut = jpeg_fixtures.truncated(jpeg_fixtures.noise_jpeg(side=256))
    warnings, page = one_slide(tmp_path, pic(), [image_rel("../media/cut.jpg")], {"ppt/media/cut.jpg": cut})
    assert href_of(by_id(page, "pptx-slide-1-1")) != "data:image/jpeg;base64," + base64.b64encode(cut).decode()
    assert warnings == ["picture ppt/media/cut.jpg does not decode in full (Premature end of JPEG file); what "
                        "decoded was encoded again"]


def test_svg_blip_wins_and_is_typed_by_its_name(tmp_path):
    svg = b'<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 1 1"><rect width="1" height="1"/></svg>'
    ext = ('<a:extLst><a:ext uri="{96DAC541-7B7A-43D3-8B79-37D633B846F1}"><asvg:svgBlip '
           'xmlns:asvg="http://schemas.microsoft.com/office/drawing/2016/SVG/main" r:embed="rId6"/></a:ext></a:extLst>')
    rels = [image_rel("../media/image1.png"), image_rel("../media/image2.svg", "rId6")]
    _, page = one_slide(tmp_path, pic(blip_extra=ext), rels,
                        {"ppt/media/image1.png": png(), "ppt/media/image2.svg": svg})
    assert href_of(by_id(page, "pptx-slide-1-1")).startswith("data:image/svg+xml;base64,")


def test_alpha_mod_fix_draws_the_picture_translucent(tmp_path):
    rels = [image_rel("../media/image1.png")]
    _, page = one_slide(tmp_path, pic(blip_extra='<a:alphaModFix amt="25000"/>'), rels,
                        {"ppt/media/image1.png": png()})
    assert by_id(page, "pptx-slide-1-1").get("opacity") == "0.25"


# ---- cropping ----

def test_crop_widens_the_image_and_clips_it_to_the_shape_box(tmp_path):
    frame = (0, 0, 100, 100)
    shapes = pic(frame=frame, fill_extra=crop(l=25000)) + pic(frame=frame, fill_extra=crop(t=10000, b=10000))
    _, page = one_slide(tmp_path, shapes, [image_rel("../media/image1.png")], {"ppt/media/image1.png": png()})
    first, second = by_id(page, "pptx-slide-1-1"), by_id(page, "pptx-slide-1-2")
    assert box_of(first) == (-33.33, 0, 133.33, 100)
    assert box_of(second) == (0, -12.5, 100, 125)
    assert clip_of(page, first) == "url(#pptx-picture-crop-slide-1)"
    assert clip_of(page, second) == "url(#pptx-picture-crop-slide-2)"
    clip = by_id(page, "pptx-picture-crop-slide-1")
    assert clip.tag == SVG + "clipPath" and clip.find(SVG + "path").get("d") == "M 0 0 H 100 V 100 H 0 Z"


@pytest.mark.parametrize("rect, reason", [
    (crop(l=50000, r=50000), "srcRect leaves less than 0.01% visible image area"),
    (crop(t=1100000), "srcRect crop value exceeds the bounded \u00b11000% range"),
    (crop(l=-999000000), "srcRect crop value exceeds the bounded \u00b11000% range"),
])
def test_unusable_crops_are_ignored_with_their_reason(tmp_path, rect, reason):
    warnings, page = one_slide(tmp_path, pic(name="Photo", fill_extra=rect), [image_rel("../media/image1.png")],
                               {"ppt/media/image1.png": png()})
    assert warnings == [f"picture Photo crop was ignored: {reason}"]
    image = by_id(page, "pptx-slide-1-1")
    assert box_of(image) == (10, 20, 100, 50) and clip_of(page, image) is None
    assert page.find(f".//{SVG}clipPath") is None


def test_cropped_picture_with_shadow_is_a_group_around_the_clipped_image(tmp_path):
    shadow = '<a:effectLst><a:outerShdw blurRad="38100" dist="38100" dir="2700000"><a:srgbClr val="000000"/>' \
             '</a:outerShdw></a:effectLst>'
    _, page = one_slide(tmp_path, pic(fill_extra=crop(r=50000), sppr=shadow), [image_rel("../media/image1.png")],
                        {"ppt/media/image1.png": png()})
    group = by_id(page, "pptx-slide-1-1")
    assert group.tag == SVG + "g" and group.get("filter")
    [image] = list(group.iter(SVG + "image"))
    assert image.get("id") == "pptx-slide-1-1-source"
    assert clip_of(page, image) == "url(#pptx-picture-crop-slide-1)" and image.get("filter") is None


# ---- missing, external and unknown pictures ----

@pytest.mark.parametrize("shape, rels, parts, notice, clip", [
    (pic(fill_extra=crop(l=10000)), [image_rel("../media/gone.png")], {},
     "picture part ppt/media/gone.png is missing", True),
    (pic(link=True), [("rId5", IMAGE_REL, "https://example.invalid/cat.png", True)], {},
     "external picture https://example.invalid/cat.png was not fetched", False),
    (pic(rid="rId9"), [], {}, "picture relationship rId9 is missing", False),
    (pic(rid=None), [], {}, "picture relationship  is missing", False),
])
def test_pictures_that_cannot_be_drawn(tmp_path, shape, rels, parts, notice, clip):
    warnings, page = one_slide(tmp_path, shape, rels, parts)
    assert warnings == [notice]
    assert page.find(f".//{SVG}image") is None and by_id(page, "pptx-slide-1-1") is None
    assert (by_id(page, "pptx-picture-crop-slide-1") is not None) == clip


# ---- metafiles ----

def embedded_svg(image):
    prefix = "data:image/svg+xml;base64,"
    assert href_of(image).startswith(prefix)
    return ET.fromstring(base64.b64decode(href_of(image)[len(prefix):]))


@pytest.mark.parametrize("name, data", [
    ("image1.emf", emf()),
    ("image1.wmf", wmf()),
    ("image1.wmf", wmf(placeable=False)),
    ("image1.png", emf()),  # typed by its content
])
def test_metafiles_are_converted_to_scalable_svg(tmp_path, name, data):
    warnings, page = one_slide(tmp_path, pic(), [image_rel(f"../media/{name}")], {f"ppt/media/{name}": data})
    image = by_id(page, "pptx-slide-1-1")
    assert warnings == []
    assert image.get("data-content-kind") == "converted-metafile-image"
    drawing = embedded_svg(image)
    assert drawing.tag == SVG + "svg" and drawing.get("viewBox")
    assert box_of(image) == (10, 20, 100, 50)


def test_compressed_metafile_is_inflated(tmp_path):
    import gzip
    _, page = one_slide(tmp_path, pic(), [image_rel("../media/image1.emz")],
                        {"ppt/media/image1.emz": gzip.compress(emf())})
    assert embedded_svg(by_id(page, "pptx-slide-1-1")).tag == SVG + "svg"


def placeholder_of(page, node_id="pptx-slide-1-1"):
    frame = by_id(page, f"{node_id}-unsupported-image-placeholder")
    label = by_id(page, f"{node_id}-unsupported-image-label")
    return frame, label


@pytest.mark.parametrize("name, data, reason", [
    ("image1.emf", emf(eof=False), "EMF data ends without its end-of-file record"),
    ("image1.emf", emf(records=struct.pack("<II", 43, 4000)), "EMF record 2 runs past the end of the data"),
    ("image1.emf", b"\x01\x00\x00\x00" + b"\x00" * 100, "EMF header is missing or damaged"),
    ("image1.wmf", b"\x01\x00\x09\x00" + b"\x00" * 30, "WMF header is missing or damaged"),
    ("image1.emz", b"\x1f\x8b\x08\x00garbage", "compressed EMF data is damaged"),
])
def test_broken_metafiles_draw_the_dashed_placeholder(tmp_path, name, data, reason):
    warnings, page = one_slide(tmp_path, pic(), [image_rel(f"../media/{name}")], {f"ppt/media/{name}": data})
    label = "EMF" if name.endswith(("emf", "emz")) else "WMF"
    assert warnings == [f"picture ppt/media/{name} uses {label} but conversion failed ({reason}); "
                        "a static placeholder was rendered"]
    frame, text = placeholder_of(page)
    assert frame.get("fill") == "#F3F4F6" and frame.get("stroke") == "#9CA3AF"
    assert frame.get("stroke-dasharray") == "4 3" and frame.get("d") == "M 10 20 H 110 V 70 H 10 Z"
    assert text_of(text) == f"{label} preview unavailable"
    assert (float(text.get("x")), float(text.get("y"))) == (60, 49)
    assert page.find(f".//{SVG}image") is None


def test_metafile_over_the_conversion_limit_is_not_converted(tmp_path):
    big = emf(records=struct.pack("<II", 70, 13 * 1024 * 1024) + b"\x00" * (13 * 1024 * 1024 - 8))
    warnings, page = one_slide(tmp_path, pic(), [image_rel("../media/image1.emf")], {"ppt/media/image1.emf": big})
    assert warnings == ["picture ppt/media/image1.emf uses EMF and exceeds the 12582912-byte conversion limit; "
                        "a static placeholder was rendered"]
    frame, text = placeholder_of(page)
    assert frame is not None and text_of(text) == "EMF preview unavailable"
    assert frame.get("data-content-kind") == "unsupported-vector-image-placeholder"


# ---- video and audio ----

def media_pic(kind="video", rid="rId7", blip="rId5", link=True):
    element = (f'<a:{kind}File r:link="{rid}"/>' if link else f'<p14:media xmlns:p14="http://schemas.microsoft.com/'
               f'office/powerpoint/2010/main" r:embed="{rid}"/>')
    nv = f"<p:nvPr>{element}</p:nvPr>"
    return pic(rid=blip, name="Clip", nv_pr=nv)


@pytest.mark.parametrize("shape, rels, notice, drawn", [
    (media_pic(), [image_rel("../media/poster.png"), ("rId7", "video", "../media/clip.mp4")],
     "embedded video ppt/media/clip.mp4 was rendered as a static poster; playback is unavailable in SVG", "image"),
    (media_pic(kind="audio"), [image_rel("../media/poster.png"), ("rId7", "audio", "https://x.invalid/a.mp3", True)],
     "external audio https://x.invalid/a.mp3 was rendered as a static poster; playback is unavailable in SVG",
     "image"),
    (media_pic(blip="rId8"), [("rId7", "video", "../media/clip.mp4")],
     "embedded video ppt/media/clip.mp4 was rendered as a static poster; playback is unavailable in SVG", "Video"),
    (media_pic(kind="audio", blip="rId8"), [], "audio relationship rId7 is missing; a static placeholder was rendered",
     "Audio"),
    (media_pic(link=False, blip="rId8"), [], "video relationship rId7 is missing; a static placeholder was rendered",
     "Video"),
])
def test_media_is_a_poster_or_a_placeholder(tmp_path, shape, rels, notice, drawn):
    warnings, page = one_slide(tmp_path, shape, rels, {"ppt/media/poster.png": png()})
    assert warnings == [notice]
    if drawn == "image":
        poster = by_id(page, "pptx-slide-1-1")
        assert poster.tag == SVG + "image" and poster.get("data-content-kind").endswith("-poster")
        assert by_id(page, "pptx-slide-1-1-placeholder") is None
    else:
        frame = by_id(page, "pptx-slide-1-1-placeholder")
        label = by_id(page, "pptx-slide-1-1-placeholder-label")
        assert frame.get("fill") == "#E6E6E6" and frame.get("stroke") == "#7A7A7A"
        assert frame.get("data-content-kind") == f"{drawn.lower()}-placeholder"
        assert text_of(label) == drawn
        assert page.find(f".//{SVG}image") is None


# ---- image fills ----

def test_image_filled_ellipse_is_clipped_then_outlined_without_its_shadow(tmp_path):
    blip = '<a:blipFill><a:blip r:embed="rId5"/><a:stretch><a:fillRect/></a:stretch></a:blipFill>'
    shadow = '<a:effectLst><a:outerShdw dist="38100" dir="2700000"><a:srgbClr val="000000"/></a:outerShdw></a:effectLst>'
    shape = sp("Oval", frame=xfrm(0, 0, 100, 50), geom='<a:prstGeom prst="ellipse"><a:avLst/></a:prstGeom>',
               fill=blip, line='<a:ln w="12700"><a:solidFill><a:srgbClr val="0000FF"/></a:solidFill></a:ln>',
               extra_sppr=shadow)
    warnings, page = one_slide(tmp_path, shape, [image_rel("../media/image1.png")], {"ppt/media/image1.png": png()})
    assert warnings == []
    # The shadow sits on a group around the clipped image, and leaves the outline.
    group = by_id(page, "pptx-slide-1-1-image")
    image = by_id(page, "pptx-slide-1-1-image-source")
    outline = by_id(page, "pptx-slide-1-1")
    assert group.tag == SVG + "g" and group.get("filter") and group.get("data-content-kind") == "shape-image"
    assert clip_of(page, image) == "url(#pptx-image-shape-clip-slide-1)"
    assert outline.get("fill") == "none" and outline.get("stroke") == "#0000FF" and outline.get("filter") is None
    order = [e.get("id") for e in page.iter() if e.get("id") in ("pptx-slide-1-1-image", "pptx-slide-1-1")]
    assert order == ["pptx-slide-1-1-image", "pptx-slide-1-1"]
    clip_path = by_id(page, "pptx-image-shape-clip-slide-1").find(SVG + "path").get("d")
    assert clip_path == "M 0 25 A 50 25 0 1 0 100 25 A 50 25 0 1 0 0 25 Z"


@pytest.mark.parametrize("rels, parts, geom, notice", [
    ([], {}, "rect", "shape image relationship rId5 is missing"),
    ([image_rel("../media/gone.png")], {}, "rect", "shape image part ppt/media/gone.png is missing"),
    ([image_rel("../media/image1.png")], {"ppt/media/image1.png": png()}, "noSuchPreset",
     "image-filled shape Box uses an approximated clip geometry"),
])
def test_image_fills_that_fall_back(tmp_path, rels, parts, geom, notice):
    blip = '<a:blipFill><a:blip r:embed="rId5"/></a:blipFill>'
    shape = sp("Box", frame=xfrm(0, 0, 100, 50), geom=f'<a:prstGeom prst="{geom}"><a:avLst/></a:prstGeom>', fill=blip)
    warnings, page = one_slide(tmp_path, shape, rels, parts)
    assert notice in warnings
    assert (by_id(page, "pptx-slide-1-1-image") is not None) == bool(parts)


# ---- backgrounds ----

def test_background_picture_is_drawn_under_the_shapes(tmp_path):
    bg = ('<p:bgPr><a:blipFill><a:blip r:embed="rId5"/>' + crop(b=50000) +
          '<a:stretch><a:fillRect/></a:stretch></a:blipFill><a:effectLst/></p:bgPr>')
    data = build_pptx([slide_xml(sp("S", frame=xfrm(0, 0, 10, 10), fill='<a:solidFill><a:srgbClr val="FF0000"/>'
                                    "</a:solidFill>"), background=bg)],
                      slide_rels={0: [image_rel("../media/bg.jpg")]}, extra_parts={"ppt/media/bg.jpg": JPEG})
    (tmp_path / "deck.pptx").write_bytes(data)
    report = json.loads(_native._convert_json(str(tmp_path / "deck.pptx"), str(tmp_path / "out")))
    page = ET.fromstring((tmp_path / "out" / report["pages"][0]["svg"]).read_bytes())
    image = by_id(page, "pptx-slide-1-background-image")
    assert image.get("data-content-kind") == "background" and href_of(image).startswith("data:image/jpeg;base64,")
    assert box_of(image) == (0, 0, 720, 1080)
    ids = [e.get("id") for e in page.iter() if (e.get("id") or "").startswith("pptx-slide-1-")]
    assert ids.index("pptx-slide-1-background-image") < ids.index("pptx-slide-1-1")


def background_deck(effects, picture=None):
    bg = (f'<p:bgPr><a:blipFill><a:blip r:embed="rId5">{effects}</a:blip>'
          '<a:stretch><a:fillRect/></a:stretch></a:blipFill><a:effectLst/></p:bgPr>')
    return build_pptx([slide_xml("", background=bg)], slide_rels={0: [image_rel("../media/bg.png")]},
                      extra_parts={"ppt/media/bg.png": picture or png(4, 4, (200, 200, 200))})


@pytest.mark.parametrize("effects, rgb", [
    # A light grey photo under a dark blue duotone comes out dark blue.
    ('<a:duotone><a:srgbClr val="000040"/><a:srgbClr val="4040C0"/></a:duotone>', (50, 50, 164)),
    ('<a:grayscl/>', (200, 200, 200)),
    ('', (200, 200, 200)),
])
def test_background_picture_takes_the_colour_effects_of_its_blip(tmp_path, effects, rgb):
    image = pytest.importorskip("PIL.Image")
    if not shutil.which("rsvg-convert"):
        pytest.skip("rsvg-convert is not installed")
    (tmp_path / "deck.pptx").write_bytes(background_deck(effects))
    report = json.loads(_native._convert_json(str(tmp_path / "deck.pptx"), str(tmp_path / "out")))
    svg = tmp_path / "out" / report["pages"][0]["svg"]
    subprocess.run(["rsvg-convert", "-w", "96", "-o", str(tmp_path / "page.png"), str(svg)], check=True)
    with image.open(tmp_path / "page.png") as picture:
        centre = picture.convert("RGB").getpixel((48, 36))
    assert all(abs(a - b) <= 3 for a, b in zip(centre, rgb)), centre


# ---- embedding budget ----

def test_one_large_part_referenced_many_times_is_embedded_under_the_page_budget(tmp_path):
    big = png() + b"\x00" * (9 * 1024 * 1024)  # 12 MiB of Base64 for each reference
    shapes = "".join(pic(name=f"P{i}") for i in range(3))
    rels = [image_rel("../media/big.png")]
    warnings, pages = convert(tmp_path, [slide_xml(shapes), slide_xml(pic() + pic())], [rels, rels],
                              {"ppt/media/big.png": big})
    assert warnings[0] == ["picture ppt/media/big.png exceeds the picture embedding budget; "
                           "a static placeholder was rendered"]
    assert [e.get("id") for e in pages[0].iter(SVG + "image")] == ["pptx-slide-1-1", "pptx-slide-1-2"]
    assert text_of(by_id(pages[0], "pptx-slide-1-3-unsupported-image-label")) == "PNG preview unavailable"
    # The page budget starts again on the next slide.
    assert warnings[1] == [] and len(list(pages[1].iter(SVG + "image"))) == 2
