"""A value's runs of spaces reach the page as the file holds them, in every data listing:
each a U+0020 in a tspan that keeps white space, nothing added between them."""

import re

import pytest

from json_helpers import convert  # noqa: F401  (fixture)

TSPAN = re.compile(r'<tspan xml:space="preserve"[^>]*>([^<]*)</tspan>')


@pytest.mark.parametrize("name, data, line", [
    ("s.json", '{"s": "a   b", "t": "// ||  ||__"}', '$.s (string): "a   b"'),
    ("s.yaml", 's: "a   b"\n', '$.s (scalar): "a   b"'),
    ("s.toml", 's = "a   b"\n', '$.s (string): "a   b"'),
    ("s.xml", "<s>a   b</s>", '/s/text = "a   b"'),
], ids=["json", "yaml", "toml", "xml"])
def test_runs_of_spaces_are_the_files_characters(convert, name, data, line):
    c = convert(data, name)
    assert line in TSPAN.findall(c.pages[0])
    assert "\u2060" not in c.joined()


def test_a_long_value_breaks_at_a_run_of_spaces_and_keeps_the_others(convert):
    words = ["word" + "  " * (i % 2) for i in range(60)]
    value = " ".join(words)
    c = convert('{"s": "%s"}' % value, "long.json")
    shown = [t for t in TSPAN.findall(c.pages[0]) if "word" in t]
    assert len(shown) > 1
    # The lines hold the value's own spaces; a break drops the run it falls on.
    joined = " ".join(t.rstrip(" ") for t in shown)
    assert re.sub(" +", " ", joined) == re.sub(" +", " ", '$.s (string): "%s"' % value)
    assert all("word   word" in t for t in shown[:-1] if t.count("word") > 2)
