"""E-mail messages (EML and Apple Mail EMLX) built in the tests: headers, dates with zones,
HTML and plain bodies, inline images by content id, flowed text, notices and refusals."""

import base64

import pytest

from mail_helpers import convert, page_title, tiny_png

ALTERNATIVE_NOTICE = "HTML e-mail alternative is shown; plain-text alternatives are not included"


def related_message(png):
    image = base64.b64encode(png).decode()
    return (
        "From: \"Ann Example\" <ann@example.org>\r\n"
        "To: team: bob@example.org, Carl <carl@example.org>;\r\n"
        "Subject: =?iso-8859-1?q?Caf=E9_menu?=\r\n"
        "Date: Tue, 3 Oct 2023 09:15:30 -0500\r\n"
        "MIME-Version: 1.0\r\n"
        "Content-Type: multipart/alternative; boundary=\"outer\"\r\n"
        "\r\n"
        "--outer\r\n"
        "Content-Type: text/plain; charset=utf-8\r\n"
        "\r\n"
        "Plain alternative text\r\n"
        "--outer\r\n"
        "Content-Type: multipart/related; boundary=inner\r\n"
        "\r\n"
        "--inner\r\n"
        "Content-Type: text/html; charset=utf-8\r\n"
        "Content-Transfer-Encoding: quoted-printable\r\n"
        "\r\n"
        "<html><body><p>Today=E2=80=99s special</p><img src=3D\"cid:logo@x\" alt=3D\"Logo\"></body></html>\r\n"
        "--inner\r\n"
        "Content-Type: image/png\r\n"
        "Content-ID: <logo@x>\r\n"
        "Content-Transfer-Encoding: base64\r\n"
        "\r\n"
        f"{image}\r\n"
        "--inner--\r\n"
        "--outer--\r\n")


def test_alternative_with_related_cid_image(tmp_path):
    png = tiny_png(3, 2)
    result = convert(tmp_path, related_message(png), "m.eml")
    lines = result.lines()
    assert lines[0] == "Café menu"
    assert "From: Ann Example <ann@example.org>" in lines
    assert "To: bob@example.org, Carl <carl@example.org>" in lines
    assert "Date: 2023-10-03T09:15:30-05:00" in lines
    assert "Today\u2019s special" in lines
    assert "Plain alternative text" not in result.text()
    assert result.images() == ["data:image/png;base64," + base64.b64encode(png).decode()]
    assert result.warnings == [ALTERNATIVE_NOTICE]
    assert result.page_warnings(1) == [ALTERNATIVE_NOTICE]
    root = result.roots()[0]
    assert root.get("data-source-format") == "eml"
    assert page_title(result.pages[0]) == "Café menu"
    assert "omitted" not in result.text()


def test_missing_subject_and_utc_date(tmp_path):
    result = convert(tmp_path, "From: a@example.org\nDate: 1 Jan 2024 00:00 +0000\n\nHello\n", "m.eml")
    assert result.lines()[:3] == ["(no subject)", "From: a@example.org", "Date: 2024-01-01T00:00:00Z"]
    assert page_title(result.pages[0]) == "(no subject)"
    desc = result.roots()[0].find("{http://www.w3.org/2000/svg}desc")
    assert desc is None or not (desc.text or "").strip()


def test_lone_html_body_gets_no_alternative_notice(tmp_path):
    message = "Subject: only html\nContent-Type: text/html\n\n<p>Just <b>HTML</b></p>\n"
    result = convert(tmp_path, message, "m.eml")
    assert ALTERNATIVE_NOTICE not in result.warnings
    assert "Just HTML" in result.text().replace("\n", " ") or "Just" in result.text()


def test_flowed_text_is_unwrapped(tmp_path):
    message = ("Subject: flowed\nContent-Type: text/plain; format=flowed; delsp=no\n\n"
               "This line is soft \nbroken here.\n> quoted \n> text\n-- \nSig\n")
    result = convert(tmp_path, message, "m.eml")
    lines = result.lines()
    assert "This line is soft broken here." in lines
    assert "> quoted text" in lines
    assert lines[-2:] == ["--", "Sig"]
    assert result.warnings == ["RFC 3676 flowed plain text was unwrapped for preview"]


