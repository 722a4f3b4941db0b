"""WARC web archives built in the tests: records of a plain file and of a two-member
.warc.gz, HTTP status and MIME from the payload peek, masked target URIs, and refusals."""

import gzip

import pytest

from mail_helpers import convert

INERT = ("WARC target URLs and embedded payloads are displayed inertly; no archived URL, header, cookie, script, or "
         "body is opened or replayed")


def record(kind, payload, uri=None, version="WARC/1.1", content_type="application/http; msgtype=response"):
    head = f"{version}\r\nWARC-Type: {kind}\r\nWARC-Date: 2024-03-01T12:00:00Z\r\n"
    if uri:
        head += f"WARC-Target-URI: {uri}\r\n"
    head += f"Content-Type: {content_type}\r\nContent-Length: {len(payload)}\r\n\r\n"
    return head.encode() + payload + b"\r\n\r\n"


INFO = record("warcinfo", b"software: test\r\nformat: WARC File Format 1.1\r\n", content_type="application/warc-fields",
              version="WARC/1.0")
RESPONSE = record("response", b"HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n\r\n<html>hi</html>",
                  uri="https://alice:s3cret@example.org/page?id=7&api_key=k3y&token=tk9#sig=fr4g")


def test_two_member_gzip_archive(tmp_path):
    data = gzip.compress(INFO) + gzip.compress(RESPONSE)
    result = convert(tmp_path, data, "crawl.warc.gz")
    text = "".join(result.lines()).replace(" ", "")
    assert "WARC version(s): WARC/1.0, WARC/1.1" in result.lines()
    assert "Records: 2" in result.lines()
    assert "warcinfo" in text and "application/warc-fields" in text and "text/html" in text and "200" in text
    assert "api_key=***" in text and "id=7" in text
    for secret in ("s3cret", "k3y", "tk9", "fr4g"):
        assert secret not in result.everything()
    assert result.warnings == [INERT, "2 WARC record payload(s) are not shown; only record metadata is listed",
                               "4 WARC target URI query value(s) were masked"]
    assert result.roots()[0].get("data-source-format") == "warc"


def test_plain_archive_and_request_status(tmp_path):
    data = record("request", b"GET /x HTTP/1.1\r\nHost: example.org\r\n\r\n", uri="http://example.org/x")
    result = convert(tmp_path, data, "a.warc")
    assert "-" in result.lines()


@pytest.mark.parametrize("data, message", [
    (b"\r\n\n", "invalid input: WARC input contains no records"),
    (b"WARC/1.1\r\nContent-Length: -1\r\n\r\n", "invalid input: invalid WARC Content-Length `-1`"),
    (b"WARC/1.1\r\nWARC-Type: x\r\n\r\n", "invalid input: WARC record is missing Content-Length"),
    (b"HTTP/1.1\r\nContent-Length: 0\r\n\r\n", "invalid input: unsupported WARC record version `HTTP/1.1`"),
    (b"WARC/1.1\r\nContent-Length: 50\r\n\r\nshort", "invalid input: WARC record payload is truncated: need 50 bytes"),
    (b"WARC/1.1\r\nContent-Length: 1\r\n", "invalid input: WARC record header is missing its blank-line terminator"),
])
def test_refusals(tmp_path, data, message):
    with pytest.raises(ValueError) as err:
        convert(tmp_path, data, "a.warc")
    assert str(err.value) == message


def test_gzip_name_with_plain_bytes_is_an_io_error(tmp_path):
    with pytest.raises(OSError):
        convert(tmp_path, INFO, "bad.warc.gz")


def test_wget_angle_brackets_are_not_part_of_the_uri(tmp_path):
    data = record("response", b"HTTP/1.1 200 OK\r\n\r\n", uri="<http://127.0.0.1:8000/manual/index.html>",
                  version="WARC/1.0")
    text = "".join(convert(tmp_path, data, "site.warc").lines()).replace(" ", "")
    assert "http://127.0.0.1:8000/manual/index.html" in text
    assert "<http" not in text and "&lt;http" not in text
