"""Golden pages of the imaging converters, from inputs built here: a windowed 16-bit CT frame,
an MR frame whose window has width 0, a palette-colour frame, a 16-bit RGB RLE colour chart, a Structured Report and a JPEG 2000
codestream, and a signed CT whose JPEG 2000 codestream says unsigned."""

import struct

import pytest

from dicom_fixture_writer import BASIC_TEXT_SR, CT_IMAGE, RLE_LOSSLESS, el, encapsulated_pixels, image, part10, rle_frame, seq
from golden_pages import GOLDEN, check_golden_files, convert_case, expected_files

# A 4 x 4 grey codestream as the codec writes it (fixed bytes, so the page does not follow the
# encoder's version).
J2K_4X4 = bytes.fromhex(
    "ff4fff510029000000000004000000040000000000000000000000040000000400000000000000000001070101ff52000c0000000100"
    "0004040001ff5c00044040ff640025000143726561746564206279204f70656e4a5045472076657273696f6e20322e352e30ff90000a"
    "00000000001d0001ff93df8060120f849642e1ba6df1cfbd07ffd9")

# The signed CT: a 64 x 64 frame of -2000 with a 32 x 32 square of 40, as 13-bit two's-complement
# patterns in an unsigned 13-bit codestream (fixed bytes, as above).
J2K_SIGNED_CT = bytes.fromhex(
    "ff4fff5100290000000000400000004000000000000000000000004000000040000000000000000000010c0101ff52000c00000001000004"
    "040001ff5c00044068ff640025000143726561746564206279204f70656e4a5045472076657273696f6e20322e352e30ff90000a00000000"
    "035c0001ff93cff3694014005cafff42f3b231966066739fcd8ae099921c13b3000000000018484bb86500061212f049b0000c2425e00b40"
    "0018484bc0168000309097802d000061212f005a0000c2425e00b400018484bc0168000309097802d000061212f005a0000c2425e00b4000"
    "18484bc0168000309097802d000061212f005a0000c2425e00b400018484bffbb72d980000000000c2425dc32800309097824d800061212f"
    "005a0000c2425e00b400018484bc0168000309097802d000061212f005a0000c2425e00b400018484bc0168000309097802d000061212f00"
    "5a0000c2425e00b400018484bc0168000309097802d000061212f005a0000c2425ff7093c00000000000061212ed7520018484bc126c0003"
    "09097802d000061212f005a0000c2425e00b400018484bc0168000309097802d000061212f005a0000c2425e00b400018484bc0168000309"
    "097802d000061212f005a0000c2425e00b400018484bc0168000309097802d000061212fff049e0000000000003090976ba9000c2425e093"
    "600018484bc0168000309097802d000061212f005a0000c2425e00b400018484bc0168000309097802d000061212f005a0000c2425e00b40"
    "0018484bc0168000309097802d000061212f005a0000c2425e00b400018484bc0168000309097ff849e0000000000003090976ba9000c242"
    "5e093600018484bc0168000309097802d000061212f005a0000c2425e00b400018484bc0168000309097802d000061212f005a0000c2425e"
    "00b400018484bc0168000309097802d000061212f005a0000c2425e00b400018484bc0168000309097fecbca00000000061212ff6ca14000"
    "00000061212ee1940018484bc126c000309097802d000061212f005a0000c2425e00b400018484bc0168000309097802d000061212f005a0"
    "000c2425e00b400018484bc0168000309097802d000061212f005a0000c2425e00b400018484bc0168000309097802d000061212ff7cdb80"
    "000000000000061212ff6c98200000000061212ee1940018484bc126c000309097802d000061212f005a0000c2425e00b400018484bc0168"
    "000309097802d000061212f005a0000c2425e00b400018484bc0168000309097802d000061212f005a0000c2425e00b400018484bc016800"
    "0309097802d000061212ff7fffd9")


def ct_window():
    values = [(x * 97 + y * 301) % 2400 for y in range(8) for x in range(8)]
    extra = (el(0x28, 0x1050, "DS", "40") + el(0x28, 0x1051, "DS", "400") + el(0x28, 0x1052, "DS", "-1024")
             + el(0x28, 0x1053, "DS", "1"))
    return image(8, 8, struct.pack("<64H", *values), bits=16, stored=12, extra_after=extra, sop_class=CT_IMAGE)


