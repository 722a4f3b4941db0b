"""DICOM Part 10 images end to end: pages per frame with their display values (rescale,
window, MONOCHROME1, palette, planar colour), warnings, the budgeted walk and the messages."""

import struct
import zlib

import pytest

from dicom_fixture_writer import (CT_IMAGE, RLE_LOSSLESS, SECONDARY_CAPTURE, el, encapsulated_pixels, file_meta, image,
                                  part10, rle_frame, seq, us)
from imaging_case_helpers import SVG, convert, error_of, image_node, opj_compress, page_warnings, png_pixels

W1 = ("DICOM patient/study metadata is not written to SVG; burned-in pixel annotations are not removed, so this "
      "preview is not de-identification")
W2 = ("DICOM patient orientation and physical pixel spacing are not applied; frames retain their stored pixel "
      "orientation and size")
W3 = "DICOM samples are converted to 8-bit display images using the available Modality/VOI transformations"


def flat(root):
    return [v for row in png_pixels(root)[3] for v in row]


def test_three_frames_pages_and_warnings(tmp_path):
    frames = [bytes([0, 255, 10 * k, 20]) for k in range(1, 4)]
    report, pages = convert(tmp_path, "m.dcm", image(2, 2, b"".join(frames), frames="3"))
    w4 = "DICOM multi-frame image was emitted as 3 sequential SVG pages"
    assert report["warnings"] == [W1, W2, w4]
    assert [p.find(SVG + "title").text for p in pages] == ["DICOM Image Frame 1", "DICOM Image Frame 2",
                                                           "DICOM Image Frame 3"]
    assert pages[1].find(SVG + "desc").text == "DICOM image frame 2 (2x2)"
    assert [image_node(p).get("id") for p in pages] == ["dicom-frame-1", "dicom-frame-2", "dicom-frame-3"]
    assert all(page_warnings(p) == [W1, W2, w4] for p in pages)
    # Without a window each frame is stretched between its own minimum and maximum (here 0 and 255).
    assert [flat(p) for p in pages] == [list(f) for f in frames]


def ct(values, window=True, photometric="MONOCHROME2"):
    extra = el(0x28, 0x1050, "DS", "40") + el(0x28, 0x1051, "DS", "400") if window else b""
    extra += el(0x28, 0x1052, "DS", "-1024") + el(0x28, 0x1053, "DS", "1")
    return image(1, len(values), struct.pack("<%dH" % len(values), *values), bits=16, stored=12,
                 photometric=photometric, extra_after=extra, sop_class=CT_IMAGE)


def test_ct_window_and_rescale(tmp_path):
    report, (page,) = convert(tmp_path, "ct.dcm", ct([0, 863, 1064, 1265, 2000]))
    assert report["warnings"] == [W1, W2, W3]
    low, below, centre, above, high = flat(page)
    assert (low, below, above, high) == (0, 0, 255, 255)
    assert 126 <= centre <= 129


def test_min_max_stretch_monochrome1_inverse_and_constant(tmp_path):
    _, (m2,) = convert(tmp_path, "a.dcm", ct([100, 200, 300], window=False))
    _, (m1,) = convert(tmp_path, "b.dcm", ct([100, 200, 300], window=False, photometric="MONOCHROME1"))
    assert flat(m2) == [0, 128, 255]
    assert flat(m1) == [255 - v for v in flat(m2)]
    _, (flat_page,) = convert(tmp_path, "c.dcm", ct([500, 500], window=False))
    assert flat(flat_page) == [0, 0]
    _, (flat_m1,) = convert(tmp_path, "d.dcm", ct([500, 500], window=False, photometric="MONOCHROME1"))
    assert flat(flat_m1) == [255, 255]


def mr_ramp(window):
    """A 64 x 64 signed 16-bit MR whose pixels are (row + column) * 7, with a window of (centre, width)
    as strings, or none."""
    values = [(y + x) * 7 for y in range(64) for x in range(64)]
    extra = el(0x28, 0x1050, "DS", window[0]) + el(0x28, 0x1051, "DS", window[1]) if window else b""
    return image(64, 64, struct.pack("<4096h", *values), bits=16, stored=16, representation=1, extra_after=extra)


