"""Headers the DICOM toolkit would read in another form than our structural pass once reached
its assertions, which end the whole process (SIGABRT): the pass now refuses them first. Each
case converts in a child interpreter, which must exit normally with the clean error."""

import json
import struct
import subprocess
import sys

import pytest

from dicom_fixture_writer import (BASIC_TEXT_SR, ENCAPSULATED_PDF, EXPLICIT_LE, dicomdir, el, encapsulated_pixels,
                                  file_meta, image)

PIXEL_SQ = (struct.pack("<HH", 0x7FE0, 0x0010) + b"SQ\0\0" + struct.pack("<I", 12) +
            struct.pack("<HHI", 0xFFFE, 0xE000, 4) + b"\0\1\2\3")

# One RLE frame of a 2 by 2 image: one segment, a literal run of four bytes.
RLE_FRAME = struct.pack("<16I", 1, 64, *[0] * 14) + b"\x03\0\1\2\3\0"

STRUCTURE = "ValueError: invalid input: invalid DICOM data set structure: "

CHILD = """
import json, sys
from lanternquill import _native
try:
    _native._convert_json(sys.argv[1], sys.argv[2])
    print(json.dumps("converted"))
except Exception as error:
    print(json.dumps(f"{type(error).__name__}: {error}"))
"""


def convert_in_child(tmp_path, source):
    """The outcome of converting `source` in a child interpreter, which must exit normally."""
    done = subprocess.run([sys.executable, "-c", CHILD, str(source), str(tmp_path / "out")], capture_output=True,
                          text=True, timeout=120)
    assert done.returncode == 0, done.stderr[-500:]
    return json.loads(done.stdout)


@pytest.mark.parametrize("data, message", [
    # (0028,0104) as UV with the short two-byte length form (UV takes the four-byte form).
    (image(2, 2, b"\0\1\2\3", extra_after=b"\x28\x00\x04\x01UV" + struct.pack("<H", 8) + b"\1" * 8),
     "ValueError: invalid input: invalid DICOM data set structure: a data element value exceeds its item or the "
     "data set"),
    # The same element as SV.
    (image(2, 2, b"\0\1\2\3", extra_after=b"\x28\x00\x04\x01SV" + struct.pack("<H", 8) + b"\1" * 8),
     "ValueError: invalid input: invalid DICOM data set structure: a data element value exceeds its item or the "
     "data set"),
    (image(2, 2, b"", pixel_element=PIXEL_SQ),
     "ValueError: invalid input: invalid DICOM data set structure: Pixel Data has the value representation SQ"),
    (image(2, 2, b"", pixel_element=el(0x7FE0, 0x10, "UT", b"\0\1\2\3")),
     "ValueError: invalid input: invalid DICOM data set structure: Pixel Data has the value representation UT"),
    # An encapsulated Pixel Data whose sequence delimiter declares 0xFF000000 bytes: the toolkit
    # read it as a fragment of that length and allocated it.
    (image(2, 2, b"", transfer_syntax="1.2.840.10008.1.2.5",
           pixel_element=encapsulated_pixels([RLE_FRAME])[:-4] + struct.pack("<I", 0xFF000000) + b"\0" * 4),
     "ValueError: invalid input: invalid DICOM data set structure: a sequence or item delimiter has a length other "
     "than zero"),
    # A JPEG 2000 codestream under the JPEG-LS transfer syntax (the toolkit's JPEG-LS codec
    # kept its copy of the frame it could not decode; JPEG-LS frames no longer go there).
    (image(2, 2, b"", transfer_syntax="1.2.840.10008.1.2.4.80",
           pixel_element=encapsulated_pixels([b"\xff\x4f\xff\x51\0\x29"])),
     "ValueError: unsupported input: DICOM pixel data cannot be decoded: frame 1 is not a JPEG-LS codestream"),
    # File Meta Information and nothing after it: the toolkit looked for a first element past
    # the end and stopped the process.
    (file_meta(ENCAPSULATED_PDF, EXPLICIT_LE), "ValueError: invalid input: invalid DICOM file: the data set is empty"),
    (file_meta(BASIC_TEXT_SR, EXPLICIT_LE), "ValueError: invalid input: invalid DICOM file: the data set is empty"),
], ids=["uv-short", "sv-short", "pixel-sq", "pixel-ut", "delimiter-length", "jpeg-ls-not-jpeg-ls", "empty-pdf",
        "empty-sr"])
def test_toolkit_never_meets_a_header_it_reads_otherwise(tmp_path, data, message):
    source = tmp_path / "x.dcm"
    source.write_bytes(data)
    assert convert_in_child(tmp_path, source) == message


def test_long_form_uv_still_reads(tmp_path):
    uv = b"\x28\x00\x04\x01UV\0\0" + struct.pack("<I", 8) + b"\1" * 8
    source = tmp_path / "x.dcm"
    source.write_bytes(image(2, 2, b"\0\1\2\3", extra_after=uv))
    assert convert_in_child(tmp_path, source) == "converted"


def record_with(extra):
    return dicomdir([{"type": "PATIENT", "file_id": None, "extra": extra}])


@pytest.mark.parametrize("data, message", [
    # A UV element in a record with the short length form: read in the four-byte form, its
    # length is 0x01010101, which the toolkit once allocated before its assertion stopped it.
    (record_with(b"\x28\x00\x04\x01UV" + struct.pack("<H", 8) + b"\1" * 8),
     "a data element value exceeds its item or the data set"),
    # A value declared at 3.75 GiB holding four bytes.
    (record_with(b"\x11\x00\x10\x00OB\0\0" + struct.pack("<I", 0xF0000000) + b"\0" * 4),
     "a data element value exceeds its item or the data set"),
    (record_with(PIXEL_SQ), "Pixel Data has the value representation SQ"),
], ids=["uv-short", "huge-length", "pixel-sq"])
def test_dicomdir_record_headers_are_checked_before_the_toolkit(tmp_path, data, message):
    source = tmp_path / "DICOMDIR"
    source.write_bytes(data)
    assert convert_in_child(tmp_path, source) == STRUCTURE + message
