"""What a draw.io page may hold while it is built: its cells and the nodes they draw are
charged as they are made, so a small file that draws one large inline stencil on many cells
fails with the page-memory limit instead of building gigabytes; the pages drawn before it
stay, and the failing page leaves nothing behind."""

import json

import pytest

from lanternquill import _native

from test_drawio import STENCIL, cell, compress, model, mxfile


def heavy_stencil(lines):
    ops = "".join(f'<line x="{i % 10}" y="{(i * 7) % 10}"/>' for i in range(lines))
    return STENCIL.format(name="heavy", op=f"<path><move x=\"0\" y=\"0\"/>{ops}</path><stroke/>")


@pytest.mark.lq_slow
def test_a_page_past_its_memory_fails_and_keeps_the_pages_before(tmp_path):
    payload = compress(heavy_stencil(40_000))
    heavy = model(*[cell(f"s{i}", f"shape=stencil({payload})", "", i, 0, 5, 5) for i in range(1_000)])
    first = model(cell("a", "", "first", 0, 0, 40, 20))
    source = tmp_path / "heavy.drawio"
    source.write_text(mxfile(("", first), ("", heavy)))
    assert source.stat().st_size < 12_000_000  # it would draw some 400 MB of path data
    out = tmp_path / "out"
    out.mkdir()
    with pytest.raises(ValueError) as caught:
        _native._convert_json(str(source), str(out))
    assert str(caught.value) == ("safety limit exceeded: drawio page holds more than 268435456 bytes "
                                 "of cells and drawn nodes")
    written = sorted(p.name for p in out.iterdir())
    assert len(written) == 1 and written[0].endswith(".svg")
    assert "first" in (out / written[0]).read_text(encoding="utf-8")


def test_a_large_ordinary_page_still_draws(tmp_path):
    # Twenty thousand labelled boxes and their links sit well inside the page's memory.
    cells = [cell(f"v{i}", "rounded=1", f"box {i}", (i % 200) * 60, (i // 200) * 40, 50, 30) for i in range(20_000)]
    source = tmp_path / "large.drawio"
    source.write_text(model(*cells))
    out = tmp_path / "out"
    report = json.loads(_native._convert_json(str(source), str(out)))
    assert len(report["pages"]) == 1
    assert "box 19999" in (out / report["pages"][0]["svg"]).read_text(encoding="utf-8")
