"""The preview call: pages come back as text in sorted JSON, under two byte budgets, and
its private temporary directory never outlives the call."""

import json
import os

import pytest

import xlsx_builder as xb

from lanternquill import _native


def csv_file(tmp_path, rows=2, name="table.csv", blank_lines=0):
    lines = ["region,units"] + [f"r{i},{i}" for i in range(rows)]
    text = "\n".join(lines[:2] + [""] * blank_lines + lines[2:]) + "\n"
    path = tmp_path / name
    path.write_text(text)
    return path


def preview(path, **options):
    return json.loads(_native._preview_json(str(path), **options))


def page_sizes(result):
    return [len(page["svg"].encode("utf-8")) for page in result["pages"]]


class TestResult:
    def test_keys_are_sorted_and_pages_carry_their_text(self, tmp_path, tmpdir_env):
        result = preview(csv_file(tmp_path))
        assert list(result) == sorted(result)
        assert list(result) == [
            "converter", "elapsed_ms", "input_bytes", "largest_page_ir_bytes", "needs_review",
            "page_count", "pages", "source", "source_format", "version", "warnings",
        ]
        assert result["converter"] == "lanternquill"
        assert result["version"] == "2.0.0"
        assert result["source_format"] == "csv"
        assert result["needs_review"] is False
        assert result["page_count"] == len(result["pages"]) == 1
        page = result["pages"][0]
        assert list(page) == [
            "estimated_ir_bytes", "height_points", "node_count", "number", "svg",
            "warning_count", "warnings", "width_points",
        ]
        assert page["svg"].startswith("<?xml")
        assert page["number"] == 1

    def test_matches_the_convert_call(self, tmp_path, tmpdir_env):
        source = csv_file(tmp_path, rows=250)
        result = preview(source)
        out = tmp_path / "out"
        report = json.loads(_native._convert_json(str(source), str(out)))
        for key in ("source", "source_format", "input_bytes", "page_count", "largest_page_ir_bytes", "warnings"):
            assert result[key] == report[key], key
        assert result["page_count"] > 1
        assert [p["number"] for p in result["pages"]] == list(range(1, result["page_count"] + 1))
        for shown, written in zip(result["pages"], report["pages"]):
            assert shown["svg"] == (out / written["svg"]).read_text(encoding="utf-8")
            for key in ("number", "width_points", "height_points", "node_count", "warning_count",
                        "warnings", "estimated_ir_bytes"):
                assert shown[key] == written[key], key

    def test_converter_warnings_ask_for_review(self, tmp_path, tmpdir_env):
        result = preview(csv_file(tmp_path, rows=3, blank_lines=3))
        assert result["warnings"] == ["3 empty CSV/TSV record(s) were skipped"]
        assert result["needs_review"] is True

    def test_options_reach_the_inner_conversion(self, tmp_path, tmpdir_env):
        source = csv_file(tmp_path)
        with_metadata = preview(source)["pages"][0]["svg"]
        without = preview(source, include_metadata=False)["pages"][0]["svg"]
        assert 'id="lnquil-metadata"' in with_metadata
        assert 'id="lnquil-metadata"' not in without


class TestBudgets:
    def test_page_exactly_at_max_svg_bytes_passes(self, tmp_path, tmpdir_env):
        source = csv_file(tmp_path)
        [size] = page_sizes(preview(source))
        assert preview(source, max_svg_bytes=size)["page_count"] == 1

    @pytest.mark.parametrize("below", [1, None], ids=["one-byte-short", "zero"])
    def test_page_over_max_svg_bytes_fails(self, tmp_path, tmpdir_env, below):
        source = csv_file(tmp_path)
        [size] = page_sizes(preview(source))
        limit = 0 if below is None else size - below
        with pytest.raises(ValueError) as info:
            preview(source, max_svg_bytes=limit)
        assert str(info.value) == (
            f"safety limit exceeded: preview page 1 is {size} bytes; maximum is {limit} bytes"
        )

    def test_total_budget_fails_at_the_page_that_crosses_it(self, tmp_path, tmpdir_env):
        source = csv_file(tmp_path, rows=150)
        sizes = page_sizes(preview(source))
        assert len(sizes) == 2
        total = sum(sizes)
        assert preview(source, max_total_svg_bytes=total)["page_count"] == 2
        with pytest.raises(ValueError) as info:
            preview(source, max_total_svg_bytes=total - 1)
        assert str(info.value) == (
            f"safety limit exceeded: preview SVG output is {total} bytes; maximum is {total - 1} bytes"
        )


    def test_the_conversion_stops_at_the_first_page_past_a_cap(self, tmp_path, tmpdir_env):
        # Sheet 2 of this workbook is over the text budget. The preview's caps are met at
        # page 1, so its conversion never reaches sheet 2: the cap is the error, and the
        # private folder holds nothing after the call.
        sheet1 = xb.sheet_xml(xb.row(1, xb.cell("A1", "1")))
        sheet2 = xb.sheet_xml("".join(xb.row(r, *('<c t="s"><v>0</v></c>' for _ in range(50)))
                                      for r in range(1, 2001)))
        strings = xb.shared_strings_xml("<si><t>" + "word " * 6553 + "</t></si>")
        source = tmp_path / "two.xlsx"
        source.write_bytes(xb.package([sheet1, sheet2], strings=strings))
        with pytest.raises(ValueError) as info:
            _native._convert_json(str(source), str(tmp_path / "whole"))
        assert "text expands beyond" in str(info.value)
        for caps in ({"max_svg_bytes": 100}, {"max_total_svg_bytes": 100}):
            with pytest.raises(ValueError) as info:
                preview(source, **caps)
            assert str(info.value).startswith(("safety limit exceeded: preview page 1 is ",
                                               "safety limit exceeded: preview SVG output is "))
            assert str(info.value).endswith("bytes; maximum is 100 bytes")
        assert os.listdir(tmpdir_env) == []