def test_attachments_are_counted_not_opened(tmp_path):
    pdf = base64.b64encode(b"%PDF-1.4 not opened").decode()
    parts = "".join(
        f"--b\nContent-Type: application/pdf; name=a{i}.pdf\nContent-Disposition: attachment\n"
        f"Content-Transfer-Encoding: base64\n\n{pdf}\n" for i in range(2))
    message = f"Subject: two files\nContent-Type: multipart/mixed; boundary=b\n\n--b\nContent-Type: text/plain\n\nSee attached.\n{parts}--b--\n"
    result = convert(tmp_path, message, "m.eml")
    assert result.lines()[-3:] == ["Attachments/resources: 2 omitted", "\u2022 a0.pdf (application/pdf, 19 bytes)",
                                   "\u2022 a1.pdf (application/pdf, 19 bytes)"]
    assert result.warnings == ["2 mail attachment/resource part(s) were omitted"]


def attachment_part(headers, body="x"):
    return f"--b\n{headers}\n\n{body}\n"


@pytest.mark.parametrize("headers, body, shown", [
    ('Content-Type: application/pdf\nContent-Disposition: attachment; filename="report.pdf"\n'
     "Content-Transfer-Encoding: base64", base64.b64encode(bytes(1234)).decode(),
     "report.pdf (application/pdf, 1234 bytes)"),
    # The disposition's filename wins over the type's name; RFC 2231 and encoded words decoded.
    ("Content-Type: text/csv; name=other.csv\nContent-Disposition: attachment; filename*=utf-8''caf%C3%A9.csv",
     "a,b", "caf\u00e9.csv (text/csv, 3 bytes)"),
    ('Content-Type: application/zip; name="=?utf-8?q?foo=5F9E5D72.zip?="', "PK", "foo_9E5D72.zip (application/zip, 2 bytes)"),
    # A path is shown as written and never used.
    ('Content-Type: application/octet-stream\nContent-Disposition: attachment; filename="../../x.txt"', "x",
     "../../x.txt (application/octet-stream, 1 byte)"),
    ("Content-Type: application/octet-stream\nContent-Disposition: attachment", "abc",
     "(unnamed) (application/octet-stream, 3 bytes)"),
    # Text types that are data of their own stay attachments, named or not; so does a plain
    # text with a file name and no inline disposition.
    ("Content-Type: text/calendar", "BEGIN:VCALENDAR", "(unnamed) (text/calendar, 15 bytes)"),
    ("Content-Type: text/csv", "a,b", "(unnamed) (text/csv, 3 bytes)"),
    ('Content-Type: text/plain; name="msg.txt"', "abc", "msg.txt (text/plain, 3 bytes)"),
])
def test_attachments_are_named(tmp_path, headers, body, shown):
    message = ("From: a@example.org\nSubject: file\nContent-Type: multipart/mixed; boundary=b\n\n"
               + attachment_part("Content-Type: text/plain", "See the file.") + attachment_part(headers, body) + "--b--\n")
    result = convert(tmp_path, message, "m.eml")
    assert result.lines()[-3:] == ["See the file.", "Attachments/resources: 1 omitted", "\u2022 " + shown]
    assert not any(p.name not in ("conversion.json",) and not p.name.endswith(".svg")
                   for p in (tmp_path / "out-m-eml").iterdir())


def mixed(*parts):
    return ("Subject: s\nContent-Type: multipart/mixed; boundary=b\n\n"
            + "".join(f"--b\n{headers}\n\n{body}\n" for headers, body in parts) + "--b--\n")


PLAIN = "Content-Type: text/plain"
HTML = "Content-Type: text/html"


# Every inline text part of a mixed message is read, in message order, as mail readers show
# them; an alternative inside it still shows one of its versions.
@pytest.mark.parametrize("message, shown, hidden", [
    (mixed((PLAIN, "first"), (PLAIN, "second")), ["first", "second"], []),
    # Plain, HTML and base64 plain parts side by side.
    (mixed((PLAIN, "This is a 7bit encoded message."), (HTML, "<p>An HTML part.</p>"),
           (PLAIN + "\nContent-Transfer-Encoding: base64", base64.b64encode(b"A Base64 part.").decode()),
           (PLAIN + "; format=flowed", "A flowed \npart.")),
     ["This is a 7bit encoded message.", "An HTML part.", "A Base64 part.", "A flowed part."], []),
    (mixed((HTML, "<p>one</p>"), (HTML, "<p>two</p>")), ["one", "two"], []),
    (mixed(("Content-Type: multipart/alternative; boundary=a",
            "--a\nContent-Type: text/plain\n\nplain version\n--a\nContent-Type: text/html\n\n<p>html version</p>\n--a--"),
           (PLAIN, "after the alternative")),
     ["html version", "after the alternative"], ["plain version"]),
    # A text of a type nobody knows reads as plain (a patch, Python's text/x-one parts), and a
    # plain text marked inline is shown even with a file name; both were omitted attachments.
    (mixed((PLAIN, "see the patch"), ("Content-Type: text/x-diff", "--- a\n+++ b\nchanged line"),
           ("Content-Type: text/x-one", "Blah")), ["see the patch", "--- a", "+++ b", "changed line", "Blah"], []),
    (mixed((PLAIN + '\nContent-Disposition: inline;\n\tfilename="msg.txt"', "a simple kind of mirror"),
           (PLAIN + '\nContent-Disposition: inline;\n\tfilename="msg.txt"', "to reflect upon our own")),
     ["a simple kind of mirror", "to reflect upon our own"], []),
], ids=["two plain parts", "plain, html, base64 and flowed parts", "two html parts", "alternative then plain",
        "unknown text types", "named inline texts"])
