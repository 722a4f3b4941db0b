"""vCard contacts built in the tests: 2.1 quoted-printable and folding, 3.0 and 4.0 cards,
display names, type labels, card notices, page numbering and the reader's refusals."""

import pytest

from mail_helpers import convert, page_title


def card(*lines, version="3.0"):
    return "BEGIN:VCARD\r\nVERSION:" + version + "\r\n" + "".join(l + "\r\n" for l in lines) + "END:VCARD\r\n"


def test_card_paragraphs_in_file_order(tmp_path):
    data = card("FN:Jane Roe", "N:Roe;Jane;;;", "TEL;TYPE=cell:+1 555 0100", "TEL;TYPE=work,voice:+1 555 0101",
                "item1.EMAIL;TYPE=INTERNET:jane@example.org", "ORG:Acme;Research", "NOTE:line one\\nline two",
                "ADR;TYPE=home:;;1 Main St;Springfield;;;", "URL:https://example.org/jane")
    result = convert(tmp_path, data, "c.vcf")
    assert result.lines() == ["Jane Roe", "Phone (cell): +1 555 0100", "Phone (work, voice): +1 555 0101",
                              "Email (internet): jane@example.org", "Organization: Acme / Research", "line one",
                              "line two", "Address (home): 1 Main St, Springfield", "URL: https://example.org/jane"]
    assert result.roots()[0].get("data-source-format") == "vcard"
    assert page_title(result.pages[0]) == "Jane Roe"


def test_vcard21_quoted_printable_and_folding(tmp_path):
    data = ("BEGIN:VCARD\r\nVERSION:2.1\r\nN;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:M=C3=BCller;J=\r\n=C3=BCrgen;;;\r\n"
            "TEL;HOME;VOICE;PREF:123\r\nNOTE:abc\r\n def\r\nADR;ENCODING=QUOTED-PRINTABLE:;;Flat 2=3B Hall;Town;;;\r\n"
            "END:VCARD\r\n")
    result = convert(tmp_path, data, "c.vcf")
    assert result.lines() == ["Jürgen Müller", "Phone (home, voice): 123", "abc def", "Address: Flat 2; Hall, Town"]
    assert result.warnings == [
        "vCard is missing the required FN property; a display name is inferred from N when available"]


def test_three_cards_number_their_pages_and_carry_notices(tmp_path):
    data = (card("FN:One", "PHOTO;VALUE=uri:https://example.org/p.jpg", "X-CUSTOM:x")
            + card("FN:Two") + card("N:;;;;", version="4.0"))
    result = convert(tmp_path, data, "c.vcf")
    assert [p["number"] for p in result.report["pages"]] == [1, 2, 3]
    assert result.lines(3) == ["Contact 3"]
    media = "vCard photo, logo, sound, key, and agent content was omitted; no URI resources are fetched"
    custom = "one or more unsupported or non-rendered vCard properties were omitted"
    assert result.page_warnings(1) == [media, custom]
    assert result.page_warnings(2) == []
    assert result.warnings == [
        "vCard is missing the required FN property; a display name is inferred from N when available",
        media, custom]


def test_latin1_without_charset_falls_back(tmp_path):
    data = card("FN:Ren\xe9").encode("latin-1")
    result = convert(tmp_path, data, "c.vcf")
    assert result.lines() == ["René"]
    assert result.warnings == ["vCard content line 3 is not UTF-8 and has no supported CHARSET; Windows-1252 fallback was used"]


@pytest.mark.parametrize("data, message", [
    ("BEGIN:VCARD\nVERSION:5.0\nFN:x\nEND:VCARD\n", 'unsupported input: vCard version "5.0" is unsupported; versions 2.1, 3.0, and 4.0 are supported'),
    (card("VERSION:3.0"), "invalid input: vCard has more than one VERSION property"),
    ("FN:x\n" + card("FN:y"), "invalid input: vCard content line 1 is outside a card"),
    (card("BAD NAME:x"), "invalid input: vCard content line 3 has an invalid property name"),
    (card("NOTE;ENCODING=QUOTED-PRINTABLE:a=4"), "invalid input: vCard content line 3 ends with an incomplete quoted-printable escape"),
    (card("FN:x")[:-11], "invalid input: vCard is missing END:VCARD"),
    (" folded\n" + card("FN:x"), "invalid input: vCard folded line has no preceding content line"),
    ("\n\n", None),
])
def test_refusals(tmp_path, data, message):
    with pytest.raises(ValueError) as err:
        convert(tmp_path, data, "c.vcard")
    assert str(err.value) == (message or "invalid input: vCard input contains no BEGIN:VCARD / END:VCARD cards")


@pytest.mark.parametrize("data", ["", "\n\n", " \r\n\t\n"])
def test_empty_vcf_gets_a_message_that_fits_both_readings(tmp_path, data):
    """A .vcf file may hold variants or contacts: an empty one is told it is empty, not that
    it lacks vCard cards."""
    with pytest.raises(ValueError) as err:
        convert(tmp_path, data, "c.vcf")
    assert str(err.value) == "invalid input: VCF input is empty: it holds neither variant records nor vCard cards"


def test_card_limit_follows_max_pages(tmp_path):
    with pytest.raises(ValueError, match="vCard file exceeds 2 cards/pages"):
        convert(tmp_path, card("FN:a") * 3, "c.vcf", max_pages=2)


def test_card_without_version_is_read_as_three(tmp_path):
    result = convert(tmp_path, "BEGIN:VCARD\nN:Doe;Jane\nEMAIL:jane@example.org\nEND:VCARD\n" * 2, "c.vcf")
    assert "Jane Doe" in result.lines(1) and "Jane Doe" in result.lines(2)
    assert "jane@example.org" in result.text()
    assert result.warnings.count("vCard without a VERSION property was read as vCard 3.0") == 1
