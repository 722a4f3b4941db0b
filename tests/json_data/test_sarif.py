"""SARIF: results grouped by tool and rule, severities, and the omitted alert content."""

import json

import pytest
from json_helpers import DASH, cells_after, convert, fails, same_cells  # noqa: F401


def log(*runs, version="2.1.0"):
    return json.dumps({"version": version, "$schema": "https://json.schemastore.org/sarif-2.1.0.json",
                       "runs": list(runs)})


def run(name, results, rules=None):
    driver = {"name": name}
    if rules is not None:
        driver["rules"] = rules
    return {"tool": {"driver": driver}, "results": results}


def test_groups_and_levels(convert):
    rules = [{"id": "R1"}, {"id": "R2"}, {"id": "R3", "defaultConfiguration": {"level": "error"}}, {}]
    c = convert(log(
        run("lint", [{"ruleIndex": 2, "message": {"text": "password in /etc/shadow"}},
                     {"ruleId": "R3"},
                     {"ruleId": "R3", "level": "ERROR", "locations": [{"physicalLocation": {
                         "artifactLocation": {"uri": "file:///home/secret.c"}}}]},
                     {"ruleIndex": 3, "level": "NOTE"},
                     {"ruleIndex": 3, "level": ""}, {"ruleIndex": 3, "level": "none"},
                     {"level": "Warning"}, 5], rules),
        run("lint", [{"ruleId": "R3", "level": "note"}]),
        "not a run", {"results": []}), "scan.sarif")
    assert c.report["source_format"] == "sarif"
    t = c.texts()
    assert t[:6] == ["SARIF static analysis", "Version: 2.1.0", "Runs: 4", "Rules: 4", "Results: 9", "Rule groups: 3"]
    assert same_cells(cells_after(t, "N"), [
        "lint", "(unassigned rule)", "0", "1", "0 / 0", "1",
        "lint", "R3", "2", "1", "1 / 0", "4",
        "lint", "rule-3", "0", "0", "1 / 2", "3"])
    assert "shadow" not in c.joined() and "secret.c" not in c.joined()


def test_no_results(convert):
    t = convert(log(run("t", [])), "x.sarif").texts()
    assert "Results: 0" in t and "Rule groups: 1" in t
    assert same_cells(cells_after(t, "N"), ["(no results)", DASH, "0", "0", "0 / 0", "0"])


@pytest.mark.parametrize("text, message", [
    (log(run("t", []), version="2.1"), "SARIF version 2.1 is unsupported; only 2.1.0 is accepted"),
    (json.dumps({"runs": []}), "SARIF requires a version string"),
    (log(), "SARIF runs array is empty"),
    (json.dumps({"version": "2.1.0", "runs": {}}), "SARIF requires a runs array"),
    (log(run("a", [], [{}] * 60000), run("b", [], [{}] * 60000)), "SARIF rules exceed 100000"),
    ("\ufeff" + log(run("t", [])), "invalid SARIF JSON: "),
    ("[]", "SARIF root must be an object"),
])
def test_refusals(fails, text, message):
    assert message in fails(text, "x.sarif")


def test_sniffer_takes_an_old_log_and_the_converter_refuses_it(fails):
    text = json.dumps({"version": "2.0.0", "$schema": "https://x/sarif-schema-2.0.0.json", "runs": [{"tool": {}}]})
    assert "SARIF version 2.0.0 is unsupported" in fails(text, "report.json")
