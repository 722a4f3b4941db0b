"""JUnit test reports: suite rows, run totals, the count-dependent warning and the errors."""

import pytest
from xml_vocab_helpers import convert, fails  # noqa: F401 (fixtures)

DASH = "\u2014"
FIXED = ["JUnit testcase failure/error details, stdout/stderr, properties, system output and attachment payloads are "
         "omitted; tests, actions and external resources are never executed or fetched",
         "JUnit XML is treated as a de-facto report format; producer-specific attributes and aggregate values are "
         "summarized conservatively"]


def suites(c):
    return c.rows("Time", 6)


def summary(c):
    return [t for t in c.texts() if ": " in t]


def test_one_suite_with_a_failure(convert):
    c = convert('<testsuite name="s" time="0.25"><testcase name="a"/><testcase name="b"><failure message="secret">'
                'stack trace</failure><system-out>captured</system-out></testcase></testsuite>', "r.xml")
    assert c.report["source_format"] == "junit"
    assert suites(c) == [["s", "2", "1", "1", "0 / 0", "0.25"]]
    assert summary(c) == ["Suites: 1", "Tests: 2", "Passed: 1", "Failures: 1", "Errors: 0", "Skipped: 0",
                          "Time: 0.250s"]
    assert c.warnings == FIXED + ["1 failing and 0 error testcase(s) are summarized without their log payloads"]
    for secret in ("secret", "stack trace", "captured"):
        assert secret not in c.joined()


@pytest.mark.parametrize("children, outcome", [
    ("<failure/><error/>", ["1", "0", "1", "0 / 0"]),
    ("<skipped/><error/>", ["1", "0", "0", "1 / 0"]),
    ("<skipped/>", ["1", "0", "0", "0 / 1"]),
    ("<properties/>", ["1", "1", "0", "0 / 0"]),
])
def test_first_matching_outcome_counts_once(convert, children, outcome):
    c = convert(f'<testsuite name="s"><testcase>{children}</testcase></testsuite>', "r.xml")
    assert suites(c)[0][1:5] == outcome


@pytest.mark.parametrize("value, tests", [
    ("+7", "7"), (" 7", "0"), ("7.0", "0"), ("-7", "0"), ("", "0"), ("+", "0"), ("18446744073709551616", "0"),
    ("18446744073709551615", "18446744073709551615"),
])
def test_count_attributes(convert, value, tests):
    c = convert(f'<testsuite tests="{value}"/>', "r.xml")
    assert summary(c)[1:3] == [f"Tests: {tests}", f"Passed: {tests}"]


def test_attributes_only_when_no_testcases(convert):
    c = convert('<testsuites><testsuite name="t" tests="5" failures="2" errors="4"/>'
                '<testsuite name="u" tests="50" failures="9"><testcase/></testsuite></testsuites>', "r.xml")
    assert suites(c) == [["t", "5", "0", "2", "4 / 0", DASH], ["u", "1", "1", "0", "0 / 0", DASH]]
    assert c.warnings[2] == "2 failing and 4 error testcase(s) are summarized without their log payloads"


def test_nested_suites_are_not_counted_twice(convert):
    # The outer suite's attributes already include its children's tests: its counts come
    # from the suites below it, and the totals hold each test once.
    c = convert('<testsuites><testsuite name="outer" tests="3" failures="1" time="3"><testsuite name="a" time="1">'
                '<testcase/><testcase><failure/></testcase></testsuite><testsuite name="b" tests="1" time="2"/>'
                '</testsuite></testsuites>', "r.xml")
    assert suites(c) == [["outer", "3", "2", "1", "0 / 0", "3"], ["a", "2", "1", "1", "0 / 0", "1"],
                         ["b", "1", "1", "0", "0 / 0", "2"]]
    assert summary(c) == ["Suites: 3", "Tests: 3", "Passed: 2", "Failures: 1", "Errors: 0", "Skipped: 0",
                          "Time: 3.000s"]


@pytest.mark.parametrize("time, total", [
    ("1e3", "Time: 1000.000s"), ("12.3456", "Time: 12.346s"), ("-1", "Time: 0.000s"), ("inf", "Time: 0.000s"),
    ("nan", "Time: 0.000s"), ("1,5", "Time: 0.000s"), (" 1", "Time: 0.000s"),
])
def test_time(convert, time, total):
    c = convert(f'<testsuite time="{time}"><testcase/></testsuite>', "r.xml")
    assert summary(c)[-1] == total
    assert suites(c)[0][5] == time.strip()


def test_no_failures_keeps_two_warnings_on_every_page(convert):
    cases = "".join(f'<testsuite name="s{i}"><testcase/></testsuite>' for i in range(120))
    c = convert(f'<p:testsuites xmlns:p="urn:x">{cases}</p:testsuites>', "r.xml")
    assert c.warnings == FIXED
    assert len(c.report["pages"]) > 1
    for page in c.report["pages"]:
        assert page["warnings"] == FIXED


@pytest.mark.parametrize("doc", ["<testSuites/>", "<testrun><testsuite/></testrun>", '<testsuites tests="3"/>'])
def test_files_the_junit_reader_refuses_are_shown_as_xml(convert, doc):
    # A root of another letter case is not recognised by content; the name picks the reader,
    # which refuses the shape, and the generic view shows the file.
    c = convert(doc, "r.junit.xml")
    assert c.report["source_format"] == "xml"
    assert c.warnings[0] == "not a JUnit report file; shown as XML"


def test_a_syntax_error_stays_an_error(fails):
    assert "JUnit" in fails("<testsuites><testsuite>", "r.junit.xml")


def test_suite_limit(fails):
    body = "<testsuite/>" * 100000
    # Exactly 100000 suites pass the suite test and reach the renderer (stopped here by the
    # page limit, so that the test writes no thousands of pages).
    assert "JUnit suites" not in fails(f"<testsuites>{body}</testsuites>", "r.xml", max_pages=1)
    assert fails(f"<testsuites>{body}<testsuite/></testsuites>", "r.xml") == \
        "safety limit exceeded: JUnit suites exceed 100000"


def test_node_limit_ignores_larger_event_budget(fails):
    body = "<x/>" * 300001
    assert "JUnit" in fails(f"<testsuite>{body}</testsuite>", "r.xml", max_xml_events=10000000)
