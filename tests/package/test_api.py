"""The typed API: its results against the module's own reports, its options and its
exceptions, and the format table against what the convert call does."""

import json
import os
import pathlib
import re

import pytest

import lanternquill
from lanternquill import _api, _native
from pdf_builder import simple_pdf

CSV = b"region,units\nnorth,12\nsouth,7\n"


def two_page_pdf():
    return simple_pdf(b"0 0 50 50 re f", b"10 10 80 40 re S", media_box=(0, 0, 300, 200))


@pytest.fixture
def csv_file(tmp_path):
    path = tmp_path / "data.csv"
    path.write_bytes(CSV)
    return path


@pytest.fixture
def spy(monkeypatch):
    """Records the text each native function returns to the API."""
    seen = {}

    def wrap(name):
        real = getattr(_native, name)

        def recorded(*args, **kwargs):
            seen[name] = real(*args, **kwargs)
            return seen[name]

        monkeypatch.setattr(_api._native, name, recorded)

    for name in ("_convert_json", "_preview_json", "_reverse_json"):
        wrap(name)
    return seen


class TestConvert:
    def test_report_json_is_the_modules_text(self, csv_file, tmp_path, spy):
        out = tmp_path / "out"
        report = lanternquill.convert(csv_file, out)
        assert report.to_json() == spy["_convert_json"]
        # The same values as conversion.json, which the call wrote beside the pages.
        written = json.loads((out / "conversion.json").read_text())
        assert json.loads(report.to_json()) == written
        assert report.source_format == written["source_format"] == "csv"
        assert report.elapsed_ms == written["elapsed_ms"]
        assert report.output_directory == str(out)

    def test_pages_have_paths_sizes_and_notices(self, tmp_path):
        pdf = tmp_path / "two.pdf"
        pdf.write_bytes(two_page_pdf())
        report = lanternquill.convert(str(pdf), tmp_path / "out", precision=2)
        assert report.page_count == 2 == len(report.pages)
        for number, page in enumerate(report.pages, 1):
            assert page.number == number
            assert page.path == tmp_path / "out" / f"page-{number:04d}.svg"
            assert page.size_bytes == page.path.stat().st_size > 0
            assert (page.width_points, page.height_points) == (300.0, 200.0)
            assert page.svg_text is None
        with pytest.raises(AttributeError):
            report.page_count = 3  # frozen

    def test_creates_a_missing_output_directory_with_parents(self, csv_file, tmp_path):
        out = tmp_path / "a" / "b"
        report = lanternquill.convert(csv_file, out)
        assert sorted(os.listdir(out)) == ["conversion.json", "page-0001.svg"]
        assert report.pages[0].path.parent == out

    def test_refuses_a_non_empty_directory_with_the_modules_message_and_touches_nothing(self, csv_file, tmp_path):
        out = tmp_path / "out"
        out.mkdir()
        (out / "keep.txt").write_text("mine")
        with pytest.raises(lanternquill.InvalidInput) as caught:
            lanternquill.convert(csv_file, out)
        assert str(caught.value) == "invalid input: output directory must be empty"
        assert isinstance(caught.value, ValueError)
        assert os.listdir(out) == ["keep.txt"]

    @pytest.mark.parametrize("created", [True, False])
    def test_a_failed_call_leaves_no_partial_output(self, tmp_path, created):
        # Two pages and max_pages 1: the first page is written before the limit is hit.
        pdf = tmp_path / "two.pdf"
        pdf.write_bytes(two_page_pdf())
        out = tmp_path / "out"
        if not created:
            out.mkdir()
        with pytest.raises(lanternquill.LimitExceeded):
            lanternquill.convert(pdf, out, max_pages=1)
        if created:
            assert not out.exists()
        else:
            assert os.listdir(out) == []

    def test_bytes_input_is_detected_by_the_given_file_name(self, tmp_path):
        report = lanternquill.convert(CSV, tmp_path / "out", filename="table.csv")
        assert report.source_format == "csv"
        assert report.source.endswith("table.csv")
        # The temporary copy is gone after the call.
        assert not os.path.exists(report.source)

    @pytest.mark.parametrize("name", ["../up.csv", "a/b.csv", "", ".", "..", "x\0.csv"])
    def test_bytes_input_file_name_must_be_a_plain_name(self, tmp_path, name):
        with pytest.raises(ValueError, match="plain file name"):
            lanternquill.convert(CSV, tmp_path / "out", filename=name)
        assert not (tmp_path / "out").exists()

    def test_stencil_paths_take_path_objects_and_refuse_a_single_path(self, csv_file, tmp_path):
        lanternquill.convert(csv_file, tmp_path / "a", stencil_paths=[tmp_path])
        with pytest.raises(TypeError, match="single path"):
            lanternquill.convert(csv_file, tmp_path / "b", stencil_paths=str(tmp_path))