@pytest.mark.parametrize("window, notice", [
    (None, None),
    (("0", "0"), "DICOM VOI window (center 0, width 0) has a width below 1 and was ignored; "
                 "the frame is shown from its minimum to its maximum"),
    (("40", "0"), "DICOM VOI window (center 40, width 0) has a width below 1 and was ignored; "
                  "the frame is shown from its minimum to its maximum"),
    (("40", "-5"), "DICOM VOI window (center 40, width -5) has a width below 1 and was ignored; "
                   "the frame is shown from its minimum to its maximum"),
])
def test_window_below_width_one_is_ignored(tmp_path, window, notice):
    """A width below 1 is no window: the frame shows its own range, the 0..255 ramp, as without one."""
    report, (page,) = convert(tmp_path, "mr.dcm", mr_ramp(window))
    rows = png_pixels(page)[3]
    assert (rows[0][0], rows[63][63]) == (0, 255)
    assert 126 <= rows[32][31] <= 129
    assert (notice in report["warnings"]) if notice else not any("VOI window" in w for w in report["warnings"])


def test_palette_color_image_becomes_rgb(tmp_path):
    lut = {0: [0, 65535, 0, 32768], 1: [0, 0, 65535, 32768], 2: [65535, 0, 0, 32768]}
    extra = b""
    for k in range(3):
        extra += el(0x28, 0x1101 + k, "US", struct.pack("<3H", 4, 0, 16))
    for k in range(3):
        extra += el(0x28, 0x1201 + k, "OW", struct.pack("<4H", *lut[k]))
    report, (page,) = convert(tmp_path, "p.dcm", image(1, 4, bytes([0, 1, 2, 3]), photometric="PALETTE COLOR",
                                                        extra_after=extra))
    assert png_pixels(page)[2] == 2
    assert flat(page) == [0, 0, 255, 255, 0, 0, 0, 255, 0, 128, 128, 128]


def test_rgb_planar_configurations_agree(tmp_path):
    pixels = [(10, 20, 30), (40, 50, 60)]
    inter = bytes(v for p in pixels for v in p)
    planar = bytes(p[k] for k in range(3) for p in pixels)
    _, (a,) = convert(tmp_path, "i.dcm", image(1, 2, inter, samples=3, photometric="RGB", planar=0))
    _, (b,) = convert(tmp_path, "j.dcm", image(1, 2, planar, samples=3, photometric="RGB", planar=1))
    assert flat(a) == flat(b) == list(inter)


