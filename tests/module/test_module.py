"""The module's surface and the error texts that reach Python from the convert call."""

import inspect
import json
import pathlib

import pytest

from lanternquill import _native

SIGNATURES = {
    "_convert_json": "(input_path, output_directory, *, max_input_bytes=None, max_zip_entry_bytes=None, "
    "max_pages=None, max_xml_events=None, include_metadata=None, precision=None, jobs=None, "
    "outline_embedded_pdf_text=None, embed_drawio_source=None, stencil_paths=None, trace_raster=None)",
    "_reverse_json": "(input_path, output_path, *, max_input_bytes=None, max_pages=None)",
    "_preview_json": "(input_path, *, max_svg_bytes=None, max_total_svg_bytes=None, max_input_bytes=None, "
    "max_zip_entry_bytes=None, max_pages=None, max_xml_events=None, include_metadata=None, precision=None, "
    "jobs=None, outline_embedded_pdf_text=None, embed_drawio_source=None, stencil_paths=None, trace_raster=None)",
    "_transform_svg": "(svg_bytes, *, minify=False, monochrome=None, responsive=False, precision=None, "
    "remove_metadata=False, clean_paths=False, strip_empty_groups=False)",
}


class TestSurface:
    def test_all_lists_the_four_functions_in_order(self):
        assert _native.__all__ == ["_convert_json", "_reverse_json", "_preview_json", "_transform_svg"]

    def test_module_holds_nothing_else(self):
        public = {name for name in vars(_native) if not name.startswith("__")}
        assert public == set(SIGNATURES)
        assert _native.__doc__ == ""

    @pytest.mark.parametrize("name", sorted(SIGNATURES))
    def test_function_shows_its_signature_and_no_docstring(self, name):
        function = getattr(_native, name)
        assert function.__name__ == name
        assert function.__module__ == "lanternquill._native"
        assert function.__text_signature__ == SIGNATURES[name]
        assert function.__doc__ is None
        assert str(inspect.signature(function)) == SIGNATURES[name]

    def test_test_only_detection_entry_leaves_the_package_alone(self):
        import lanternquill
        from lanternquill_testing import _detect

        assert {name for name in vars(_native) if not name.startswith("__")} == set(SIGNATURES)
        assert {name for name in vars(_detect) if not name.startswith("__")} == {"detect_format", "detect_format_bytes"}
        package_dir = pathlib.Path(lanternquill.__file__).parent
        assert pathlib.Path(_detect.__file__).parent != package_dir
        # The module and the DICOM toolkit library it loads on the first DICOM file.
        assert sorted(p.name for p in package_dir.glob("*.so")) == ["_native.abi3.so", "lq_dicom.so"]


def write(path, data=b"x"):
    path.write_bytes(data)
    return path


