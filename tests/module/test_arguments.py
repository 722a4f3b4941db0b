"""Argument conversion of the four functions: which values are taken, which are refused,
and the note that names the refused parameter."""

import pathlib

import numpy as np
import pytest

from lanternquill import _native

# A missing input is named, with the system's reason and no error number.
MISSING_TEXT = "I/O error: No such file or directory: {}"
SVG = b'<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10"/>'


class Index:
    """An object that is an integer only through __index__."""

    def __init__(self, value):
        self.value = value

    def __index__(self):
        return self.value


class FsPath:
    def __init__(self, value):
        self.value = value

    def __fspath__(self):
        return self.value


def default_positional(function, tmp_path):
    """A missing input (and a fresh output), so that accepted arguments reach the work and
    fail there with the work's own error."""
    missing = str(tmp_path / "missing.csv")
    if function == "_convert_json":
        return [missing, str(tmp_path / "out")]
    if function == "_preview_json":
        return [missing]
    if function == "_reverse_json":
        return [str(tmp_path / "missing.svg"), str(tmp_path / "out.docx")]
    return [SVG]


def call(function, tmp_path, args, kwargs):
    positional = default_positional(function, tmp_path) if args is None else args
    return getattr(_native, function)(*positional, **kwargs)


def assert_accepted(function, tmp_path, args, kwargs):
    try:
        result = call(function, tmp_path, args, kwargs)
    except (TypeError, OverflowError) as error:
        pytest.fail(f"argument refused: {error!r} {getattr(error, '__notes__', None)}")
    except (OSError, ValueError) as error:
        # The work ran and failed on its own terms, without an argument note.
        assert not hasattr(error, "__notes__")
        if function in ("_convert_json", "_preview_json"):
            assert str(error) == MISSING_TEXT.format(tmp_path / "missing.csv")
        elif function == "_reverse_json":
            # The input is missing (or the output name is not a known format).
            assert str(error).startswith(("I/O error: ", "unsupported input: "))
        else:
            assert str(error).startswith(("unsupported input: ", "invalid input: "))
    else:
        assert isinstance(result, bytes if function == "_transform_svg" else str)


CONVERT_AND_PREVIEW_OPTIONS = [
    # (kwargs, exception or None when accepted, parameter named in the note)
    ({"max_pages": -1}, OverflowError, "max_pages"),
    ({"max_pages": 2**64}, OverflowError, "max_pages"),
    ({"max_pages": 2**64 - 1}, None, None),
    ({"max_input_bytes": 1.5}, TypeError, "max_input_bytes"),
    ({"max_zip_entry_bytes": "1"}, TypeError, "max_zip_entry_bytes"),
    ({"max_xml_events": Index(7)}, None, None),
    ({"max_xml_events": Index(-7)}, OverflowError, "max_xml_events"),
    ({"precision": True}, None, None),
    ({"jobs": None, "precision": None, "max_pages": None}, None, None),
    ({"include_metadata": 1}, TypeError, "include_metadata"),
    ({"include_metadata": None}, None, None),
    ({"include_metadata": np.bool_(False)}, None, None),
    ({"outline_embedded_pdf_text": "yes"}, TypeError, "outline_embedded_pdf_text"),
    ({"outline_embedded_pdf_text": np.int8(1)}, TypeError, "outline_embedded_pdf_text"),
    ({"embed_drawio_source": np.True_}, None, None),
    ({"embed_drawio_source": 0.0}, TypeError, "embed_drawio_source"),
    ({"stencil_paths": "shapes.xml"}, TypeError, "stencil_paths"),
    ({"stencil_paths": ("shapes.xml",)}, None, None),
    ({"stencil_paths": []}, None, None),
    ({"stencil_paths": None}, None, None),
    ({"stencil_paths": [pathlib.Path("shapes.xml")]}, TypeError, "stencil_paths"),
    ({"stencil_paths": [b"shapes.xml"]}, TypeError, "stencil_paths"),
    ({"stencil_paths": 5}, TypeError, "stencil_paths"),
    ({"stencil_paths": {"a": 1}}, TypeError, "stencil_paths"),
]

# The input path of convert and preview: (value made from the test folder, error, note).
PATH_CASES = [
    (lambda tmp: b"/nonexistent/a.csv", TypeError, "input_path"),
    (lambda tmp: None, TypeError, "input_path"),
    (lambda tmp: 42, TypeError, "input_path"),
    (lambda tmp: FsPath(b"/nonexistent/a.csv"), TypeError, "input_path"),
    (lambda tmp: FsPath(str(tmp / "missing.csv")), None, None),
    (lambda tmp: tmp / "missing.csv", None, None),
]

