"""TOML files: typed path rows in the file's order, normalised numbers, dates, string
values with every space kept, and the line, parse and page refusals."""

import pytest

EXAMPLE = 'title = "demo"\n[server]\nport = 8080\nratio = 0.50\ntags = []\n[[server.users]]\nname = "a b"\n'


def test_example(convert):
    c = convert(EXAMPLE, "a.toml")
    assert c.texts() == ["TOML configuration", '$.title (string): "demo"', "$.server.port (integer): 8080",
                         "$.server.ratio (float): 0.5", "$.server.tags (array): []",
                         '$.server.users[0].name (string): "a b"']
    assert c.warnings == ["1 TOML float value(s) were normalized by numeric parsing; original spelling is not retained"]
    assert c.report["source_format"] == "toml"
    assert c.report["pages"][0]["warnings"] == c.warnings


@pytest.mark.parametrize("text, expected", [
    ("", ["$ (table): {}"]),
    ("b = 1\nB = 2\na = 3\n", ["$.b (integer): 1", "$.B (integer): 2", "$.a (integer): 3"]),
    ('"a.b" = 1\n"x y" = 2\n1st = 3\n', ['$["a.b"] (integer): 1', '$["x y"] (integer): 2', '$["1st"] (integer): 3']),
    ("x = 0xff\ny = 1_000\nz = -7\n", ["$.x (integer): 255", "$.y (integer): 1000", "$.z (integer): -7"]),
    ("f = 1.0\ng = inf\nh = -inf\ni = nan\nj = 5e+22\n", ["$.f (float): 1", "$.g (float): inf", "$.h (float): -inf",
                                                       "$.i (float): NaN", "$.j (float): 50000000000000000000000"]),
    ("d = 1979-05-27T07:32:00Z\ne = 1979-05-27\nt = 07:32:00\no = 1979-05-27T00:32:00.999999-07:00\n",
     ["$.d (datetime): 1979-05-27T07:32:00Z", "$.e (datetime): 1979-05-27", "$.t (datetime): 07:32:00",
      "$.o (datetime): 1979-05-27T00:32:00.999999-07:00"]),
    ('s = "a\\"b\\nc"\nb = true\n', ['$.s (string): "a\\"b\\nc"', "$.b (boolean): true"]),
    ('title = "demo"\n[server]\nport = 8080\n', ['$.title (string): "demo"', "$.server.port (integer): 8080"]),
    ("z.y = 1\n[b]\nk = 2\n[a.c]\nm = 3\n[[t]]\nn = 4\n[b.sub]\np = 5\n",
     ["$.z.y (integer): 1", "$.b.k (integer): 2", "$.b.sub.p (integer): 5", "$.a.c.m (integer): 3",
      "$.t[0].n (integer): 4"]),
    ('s = "a   b"\nt = "// ||  ||__"\n', ['$.s (string): "a   b"', '$.t (string): "// ||  ||__"']),
    ("a = [[1], {x = 2}]\n", ["$.a[0][0] (integer): 1", "$.a[1].x (integer): 2"]),
])
def test_rows(convert, text, expected):
    assert convert(text, "a.toml").texts() == ["TOML configuration"] + expected


def test_integers_are_not_counted_as_normalised(convert):
    assert convert("x = 0xff\n", "a.toml").warnings == []
    assert convert("f = 1.0\ng = inf\n", "a.toml").warnings == [
        "2 TOML float value(s) were normalized by numeric parsing; original spelling is not retained"]


@pytest.mark.parametrize("text, message", [
    ("a = \n", "invalid TOML input: "),
    ("a = 1\na = 2\n", "invalid TOML input: "),
    ("# c\n" * 50001, "TOML input exceeds 50000 lines"),
    ("a = '" + "x" * 65533 + "'\n", "TOML line exceeds 65536 bytes"),
    (b"a = '\xff'\n", "TOML input must be UTF-8: 1 byte at offset 5 forms no character"),
    ("a = " + "[" * 81 + "]" * 81 + "\n", "TOML nesting exceeds 80 levels"),
])
def test_refusals(fails, text, message):
    assert message in fails(text, "a.toml")


def test_limits_that_pass(convert):
    assert convert("# c\n" * 49999 + "a = 1\n", "a.toml").texts()[-1] == "$.a (integer): 1"
    assert convert("a = '" + "x" * 65530 + "'\n", "a.toml").report["page_count"] >= 1
    assert convert("a = " + "[" * 80 + "]" * 80 + "\n", "a.toml").texts()[-1].endswith("(array): []")


def test_parse_error_locates_the_fault(fails):
    message = fails("a = 1\nb = \n", "a.toml")
    assert "line 2" in message


def test_max_pages_zero_after_parse(fails):
    assert fails("a = 1\n", "a.toml", max_pages=0).endswith(
        "TOML conversion requires at least one page; max_pages is zero")
    assert "invalid TOML input: " in fails("a = \n", "a.toml", max_pages=0)