def undetectable_file(tmp_path):
    path = tmp_path / "blob.qqq"
    path.write_bytes(bytes(range(256)) * 4)
    return path


def directory_input(tmp_path):
    folder = tmp_path / "folder.csv"
    folder.mkdir()
    return folder, {}, ValueError


OUTCOMES = {
    "success": lambda tmp: (csv_file(tmp), {}, None),
    "page-budget": lambda tmp: (csv_file(tmp), {"max_svg_bytes": 10}, ValueError),
    "total-budget": lambda tmp: (csv_file(tmp), {"max_total_svg_bytes": 10}, ValueError),
    "missing-input": lambda tmp: (tmp / "missing.csv", {}, OSError),
    "directory-input": directory_input,
    "jobs-zero": lambda tmp: (csv_file(tmp), {"jobs": 0}, ValueError),
    "page-limit": lambda tmp: (csv_file(tmp, rows=150), {"max_pages": 1}, ValueError),
    "undetectable": lambda tmp: (undetectable_file(tmp), {}, ValueError),
}


@pytest.mark.parametrize("outcome", sorted(OUTCOMES))
def test_no_temporary_directory_is_left_behind(tmp_path, tmpdir_env, outcome):
    source, options, error = OUTCOMES[outcome](tmp_path)
    if error is None:
        preview(source, **options)
    else:
        with pytest.raises(error):
            preview(source, **options)
    assert os.listdir(tmpdir_env) == []


def test_undetectable_input_raises_the_detection_error(tmp_path, tmpdir_env):
    source = undetectable_file(tmp_path)
    with pytest.raises(ValueError) as info:
        preview(source)
    assert str(info.value) == (
        f"unsupported input: cannot determine format for {source.name} (.qqq); "
        "specify a recognized file extension or document header"
    )


class TestTemporaryParent:
    def test_missing_parent_is_named_in_the_error(self, tmp_path, monkeypatch):
        parent = tmp_path / "absent"
        monkeypatch.setenv("TMPDIR", str(parent))
        with pytest.raises(OSError) as info:
            preview(csv_file(tmp_path))
        assert str(info.value) == f"I/O error: No such file or directory (os error 2) at path {parent}"

    def test_relative_parent_is_made_absolute(self, tmp_path, monkeypatch):
        source = csv_file(tmp_path)
        monkeypatch.chdir(tmp_path)
        monkeypatch.setenv("TMPDIR", "relative-absent")
        with pytest.raises(OSError) as info:
            preview(source)
        assert str(info.value).endswith(f" at path {tmp_path}/relative-absent")

    def test_relative_parent_that_exists_is_used(self, tmp_path, monkeypatch):
        (tmp_path / "rel").mkdir()
        source = csv_file(tmp_path)
        monkeypatch.chdir(tmp_path)
        monkeypatch.setenv("TMPDIR", "rel")
        assert preview(source)["page_count"] == 1
        assert os.listdir(tmp_path / "rel") == []


def test_concurrent_previews_each_get_their_own_directory(tmp_path, tmpdir_env):
    # The work runs with the lock released, so these previews overlap; each must see only
    # its own pages and leave nothing behind.
    from concurrent.futures import ThreadPoolExecutor

    cases = [(rows, csv_file(tmp_path, rows=rows, name=f"t{rows}.csv")) for rows in range(1, 9)] * 3
    with ThreadPoolExecutor(max_workers=8) as pool:
        results = list(pool.map(lambda case: preview(case[1]), cases))
    for (rows, source), result in zip(cases, results):
        assert result["source"] == str(source)
        svg = result["pages"][0]["svg"]
        assert f">r{rows - 1}<" in svg and f">r{rows}<" not in svg
    assert os.listdir(tmpdir_env) == []
