"""Microsoft Project XML schedules converted end to end: the reader's field rules, limits
and errors, and the Gantt pages drawn from the tasks (titles, page marks, the time scale,
bars, summary brackets, milestones, predecessor arrows and the warnings for what is left
out)."""

import pytest

from graph_helpers import PageView, convert, error_of, text_of

NS = "http://schemas.microsoft.com/project"


def task(uid=None, name=None, start=None, finish=None, preds=(), **fields):
    parts = []
    if uid is not None:
        parts.append(f"<UID>{uid}</UID>")
    if name is not None:
        parts.append(f"<Name>{name}</Name>")
    if start is not None:
        parts.append(f"<Start>{start}</Start>")
    if finish is not None:
        parts.append(f"<Finish>{finish}</Finish>")
    parts += [f"<{key}>{value}</{key}>" for key, value in fields.items()]
    parts += [f"<PredecessorLink><PredecessorUID>{p}</PredecessorUID><Type>1</Type></PredecessorLink>" for p in preds]
    return "<Task>" + "".join(parts) + "</Task>"


def project(*tasks, name="Plan", head="", ns=NS):
    title = f"<Name>{name}</Name>" if name is not None else ""
    return f'{head}<Project xmlns="{ns}">{title}<Tasks>{"".join(tasks)}</Tasks></Project>'


def day(n, hour=8):
    return f"2024-01-{n:02d}T{hour:02d}:00:00"


def by_id(view, name):
    found = [e for e in view.root.iter() if e.get("id") == name]
    return found[0] if found else None


def ids_with(view, prefix):
    return [e.get("id") for e in view.root.iter() if (e.get("id") or "").startswith(prefix)]


def numbers(d):
    return [float(n) for n in d.replace("M", " ").replace("L", " ").replace("H", " ").replace("V", " ")
            .replace("Z", " ").split()]


def test_twenty_six_tasks_give_two_pages_with_titles_and_page_marks(tmp_path):
    tasks = [task(i, f"Step {i}", day(1 + i % 20), day(2 + i % 20, 17)) for i in range(1, 27)]
    report, pages = convert(tmp_path, "plan.xml", project(*tasks, name="  Office move  "))
    assert report["source_format"] == "projectxml" and report["page_count"] == 2
    first, second = PageView(pages[0]), PageView(pages[1])
    assert (first.width, first.height, first.format) == (792, 612, "msproject")
    assert "<title>Office move \u2014 tasks 1\u201325</title>" in pages[0]
    assert "<title>Office move \u2014 tasks 26\u201326</title>" in pages[1]
    assert "<desc>Microsoft Project schedule page 2 with 1 task rows</desc>" in pages[1]
    assert text_of(by_id(first, "page-number")) == "1 / 2"
    assert by_id(second, "page-number") is None
    assert text_of(by_id(first, "project-range")) == "2024-01-01 \u2013 2024-01-21  \u00b7  26 tasks"
    # The time scale is the whole schedule's on both pages.
    labels = [text_of(by_id(second, f"timeline-label-{i}")) for i in range(5)]
    assert labels == [text_of(by_id(first, f"timeline-label-{i}")) for i in range(5)]
    assert labels[0] == "2024-01-01" and labels[4] == "2024-01-21"
    assert [by_id(first, f"timeline-grid-{i}").get("d") for i in range(5)] == [
        f"M {x} 105 L {x} 536" for x in (296, 412, 528, 644, 760)]
    assert float(by_id(first, "timeline-label-0").get("x")) == 296
    assert float(by_id(first, "timeline-label-1").get("x")) == 387
    assert len(ids_with(first, "task-label-1-")) == 25 and ids_with(second, "task-label-2-") == ["task-label-2-0"]
    assert report["warnings"] == []


