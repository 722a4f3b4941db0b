"""iCalendar and vCalendar files built in the tests: one page run per component, times as
written with their zones, recurrence rules shown raw, notices, and the parser's refusals."""

import pytest

from mail_helpers import convert


def calendar(*components, version="2.0", head=""):
    body = "".join(components)
    return f"BEGIN:VCALENDAR\r\nVERSION:{version}\r\nPRODID:-//test//EN\r\n{head}{body}END:VCALENDAR\r\n"


EVENT = ("BEGIN:VEVENT\r\nUID:1\r\nSUMMARY:Team\\, weekly sync\r\nDTSTART;TZID=\"Europe/Berlin\":20240115T093000\r\n"
         "DTEND:20240115T103000Z\r\nLOCATION:Room 4\r\nDESCRIPTION:Agenda\\nNotes\r\n  continued\r\n"
         "RRULE:FREQ=WEEKLY;COUNT=10\r\nEXDATE:20240122T093000\r\nX-CUSTOM:x\r\n"
         "BEGIN:VALARM\r\nTRIGGER:-PT15M\r\nACTION:DISPLAY\r\nEND:VALARM\r\nEND:VEVENT\r\n")


def test_event_rows_recurrence_and_notices(tmp_path):
    data = calendar(EVENT, "BEGIN:VTODO\r\nDUE:20240201\r\nPERCENT-COMPLETE:40\r\nEND:VTODO\r\n",
                    head="X-WR-CALNAME:Work\r\nBEGIN:VTIMEZONE\r\nTZID:Europe/Berlin\r\nEND:VTIMEZONE\r\n")
    result = convert(tmp_path, data, "cal.ics")
    assert result.lines(1) == [
        "Team, weekly sync", "Calendar: Work", "Start: 2024-01-15 09:30:00 (TZID=Europe/Berlin)",
        "End: 2024-01-15 10:30:00 UTC", "Location: Room 4", "Agenda", "Notes continued",
        "RRULE: FREQ=WEEKLY;COUNT=10", "EXDATE: 20240122T093000"]
    assert result.lines(2) == ["VTODO component", "Calendar: Work", "Due: 2024-02-01 (all-day)", "Complete: 40%"]
    assert [p["number"] for p in result.report["pages"]] == [1, 2]
    assert all(r.get("data-source-format") == "ical" for r in result.roots())
    event_notices = ["TZID values are shown without applying VTIMEZONE transitions or converting time zones",
                     "VEVENT recurrence rules are displayed only as source properties and are not expanded",
                     "VALARM triggers and alarm actions are not executed or rendered",
                     "one or more unsupported calendar properties were omitted"]
    assert result.page_warnings(1) == event_notices
    assert result.page_warnings(2) == []
    assert result.warnings == [
        "calendar VTIMEZONE rules are retained as source values; timezone conversion is not performed"] + event_notices


def test_vcalendar_needs_version_one(tmp_path):
    event = "BEGIN:VEVENT\r\nSUMMARY:old\r\nDTSTART:20240101T000000\r\nEND:VEVENT\r\n"
    result = convert(tmp_path / "a", calendar(event, version="1.0"), "old.vcs")
    assert result.roots()[0].get("data-source-format") == "vcalendar"
    assert "Start: 2024-01-01 00:00:00 (floating local time)" in result.lines()
    with pytest.raises(ValueError, match=r'calendar version Some\("1.0"\) is unsupported; version 2.0 is required'):
        convert(tmp_path / "b", calendar(event, version="1.0"), "old.ics")