class TestConvertErrors:
    """Each driver check reaches Python as its exception class with the exact display text."""

    def test_missing_input_is_an_oserror_naming_the_path(self, tmp_path):
        with pytest.raises(OSError) as info:
            _native._convert_json(str(tmp_path / "missing.csv"), str(tmp_path / "out"))
        text = f"I/O error: No such file or directory: {tmp_path / 'missing.csv'}"
        assert type(info.value) is OSError
        assert str(info.value) == text
        assert info.value.args == (text,)
        assert info.value.errno is None and info.value.filename is None

    def test_missing_input_is_reported_before_jobs_zero(self, tmp_path):
        with pytest.raises(OSError) as info:
            _native._convert_json(str(tmp_path / "missing.csv"), str(tmp_path / "out"), jobs=0)
        assert str(info.value) == f"I/O error: No such file or directory: {tmp_path / 'missing.csv'}"

    def test_nul_byte_in_the_input_path(self, tmp_path):
        with pytest.raises(OSError) as info:
            _native._convert_json(str(tmp_path / "a\0b.csv"), str(tmp_path / "out"))
        assert str(info.value) == "I/O error: file name contained an unexpected NUL byte"

    def test_directory_input_is_not_a_regular_file(self, tmp_path):
        folder = tmp_path / "folder.csv"
        folder.mkdir()
        with pytest.raises(ValueError) as info:
            _native._convert_json(str(folder), str(tmp_path / "out"))
        assert str(info.value) == f"invalid input: {folder} is not a regular file"

    @pytest.mark.parametrize(
        "limit, expected",
        [
            (10, "invalid input: jobs must be at least 1"),
            (9, "safety limit exceeded: input is 10 bytes; maximum is 9 bytes"),
        ],
        ids=["size-equal-to-limit-passes", "one-byte-over-fails"],
    )
    def test_input_size_limit_at_its_edge(self, tmp_path, limit, expected):
        # jobs=0 fails right after the size check, so it shows whether the size passed.
        source = write(tmp_path / "a.csv", b"0123456789")
        with pytest.raises(ValueError) as info:
            _native._convert_json(str(source), str(tmp_path / "out"), max_input_bytes=limit, jobs=0)
        assert str(info.value) == expected

    def test_jobs_zero_fails_before_the_output_directory_is_made(self, tmp_path):
        source = write(tmp_path / "a.csv")
        out = tmp_path / "never" / "made"
        with pytest.raises(ValueError, match=r"^invalid input: jobs must be at least 1$"):
            _native._convert_json(str(source), str(out), jobs=0)
        assert not (tmp_path / "never").exists()

    def test_output_directory_with_a_hidden_file(self, tmp_path):
        source = write(tmp_path / "a.csv")
        out = tmp_path / "out"
        out.mkdir()
        (out / ".hidden").write_text("")
        with pytest.raises(ValueError) as info:
            _native._convert_json(str(source), str(out))
        assert str(info.value) == "invalid input: output directory must be empty"

    @pytest.mark.parametrize("output", ["regular-file", ""], ids=["names-a-file", "empty-path"])
    def test_unusable_output_directory_is_an_oserror(self, tmp_path, output):
        source = write(tmp_path / "a.csv")
        if output:
            output = str(write(tmp_path / output))
        with pytest.raises(OSError) as info:
            _native._convert_json(str(source), output)
        assert type(info.value) is OSError
        assert str(info.value).startswith("I/O error: ")

    def test_undetectable_format_leaves_the_created_directory(self, tmp_path):
        source = write(tmp_path / "blob.qqq", bytes(range(256)) * 4)
        out = tmp_path / "made" / "out"
        with pytest.raises(ValueError) as info:
            _native._convert_json(str(source), str(out))
        assert str(info.value) == (
            f"unsupported input: cannot determine format for {source.name} (.qqq); "
            "specify a recognized file extension or document header"
        )
        assert out.is_dir() and not any(out.iterdir())

    def test_same_error_twice_gives_independent_exceptions(self, tmp_path):
        missing = str(tmp_path / "missing.csv")
        errors = []
        for _ in range(2):
            with pytest.raises(OSError) as info:
                _native._convert_json(missing, str(tmp_path / "out"))
            errors.append(info.value)
        assert errors[0] is not errors[1]
        assert str(errors[0]) == str(errors[1])


class TestPlaceholders:
    """Entries whose subsystems are not built yet refuse with a clear message after the
    arguments were converted."""

    def test_reverse_reads_the_output_kind_from_an_upper_case_name(self, tmp_path):
        (tmp_path / "in.svg").write_text('<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10"/>')
        report = json.loads(_native._reverse_json(str(tmp_path / "in.svg"), str(tmp_path / "out.DXF")))
        assert report["output_format"] == "dxf"
        assert (tmp_path / "out.DXF").read_bytes().endswith(b"  0\nEOF\n")



@pytest.mark.parametrize("name, call", [
    ("missing.json", lambda lq, path, tmp: lq.detect(path)),
    ("missing.csv", lambda lq, path, tmp: lq.preview(path)),
    ("missing.csv", lambda lq, path, tmp: lq.convert(path, tmp / "out")),
    ("missing.svg", lambda lq, path, tmp: lq.reverse(path, tmp / "out.png")),
], ids=["detect", "preview", "convert", "reverse"])
def test_a_missing_input_is_named_with_the_systems_reason(tmp_path, name, call):
    import lanternquill

    path = tmp_path / name
    with pytest.raises(OSError) as info:
        call(lanternquill, path, tmp_path)
    assert str(info.value) == f"I/O error: No such file or directory: {path}"