def test_bars_progress_summary_brackets_milestones_and_indent(tmp_path):
    tasks = [
        task(1, "Whole", day(1, 0), day(11, 0), Summary="1", OutlineLevel="0"),
        task(2, "Build", day(1, 0), day(6, 0), PercentComplete="50", OutlineLevel="12"),
        task(3, "Launch", day(6, 0), day(6, 0)),
        task(4, "Gate", day(11, 0), Milestone="true", Summary="True"),
        task(5, "A long name that goes past thirty characters"),
    ]
    report, pages = convert(tmp_path, "bars.xml", project(*tasks))
    view = PageView(pages[0])
    # Window: Jan 1 to Jan 11, 464 points for ten days.
    bracket = by_id(view, "summary-bar-1-0")
    assert bracket.get("d") == "M 296 119 V 124 M 296 119 H 760 M 760 119 V 124"
    assert bracket.get("stroke-width") == "1.8" and bracket.get("fill") == "none"
    assert by_id(view, "task-bar-1-1").get("d") == "M 296 132.5 H 528 V 139.5 H 296 Z"
    assert by_id(view, "task-progress-bar-1-1").get("d") == "M 296 132.5 H 412 V 139.5 H 296 Z"
    assert by_id(view, "task-progress-bar-1-1").get("fill") == "#2563EB"
    assert by_id(view, "milestone-1-2").get("d") == "M 528 149 L 532 153 L 528 157 L 524 153 Z"
    assert by_id(view, "milestone-1-3").get("d") == "M 760 165.5 L 764.5 170 L 760 174.5 L 755.5 170 Z"
    label = by_id(view, "task-label-1-1")
    assert float(label.get("x")) == 32 + 7 * 8
    assert label.find("{http://www.w3.org/2000/svg}tspan").get("font-weight") == "400"
    assert by_id(view, "task-label-1-0").find("{http://www.w3.org/2000/svg}tspan").get("font-weight") == "700"
    assert text_of(by_id(view, "task-label-1-4")) == "A long name that goes past thi\u2026"
    assert text_of(by_id(view, "task-progress-1-1")) == "50%"
    assert by_id(view, "task-bar-1-4") is None
    assert report["warnings"] == ["tasks without both Start and Finish dates are shown without a schedule bar"]


def test_schedule_without_dates_shows_names_only(tmp_path):
    report, pages = convert(tmp_path, "nodates.xml", project(task(1, "a"), task(2, " "), task(3), name=None))
    view = PageView(pages[0])
    assert text_of(by_id(view, "project-title")) == "Microsoft Project schedule"
    assert text_of(by_id(view, "project-range")) == "3 tasks  \u00b7  no scheduled dates"
    assert [text_of(by_id(view, f"timeline-label-{i}")) for i in (0, 4)] == ["1970-01-01", "1970-01-02"]
    assert [text_of(by_id(view, f"task-label-1-{r}")) for r in range(3)] == ["a", "Task 2", "Task 3"]
    assert report["warnings"] == [
        "no valid Start/Finish dates were found; task names and progress are shown without schedule bars",
        "tasks without both Start and Finish dates are shown without a schedule bar"]


def test_predecessor_arrows_and_their_warnings(tmp_path):
    tasks = [task(1, "a", day(1), day(2)), task(2, "b", day(3), day(4), preds=[1, 99]),
             task(3, "c", day(5), day(6), preds=[3]), task(7, "d", day(2), day(3)), task(7, "e", day(2), day(3)),
             task(8, "f", day(6), day(7), preds=[7])]
    tasks += [task(100 + i, f"t{i}", day(1), day(2)) for i in range(24)]
    tasks.append(task(200, "late", day(8), day(9), preds=[1]))
    report, pages = convert(tmp_path, "links.xml", project(*tasks))
    view = PageView(pages[0])
    assert ids_with(view, "dependency-") == [
        "dependency-1-0", "dependency-1-0-arrow", "dependency-1-1", "dependency-1-1-arrow", "dependency-1-2",
        "dependency-1-2-arrow"]
    shaft = by_id(view, "dependency-1-0").get("d")
    x1, y1, ex, y2, x2 = numbers(shaft)
    assert (y1, y2) == (119, 136) and ex == pytest.approx(x1 + 6) and x2 > x1
    tip = numbers(by_id(view, "dependency-1-0-arrow").get("d"))
    assert tip == [x2, 136, x2 - 3, 133, x2 - 3, 139]
    # The self link runs back from the task's own finish to its start.
    self_shaft = numbers(by_id(view, "dependency-1-1").get("d"))
    assert self_shaft[2] == pytest.approx(self_shaft[0] - 6)
    # The shared UID 7 points at the later task of the page (row 4, centre 187).
    assert numbers(by_id(view, "dependency-1-2").get("d"))[1] == 187
    assert report["warnings"] == [
        "predecessor relationships are drawn as simple arrows; calendars, lag, and dependency types are not recalculated",
        "duplicate Microsoft Project task UID values make some predecessor targets ambiguous",
        "predecessor links with missing task dates or task IDs were omitted",
        "predecessor arrows between tasks on different pages are omitted"]
    assert report["pages"][1]["warnings"] == report["warnings"]


