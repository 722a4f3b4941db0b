"""mbox mailboxes built in the tests: strict From_ separators, page numbers running through
the file, the message-count refusal and the split errors."""

import pytest

from mail_helpers import convert, page_title


def mbox(*messages, sep="From sender@example.org Mon Jan  1 00:00:00 2024\n"):
    return "".join(sep + m for m in messages)


def long_body(lines):
    return "\n\n".join(f"Paragraph {i} " + "word " * 30 for i in range(lines))


def test_pages_are_numbered_through_the_file(tmp_path):
    first = "Subject: one\n\n" + long_body(60) + "\n"
    data = mbox(first, "Subject: two\n\nFrom here on, a body line that is no separator.\n\n")
    result = convert(tmp_path, data, "box.mbox")
    numbers = [p["number"] for p in result.report["pages"]]
    assert numbers == list(range(1, len(numbers) + 1)) and len(numbers) >= 3
    last = result.pages[-1]
    assert page_title(last) == "two"
    assert "From here on, a body line that is no separator." in result.lines(len(numbers))
    assert all(r.get("data-source-format") == "mbox" for r in result.roots())


def test_message_count_over_max_pages_is_refused_before_any_page(tmp_path):
    data = mbox(*[f"Subject: m{i}\n\nbody\n" for i in range(6)])
    with pytest.raises(ValueError, match="mbox contains more than 5 messages, the max_pages budget; raise max_pages"):
        convert(tmp_path, data, "box.mbox", max_pages=5)
    assert not any((tmp_path / "out-box-mbox").glob("page-*.svg"))


def test_page_budget_runs_out_inside_a_later_message(tmp_path):
    data = mbox("Subject: a\n\n" + long_body(60) + "\n", "Subject: b\n\n" + long_body(60) + "\n")
    with pytest.raises(ValueError) as err:
        convert(tmp_path, data, "box.mbox", max_pages=3)
    assert str(err.value).endswith("mbox of 2 messages needs more than 3 pages (max_pages) at message 1; "
                                   "raise max_pages to convert it")


def test_crlf_and_weekday_comma(tmp_path):
    data = "From x Mon, Jan 1 10:00:00 +0000 2024\r\nSubject: crlf\r\n\r\nline\r\n"
    assert convert(tmp_path, data, "box.mbox").lines()[0] == "crlf"


def test_repeated_warnings_are_kept_once(tmp_path):
    flowed = "Subject: f\nContent-Type: text/plain; format=flowed\n\nsoft \nwrap\n"
    assert convert(tmp_path, mbox(flowed, flowed), "box.mbox").warnings == [
        "RFC 3676 flowed plain text was unwrapped for preview"]


def test_a_message_without_headers_keeps_the_others(tmp_path):
    # As a digest pasted into a mailbox: no header field, so its text is its body.
    headerless = "Send list submissions to\n\tlist@example.org\n\nToday's topics\n"
    data = mbox("Subject: first\n\nbody one\n\n", headerless + "\n", "Subject: third\n\nbody three\n")
    result = convert(tmp_path, data, "box.mbox")
    lines = [line.strip() for line in result.lines()]
    assert lines == ["first", "body one", "(no subject)", "Send list submissions to", "list@example.org",
                     "Today's topics", "third", "body three"]
    assert "mbox messages without message headers are shown as plain text" in result.warnings
    # The same bytes on their own are no mail message.
    with pytest.raises(ValueError, match="mail message contains no parseable message headers"):
        convert(tmp_path / "eml", headerless, "m.eml")


@pytest.mark.parametrize("data, message", [
    ("", "invalid input: mbox contains no RFC 4155 From_ message separators"),
    ("junk\nFrom a Mon Jan 1 00:00:00 2024\nSubject: x\n\n",
     "invalid input: mbox contains unsupported data before its first From_ separator"),
    ("From a Mon Jan 1 00:00:00 2024\nFrom b Mon Jan 1 00:00:00 2024\nSubject: x\n\n",
     "invalid input: mbox contains an empty message between separators"),
    ("From a Mon Jan 1 00:00:00 2024\n", "invalid input: mbox ends with a separator but no message"),
    ("From a Mon Jan 1 00:00 2024\nSubject: x\n\nbody\n",
     "invalid input: mbox contains no RFC 4155 From_ message separators"),
])
def test_split_errors(tmp_path, data, message):
    with pytest.raises(ValueError) as err:
        convert(tmp_path, data, "box.mbox")
    assert str(err.value) == message


def test_message_cap_follows_max_pages(tmp_path):
    data = mbox(*[f"Subject: m{i}\n\nbody\n" for i in range(10001)])
    result = convert(tmp_path / "a", data, "box.mbox", max_pages=100000)
    assert result.report["page_count"] == 10001
    with pytest.raises(ValueError, match="mbox contains more than 50 messages, the max_pages budget; raise max_pages"):
        convert(tmp_path / "b", mbox(*[f"Subject: m{i}\n\nbody\n" for i in range(300)]), "box.mbox", max_pages=50)


def test_byte_cap_follows_max_input_bytes(tmp_path):
    data = mbox("Subject: big\n\n" + ("x" * 1000 + "\n") * 70000)  # about 70 MB, above the default 64 MiB
    with pytest.raises(ValueError, match=r"mbox exceeds maximum bytes \(67108864\); raise max_input_bytes"):
        convert(tmp_path / "a", data, "box.mbox")
    # The line cap grows with max_input_bytes too: the message's own cap is met next.
    lines = mbox("Subject: long\n\n" + "x\n" * 1000001)
    with pytest.raises(ValueError, match="mbox input exceeds 1000000 lines; raise max_input_bytes to convert it"):
        convert(tmp_path / "b", lines, "box.mbox")
    with pytest.raises(ValueError, match="mail message exceeds 1000000 lines"):
        convert(tmp_path / "c", lines, "box.mbox", max_input_bytes=200 * 1024 * 1024)