FUNCTION_CASES = [
    # _convert_json: its two paths and its positional limit
    ("_convert_json", None, {"input_path": "x"}, TypeError, None),
    ("_convert_json", lambda tmp: ["a", str(tmp / "out"), 3], None, TypeError, None),
    ("_convert_json", lambda tmp: [str(tmp / "missing.csv"), b"out"], None, TypeError, "output_directory"),
    ("_convert_json", lambda tmp: [str(tmp / "missing.csv"), tmp / "out"], None, None, None),
    ("_convert_json", lambda tmp: [str(tmp / "missing.csv")], {"output_directory": "never-created"}, None, None),
    # _preview_json: its own budgets; nothing but the input by position
    ("_preview_json", None, {"max_svg_bytes": -1, "input_path": "x"}, OverflowError, "max_svg_bytes"),
    ("_preview_json", None, {"max_total_svg_bytes": "many", "input_path": "x"}, TypeError, "max_total_svg_bytes"),
    ("_preview_json", lambda tmp: ["a", "b"], None, TypeError, None),
    # _reverse_json
    ("_reverse_json", lambda tmp: ["in.svg", b"out.pdf"], None, TypeError, "output_path"),
    ("_reverse_json", None, {"max_pages": -1}, OverflowError, "max_pages"),
    ("_reverse_json", None, {"max_input_bytes": None, "max_pages": True}, None, None),
    ("_reverse_json", None, {"include_metadata": True}, TypeError, None),
    ("_reverse_json", lambda tmp: [tmp / "in.svg", pathlib.PurePosixPath("out.png")], None, None, None),
    # _transform_svg: switches refuse None; bytes-like and integer sequences are taken
    ("_transform_svg", None, {"minify": None}, TypeError, "minify"),
    ("_transform_svg", None, {"clean_paths": 1}, TypeError, "clean_paths"),
    ("_transform_svg", None, {"responsive": np.False_, "strip_empty_groups": True}, None, None),
    ("_transform_svg", None, {"remove_metadata": False, "minify": True}, None, None),
    ("_transform_svg", None, {"monochrome": 5}, TypeError, "monochrome"),
    ("_transform_svg", None, {"monochrome": "#336699", "precision": 2}, None, None),
    ("_transform_svg", None, {"monochrome": None, "precision": None}, None, None),
    ("_transform_svg", None, {"precision": -1}, OverflowError, "precision"),
    ("_transform_svg", lambda tmp: ["<svg/>"], None, TypeError, "svg_bytes"),
    ("_transform_svg", lambda tmp: [5], None, TypeError, "svg_bytes"),
    ("_transform_svg", lambda tmp: [None], None, TypeError, "svg_bytes"),
    ("_transform_svg", lambda tmp: [bytearray(SVG)], None, None, None),
    ("_transform_svg", lambda tmp: [memoryview(SVG)], None, None, None),
    ("_transform_svg", lambda tmp: [list(SVG)], None, None, None),
    ("_transform_svg", lambda tmp: [[60, 256]], None, OverflowError, "svg_bytes"),
    ("_transform_svg", lambda tmp: [[60, -1]], None, OverflowError, "svg_bytes"),
    ("_transform_svg", lambda tmp: [[60, "s"]], None, TypeError, "svg_bytes"),
    ("_transform_svg", lambda tmp: [SVG, True], None, TypeError, None),
    ("_transform_svg", None, {"svg_bytes": SVG, "colour": "red"}, TypeError, None),
]


def expand():
    for function in ("_convert_json", "_preview_json"):
        for kwargs, error, note in CONVERT_AND_PREVIEW_OPTIONS:
            yield function, None, kwargs, error, note
        for make_path, error, note in PATH_CASES:
            if function == "_convert_json":
                args = lambda tmp, make_path=make_path: [make_path(tmp), str(tmp / "out")]
            else:
                args = lambda tmp, make_path=make_path: [make_path(tmp)]
            yield function, args, {}, error, note
    yield from FUNCTION_CASES


CASES = list(expand())