def test_mixed_message_shows_every_body_part(tmp_path, message, shown, hidden):
    result = convert(tmp_path, message, "m.eml")
    lines = result.lines()
    assert [line for line in lines if line in shown + hidden] == shown
    assert "only the first available mail HTML or text body part is displayed" not in result.warnings
    assert "mail message has no supported HTML or text body" not in result.warnings
    assert not any("omitted" in line for line in lines)


def test_body_parts_share_the_decoded_body_cap(tmp_path):
    # Two parts of 17 MiB each: each alone is under the 32 MiB cap of the decoded body.
    big = ("x" * 1023 + "\n") * (17 * 1024)
    with pytest.raises(Exception, match="decoded mail body exceeds 33554432 bytes"):
        convert(tmp_path, mixed((PLAIN, big), (PLAIN, big)), "m.eml")


def test_unclosed_multipart_keeps_what_it_read(tmp_path):
    message = "Subject: cut\nContent-Type: multipart/mixed; boundary=b\n\n--b\nContent-Type: text/plain\n\nkept text\n"
    assert "kept text" in convert(tmp_path, message, "m.eml").lines()


def test_image_url_secrets_appear_nowhere(tmp_path):
    html = ('<p>Look</p><img src="http://user:hunter2@img.example/a.png?token=tok123&amp;code=c0de" alt="pic">'
            '<a href="https://u:pw9@example.org/x?sig=s1g">link</a>')
    message = f"Subject: remote\nContent-Type: text/html\n\n{html}\n"
    result = convert(tmp_path, message, "m.eml")
    everything = result.everything()
    for secret in ("hunter2", "tok123", "c0de", "pw9", "s1g"):
        assert secret not in everything
    assert "[Image omitted: pic]" in result.lines()


def test_transfer_encoding_error_is_noted(tmp_path):
    message = "Subject: s\nContent-Transfer-Encoding: base64\n\nSGVsbG8g!!!d29ybGQ=\n"
    result = convert(tmp_path, message, "m.eml")
    assert "Hello world" in result.lines()
    assert "one or more mail MIME parts contain transfer-encoding errors" in result.warnings


@pytest.mark.parametrize("data, message", [
    (b"no headers here\n", "invalid input: mail message contains no parseable message headers"),
    (b"Subject: x\n" + b"a" * 1048577 + b"\n", "safety limit exceeded: mail message line exceeds 1048576 bytes"),
])
def test_refusals(tmp_path, data, message):
    with pytest.raises(ValueError) as err:
        convert(tmp_path, data, "m.eml")
    assert str(err.value) == message


def test_eml_byte_cap(tmp_path):
    data = b"Subject: x\n\n" + b"y" * (1001 - 12)
    with pytest.raises(ValueError, match="maximum is 1000 bytes|maximum limit of 1000 bytes"):
        convert(tmp_path / "a", data, "m.eml", max_input_bytes=1000)
    assert convert(tmp_path / "b", data[:1000], "m.eml", max_input_bytes=1000).report["page_count"] == 1


def emlx(message, trailer=b""):
    return str(len(message)).encode() + b"\n" + message + trailer


def test_emlx_metadata_notice_reaches_the_report_only(tmp_path):
    message = b"Subject: apple\nFrom: a@example.org\n\nBody\n"
    plist = b'<?xml version="1.0"?>\n<plist version="1.0"><dict/></plist>\n'
    result = convert(tmp_path / "a", emlx(message, plist), "m.emlx")
    assert result.warnings == ["Apple Mail property-list metadata was ignored"]
    assert result.page_warnings(1) == []
    assert result.roots()[0].get("data-source-format") == "emlx"
    assert convert(tmp_path / "b", emlx(message, b"\n\n"), "m.emlx").warnings == []