class TestPreview:
    def test_pages_carry_their_svg_and_nothing_is_written(self, csv_file, spy):
        before = set(os.listdir(csv_file.parent))
        report = lanternquill.preview(csv_file)
        assert report.to_json() == spy["_preview_json"]
        raw = json.loads(spy["_preview_json"])
        page = report.pages[0]
        assert page.svg_text == raw["pages"][0]["svg"] and page.svg_text.startswith("<?xml")
        assert page.size_bytes == len(page.svg_text.encode())
        assert page.path is None and page.svg == "page-0001.svg"
        assert report.output_directory is None
        assert report.needs_review is raw["needs_review"]
        assert set(os.listdir(csv_file.parent)) == before

    def test_bytes_input(self):
        assert lanternquill.preview(CSV, filename="t.csv").page_count == 1


class TestReverseTransformDetect:
    def test_reverse_report_is_the_modules_text(self, csv_file, tmp_path, spy):
        pages = lanternquill.convert(csv_file, tmp_path / "pages")
        target = tmp_path / "out.pdf"
        report = lanternquill.reverse(pages.pages[0].path, target)
        assert report.to_json() == spy["_reverse_json"]
        assert (report.output_format, report.page_count) == ("pdf", 1)
        assert target.read_bytes().startswith(b"%PDF")

    def test_reverse_never_replaces_an_output(self, csv_file, tmp_path):
        pages = lanternquill.convert(csv_file, tmp_path / "pages")
        target = tmp_path / "out.pdf"
        target.write_bytes(b"mine")
        with pytest.raises(lanternquill.InvalidInput, match="output already exists"):
            lanternquill.reverse(pages.pages[0].path, target)
        assert target.read_bytes() == b"mine"

    def test_transform_gives_the_modules_bytes(self):
        svg = b'<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10">\n  <g/>\n  <rect width="1.23456" height="2"/>\n</svg>'
        got = lanternquill.transform(svg, minify=True, precision=1, strip_empty_groups=True)
        assert got == _native._transform_svg(svg, minify=True, precision=1, strip_empty_groups=True)
        assert isinstance(got, bytes) and b'width="1.2"' in got and b"\n" not in got

    def test_transform_refuses_text_that_is_not_svg(self):
        with pytest.raises(lanternquill.ConversionError) as caught:
            lanternquill.transform(b"<svg")
        assert isinstance(caught.value, lanternquill.InvalidInput) and isinstance(caught.value, ValueError)
        assert str(caught.value).startswith("invalid input: failed to parse SVG input")

    def test_detect_path_and_bytes(self, csv_file, tmp_path):
        pdf = tmp_path / "doc.bin"
        pdf.write_bytes(two_page_pdf())
        assert lanternquill.detect(csv_file) == "csv"
        assert lanternquill.detect(str(pdf)) == "pdf"
        assert lanternquill.detect(two_page_pdf()) == "pdf"
        assert lanternquill.detect(CSV, filename="x.csv") == "csv"

    def test_detect_refuses_what_convert_refuses(self, tmp_path):
        junk = tmp_path / "junk.bin"
        junk.write_bytes(b"\x00\x01\x02")
        with pytest.raises(lanternquill.Unsupported, match="cannot determine format for"):
            lanternquill.detect(junk)
        with pytest.raises(lanternquill.FileError):
            lanternquill.detect(tmp_path / "missing")


def _format_probe_cases():
    return [f for f in lanternquill.formats() if f.extensions]


class TestFormats:
    def test_every_tag_once_in_order_with_distinct_ids(self):
        table = lanternquill.formats()
        assert [f.tag for f in table] == list(range(len(table)))
        assert len({f.id for f in table}) == len(table) > 250
        pdf = table[0]
        assert (pdf.id, pdf.name, pdf.converts) == ("pdf", "PDF", True)
        assert "pdf" in pdf.extensions
        assert any(f.file_names for f in table)
        assert any(f.converts for f in table) and all(isinstance(f.converts, bool) for f in table)

    # The formats whose own name is their id with a capital: none other may show as one.
    NAMED_AS_THEIR_ID = {"shapefile", "gerber", "mermaid", "markdown", "excellon", "e57", "excalidraw", "d2",
                         "mol2", "turtle", "abaqus", "nastran", "quarto", "medit", "tecplot", "newick",
                         "stockholm", "clustal", "avro"}

    def test_every_format_shows_the_name_users_know(self):
        table = lanternquill.formats()
        by_id = {f.id: f.name for f in table}
        assert {i: by_id[i] for i in ("pdf", "landxml", "spreadsheetml", "esri_ascii_grid", "geojson", "hdf5",
                                      "kicad_pcb", "json-api", "threemf", "rst")} == {
            "pdf": "PDF", "landxml": "LandXML", "spreadsheetml": "SpreadsheetML", "esri_ascii_grid": "Esri ASCII Grid",
            "geojson": "GeoJSON", "hdf5": "HDF5", "kicad_pcb": "KiCad PCB", "json-api": "JSON:API", "threemf": "3MF",
            "rst": "reStructuredText"}
        capitalised = {f.id for f in table if f.name == "".join(p.capitalize() for p in re.split("[-_]", f.id))}
        assert capitalised == self.NAMED_AS_THEIR_ID
        assert all(f.name and f.name == f.name.strip() for f in table)
        assert len({f.name for f in table}) == len(table)  # no two formats share a name

    @pytest.mark.parametrize("info", _format_probe_cases(), ids=lambda f: f.id)
    def test_converts_flag_matches_the_convert_call(self, info, tmp_path):
        # An empty file named with the format's extension reaches the format's converter.
        name = tmp_path / f"probe.{info.extensions[0]}"
        name.write_bytes(b"")
        if lanternquill.detect(name) != info.id:
            pytest.skip(f".{info.extensions[0]} is claimed by another rule before this format's")
        try:
            lanternquill.preview(name)
            refused = None
        except lanternquill.ConversionError as error:
            refused = str(error)
        stub = f"unsupported input: no converter for format '{info.id}' in this build"
        if info.converts:
            assert refused != stub
        else:
            assert refused == stub


