"""Binary tokens and immediately evaluated names, as packaged PostScript resources are written
(a barcode package's resources are binary tokens inside ASCII85 sections the program runs,
their procedures bound to helpers by //name): each case computes a value from the tokens and
draws its line green when the value is the one the token encodes."""

import base64
import json
import struct
import xml.etree.ElementTree as ET

import pytest

from lanternquill import _native

SVG = "{http://www.w3.org/2000/svg}"
BOX = b"%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 200 100\n"
GREEN = b" { 0 1 0 setrgbcolor } if 0 0 moveto 50 50 lineto stroke showpage\n"


def convert(tmp_path, data):
    tmp_path.mkdir(parents=True, exist_ok=True)
    source = tmp_path / "tokens.eps"
    source.write_bytes(data)
    out = tmp_path / "out"
    report = json.loads(_native._convert_json(str(source), str(out)))
    return report, [ET.fromstring((out / page["svg"]).read_bytes()) for page in report["pages"]]


def stroke_of(tmp_path, program):
    report, [page] = convert(tmp_path, BOX + program + GREEN)
    [line] = [p for p in page.iter(SVG + "path") if (p.get("id") or "").startswith("eps-path-")]
    return line.get("stroke").lower(), report["warnings"]


CASES = {
    "8-bit integer": b"\x88\xfb -5 eq",
    "16-bit integer, high byte first": b"\x86\x01\x00 256 eq",
    "16-bit integer, low byte first": b"\x87\x00\x01 256 eq",
    "32-bit integer, high byte first": b"\x84\xff\xff\xff\xfe -2 eq",
    "32-bit integer, low byte first": b"\x85\x00\x00\x01\x00 65536 eq",
    "32-bit fixed point": b"\x89\x08\x00\x00\x01\x80 1.5 eq",
    "16-bit fixed point, low byte first": b"\x89\xa4\x18\x00 1.5 eq",
    "real, high byte first": b"\x8a" + struct.pack(">f", 2.5) + b" 2.5 eq",
    "real, low byte first": b"\x8b" + struct.pack("<f", -0.25) + b" -0.25 eq",
    "boolean": b"\x8d\x01",
    "string": b"\x8e\x03abc (abc) eq",
    "long string": b"\x8f\x00\x05hello (hello) eq",
    "literal system name": b"\x91\x38 /dup eq",
    "executable system name": b"3 \x92\x38\x92\x01 6 eq",
    "a word ends at a binary token": b"1 2\x92\x01 3 eq",
    "number array": b"\x95\x30\x00\x02" + struct.pack(">ff", 1.0, 2.0) + b" aload pop add 3 eq",
    "immediately evaluated name": b"/v 7 def { //v } /v 8 def exec 7 eq",
    "an unknown immediate name stays a name": b"{ //nowhere } 0 get /nowhere eq",
    "a category made from Generic": (b"/Generic /Category findresource dup length 1 add dict copy /MyCat exch "
                                     b"/Category defineresource pop /k (value) /MyCat defineresource pop "
                                     b"/k /MyCat findresource (value) eq"),
    "binary tokens run from an ASCII85 section": (
        b"currentfile /ASCII85Decode filter cvx exec\n" +
        base64.a85encode(b"/v\x88\x2a\x923") + b"~>\nv 42 eq"),
}


@pytest.mark.parametrize("name", CASES)
def test_binary_tokens_read_as_what_they_encode(tmp_path, name):
    assert stroke_of(tmp_path, CASES[name]) == ("#00ff00", [])


@pytest.mark.parametrize("program, message", [
    (b"\x92\xfa", "invalid input: PostScript binary token names system name 250, which has none"),
    (b"\x9a", "invalid input: PostScript binary token type 154 is unassigned"),
    (b"\x89\x30\x00\x00\x00\x00", "invalid input: PostScript binary fixed-point token is a real"),
    (b"\x95\x32\x00\x01\x00\x00\x00\x00", "invalid input: PostScript binary token has an unknown number representation"),
    (b"\x80\x01\x00\x08", "unsupported input: PostScript binary object sequences are not supported"),
])
def test_bad_binary_tokens_are_refused_clearly(tmp_path, program, message):
    with pytest.raises(ValueError) as info:
        convert(tmp_path, BOX + program + b"\n0 0 moveto 50 50 lineto stroke showpage\n")
    assert str(info.value) == message


@pytest.mark.parametrize("token", [b"\x84\x00\x01", b"\x8e\x09abc", b"\x95\x30\x00\x03\x00", b"\x8b\x00"])
def test_a_binary_token_cut_short_at_the_end_stops_there_with_the_page_kept(tmp_path, token):
    report, pages = convert(tmp_path, BOX + b"0 0 moveto 50 50 lineto stroke showpage\n" + token)
    assert len(pages) == 1
    assert report["warnings"] == ["PostScript program stopped at an error: PostScript binary token is cut short"]
