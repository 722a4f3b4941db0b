"""HTTP archives: one row per entry with masked query values and no userinfo password;
headers, cookies and bodies never reach a page."""

import json

import pytest
from api_config_helpers import cells_after, same_cells

W1 = ("HAR may contain privacy/security-sensitive data; headers, cookies, request bodies, response bodies and query "
      "values with secret-like names are omitted or masked")
W2 = "HAR URLs are displayed only and are never fetched or replayed"


def har(entries, **log):
    doc = {"log": {"version": "1.2", "entries": entries}}
    doc["log"].update(log)
    return json.dumps(doc, indent=1)


def rows(c):
    return cells_after(c.texts(), "Time ms")


def entry(url, **extra):
    e = {"request": {"method": "get", "url": url, "bodySize": 0,
                     "headers": [{"name": "Authorization", "value": "Bearer hdr-secret"},
                                 {"name": "Cookie", "value": "sid=cookie-secret"}],
                     "cookies": [{"name": "sid", "value": "cookie-secret"}]},
         "response": {"status": 200, "bodySize": 10, "content": {"size": 12, "mimeType": "text/html",
                                                                   "text": "<p>body-secret</p>"}},
         "time": 12.5}
    e.update(extra)
    return e


def test_entries(convert):
    entries = [entry("https://user:pw-secret@api.example.org/a?api_key=k-secret&X-Session-Id=s-secret&page=2"),
               "junk", 5,
               {"request": {}}]
    c = convert(har(entries, creator={"name": "Browser", "version": "1"}, pages=[{}]), "a.har")
    assert c.report["source_format"] == "har"
    assert c.texts()[1:6] == ["HAR version: 1.2", "Entries: 2", "Pages: 1", "Creator: Browser 1",
                              "Total recorded time: 12.50 ms"]
    assert same_cells(rows(c), [
        "GET", "https://user@api.example.org/a?api_key=***&X-Session-Id=***&page=2", "200 text/html", "0 / 12", "12.50",
        "?", "(missing URL)", "-", "- / -", "0.00"]), rows(c)
    for secret in ("pw-secret", "k-secret", "s-secret", "hdr-secret", "cookie-secret", "body-secret"):
        assert secret not in c.joined()
    assert c.warnings == [W1, W2, "2 HAR URL query value(s) were masked", "1 HAR entry had request or response body data omitted"]


@pytest.mark.parametrize("query, shown, count", [
    ("token", "token", 0),
    ("X-Amz-Signature=abc&X-Amz-Credential=c", "X-Amz-Signature=***&X-Amz-Credential=***", 2),
    ("sig=abc&key=k&auth=a&keyword=w&author=x", "sig=***&key=***&auth=***&keyword=w&author=x", 3),
    ("passwd=1&pwd=2&access_key=3&private-key=4", "passwd=***&pwd=***&access_key=***&private-key=***", 4),
    ("", "", 0),
    ("a=1&&b=2#frag", "a=1&&b=2#frag", 0),
])
def test_query_masking(convert, query, shown, count):
    c = convert(har([entry("/p?" + query)]), "a.har")
    assert same_cells([rows(c)[1]], ["/p?" + shown]), rows(c)
    masked = [w for w in c.warnings if w.endswith("were masked")]
    assert masked == ([f"{count} HAR URL query value(s) were masked"] if count else [])


def test_status_sizes_and_times(convert):
    entries = [entry("/a", time=-1, response={"status": 200.0, "bodySize": -1}),
               {"request": {"postData": {"text": "x"}}, "response": {"status": -5}, "time": 2}]
    c = convert(har(entries), "a.har")
    assert same_cells(rows(c), ["GET", "/a", "-", "0 / -1", "-", "?", "(missing URL)", "-5", "- / -", "2.00"]), rows(c)
    assert c.texts()[4] == "Total recorded time: 1.00 ms"
    assert c.warnings[-1] == "1 HAR entry had request or response body data omitted"
    assert "2 HAR entries had" in convert(har([entry("/a"), entry("/b")]), "b.har").warnings[-1]


def test_empty_archive(convert):
    c = convert(har([]), "a.har")
    assert c.texts()[1:5] == ["HAR version: 1.2", "Entries: 0", "Pages: 0", "Total recorded time: 0.00 ms"]
    assert c.warnings == [W1, W2]


@pytest.mark.parametrize("text, message", [
    ("[]", "HAR root must be an object"),
    ('{"log": 1}', "HAR root requires a log object"),
    ('{"log": {"version": 1.2, "entries": []}}', "HAR log requires a version string"),
    ('{"log": {"version": "1.2"}}', "HAR log requires an entries array"),
    ('{"log": {"version": "1.2", "entries": [{"response": {}}]}}', "HAR entry is missing request object"),
    ("\ufeff" + har([]), "invalid HAR JSON: "),
    ("[" * 101, "HAR nesting exceeds 100 levels"),
    (har([0] * 200001), "HAR entries exceed 200000"),
])
def test_refusals(fails, text, message):
    assert message in fails(text, "a.har")