@pytest.mark.parametrize(
    "function, args, kwargs, error, note",
    CASES,
    ids=[f"{c[0]}-{i}-{sorted((c[2] or {}).keys())}-{c[3].__name__ if c[3] else 'ok'}" for i, c in enumerate(CASES)],
)
def test_argument_rule(tmp_path, monkeypatch, function, args, kwargs, error, note):
    monkeypatch.setenv("TMPDIR", str(tmp_path))
    kwargs = dict(kwargs or {})
    positional = args(tmp_path) if args else None
    if positional is None and ("input_path" in kwargs or "svg_bytes" in kwargs):
        positional = []
    if error is None:
        assert_accepted(function, tmp_path, positional, kwargs)
        return
    with pytest.raises(error) as info:
        call(function, tmp_path, positional, kwargs)
    assert type(info.value) is error
    if note is None:
        assert not hasattr(info.value, "__notes__")
    else:
        assert info.value.__notes__ == [f"while processing '{note}'"]


@pytest.mark.parametrize(
    "function, kwargs, message",
    [
        ("_convert_json", {"bogus": 1}, "_convert_json() got an unexpected keyword argument 'bogus'"),
        ("_preview_json", {"output_directory": "o"}, "_preview_json() got an unexpected keyword argument 'output_directory'"),
        ("_transform_svg", {"svg": b""}, "_transform_svg() got an unexpected keyword argument 'svg'"),
    ],
)
def test_unexpected_keyword_names_the_function(function, kwargs, message):
    first = [b"<svg/>"] if function == "_transform_svg" else ["in.csv"]
    with pytest.raises(TypeError) as info:
        getattr(_native, function)(*first, **kwargs)
    assert str(info.value) == message


@pytest.mark.parametrize(
    "function, args, kwargs",
    [
        ("_convert_json", ["a", "b", "c"], {}),
        ("_convert_json", ["a"], {}),
        ("_convert_json", ["a", "b"], {"input_path": "a"}),
        ("_reverse_json", [], {"output_path": "o.pdf"}),
        ("_transform_svg", [], {}),
    ],
    ids=["too-many-positional", "missing-required", "given-twice", "missing-first", "missing-bytes"],
)
def test_arity_mistakes_raise_typeerror_naming_the_function(function, args, kwargs):
    with pytest.raises(TypeError) as info:
        getattr(_native, function)(*args, **kwargs)
    assert function in str(info.value)


class TestValuesReachTheDriver:
    """Settled values are the ones the driver checks: a bool is an integer for limits."""

    @pytest.mark.parametrize("function", ["_convert_json", "_preview_json"])
    def test_jobs_false_is_zero(self, tmp_path, monkeypatch, function):
        monkeypatch.setenv("TMPDIR", str(tmp_path))
        source = tmp_path / "a.csv"
        source.write_text("a,b\n1,2\n")
        args = [str(source), str(tmp_path / "out")] if function == "_convert_json" else [str(source)]
        with pytest.raises(ValueError) as info:
            getattr(_native, function)(*args, jobs=False)
        assert str(info.value) == "invalid input: jobs must be at least 1"

    @pytest.mark.parametrize("function", ["_convert_json", "_preview_json"])
    def test_max_input_bytes_true_is_one(self, tmp_path, monkeypatch, function):
        monkeypatch.setenv("TMPDIR", str(tmp_path))
        source = tmp_path / "a.csv"
        source.write_bytes(b"ab")
        args = [str(source), str(tmp_path / "out")] if function == "_convert_json" else [str(source)]
        with pytest.raises(ValueError) as info:
            getattr(_native, function)(*args, max_input_bytes=True)
        assert str(info.value) == "safety limit exceeded: input is 2 bytes; maximum is 1 bytes"

    def test_numpy_bool_is_taken_by_its_truth_value(self, tmp_path):
        # include_metadata False leaves the metadata element out of the page.
        source = tmp_path / "a.csv"
        source.write_text("a,b\n1,2\n")
        pages = {}
        for flag in (np.True_, np.False_):
            out = tmp_path / f"out-{bool(flag)}"
            _native._convert_json(str(source), str(out), include_metadata=flag)
            pages[bool(flag)] = (out / "page-0001.svg").read_text()
        assert 'id="lnquil-metadata"' in pages[True]
        assert 'id="lnquil-metadata"' not in pages[False]

    def test_include_metadata_none_gives_true(self, tmp_path):
        source = tmp_path / "a.csv"
        source.write_text("a,b\n1,2\n")
        _native._convert_json(str(source), str(tmp_path / "out"), include_metadata=None)
        assert 'id="lnquil-metadata"' in (tmp_path / "out" / "page-0001.svg").read_text()