def signed_ct():
    extra = (el(0x28, 0x1050, "DS", "40") + el(0x28, 0x1051, "DS", "100") + el(0x28, 0x1052, "DS", "0")
             + el(0x28, 0x1053, "DS", "1"))
    return image(64, 64, b"", bits=16, stored=13, representation=1, extra_after=extra, sop_class=CT_IMAGE,
                 transfer_syntax="1.2.840.10008.1.2.4.90", pixel_element=encapsulated_pixels([J2K_SIGNED_CT]))


def palette():
    extra = b"".join(el(0x28, 0x1101 + k, "US", struct.pack("<3H", 4, 0, 8)) for k in range(3))
    tables = ([0, 255, 0, 128], [0, 0, 255, 128], [255, 0, 0, 128])
    extra += b"".join(el(0x28, 0x1201 + k, "OW", struct.pack("<4H", *tables[k])) for k in range(3))
    return image(2, 2, bytes([0, 1, 2, 3]), photometric="PALETTE COLOR", extra_after=extra)


def rgb16_rle():
    """A 4 x 2 colour chart: red, green, blue, white over black, grey, yellow, cyan."""
    chart = [(65535, 0, 0), (0, 65535, 0), (0, 0, 65535), (65535, 65535, 65535),
             (0, 0, 0), (32768, 32768, 32768), (65535, 65535, 0), (0, 65535, 65535)]
    stored = struct.pack("<24H", *(v for c in chart for v in c))
    return image(2, 4, b"", samples=3, bits=16, photometric="RGB", transfer_syntax=RLE_LOSSLESS,
                 pixel_element=encapsulated_pixels([rle_frame(stored, 3, 2)]))


def report():
    def code(value, scheme, meaning):
        return el(8, 0x100, "SH", value) + el(8, 0x102, "SH", scheme) + el(8, 0x104, "LO", meaning)
    text = el(0x40, 0xA010, "CS", "CONTAINS") + el(0x40, 0xA040, "CS", "TEXT") + el(0x40, 0xA160, "UT", "No findings.")
    num = (el(0x40, 0xA010, "CS", "CONTAINS") + el(0x40, 0xA040, "CS", "NUM") + el(0x40, 0xA30A, "DS", "12.5")
           + seq(0x40, 0x08EA, [el(8, 0x100, "SH", "mm") + el(8, 0x102, "SH", "UCUM")]))
    root = (el(0x40, 0xA040, "CS", "CONTAINER") + seq(0x40, 0xA043, [code("121111", "DCM", "Summary")])
            + seq(0x40, 0xA730, [text, num]))
    return part10(BASIC_TEXT_SR, el(0x40, 0xA491, "CS", "COMPLETE") + seq(0x40, 0xA730, [root]))


def zero_window_mr():
    """A 16 x 16 signed MR ramp whose window is centre 0, width 0: shown from its minimum to its maximum."""
    values = [(x + y) * 7 for y in range(16) for x in range(16)]
    extra = el(0x28, 0x1050, "DS", "0") + el(0x28, 0x1051, "DS", "0")
    return image(16, 16, struct.pack("<256h", *values), bits=16, stored=16, representation=1, extra_after=extra)


CASES = [("ct_window", "dcm", ct_window), ("zero_window_mr", "dcm", zero_window_mr), ("palette", "dcm", palette), ("rgb16_rle", "dcm", rgb16_rle),
         ("sr_report", "dcm", report), ("signed_ct", "dcm", signed_ct),
         ("gray_codestream", "j2k", lambda: J2K_4X4)]


@pytest.mark.parametrize("case, ext, build", CASES, ids=[c[0] for c in CASES])
def test_golden_pages(tmp_path, case, ext, build, update_golden):
    family = GOLDEN / "imaging"
    family.mkdir(exist_ok=True)
    source = tmp_path / f"{case}.{ext}"
    source.write_bytes(build())
    actual = convert_case(source, tmp_path / "out")
    check_golden_files(family, actual, expected_files(family, case), update_golden)