@pytest.mark.parametrize("channels, bits", [(1, 8), (3, 8), (1, 16), (3, 16)])
def test_rle_frames_equal_their_uncompressed_images(tmp_path, channels, bits):
    """RLE segments are each sample's bytes, most significant first: red stays red at 16 bits
    (once drawn green, with green blue and blue red)."""
    colours = [(65535, 0, 0), (0, 65535, 0), (0, 0, 65535), (30000, 40000, 50000)]
    values = [c[k] for c in colours for k in range(channels)]
    if bits == 8:
        values = [v >> 8 for v in values]
    stored = struct.pack("<%d%s" % (len(values), "B" if bits == 8 else "H"), *values)
    photometric = "RGB" if channels == 3 else "MONOCHROME2"
    _, (plain,) = convert(tmp_path, "plain.dcm", image(1, 4, stored, samples=channels, bits=bits,
                                                        photometric=photometric))
    frame = rle_frame(stored, channels, bits // 8)
    _, (rle,) = convert(tmp_path, "rle.dcm", image(1, 4, b"", samples=channels, bits=bits, photometric=photometric,
                                                    transfer_syntax=RLE_LOSSLESS,
                                                    pixel_element=encapsulated_pixels([frame])))
    assert flat(rle) == flat(plain)
    if channels == 3:
        assert flat(rle)[:9] == [255, 0, 0, 0, 255, 0, 0, 0, 255]


def test_rle_frame_of_the_wrong_segment_count_is_refused(tmp_path):
    frame = rle_frame(bytes(4), 1, 1)
    message = error_of(tmp_path, "r.dcm", image(1, 4, b"", samples=3, photometric="RGB", transfer_syntax=RLE_LOSSLESS,
                                                pixel_element=encapsulated_pixels([frame])))
    assert message == ("unsupported input: DICOM pixel data cannot be decoded: frame 1 has 1 RLE segments; "
                       "expected 3")


JPEG_LS = "1.2.840.10008.1.2.4.80"
# Lossless JPEG-LS codestreams (written by an encoder) of the images built beside them below:
# a 4 x 4 grey image; the same size at 12 of 16 bits, with a preset-parameters segment; a
# 5 x 5 RGB image coded without interleaving (three scans, one per component).
JLS_GREY = bytes.fromhex("ffd8fff7000b080004000401011100ffda000801010000000080000a0000527000001d600003140000180ee40360"
                         "00001d648468ffd9")
JLS_GREY16 = bytes.fromhex("ffd8fff7000b100004000401011100fff8000d01ffff0012004301140040ffda0008010100000000931531"
                           "530c38c26326201ce44eb8010013150e30988073d800ffd9")
JLS_RGB = bytes.fromhex("ffd8fff70011080005000503011100021100031100ffda00080101000000008000a00056ed400000770000ce1b"
                        "0001804728078000003b9dba72833d0b7d80ffda000801020000000000000200015b80015a800000ee4000001dcf"
                        "8000616fd4a389b7e3b386cdc0ffda0008010300000000000001a90002b76a0005000001dc9000000770000c2dfcf5"
                        "417e6cfa70d7f160ffd9")


@pytest.mark.parametrize("frame, size, pixels, attributes", [
    (JLS_GREY, 4, bytes((i * 37) % 256 for i in range(16)), {}),
    (JLS_GREY16, 4, b"".join(struct.pack("<H", (i * 611) % 4096) for i in range(16)), {"bits": 16, "stored": 12}),
    (JLS_RGB, 5, bytes((i * 29) % 256 for i in range(75)), {"samples": 3, "photometric": "RGB", "planar": 1}),
    (JLS_GREY, 4, bytes((i * 37) % 256 for i in range(16)) * 2, {"frames": "2"}),
], ids=["grey", "grey-12-bit", "rgb-planes", "two-frames"])
def test_jpeg_ls_frames_equal_their_uncompressed_images(tmp_path, frame, size, pixels, attributes):
    _, expected = convert(tmp_path, "plain.dcm", image(size, size, pixels, **attributes))
    frames = int(attributes.get("frames", 1))
    _, pages = convert(tmp_path, "jls.dcm", image(size, size, b"", transfer_syntax=JPEG_LS,
                                                  pixel_element=encapsulated_pixels([frame] * frames), **attributes))
    assert len(pages) == frames
    assert [png_pixels(p) for p in pages] == [png_pixels(p) for p in expected]


GREY_HEADER = JLS_GREY[:25]  # start of image, frame header and scan header


@pytest.mark.parametrize("fragments, rows, frames, reason", [
    ([b"\xff\x4f\xff\x51\0\x29"], 4, None, "frame 1 is not a JPEG-LS codestream"),
    ([b"\xff\xd8" + b"\x55" * 6000], 4, None, "frame 1 has no valid JPEG-LS header"),
    ([GREY_HEADER + b"\xff\x00" * 3000 + b"\xff\xd9"], 4, None, "frame 1 JPEG-LS data is damaged"),
    ([GREY_HEADER + b"\xff\xd9"], 4, None, "frame 1 JPEG-LS data is damaged"),
    ([JLS_GREY], 5, None, "frame 1 dimensions 4x4 do not match declared 4x5"),
    ([JLS_RGB], 5, None, "frame 1 dimensions 5x5 do not match declared 4x5"),
    ([JLS_GREY, JLS_GREY[:-2]], 4, "2", "frame 2 JPEG-LS data is cut short"),
], ids=["jpeg-2000", "no-header", "bad-scan", "empty-scan", "other-size", "other-components", "second-frame-cut"])
def test_damaged_jpeg_ls_frames_are_refused_by_frame(tmp_path, fragments, rows, frames, reason):
    data = image(rows, 4, b"", frames=frames, transfer_syntax=JPEG_LS, pixel_element=encapsulated_pixels(fragments))
    assert error_of(tmp_path, "d.dcm", data) == "unsupported input: DICOM pixel data cannot be decoded: " + reason


def test_oversized_private_element_is_skipped_with_a_notice(tmp_path):
    blob = el(0x0009, 0x0010, "LO", "VENDOR") + el(0x0009, 0x1010, "OB", b"\0" * (9 * 1024 * 1024))
    report, (page,) = convert(tmp_path, "v.dcm", image(1, 2, bytes([0, 255]), extra=blob))
    notice = "DICOM private element Tag(0x0009, 0x1010) of 9437184 bytes exceeds 8388608 bytes and was skipped"
    assert report["warnings"][-1] == notice and notice in page_warnings(page)


def test_icc_profile_and_plus_sign_frames(tmp_path):
    icc = el(0x28, 0x2000, "OB", b"")
    report, pages = convert(tmp_path, "icc.dcm", image(1, 1, b"\1\2\3", frames="+3", extra_after=icc))
    assert len(pages) == 3 and report["warnings"][-1] == "DICOM ICC color profile is not applied"


def test_jpeg2000_frames(tmp_path):
    stream = opj_compress(tmp_path, "f.j2k", 4, 2, [0, 40, 80, 120, 160, 200, 240, 255])
    ts = "1.2.840.10008.1.2.4.90"
    _, (page,) = convert(tmp_path, "j.dcm", image(2, 4, b"", transfer_syntax=ts,
                                                  pixel_element=encapsulated_pixels([stream])))
    assert flat(page) == [0, 40, 80, 120, 160, 200, 240, 255]
    message = error_of(tmp_path, "k.dcm", image(2, 5, b"", transfer_syntax=ts,
                                                pixel_element=encapsulated_pixels([stream])))
    assert message == "invalid input: DICOM JPEG 2000 frame 1 dimensions 4x2 do not match declared 5x2"
    message = error_of(tmp_path, "l.dcm", image(2, 4, b"", frames="2", transfer_syntax=ts,
                                                pixel_element=encapsulated_pixels([stream, b"ab", b"cd"])))
    assert message == "invalid input: DICOM JPEG 2000 frame 2 could not be assembled from its fragments"
    # A 16-bit codestream of 12-bit samples (as encoders write them) renders; one deeper than
    # the allocated bits does not.
    wide = opj_compress(tmp_path, "w.j2k", 2, 1, [0, 4095], maxval=65535)
    _, (page,) = convert(tmp_path, "w.dcm", image(1, 2, b"", bits=16, stored=12, transfer_syntax=ts,
                                                  pixel_element=encapsulated_pixels([wide])))
    assert flat(page) == [0, 255]
    message = error_of(tmp_path, "d.dcm", image(1, 2, b"", bits=8, stored=8, transfer_syntax=ts,
                                                pixel_element=encapsulated_pixels([wide])))
    assert message == ("invalid input: DICOM JPEG 2000 component precision or signedness does not match Image Pixel "
                       "attributes")


J2K_MISMATCH = ("DICOM JPEG 2000 codestream precision or signedness differs from Bits Stored or Pixel Representation; "
                "the frames were decoded as the codestream declares")
J2K_PATTERNS = ("DICOM JPEG 2000 codestream precision or signedness differs from Bits Stored or Pixel "
                "Representation; its unsigned samples were read as two's complement at Bits Stored")
J2K_WRAPPED = "DICOM JPEG 2000 frames hold whole JP2 files instead of raw codestreams; their codestreams were read"


@pytest.mark.parametrize("name, samples, maxval, attributes, warning, drawn", [
    # A 12-bit codestream under Bits Stored 16.
    ("n.j2k", [0, 1000, 4095], 4095, {"bits": 16, "stored": 16}, J2K_MISMATCH, [0, 62, 255]),
    # An 8-bit unsigned codestream of a signed 12-bit Bits Stored: its 8-bit samples are drawn
    # as the codestream declares.
    ("u.j2k", [0, 100, 200], 255, {"representation": 1, "bits": 16, "stored": 12}, J2K_MISMATCH, [0, 128, 255]),
    # An unsigned codestream at the precision of a signed Bits Stored holds two's-complement
    # patterns: 200 is -56, the darkest of the three.
    ("s.j2k", [0, 100, 200], 255, {"representation": 1}, J2K_PATTERNS, [92, 255, 0]),
    # A fragment that is a whole JP2 file: its jp2c codestream is read.
    ("f.jp2", [0, 100, 200], 255, {}, J2K_WRAPPED, [0, 128, 255]),
])
def test_jpeg2000_frames_decoded_as_their_codestream_says(tmp_path, name, samples, maxval, attributes, warning, drawn):
    stream = opj_compress(tmp_path, name, 3, 1, samples, maxval=maxval)
    data = image(1, 3, b"", transfer_syntax="1.2.840.10008.1.2.4.90", pixel_element=encapsulated_pixels([stream]),
                 **attributes)
    report, (page,) = convert(tmp_path, "j.dcm", data)
    assert warning in report["warnings"]
    assert flat(page) == drawn


def signed_ct(tmp_path, name, air, tissue, bits_stored=13):
    """The signed CT of a JPEG 2000 codestream that says unsigned: a 64 x 64 frame of `air`
    with a 32 x 32 square of `tissue`, written as two's-complement patterns of Bits Stored
    bits in an unsigned image of that precision, windowed at 40/100 with rescale 0/1."""
    mask = (1 << bits_stored) - 1
    samples = [(tissue if 16 <= x < 48 and 16 <= y < 48 else air) & mask for y in range(64) for x in range(64)]
    stream = opj_compress(tmp_path, name, 64, 64, samples, maxval=mask)
    extra = (el(0x28, 0x1050, "DS", "40") + el(0x28, 0x1051, "DS", "100") + el(0x28, 0x1052, "DS", "0")
             + el(0x28, 0x1053, "DS", "1"))
    return image(64, 64, b"", bits=16, stored=bits_stored, representation=1, extra_after=extra, sop_class=CT_IMAGE,
                 transfer_syntax="1.2.840.10008.1.2.4.90", pixel_element=encapsulated_pixels([stream]))


@pytest.mark.parametrize("air, tissue, bits_stored, corner, square", [
    (-2000, 40, 13, 0, 129),  # the recipe: air black, the square mid grey (dcmtk: 0 and 128)
    (-1000, 90, 12, 0, 255),  # 12 bits stored, the square above the window
    (-1, 0, 16, 23, 26),  # 16 bits stored: -1 just below 0, not 65535 (white)
])
def test_signed_ct_of_an_unsigned_codestream(tmp_path, air, tissue, bits_stored, corner, square):
    report, (page,) = convert(tmp_path, "ct.dcm", signed_ct(tmp_path, "ct.j2k", air, tissue, bits_stored))
    assert J2K_PATTERNS in report["warnings"]
    rows = png_pixels(page)[3]
    assert (rows[0][0], rows[63][63], rows[32][32]) == (corner, corner, square)


def nested(depth):
    body = b""
    for _ in range(depth):
        body = seq(0x0008, 0x1115, [body])
    return body


ERROR_CASES = [
    ("no-dicm", b"\0" * 200, {},
     "unsupported input: only DICOM Part 10 files with the 128-byte preamble and DICM prefix are supported"),
    ("short", b"\0" * 128 + b"DIC", {},
     "unsupported input: only DICOM Part 10 files with the 128-byte preamble and DICM prefix are supported"),
    ("no-sop", image(1, 1, b"\0")[:0] + part10("1.2.3", us(0x28, 2, 1), sop_in_data_set=False), {},
     "unsupported input: DICOM data set does not contain a Pixel Data element"),
    ("rows0", image(0, 512, b""), {}, "safety limit exceeded: DICOM image dimensions 512x0 are outside the supported range"),
    ("samples4", image(1, 1, b"\0" * 4, samples=4), {},
     "unsupported input: DICOM Samples per Pixel 4 is unsupported; only grayscale or RGB images are rendered"),
    ("bits12", image(1, 1, b"\0\0", bits=12), {},
     "unsupported input: DICOM pixel depth or representation is unsupported; expected 1-bit or 8/16/32-bit integer "
     "samples"),
    ("bits1-rgb", image(1, 1, b"\0", bits=1, samples=3, photometric="RGB"), {},
     "unsupported input: DICOM pixel depth or representation is unsupported; expected 1-bit or 8/16/32-bit integer "
     "samples"),
    ("lower-case", image(1, 1, b"\0", photometric="monochrome2"), {},
     "unsupported input: DICOM Photometric Interpretation 'monochrome2' is unsupported"),
    ("rgb-one-sample", image(1, 1, b"\0", photometric="RGB"), {},
     "invalid input: DICOM Samples per Pixel and Photometric Interpretation disagree"),
    ("frames-2000", image(1, 1, b"\0", frames="2000"), {},
     "safety limit exceeded: DICOM Number of Frames 2000 is outside the supported range: it must be between 1 and 1024"),
    ("frames-0", image(1, 1, b"\0", frames="0"), {},
     "safety limit exceeded: DICOM Number of Frames 0 is outside the supported range: it must be between 1 and 1024"),
    ("frames-pages", image(1, 1, b"\0" * 11, frames="11"), {"max_pages": 10},
     "safety limit exceeded: DICOM contains 11 frames, exceeding the page limit 10"),
    ("frame-pixels", image(5000, 5000, b""), {},
     "safety limit exceeded: DICOM frame contains 25000000 pixels; maximum is 20000000"),
    ("htj2k", image(1, 1, b"", transfer_syntax="1.2.840.10008.1.2.4.201", pixel_element=encapsulated_pixels([b"x"])), {},
     "unsupported input: DICOM JPEG 2000 Part 2 and High-Throughput JPEG 2000 transfer syntaxes are not supported "
     "(1.2.840.10008.1.2.4.201)"),
    ("deflated-garbage", part10("1.2.3", b"\xff" * 8, transfer_syntax="1.2.840.10008.1.2.1.99"), {},
     "invalid input: DICOM deflated data set cannot be inflated: the stream is not valid DEFLATE data"),
    ("empty-pixels", image(4, 4, b""), {},
     "unsupported input: DICOM pixel data cannot be decoded: the Pixel Data holds 0 bytes; the attributes require 16"),
    ("nesting", image(1, 1, b"\0", extra=nested(33)), {}, "safety limit exceeded: DICOM sequence nesting exceeds 64"),
    ("document", image(1, 1, b"\0", extra=el(0x42, 0x11, "OB", b"%PDF-")), {},
     "unsupported input: Encapsulated Document is supported only for DICOM Encapsulated PDF Storage"),
    ("public-blob", image(1, 1, b"\0", extra=el(0x0018, 0x9999, "OB", b"\0" * (9 * 1024 * 1024))), {},
     "safety limit exceeded: DICOM metadata element Tag(0x0018, 0x9999) exceeds 8388608 bytes"),
]


@pytest.mark.parametrize("name, data, options, message", ERROR_CASES, ids=[c[0] for c in ERROR_CASES])
def test_error_messages(tmp_path, name, data, options, message):
    assert error_of(tmp_path, name + ".dcm", data, **options) == message


def test_planar_configuration_missing(tmp_path):
    rgb = image(1, 1, b"\0\0\0", photometric="RGB").replace(us(0x28, 2, 1), us(0x28, 2, 3))
    assert error_of(tmp_path, "r.dcm", rgb) == ("invalid input: DICOM Planar Configuration (0x0028,0x0006) is missing: "
                                                "No such data element with tag (0028,0006)")


def test_nested_depth_of_64_passes(tmp_path):
    _, pages = convert(tmp_path, "n.dcm", image(1, 1, b"\0", extra=nested(32)))
    assert len(pages) == 1


def deflated(data):
    """The file with its data set deflated (raw DEFLATE) under the deflated transfer syntax."""
    data_set = data[144 + struct.unpack_from("<I", data, 140)[0]:]
    meta = file_meta(SECONDARY_CAPTURE, "1.2.840.10008.1.2.1.99")
    packer = zlib.compressobj(9, zlib.DEFLATED, -15)
    return meta + packer.compress(data_set) + packer.flush()


def unknown_vr(group, element, value):
    """An explicit-VR element whose VR code is none of the standard's, in the long header form."""
    return struct.pack("<HH", group, element) + b"XX\0\0" + struct.pack("<I", len(value)) + value


def test_deflated_data_set_is_inflated(tmp_path):
    plain = image(2, 2, bytes([0, 85, 170, 255]))
    report, (page,) = convert(tmp_path, "z.dcm", deflated(plain))
    assert flat(page) == [0, 85, 170, 255]
    assert report["warnings"] == [W1, W2]
    cut = deflated(plain)[:-6]
    assert error_of(tmp_path, "cut.dcm", cut) == "invalid input: DICOM deflated data set cannot be inflated: the stream is cut short"


def test_32_bit_and_1_bit_samples(tmp_path):
    values = [0, 1000000, 2000000, 4000000] * 4
    report, (page,) = convert(tmp_path, "d.dcm", image(4, 4, struct.pack("<16I", *values), bits=32))
    assert flat(page) == [0, 64, 128, 255] * 4
    assert report["warnings"] == [W1, W2, W3]
    rgb = struct.pack("<6I", 0xFFFFFFFF, 0, 0, 0, 0x80000000, 0xFFFFFFFF)
    _, (colour,) = convert(tmp_path, "c.dcm", image(1, 2, rgb, samples=3, bits=32, photometric="RGB"))
    assert flat(colour) == [255, 0, 0, 0, 128, 255]
    # 8 x 8 bits, the first pixel in the least significant bit: row r has its pixel r set.
    packed = bytes(1 << r for r in range(8))
    _, (bitmap,) = convert(tmp_path, "b.dcm", image(8, 8, packed, bits=1))
    assert flat(bitmap) == [255 if c == r else 0 for r in range(8) for c in range(8)]
    # A frame of ones alone is white, not a constant black frame.
    _, (ones,) = convert(tmp_path, "o.dcm", image(1, 8, b"\xff", bits=1))
    assert flat(ones) == [255] * 8


def test_ybr_full_422_native_is_upsampled(tmp_path):
    # One pair: a red pixel and a lighter one of the same chroma.
    _, (page,) = convert(tmp_path, "y.dcm", image(1, 2, bytes([76, 176, 85, 255]), samples=3,
                                                  photometric="YBR_FULL_422"))
    assert flat(page) == [254, 0, 0, 255, 100, 100]
    message = error_of(tmp_path, "odd.dcm", image(1, 3, bytes(6), samples=3, photometric="YBR_FULL_422"))
    assert message == "invalid input: DICOM YBR_FULL_422 image has an odd number of columns"


def test_ybr_rct_jpeg2000_is_decoded_as_colour(tmp_path):
    rgb = [250, 10, 10, 10, 250, 10, 10, 10, 250, 128, 64, 32]
    stream = opj_compress(tmp_path, "c.j2k", 2, 2, rgb, channels=3, args=("-mct", "1"))
    _, (page,) = convert(tmp_path, "rct.dcm", image(2, 2, b"", samples=3, photometric="YBR_RCT",
                                                    transfer_syntax="1.2.840.10008.1.2.4.90",
                                                    pixel_element=encapsulated_pixels([stream])))
    assert flat(page) == rgb
    message = error_of(tmp_path, "native.dcm", image(1, 1, b"\0\0\0", samples=3, photometric="YBR_RCT"))
    assert message == "unsupported input: DICOM Photometric Interpretation 'YBR_RCT' is unsupported"


def test_lenient_headers(tmp_path):
    odd = unknown_vr(0x0018, 0x0050, b"1.5 ")
    report, (page,) = convert(tmp_path, "vr.dcm", image(1, 2, bytes([0, 255]), extra=odd))
    assert flat(page) == [0, 255]
    assert report["warnings"][-1] == "DICOM data set has 1 element of an unknown value representation; it was read as UN"
    report, pages = convert(tmp_path, "nf.dcm", image(1, 2, bytes([0, 255, 255, 0]), frames="1A"))
    assert [flat(p) for p in pages] == [[0, 255], [255, 0]]
    assert report["warnings"][-1] == ("DICOM Number of Frames '1A' is not a whole number; the 2 frames the Pixel Data "
                                      "holds were read")
    data = image(1, 2, bytes([0, 255])).replace(el(8, 0x16, "UI", "1.2.840.10008.5.1.4.1.1.7"), b"")
    report, (page,) = convert(tmp_path, "nosop.dcm", data)
    assert flat(page) == [0, 255]
    assert report["warnings"][-1] == ("DICOM data set has no SOP Class UID; the Media Storage SOP Class UID of its "
                                      "File Meta Information was used")


def float_image(values, element, vr, fmt, bits, extra_after=b""):
    """A 1-row MONOCHROME2 image of float samples, which carries no Bits Stored, High Bit or
    Pixel Representation."""
    ds = us(0x28, 2, 1) + el(0x28, 4, "CS", "MONOCHROME2") + us(0x28, 0x10, 1) + us(0x28, 0x11, len(values))
    ds += us(0x28, 0x100, bits) + extra_after
    return part10(SECONDARY_CAPTURE, ds + el(0x7FE0, element, vr, struct.pack("<%d%s" % (len(values), fmt), *values)))


@pytest.mark.parametrize("element, vr, fmt, bits", [(0x0008, "OF", "f", 32), (0x0009, "OD", "d", 64)])
def test_float_pixel_data(tmp_path, element, vr, fmt, bits):
    values = [-1.5, 0.0, 1.5, float("nan"), 3.0, float("inf")]
    report, (page,) = convert(tmp_path, "f.dcm", float_image(values, element, vr, fmt, bits))
    # Finite values stretch from their minimum to their maximum; NaN and infinity show black.
    assert flat(page) == [0, 85, 170, 0, 255, 0]
    assert report["warnings"] == [W1, W2, W3]
    windowed = float_image(values, element, vr, fmt, bits,
                           extra_after=el(0x28, 0x1050, "DS", "0") + el(0x28, 0x1051, "DS", "3") +
                           el(0x28, 0x1056, "CS", "LINEAR_EXACT"))
    _, (page,) = convert(tmp_path, "w.dcm", windowed)
    assert flat(page)[:3] == [0, 128, 255]
    message = error_of(tmp_path, "bad.dcm", float_image(values, element, vr, fmt, 16))
    assert message == ("unsupported input: DICOM float pixel data is supported as one 32-bit (Float Pixel Data) or "
                       "64-bit (Double Float Pixel Data) sample per pixel")


def without_media_class(data):
    """The file with (0002,0002) taken out of its File Meta Information (group length mended)."""
    start = data.index(b"\x02\x00\x02\x00UI")
    length = struct.unpack("<H", data[start + 6:start + 8])[0]
    data = data[:start] + data[start + 8 + length:]
    group = struct.unpack("<I", data[140:144])[0]
    return data[:140] + struct.pack("<I", group - 8 - length) + data[144:]


@pytest.mark.parametrize("sop_in_data_set, warning", [
    (True, "DICOM File Meta Information has no Media Storage SOP Class UID (0002,0002); the data set's SOP Class UID "
           "was used"),
    (False, "DICOM File Meta Information has no Media Storage SOP Class UID (0002,0002) and the data set no SOP Class "
            "UID; it was read as an image"),
])
def test_file_meta_without_media_storage_class(tmp_path, sop_in_data_set, warning):
    data = image(1, 2, bytes([0, 255]))
    if not sop_in_data_set:
        data = data.replace(el(8, 0x16, "UI", SECONDARY_CAPTURE), b"")
    report, (page,) = convert(tmp_path, "m.dcm", without_media_class(data))
    assert flat(page) == [0, 255]
    assert warning in report["warnings"]
    assert not any("Media Storage SOP Class UID of its" in w for w in report["warnings"])
    # Without Pixel Data there is nothing to read it as.
    bare = without_media_class(part10("1.2.3", us(0x28, 2, 1), sop_in_data_set=False))
    assert error_of(tmp_path, "bare.dcm", bare) == "unsupported input: DICOM data set does not contain a Pixel Data element"


@pytest.mark.parametrize("data, held, required, drawn", [
    # The recipe: 10 bytes for 4 x 4 (the value padded to 10 by its writer).
    (image(4, 4, bytes(range(10, 20))), 10, 16, [10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 0, 0, 0, 0, 0, 0]),
    (image(1, 3, bytes([0, 0, 255, 255]), bits=16), 4, 6, None),
    (image(1, 2, bytes([255, 0, 0, 0]), samples=3, photometric="RGB"), 4, 6, None),
])
def test_pixel_data_shorter_than_its_attributes_is_drawn_padded(tmp_path, data, held, required, drawn):
    report, (page,) = convert(tmp_path, "short.dcm", data)
    assert (f"DICOM Pixel Data holds {held} bytes; the attributes require {required}; the missing samples are "
            "drawn as 0") in report["warnings"]
    if drawn is not None:
        # Min-max stretched: 0 (padding) to 19.
        assert flat(page)[10:] == [0] * 6 and flat(page)[9] == 255
