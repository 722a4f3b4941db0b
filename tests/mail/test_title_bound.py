"""A page's title is bounded: a mail subject of a thousand folded lines once went whole into
the <title> of every one of the message's pages (gigabytes of output for a megabyte of input)."""

import json
import re

import pytest

from lanternquill import _native

SUBJECT = "\n ".join(["x " * 500] * 200)


@pytest.mark.parametrize("name, text", [
    ("subject.eml", "From: a@b\nSubject: " + SUBJECT + "\n\nbody\n"),
    ("box.mbox", "From a@b Thu Jan  1 00:00:00 2026\nFrom: a@b\nSubject: " + SUBJECT + "\n\nbody\n"),
])
def test_long_subject_is_cut_in_every_page_title(tmp_path, name, text):
    source = tmp_path / name
    source.write_text(text)
    out = tmp_path / "out"
    report = json.loads(_native._convert_json(str(source), str(out)))
    pages = [(out / page["svg"]).read_text() for page in report["pages"]]
    titles = [re.search(r"<title>(.*?)</title>", page, re.S).group(1) for page in pages]
    assert all(len(title) <= 201 and title.endswith("\u2026") and title.startswith("x x") for title in titles)
    written = sum(len(page.encode()) for page in pages)
    assert written < 20 * source.stat().st_size


def test_short_title_is_kept_whole(tmp_path):
    source = tmp_path / "m.eml"
    source.write_text("From: a@b\nSubject: " + "y" * 200 + "\n\nbody\n")
    out = tmp_path / "out"
    report = json.loads(_native._convert_json(str(source), str(out)))
    page = (out / report["pages"][0]["svg"]).read_text()
    assert "<title>" + "y" * 200 + "</title>" in page
