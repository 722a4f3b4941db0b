"""Format detection as the convert call sees it: by name, by content, and its refusals."""

import json
import zipfile

import pytest

from lanternquill import _native

UNDETERMINED = "unsupported input: cannot determine format for {path} ({ext}); " \
    "specify a recognized file extension or document header"


def convert(source, out):
    return json.loads(_native._convert_json(str(source), str(out)))


class TestDetectedFormats:
    @pytest.mark.parametrize(
        "name, content",
        [
            ("table", b"a,b\n1,2\n3,4\n"),           # comma-separated text, no extension
            ("table.TSV", b"a\tb\n1\t2\n"),           # a plain extension, any case
            ("ragged.tab", b"a,b\n1,2,3\n"),          # the name decides; the content alone would not
        ],
    )
    def test_input_reaches_the_csv_converter(self, tmp_path, name, content):
        source = tmp_path / name
        source.write_bytes(content)
        report = convert(source, tmp_path / "out")
        assert report["source_format"] == "csv"


class TestRefusals:
    @pytest.mark.parametrize(
        "name, ext",
        [("words", "no extension"), ("words.qqq", ".qqq"), ("odd.dat", ".dat")],
    )
    def test_unrecognised_text_names_path_and_extension(self, tmp_path, name, ext):
        source = tmp_path / name
        source.write_bytes(b"hello world\n")
        with pytest.raises(ValueError) as info:
            convert(source, tmp_path / "out")
        assert str(info.value) == UNDETERMINED.format(path=source, ext=ext)

    def test_only_the_head_counts_for_delimited_text(self, tmp_path):
        # The second line is cut at 4096 bytes before its comma.
        source = tmp_path / "long"
        source.write_bytes(b"a,b\n" + b"x" * 5000 + b",y\n")
        with pytest.raises(ValueError, match=r"^unsupported input: cannot determine format for "):
            convert(source, tmp_path / "out")

    def test_vsd_name_without_a_compound_file(self, tmp_path):
        source = tmp_path / "drawing.vsd"
        source.write_bytes(b"not a compound file")
        with pytest.raises(ValueError) as info:
            convert(source, tmp_path / "out")
        assert str(info.value) == "invalid input: VSD input is not a legacy Visio Compound File Binary document"

    def test_zip_archive_of_no_known_kind_is_undetermined(self, tmp_path):
        source = tmp_path / "bundle"
        with zipfile.ZipFile(source, "w") as archive:
            archive.writestr("models/model.ifc", "x")  # an IFC archive holds it at the root
        with pytest.raises(ValueError) as info:
            convert(source, tmp_path / "out")
        assert str(info.value) == UNDETERMINED.format(path=source, ext="no extension")
