"""GitHub Actions workflows: job rows with runner, needs, steps, uses and runs; triggers;
four-space workflows read as their two-space twins; nothing of a command is shown."""

import pytest
from api_config_helpers import cells_after, same_cells, widened

W1 = ("GitHub Actions run/uses commands, expressions, environment and secret values are omitted; actions, workflows, "
      "artifacts, runners and network operations are never executed")
W2 = "Workflow triggers, permissions, matrix expansion, reusable workflows and expressions are summarized without evaluation"

EXAMPLE = """name: CI
on:
  push:
  pull_request:
permissions:
  contents: read
jobs:
  build:
    runs-on: ubuntu-latest
    strategy:
      matrix:
        node: [18, 20]
    steps:
      - uses: ./build-action
      - name: Test
        run: npm test --token ${{ secrets.NPM_TOKEN }}
  deploy:
    name: Deploy
    needs: [build]
    steps: []
"""


def rows(c):
    return cells_after(c.texts(), "Execution")


def check_rows(c, expected):
    assert same_cells(rows(c), expected), rows(c)


def test_example(convert):
    c = convert(EXAMPLE, "ci.yml")
    assert c.report["source_format"] == "github-actions"
    assert c.texts()[1:5] == ["Jobs: 2", "Triggers: 2", "Name: CI", "Top-level permissions: present"]
    check_rows(c, ["build", "ubuntu-latest", "N:0 S:2", "A:1 R:1 M", "deploy (Deploy)", "\u2014", "N:1 S:0", "A:0 R:0"])
    assert c.warnings == [W1, W2]
    assert "npm test" not in c.joined() and "NPM_TOKEN" not in c.joined()


def test_four_space_workflow_reads_as_its_two_space_twin(convert):
    # Content detection keeps its fixed two-space test, so the four-space file is named by
    # its folder; the converter reads both alike.
    four = widened(EXAMPLE)
    assert "\n        runs-on:" in four
    assert convert(four, ".github/workflows/ci.yml").texts() == convert(EXAMPLE, "ci.yml").texts()


def test_detected_by_folder(convert):
    c = convert("jobs:\n    only:\n        runs-on: x\n", ".github/workflows/x.yaml")
    assert c.report["source_format"] == "github-actions"
    check_rows(c, ["only", "x", "N:0 S:0", "A:0 R:0"])


@pytest.mark.parametrize("on, triggers", [("on: push\n", 0), ("on: [push, pull_request]\n", 2),
                                          ("on:\n  push:\n  workflow_dispatch:\n", 2), ("on:\n- push\n- fork\n", 2)])
def test_triggers(convert, on, triggers):
    c = convert(on + "jobs:\n  a:\n    runs-on: x\n", ".github/workflows/a.yml")
    assert c.texts()[2] == f"Triggers: {triggers}"


@pytest.mark.parametrize("needs, count", [("needs: build\n", 0), ("needs: [build, lint]\n", 2),
                                          ("needs:\n      - build\n      - lint\n", 2)])
def test_needs(convert, needs, count):
    c = convert("jobs:\n  a:\n    " + needs, ".github/workflows/a.yml")
    assert rows(c)[2] == f"N:{count} S:0"


def test_step_keys_below_the_dash_line(convert):
    text = "jobs:\n  a:\n    steps:\n    - name: one\n      uses: actions/checkout@v4\n    - run: make\n"
    check_rows(convert(text, ".github/workflows/a.yml"), ["a", "\u2014", "N:0 S:2", "A:1 R:1"])


def test_second_document_needs_its_own_jobs(convert):
    text = "jobs:\n  a:\n    runs-on: x\n---\n  b:\n    runs-on: y\n"
    check_rows(convert(text, ".github/workflows/a.yml"), ["a", "x", "N:0 S:0", "A:0 R:0"])


@pytest.mark.parametrize("text", ["jobs: {}\n", "name: x\njobs:\n", "on: push\n"])
def test_no_jobs(fails, text):
    assert "GitHub Actions workflow requires a non-empty jobs map" in fails(text, ".github/workflows/a.yml")