class TestErrors:
    @pytest.mark.parametrize("case, cls, base", [
        ("non-empty", lanternquill.InvalidInput, ValueError),
        ("undetectable", lanternquill.Unsupported, ValueError),
        ("too-large", lanternquill.LimitExceeded, ValueError),
        ("missing", lanternquill.FileError, OSError),
        ("broken-zip", lanternquill.ReaderError, RuntimeError),
    ])
    def test_class_follows_the_prefix_and_keeps_the_modules_class(self, tmp_path, case, cls, base):
        (tmp_path / "data.csv").write_bytes(CSV)
        out = tmp_path / "out"
        args = {
            "non-empty": (tmp_path / "data.csv", tmp_path, {}),
            "undetectable": (b"\x00\x01\x02", out, {}),
            "too-large": (tmp_path / "data.csv", out, {"max_input_bytes": 5}),
            "missing": (tmp_path / "missing.pdf", out, {}),
            "broken-zip": (b"PK\x03\x04 not a zip", out, {"filename": "book.xlsx"}),
        }[case]
        source, target, options = args
        module_error = None
        if isinstance(source, pathlib.Path):
            # The module's own exception for the same call: same text, the class it raises today.
            with pytest.raises(base) as raised:
                _native._convert_json(str(source), str(target), **options)
            module_error = raised.value
        with pytest.raises(cls) as caught:
            lanternquill.convert(source, target, **options)
        error = caught.value
        assert isinstance(error, lanternquill.ConversionError) and isinstance(error, base)
        assert not error.prefix or str(error).startswith(error.prefix)
        assert error.detail and error.message == str(error)
        if module_error is not None:
            assert type(module_error) is base and str(module_error) == str(error)

    def test_argument_errors_stay_the_modules_with_their_note(self, csv_file, tmp_path):
        with pytest.raises(OverflowError) as caught:
            lanternquill.convert(csv_file, tmp_path / "out", max_pages=-1)
        assert "while processing 'max_pages'" in caught.value.__notes__
        with pytest.raises(TypeError):
            lanternquill.convert(csv_file, tmp_path / "out2", include_metadata=1)

    @pytest.mark.parametrize("call, wrong, right", [
        (lambda kw: lanternquill.convert(CSV, "/nonexistent-lq", **kw), "max_page", "max_pages"),
        (lambda kw: lanternquill.convert(CSV, "/nonexistent-lq", **kw), "include_metdata", "include_metadata"),
        (lambda kw: lanternquill.preview(CSV, **kw), "max_svg_byte", "max_svg_bytes"),
        (lambda kw: lanternquill.reverse("a.svg", "b.pdf", **kw), "max_input_byte", "max_input_bytes"),
        (lambda kw: lanternquill.transform(b"", **kw), "minfy", "minify"),
        (lambda kw: lanternquill.transform(b"", **kw), "strip_empty_group", "strip_empty_groups"),
        (lambda kw: lanternquill.detect(CSV, **kw), "file_name", "filename"),
    ])
    def test_misspelt_option_names_the_closest(self, call, wrong, right):
        with pytest.raises(TypeError, match=f"'{wrong}'; did you mean '{right}'"):
            call({wrong: 1})

    def test_options_are_keyword_only(self, csv_file, tmp_path):
        with pytest.raises(TypeError):
            lanternquill.convert(csv_file, tmp_path / "out", None, 5)  # type: ignore[misc]


def test_version_matches_the_reports():
    report = lanternquill.preview(CSV, filename="t.csv")
    assert lanternquill.__version__ == report.version == "2.0.0"