@pytest.mark.parametrize("data, message", [
    ("", "calendar file is missing a balanced VCALENDAR component"),
    (" folded\r\n", "calendar folded content line has no previous line"),
    (calendar("BEGIN:VEVENT\r\nSUMMARY x\r\nEND:VEVENT\r\n"), "calendar content line 5 has no property separator"),
    (calendar("BEGIN:VEVENT\r\nEND:VTODO\r\n"), "calendar component VEVENT ended as VTODO"),
    (calendar(), "calendar file contains no VEVENT, VTODO, VJOURNAL, or VFREEBUSY components"),
    # Components beside or after a calendar keep their refusal.
    (calendar() + "BEGIN:VEVENT\r\nEND:VEVENT\r\n", "calendar END:VEVENT has no parsed calendar component"),
    ("BEGIN:VEVENT\r\nEND:VEVENT\r\n" + calendar(), "calendar has a nested or repeated VCALENDAR"),
    ("BEGIN:VEVENT\r\nSUMMARY:x\r\n", "calendar file is missing a balanced VCALENDAR component"),
    (calendar("BEGIN:VEVENT\r\nEND:VEVENT\r\n" * 3), "calendar file exceeds 2 output components"),
])
def test_refusals(tmp_path, data, message):
    with pytest.raises(ValueError) as err:
        convert(tmp_path, data, "cal.ics", max_pages=2)
    assert str(err.value).endswith(message)


BARE_EVENT = "BEGIN:VEVENT\nUID:1\nDTSTART:20240101T100000Z\nSUMMARY:Meeting\nEND:VEVENT\n"


@pytest.mark.parametrize("data, notice", [
    (BARE_EVENT, "calendar components stand outside a VCALENDAR; they were read as one calendar of version 2.0"),
    (BARE_EVENT.replace("VEVENT", "VTODO") + BARE_EVENT,
     "calendar components stand outside a VCALENDAR; they were read as one calendar of version 2.0"),
    ("BEGIN:VCALENDAR\n" + BARE_EVENT + "END:VCALENDAR\n", "calendar without a VERSION property was read as version 2.0"),
])
def test_calendars_the_peers_read(tmp_path, data, notice):
    result = convert(tmp_path, data, "e.ics")
    assert "Meeting" in result.text()
    assert notice in result.warnings


def _meeting(summary):
    return f"BEGIN:VEVENT\r\nUID:{summary}\r\nDTSTART:20240101T100000Z\r\nSUMMARY:{summary}\r\nEND:VEVENT\r\n"


@pytest.mark.parametrize("data, summaries", [
    # A calendar stream: each top-level calendar in turn, its components after the last one's.
    (calendar(_meeting("First meeting")) + calendar(_meeting("Second meeting")), ["First meeting", "Second meeting"]),
    (calendar(_meeting("A"), head="X-WR-CALNAME:Home\r\n") + calendar(_meeting("B"), head="X-WR-CALNAME:Work\r\n")
     + calendar(_meeting("C")), ["A", "B", "C"]),
])
def test_calendar_stream_reads_each_calendar(tmp_path, data, summaries):
    result = convert(tmp_path, data, "stream.ics")
    assert [result.lines(n + 1)[0] for n in range(len(summaries))] == summaries
    if "X-WR-CALNAME" in data:
        assert all("Calendar: Home" in result.lines(n + 1) for n in range(len(summaries)))


@pytest.mark.parametrize("data, message", [
    # A calendar inside another stays refused, so does a stream whose second calendar never ends.
    ("BEGIN:VCALENDAR\r\nVERSION:2.0\r\n" + calendar(_meeting("x")) + "END:VCALENDAR\r\n",
     "calendar has a nested or repeated VCALENDAR"),
    (calendar(_meeting("x")) + "BEGIN:VCALENDAR\r\nVERSION:2.0\r\n" + _meeting("y"),
     "calendar file is missing a balanced VCALENDAR component"),
    (calendar(_meeting("x")) + calendar(_meeting("y"), version="1.0"),
     'calendar version Some("1.0") is unsupported; version 2.0 is required'),
])
def test_calendar_stream_refusals(tmp_path, data, message):
    with pytest.raises(ValueError) as err:
        convert(tmp_path, data, "stream.ics")
    assert str(err.value).endswith(message)