@pytest.mark.parametrize("data, message", [
    (b"+12\nSubject: x\n", "invalid input: Apple Mail EMLX byte count must be unsigned decimal digits"),
    (b"0\nSubject: x\n", "invalid input: Apple Mail EMLX contains an empty message"),
    (b"99\nSubject: x\n", "invalid input: Apple Mail EMLX declares 99 message bytes but only 11 remain"),
    (b"12", "invalid input: Apple Mail EMLX byte-count line is missing"),
])
def test_emlx_refusals(tmp_path, data, message):
    with pytest.raises(ValueError) as err:
        convert(tmp_path, data, "m.emlx")
    assert str(err.value) == message


PLAIN = "From: a@example.org\nTo: b@example.org\nSubject: plain\nContent-Type: text/plain\n\n"


@pytest.mark.parametrize("body, shown", [
    ("Items:\n- first\n- second\n-- \nSig line\n", ["Items:", "- first", "- second", "--", "Sig line"]),
    # Footnotes, a word broken at the line end and an indented code line stay as written.
    ("See [1].\n\n[1] http://example.org/a\n[2] http://example.org/b\nin-\nvite\n    indented  twice\n",
     ["See [1].", "[1] http://example.org/a", "[2] http://example.org/b", "in-", "vite", "    indented  twice"]),
    # A long line is wrapped at the page edge only, at a space.
    ("word " * 30 + "\nnext\n", ["word " * 15, ("word " * 15).rstrip(), "next"]),
])
def test_plain_text_keeps_its_lines(tmp_path, body, shown):
    result = convert(tmp_path, PLAIN + body, "m.eml")
    assert result.lines()[-len(shown):] == [s.strip() for s in shown]
    raw = result.pages[0]
    assert ">    indented  twice<" in raw or "indented" not in body


@pytest.mark.parametrize("message, body", [
    # A content type without a subtype is text/plain (RFC 2045 section 5.2).
    ("From: a@example.org\nSubject: s\nContent-Type: text; charset=us-ascii\n\nHi, the whole text.\n",
     "Hi, the whole text."),
    ("Subject: s\nContent-Type: multipart/mixed; boundary=b\n\n--b\nContent-Type: text\n\nInner text.\n--b--\n",
     "Inner text."),
    ("Subject: s\nContent-Type: ;charset=utf-8\n\nNo type at all.\n", "No type at all."),
    # A header block that runs into its body: the first line that is no header starts it.
    ("From: a@example.org\nSubject: s\nThis line starts the body.\nSecond line.\n", "This line starts the body."),
])
def test_bodies_the_peers_read_are_kept(tmp_path, message, body):
    result = convert(tmp_path, message, "m.eml")
    assert body in result.lines()
    assert "omitted" not in result.text()
    assert not any("omitted" in w for w in result.warnings)