def test_a_page_draws_at_most_a_thousand_arrows(tmp_path):
    tasks = [task(1, "hub", day(1), day(2), preds=[1] * 1001)]
    report, pages = convert(tmp_path, "many.xml", project(*tasks))
    view = PageView(pages[0])
    assert len(ids_with(view, "dependency-1-")) == 2000 and by_id(view, "dependency-1-999") is not None
    assert "predecessor arrow count per page exceeded the preview limit; remaining arrows were omitted" in report[
        "warnings"]


def test_reversed_and_invalid_dates_and_clamped_values(tmp_path):
    tasks = [task(1, "back", day(5), day(4)), task(2, "m13", "2024-13-01T08:00:00", day(6)),
             task(3, "bare", "2024-01-02", "2024-01-03T08:00:00+02:00", PercentComplete="150"),
             task(4, "neg", day(1), day(2), PercentComplete="-5", OutlineLevel="x"),
             task(5, "far", "1000000000-01-01", day(2), PercentComplete="abc"),
             task(6, "huge", "+99999999999999999999-01-01T00:00:00", day(2))]
    report, pages = convert(tmp_path, "dates.xml", project(*tasks))
    view = PageView(pages[0])
    assert by_id(view, "task-bar-1-0") is None
    assert text_of(by_id(view, "task-progress-1-2")) == "100%"
    assert text_of(by_id(view, "task-progress-1-3")) == "0%"
    # Jan 1 08:00 to Jan 6 08:00; the bare date starts at midnight and the offset finish is 06:00 UTC.
    span = 5 * 24
    bar = numbers(by_id(view, "task-bar-1-2").get("d"))
    assert bar[0] == pytest.approx(296 + 464 * (24 - 8) / span)
    assert bar[2] == pytest.approx(296 + 464 * (48 + 6 - 8) / span)
    assert report["warnings"] == [
        "3 invalid Microsoft Project date value(s) were omitted",
        "4 invalid or out-of-range Microsoft Project progress/outline value(s) were clamped or defaulted",
        "task 'back' has Finish earlier than Start and its bar was omitted",
        "tasks without both Start and Finish dates are shown without a schedule bar"]


def test_text_is_collected_across_references_comments_and_cdata(tmp_path):
    tasks = [task(1, "A&amp;B<!-- c --><![CDATA[<C>]]>&#x44;", day(1), day(2))]
    doc = project(*tasks, name="Late").replace("<Name>Late</Name>", "") .replace(
        "</Tasks>", "</Tasks><Name>Late title</Name><Name>ignored</Name>")
    _, pages = convert(tmp_path, "text.xml", doc)
    view = PageView(pages[0])
    assert text_of(by_id(view, "task-label-1-0")) == "A&B<C>D"
    assert text_of(by_id(view, "project-title")) == "Late title"


def test_prefixed_root_and_secure_namespace_are_accepted(tmp_path):
    doc = (f'<p:Project xmlns:p="https://schemas.microsoft.com/project"><p:Tasks><p:Task><p:Name>x</p:Name>'
           '</p:Task></p:Tasks></p:Project>')
    report, _ = convert(tmp_path, "prefixed.xml", doc)
    assert report["source_format"] == "projectxml" and report["page_count"] == 1


def long_title(n):
    return "T" * n


def test_long_title_is_cut_in_the_heading_only(tmp_path):
    _, pages = convert(tmp_path, "title.xml", project(task(1, "x"), name=long_title(71)))
    view = PageView(pages[0])
    assert text_of(by_id(view, "project-title")) == "T" * 70 + "\u2026"
    assert f"<title>{'T' * 71} \u2014 tasks 1\u20131</title>" in pages[0]


