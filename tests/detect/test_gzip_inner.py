"""gzip data of a format the system reads is decompressed under its budgets and converted as
its inner format, named by the file name without ".gz" (or the name the gzip header keeps);
gzip data of no such format keeps its refusal, and a gzip bomb fails fast with a limit."""

import gzip
import io
import json

import pytest

import lanternquill
from lanternquill import _native

MARKDOWN = b"# Notes\n\nSome *markdown* text.\n"
VCF = (b"##fileformat=VCFv4.2\n#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\n"
       b"1\t100\trs1\tA\tG\t50\tPASS\tDP=10\n")
STL = (b"solid t\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 0 0\nvertex 0 1 0\nendloop\nendfacet\n"
       b"endsolid t\n")
FOAM = (b"FoamFile\n{\n    version 2.0;\n    format ascii;\n    class volScalarField;\n    object U;\n}\n"
        b"dimensions [0 1 -1 0 0 0 0];\ninternalField uniform 1;\nboundaryField\n{\n}\n")
NOTICE = "decompressed from gzip"


def convert(tmp_path, name, data, **options):
    source = tmp_path / name
    source.write_bytes(data)
    return json.loads(_native._convert_json(str(source), str(tmp_path / "out"), **options))


def named_gzip(data, stored_name):
    buffer = io.BytesIO()
    with gzip.GzipFile(filename=stored_name, mode="wb", fileobj=buffer) as f:
        f.write(data)
    return buffer.getvalue()


@pytest.mark.parametrize("name, data, source_format", [
    ("notes.md.gz", MARKDOWN, "markdown"),
    ("x.vcf.gz", VCF, "vcf"),
    ("m.stl.gz", STL, "stl"),
    ("U.gz", FOAM, "openfoam-field"),
    # Records without any header line.
    ("h.vcf.gz", b"20\t14370\trs6054257\tG\tA\t29\tPASS\tNS=3\n", "vcf"),
])
def test_gzip_of_a_readable_format_gives_its_page(tmp_path, name, data, source_format):
    report = convert(tmp_path, name, gzip.compress(data))
    assert report["source_format"] == source_format
    # Detection names the format that conversion reads.
    assert lanternquill.detect(tmp_path / name) == source_format
    assert report["page_count"] >= 1 and report["warnings"][0] == NOTICE
    assert report["source"].endswith(name)


def test_multi_member_gzip_and_the_header_name(tmp_path):
    # bgzip writes many members; the gzip header's name serves when the file has no ".gz".
    half = len(VCF) // 2
    report = convert(tmp_path, "download", named_gzip(VCF[:half], "calls.vcf") + gzip.compress(VCF[half:]))
    assert report["source_format"] == "vcf" and NOTICE in report["warnings"]


def test_gzip_bomb_fails_fast_with_a_limit(tmp_path):
    bomb = gzip.compress(b" " * 20_000_000, compresslevel=9)
    with pytest.raises(ValueError, match="safety limit exceeded: gzip input expands past 5000000 bytes"):
        convert(tmp_path, "bomb.md.gz", bomb, max_zip_entry_bytes=5_000_000)
    assert not any((tmp_path / "out").iterdir())


def test_truncated_member_is_an_error(tmp_path):
    data = gzip.compress(MARKDOWN * 50)
    with pytest.raises(ValueError, match="gzip input is truncated"):
        convert(tmp_path, "notes.md.gz", data[:len(data) // 2])


# gzip data whose content is of no format read is refused as that content is, plainly:
# decompressing it first would not help. The input is named by its file name (the caller's
# folders are no part of the message).
FOAM_LIST = b"3\n(\n(1 0 0 0 1 0)\n(1 0 0 0 1 0)\n(1 0 0 0 1 0)\n)\n"


UNDETERMINED = "unsupported input: cannot determine format for {}; specify a recognized file extension or document header"


@pytest.mark.parametrize("name, data, plain, gzipped", [
    ("tool.1", b".TH TOOL 1\n.SH NAME\ntool \\- does things\n", "tool.1 (.1)", "tool.1.gz (.gz)"),
    # a headerless OpenFOAM list, as under constant/boundaryData
    ("R", FOAM_LIST, "R (no extension)", "R.gz (.gz)"),
])
def test_gzip_of_no_readable_format_gets_the_plain_files_refusal(tmp_path, name, data, plain, gzipped):
    for given, content, shown in ((name, data, plain), (name + ".gz", gzip.compress(data, mtime=0), gzipped)):
        (tmp_path / given).mkdir()
        with pytest.raises(ValueError) as info:
            convert(tmp_path / given, given, content)
        assert str(info.value) == UNDETERMINED.format(shown)
        with pytest.raises(ValueError) as detected:
            lanternquill.detect(tmp_path / given / given)
        assert str(detected.value) == str(info.value)


LATIN1_VCF = (b"##fileformat=VCFv4.2\n#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\n"
              b"20\t14370\trs1\tG\tA\t29\tPASS\tX=caf\xe9\n")


@pytest.mark.parametrize("name, data", [("c.vcf", LATIN1_VCF), ("c.vcf.gz", gzip.compress(LATIN1_VCF, mtime=0))],
                         ids=["plain", "gzipped"])
def test_vcf_directive_decides_whatever_the_bytes(tmp_path, name, data):
    # A genomic VCF with one Windows-1252 byte is no vCard: it is detected as VCF and refused
    # with a VCF message that names the line.
    source = tmp_path / name
    source.write_bytes(data)
    assert lanternquill.detect(source) == "vcf"
    with pytest.raises(ValueError) as failure:
        convert(tmp_path, name, data)
    assert str(failure.value) == ("invalid input: VCF input must be UTF-8/ASCII: 1 byte at offset 90 forms "
                                  "no character (line 3)")