def der(tag, content):
    n = len(content)
    head = bytes([n]) if n < 128 else bytes([0x80 | ((n.bit_length() + 7) // 8)]) + n.to_bytes((n.bit_length() + 7) // 8, "big")
    return bytes([tag]) + head + content


def signed_data(entity, indefinite=False):
    """A ContentInfo of type signed-data around `entity` (no signer infos, nothing to verify)."""
    oid_signed = der(0x06, bytes.fromhex("2a864886f70d010702"))
    oid_data = der(0x06, bytes.fromhex("2a864886f70d010701"))
    if indefinite:  # BER as streaming signers write it: indefinite lengths, chunked octets
        chunks = b"".join(der(0x04, entity[i:i + 7]) for i in range(0, len(entity), 7))
        encap = b"\x30\x80" + oid_data + b"\xa0\x80\x24\x80" + chunks + b"\x00\x00" * 3
        body = b"\x30\x80" + der(0x02, b"\x01") + der(0x31, b"") + encap + der(0x31, b"") + b"\x00\x00"
        return b"\x30\x80" + oid_signed + b"\xa0\x80" + body + b"\x00\x00" * 2
    encap = der(0x30, oid_data + der(0xA0, der(0x04, entity)))
    return der(0x30, oid_signed + der(0xA0, der(0x30, der(0x02, b"\x01") + der(0x31, b"") + encap + der(0x31, b""))))


def smime_message(payload, smime_type="signed-data"):
    b64 = base64.encodebytes(payload).decode()
    return ("From: a@example.org\nTo: b@example.org\nSubject: secured\nMIME-Version: 1.0\n"
            f"Content-Type: application/pkcs7-mime; smime-type={smime_type}; name=smime.p7m\n"
            "Content-Transfer-Encoding: base64\nContent-Disposition: attachment; filename=smime.p7m\n\n" + b64)


@pytest.mark.parametrize("indefinite", [False, True])
def test_opaque_signed_message_shows_its_content(tmp_path, indefinite):
    entity = b"Content-Type: text/plain\r\n\r\nSigned body text.\r\n"
    result = convert(tmp_path, smime_message(signed_data(entity, indefinite)), "m.eml")
    lines = result.lines()
    assert lines[:3] == ["secured", "From: a@example.org", "To: b@example.org"]
    assert "Signed body text." in lines
    assert "omitted" not in result.text()
    assert result.warnings == ["S/MIME signed mail: the signature was not checked"]


@pytest.mark.parametrize("message, kind", [
    (smime_message(b"\x30\x03\x02\x01\x00", "enveloped-data"), "S/MIME"),
    ("From: a@example.org\nSubject: secured\nMIME-Version: 1.0\nContent-Type: multipart/encrypted; "
     'protocol="application/pgp-encrypted"; boundary=b\n\n--b\nContent-Type: application/pgp-encrypted\n\n'
     "Version: 1\n--b\nContent-Type: application/octet-stream; name=encrypted.asc\n\n"
     "-----BEGIN PGP MESSAGE-----\nhQEMA\n-----END PGP MESSAGE-----\n--b--\n", "PGP/MIME"),
])
def test_encrypted_message_is_named(tmp_path, message, kind):
    result = convert(tmp_path, message, "m.eml")
    assert result.lines()[-1] == f"This message is encrypted ({kind}); it was not decrypted."
    assert result.warnings == [f"encrypted mail message ({kind}) was not decrypted"]
    assert "BEGIN PGP" not in result.text()


def test_detached_signature_is_named_not_counted(tmp_path):
    message = ("From: a@example.org\nSubject: signed\nContent-Type: multipart/signed; protocol="
               '"application/pgp-signature"; micalg=pgp-sha256; boundary=b\n\n--b\nContent-Type: text/plain\n\n'
               "Signed words.\n--b\nContent-Type: application/pgp-signature; name=signature.asc\n\n"
               "-----BEGIN PGP SIGNATURE-----\niQ\n-----END PGP SIGNATURE-----\n--b--\n")
    result = convert(tmp_path, message, "m.eml")
    assert result.lines()[-2:] == ["Signed words.", "Signature: signature.asc (application/pgp-signature), not checked"]
    assert result.warnings == ["mail signature was not checked"]


def test_damaged_signed_data_keeps_the_attachment(tmp_path):
    result = convert(tmp_path, smime_message(b"\x30\x80\x06"), "m.eml")
    assert "\u2022 smime.p7m (application/pkcs7-mime, 3 bytes)" in result.lines()
    assert result.warnings[0] == "S/MIME signed data could not be read; its content is not shown"


@pytest.mark.parametrize("header, shown", [
    ("aperson@dom.ain (Anne P. Erson)", "From: Anne P. Erson <aperson@dom.ain>"),
    ("<aperson@dom.ain> (Anne =?utf-8?q?Ers=C3=B6n?=)", "From: Anne Ers\u00f6n <aperson@dom.ain>"),
    ('"Real Name" <r@example.org> (ignored comment)', "From: Real Name <r@example.org>"),
    ("MAILER DAEMON <>", "From: MAILER DAEMON"),
    ('"christoph@freiraum.xyz" <christoph@freiraum.xyz>', "From: christoph@freiraum.xyz"),
    ("a@x.org (A), b@x.org", "From: A <a@x.org>, b@x.org"),
    # A group without members is named; one with members shows them.
    ("IETF-Announce:;", "From: IETF-Announce:;"),
    ("undisclosed-recipients: ;, c@x.org", "From: undisclosed-recipients:;, c@x.org"),
    ("team: a@x.org, B <b@x.org>;", "From: a@x.org, B <b@x.org>"),
])
def test_address_rows_keep_rfc822_forms(tmp_path, header, shown):
    result = convert(tmp_path, f"From: {header}\nSubject: s\n\nbody\n", "m.eml")
    assert result.lines()[1] == shown


FORWARDED = ("From: a@example.org\nSubject: fwd\nMIME-Version: 1.0\nContent-Type: multipart/mixed; boundary=\"B\"\n\n"
             "--B\nContent-Type: text/plain\n\nSee below.\n--B\nContent-Type: message/rfc822\n\n{inner}\n--B--\n")
INNER = ("From: z@example.org\nTo: y@example.org\nSubject: original\nContent-Type: multipart/mixed; boundary=\"C\"\n\n"
         "--C\nContent-Type: text/plain\n\nOriginal text here.\n--C\nContent-Type: application/pdf; name=\"inner.pdf\"\n"
         "Content-Disposition: attachment\n\n%PDF\n--C--")


def nested(depth):
    """A message holding an attached message holding another, `depth` levels deep."""
    message = "From: n@example.org\nSubject: level {}\n\ntext at level {}".format(depth, depth)
    for level in range(depth - 1, -1, -1):
        message = (f"From: n@example.org\nSubject: level {level}\nContent-Type: multipart/mixed; boundary=\"L{level}\"\n\n"
                   f"--L{level}\nContent-Type: text/plain\n\ntext at level {level}\n"
                   f"--L{level}\nContent-Type: message/rfc822\n\n{message}\n--L{level}--")
    return message + "\n"


# Attached messages (forwarded, digests) and delivery reports are shown in place, after the
# body: a heading with the subject, the head rows, the body and the inner attachments.
@pytest.mark.parametrize("message, shown", [
    (FORWARDED.format(inner="From: z@example.org\nSubject: original\n\nOriginal text here."),
     ["See below.", "original", "From: z@example.org", "Original text here."]),
    (FORWARDED.format(inner=INNER),
     ["See below.", "original", "From: z@example.org", "To: y@example.org", "Original text here.",
      "Attachments/resources: 1 omitted", "\u2022 inner.pdf (application/pdf, 4 bytes)"]),
    # In a digest a part without a Content-Type is an attached message.
    ("From: a@example.org\nSubject: digest\nMIME-Version: 1.0\nContent-Type: multipart/digest; boundary=\"D\"\n\n"
     "--D\n\nFrom: x@example.org\nSubject: first\n\nDigest message one.\n"
     "--D\n\nFrom: w@example.org\nSubject: second\n\nDigest message two.\n--D--\n",
     ["first", "From: x@example.org", "Digest message one.", "second", "From: w@example.org", "Digest message two."]),
    ("From: a@example.org\nSubject: list\nContent-Type: multipart/mixed; boundary=\"M\"\n\n"
     "--M\nContent-Type: text/plain\n\nToday's Topics: 1. testing\n"
     "--M\nContent-Type: multipart/digest; boundary=\"D\"\n\n--D\n\nFrom: x@example.org\nSubject: testing\n\nDigest body.\n--D--\n"
     "--M\nContent-Type: text/plain\n\nfooter\n--M--\n",
     ["Today's Topics: 1. testing", "footer", "testing", "From: x@example.org", "Digest body."]),
    # Three levels of attached messages are shown; the fourth is listed.
    (nested(4), [f"text at level {n}" for n in range(4)] + ["\u2022 (unnamed) (message/rfc822, 53 bytes)"]),
    ("From: MAILER-DAEMON@mx.example.org\nSubject: Undelivered\nContent-Type: multipart/report; "
     "report-type=delivery-status; boundary=\"R\"\n\n--R\nContent-Type: text/plain\n\nYour message could not be delivered.\n"
     "--R\nContent-Type: message/delivery-status\n\nReporting-MTA: dns; mx.example.org\n\n"
     "Final-Recipient: rfc822; gone@example.net\nAction: failed\nStatus: 5.1.1\nDiagnostic-Code: smtp; 550 5.1.1\n User unknown\n"
     "--R\nContent-Type: text/rfc822-headers\n\nFrom: a@example.org\nSubject: Lunch\n--R--\n",
     ["Your message could not be delivered.", "Delivery report", "Reporting-MTA: dns; mx.example.org",
      "Final-Recipient: rfc822; gone@example.net", "Action: failed", "Status: 5.1.1",
      "Diagnostic-Code: smtp; 550 5.1.1 User unknown", "Returned message headers", "Subject: Lunch"]),
], ids=["forwarded", "forwarded with attachment", "digest", "digest in a list message", "depth limit", "bounce"])
def test_attached_messages_and_reports_are_shown(tmp_path, message, shown):
    result = convert(tmp_path, message, "m.eml")
    lines = result.lines()
    assert [line for line in lines if line in shown] == shown
    assert "mail message has no supported HTML or text body" not in result.warnings
    assert not any("message/rfc822, " in line or "delivery-status" in line for line in lines[:-1])


def test_attached_messages_share_the_decoded_body_cap(tmp_path):
    big = ("x" * 1023 + "\n") * (17 * 1024)
    with pytest.raises(Exception, match="decoded mail body exceeds 33554432 bytes"):
        convert(tmp_path, FORWARDED.format(inner=f"Subject: big\n\n{big}").replace("See below.", big), "m.eml")


# Adjacent encoded words of one charset are joined before decoding: a writer may cut a
# character between them. Words of different charsets, or with text between, stay apart.
@pytest.mark.parametrize("headers, shown", [
    ("From: a@example.org\nSubject: =?utf-8?b?0LTQvtGB0YLQsNCy0LvQ?=\n =?utf-8?b?tdC90L4=?=", "\u0434\u043e\u0441\u0442\u0430\u0432\u043b\u0435\u043d\u043e"),
    ("From: =?utf-8?q?Jo=C3?= =?utf-8?q?=A9l?= <j@example.org>\nSubject: s", "From: Jo\u00e9l <j@example.org>"),
    ("From: a@example.org\nSubject: =?UTF-8?Q?caf=C3?=\t=?utf-8?Q?=A9?= =?iso-8859-1?q?_cr=E8me?=", "caf\u00e9 cr\u00e8me"),
    ("From: a@example.org\nSubject: =?utf-8?q?a?= b =?utf-8?q?c?=", "a b c"),
], ids=["split subject", "split display name", "charset change", "text between"])
def test_split_encoded_words_are_joined(tmp_path, headers, shown):
    result = convert(tmp_path, headers + "\n\nbody\n", "m.eml")
    assert shown in result.lines()
    assert "\ufffd" not in result.everything()


# Every To and every Cc field counts, in order; From is the last one.
@pytest.mark.parametrize("headers, shown", [
    ("To: b@example.org\nCc: c1@example.org\nCc: c2@example.org, C3 <c3@example.org>",
     ["To: b@example.org", "Cc: c1@example.org, c2@example.org, C3 <c3@example.org>"]),
    ("To: b1@example.org\nCc: c@example.org\nTo: b2@example.org", ["To: b1@example.org, b2@example.org", "Cc: c@example.org"]),
])
def test_repeated_address_fields_are_all_shown(tmp_path, headers, shown):
    result = convert(tmp_path, f"From: a@example.org\n{headers}\nSubject: cc\n\nbody\n", "m.eml")
    assert result.lines()[1:4] == ["From: a@example.org"] + shown


GIF = base64.b64encode(b"GIF89a\x01\x00\x01\x00\x80\x00\x00\x00\x00\x00\xff\xff\xff!\xf9\x04\x01\x00\x00\x00\x00,"
                       b"\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02D\x01\x00;").decode()


def media_part(kind, name, data, cid=True):
    headers = f'Content-Type: {kind}; name="{name}"\nContent-Transfer-Encoding: base64'
    return (headers + ("\nContent-ID: <B05@example>" if cid else ""), data)


# Image parts of a mixed message are drawn in body order, as mail readers show them; one that
# cannot be drawn (GIF, or audio) is listed with the attachments.
@pytest.mark.parametrize("parts, drawn, listed", [
    ([media_part("image/png", "B05.png", base64.b64encode(tiny_png(3, 2)).decode())], 1, []),
    ([media_part("image/png", "B05.png", base64.b64encode(tiny_png(3, 2)).decode(), cid=False)], 1, []),
    ([media_part("image/gif", "B05.gif", GIF)], 0, ["\u2022 B05.gif (image/gif, 43 bytes)"]),
    ([media_part("image/png", "bad.png", base64.b64encode(b"not a png").decode())], 0,
     ["\u2022 bad.png (image/png, 9 bytes)"]),
    ([media_part("image/gif", "B05.gif", GIF), ("Content-Type: application/pdf; name=a.pdf\n"
                                                 "Content-Disposition: attachment", "%PDF")], 0,
     ["\u2022 a.pdf (application/pdf, 4 bytes)", "\u2022 B05.gif (image/gif, 43 bytes)"]),
], ids=["png with content id", "png without", "gif", "damaged png", "gif beside an attachment"])
def test_image_parts_of_mixed_messages(tmp_path, parts, drawn, listed):
    result = convert(tmp_path, mixed((PLAIN, "A text section"), *parts), "m.eml")
    lines = result.lines()
    assert "A text section" in lines
    assert len(result.images()) == drawn
    assert [line for line in lines if line.startswith("\u2022")] == listed
    if listed:
        assert lines[lines.index(listed[0]) - 1] == f"Attachments/resources: {len(listed)} omitted"
    else:
        assert not any("omitted" in line for line in lines)


def test_image_part_the_html_shows_is_drawn_once(tmp_path):
    png = base64.b64encode(tiny_png()).decode()
    message = mixed((HTML, '<p>see</p><img src="cid:B05@example">'), media_part("image/png", "B05.png", png))
    result = convert(tmp_path, message, "m.eml")
    assert len(result.images()) == 1
    assert not any("omitted" in line for line in result.lines())


# Charset labels: the Korean ones that name the unified Hangul code, in the body and in an
# encoded subject ("테스트" in CP949); a label no decoder knows reads as UTF-8 when the bytes
# are UTF-8, else as Windows-1252, with a notice naming it.
KOREAN = "\ud14c\uc2a4\ud2b8".encode("cp949")


def labelled(label, body, subject="x"):
    return (b"From: a@example.org\nTo: b@example.org\nSubject: " + subject.encode() + b"\nMIME-Version: 1.0\n"
            b'Content-Type: text/plain; charset="' + label.encode() + b'"\nContent-Transfer-Encoding: 8bit\n\n'
            + body + b"\n")


@pytest.mark.parametrize("label", ["ks_c_5601-1987", "KS_C_5601-1987", "ks_c_5601", "ksc5601", "windows-949",
                                   "euc-kr", "cp949"])
def test_korean_labels_read_as_the_unified_hangul_code(tmp_path, label):
    encoded = "=?" + label + "?B?" + base64.b64encode(KOREAN).decode() + "?="
    result = convert(tmp_path, labelled(label, KOREAN, encoded), "ks.eml")
    assert result.lines() == ["\ud14c\uc2a4\ud2b8", "From: a@example.org", "To: b@example.org",
                              "\ud14c\uc2a4\ud2b8"]
    assert result.warnings == []


@pytest.mark.parametrize("body, shown, read_as", [
    (b"Caf\xe9", "Caf\u00e9", "Windows-1252"),
    ("Caf\u00e9".encode(), "Caf\u00e9", "UTF-8"),
    (b"\x93quoted\x94", "\u201cquoted\u201d", "Windows-1252"),
])
def test_unknown_label_reads_utf8_or_windows_1252_with_a_notice(tmp_path, body, shown, read_as):
    result = convert(tmp_path, labelled("x-no-such-charset", body), "unknown.eml")
    assert result.lines()[-1] == shown
    assert result.warnings == [f"mail character set 'x-no-such-charset' is unknown; its text was read as {read_as}"]


def test_unknown_label_of_an_encoded_subject_is_named(tmp_path):
    subject = "=?x-nope?Q?Caf=E9?= menu"
    result = convert(tmp_path, labelled("utf-8", b"Body", subject), "subject.eml")
    assert result.lines()[0] == "Caf\u00e9 menu"
    assert result.warnings == ["mail character set 'x-nope' is unknown; its text was read as Windows-1252"]


EMPTY_HTML_NOTICE = "mail HTML alternative shows no content; the plain-text alternative is shown instead"


def alternative(html):
    return ("From: a@example.org\r\nSubject: alt\r\nMIME-Version: 1.0\r\n"
            'Content-Type: multipart/alternative; boundary="A"\r\n\r\n'
            "--A\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nPlain words here\r\n"
            "--A\r\nContent-Type: text/html; charset=utf-8\r\n\r\n" + html + "\r\n--A--\r\n")


@pytest.mark.parametrize("html, shown, hidden, notice", [
    # The page's body begins though its head is never closed: the HTML alternative is shown.
    ("<html><head><title>T</title><body><p>Hello body text</p>", "Hello body text", "Plain words here",
     ALTERNATIVE_NOTICE),
    # An HTML alternative that yields nothing gives way to the plain-text one.
    ("<html><head><title>T</title></head><body></body></html>", "Plain words here", None, EMPTY_HTML_NOTICE),
    ("<html><body><script>x()</script><p> </p></body></html>", "Plain words here", None, EMPTY_HTML_NOTICE),
])
def test_alternative_falls_back_to_plain_text(tmp_path, html, shown, hidden, notice):
    result = convert(tmp_path, alternative(html), "m.eml")
    assert shown in result.lines()
    if hidden:
        assert hidden not in result.text()
    assert notice in result.warnings
    assert "mail message has no supported HTML or text body" not in result.warnings
    other = ALTERNATIVE_NOTICE if notice == EMPTY_HTML_NOTICE else EMPTY_HTML_NOTICE
    assert other not in result.warnings