@pytest.mark.parametrize("doc, options, message", [
    (project(*[task(i) for i in range(251)]), {"max_pages": 10},
     "safety limit exceeded: Microsoft Project schedule needs 11 pages for 251 tasks; maximum is 10"),
    (project(task(1, preds=["x"])), {}, "invalid input: Microsoft Project PredecessorUID is invalid"),
    (project(task(1, preds=["-1"])), {}, "invalid input: Microsoft Project PredecessorUID is invalid"),
    (project(task(1, preds=["4294967296"])), {}, "invalid input: Microsoft Project PredecessorUID is invalid"),
    (project(task(1)), {"max_xml_events": 0}, "safety limit exceeded: Microsoft Project XML exceeds 0 parser events"),
    (project(task(1)), {"max_xml_events": 5}, "safety limit exceeded: Microsoft Project XML exceeds 5 parser events"),
    (project("<Task/>"), {}, "invalid input: Microsoft Project XML contains an empty Task element"),
    (project(), {}, "invalid input: Microsoft Project XML contains no Tasks/Task records"),
    (project("<Task><Tasks><Task/></Tasks></Task>"), {},
     "invalid input: Microsoft Project XML contains an empty Task element"),
    (project("<Task><X><Tasks><Task></Task></Tasks></X></Task>"), {},
     "invalid input: Microsoft Project XML contains nested Task elements"),
    (project(task(1)).replace("</Project>", ""), {},
     "invalid input: Microsoft Project XML ended inside an incomplete document or Task"),
    (project(task(1)).replace("<UID>1</UID>", "<a:UID xmlns:a='u'>1</b:UID>"), {}, "invalid input: invalid Project XML: "),
    # Detection still takes the file; the reader refuses the declaration.
    (project(task(1), head='<!DOCTYPE Project [<!ENTITY e "x">]>'), {},
     "invalid input: Microsoft Project XML document type declarations are not supported"),
    (project(task(1, name="&nbsp;")), {}, "invalid input: invalid XML reference in Project XML"),
    ('<Project xmlns="http://schemas.microsoft.com/project">' + "<a>" * 64 + "</a>" * 64 + "</Project>", {},
     "safety limit exceeded: Microsoft Project XML exceeds 64 levels of nesting"),
    (project(task(1, name="n" * 1048577)), {}, "safety limit exceeded: Microsoft Project XML field exceeds 1048576 bytes"),
])
def test_malformed_schedules_stop_with_their_message(tmp_path, doc, options, message):
    error = error_of(tmp_path, "bad.xml", doc, **options)
    assert message in error
    assert not any((tmp_path / "out").glob("*.svg")) if (tmp_path / "out").exists() else True


def test_reversed_date_warnings_stay_bounded_on_every_page(tmp_path):
    # Every page repeats the warning list: past 100 tasks the reversed ones are counted, and
    # the names they quote are cut like the row labels.
    tasks = [task(i, f"T{i:03d} " + "reversed task " * 3, day(5), day(4)) for i in range(130)]
    report, _ = convert(tmp_path, "reversed.xml", project(*tasks))
    reversed_warnings = [w for w in report["warnings"] if "Finish earlier than Start" in w]
    assert len(reversed_warnings) == 101
    assert reversed_warnings[0] == ("task 'T000 reversed task reversed ta\u2026' has Finish earlier than Start and its "
                                    "bar was omitted")
    assert reversed_warnings[-1] == "30 more task(s) have Finish earlier than Start and their bars were omitted"
    assert all(page["warnings"] == report["warnings"] for page in report["pages"])


def test_same_instant_everywhere_gives_a_one_day_window_of_diamonds(tmp_path):
    _, pages = convert(tmp_path, "same.xml", project(task(1, "a", day(3), day(3)), task(2, "b", day(3), day(3))))
    view = PageView(pages[0])
    assert [text_of(by_id(view, f"timeline-label-{i}")) for i in (0, 4)] == ["2024-01-03", "2024-01-04"]
    assert [numbers(by_id(view, f"milestone-1-{r}").get("d"))[0] for r in (0, 1)] == [296, 296]


def test_short_bars_are_two_points_wide(tmp_path):
    # Window Jan 1 00:00 to Jan 11 00:00: 46.4 points a day.
    tasks = [task(1, "span", day(1, 0), day(11, 0)), task(2, "short", day(2, 0), "2024-01-02T00:10:00")]
    _, pages = convert(tmp_path, "edges.xml", project(*tasks))
    view = PageView(pages[0])
    x, _, right, *_ = numbers(by_id(view, "task-bar-1-1").get("d"))
    assert x == pytest.approx(342.4) and right == pytest.approx(344.4)
