"""Terraform plans: the change rows and counters, and that no value of the plan is shown."""

import json

import pytest
from json_helpers import DASH, cells_after, convert, fails, same_cells  # noqa: F401


def plan(**members):
    base = {"format_version": "1.2"}
    base.update(members)
    return json.dumps(base)


def test_rows_counters_and_no_values(convert):
    c = convert(plan(terraform_version="1.7.0", resource_changes=[
        {"address": "aws_db_instance.main", "type": "aws_db_instance", "module_address": "module.db",
         "action_reason": "replace_because_cannot_update",
         "change": {"actions": ["delete", "create"], "before": {"password": "hunter2-before"},
                    "after": {"password": "hunter2-after"}, "after_sensitive": {"password": True}}},
        {"address": "data.x.y", "mode": "data", "change": {"actions": ["read"]}},
        {"change": {"actions": ["no-op"]}},
        {"address": "z", "change": {"actions": []}},
        {"address": "w"},
        "not a change"],
        resource_drift=[{}, {}], output_changes={"a": {}, "b": {}}, variables={"token": {"value": "s3cret-var"}},
        configuration={"provider_config": {"aws": {"expressions": {"secret_key": {"constant_value": "AKIA-key"}}}}}),
        "tfplan.json")
    assert c.report["source_format"] == "terraform-plan"
    t = c.texts()
    assert t[:11] == ["Terraform plan", "Format: 1.2", "Resource changes: 6", "Create: 1", "Update: 0", "Delete: 1",
                      "Read: 1", "Drift entries: 2", "Output changes: 2", "Variables: 1 (values omitted)",
                      "Terraform: 1.7.0"]
    assert same_cells(cells_after(t, "Reason"), [
        "aws_db_instance.main", "aws_db_instance", "delete/create", "module.db", "replace_because_cannot_update",
        "data.x.y", "data", "read", DASH, DASH,
        "(unnamed resource)", "(unknown type)", "no-op", DASH, DASH,
        "z", "(unknown type)", "unknown", DASH, DASH,
        "w", "(unknown type)", "unknown", DASH, DASH])
    page = c.joined()
    for secret in ("hunter2", "s3cret-var", "AKIA-key", "password", "token"):
        assert secret not in page
    assert c.warnings[0].startswith("Terraform before/after values, sensitive_values")


def test_plan_without_changes(convert):
    t = convert(plan(output_changes=[1, 2], planned_values={}), "x.tfplan.json").texts()
    assert t[:10] == ["Terraform plan", "Format: 1.2", "Resource changes: 0", "Create: 0", "Update: 0", "Delete: 0",
                      "Read: 0", "Drift entries: 0", "Output changes: 0", "Variables: 0 (values omitted)"]
    assert same_cells(cells_after(t, "Reason"), ["(no resource changes)", DASH, "no-op", DASH, DASH])


@pytest.mark.parametrize("version", ["1.0", "1", "01.0", "+1.5"])
def test_major_version_one_passes(convert, version):
    assert "Format: " + version in convert(plan(format_version=version), "tfplan.json").texts()


@pytest.mark.parametrize("text, message", [
    (plan(format_version="0.2"), "Terraform JSON format version 0.2 is unsupported; major version 1 is required"),
    (plan(format_version="2.0"), "Terraform JSON format version 2.0 is unsupported"),
    (plan(format_version=""), "Terraform JSON format version  is unsupported"),
    (plan(format_version="v1"), "Terraform JSON format version v1 is unsupported"),
    (plan(format_version=1), "Terraform plan requires format_version"),
    ("{}", "Terraform plan requires format_version"),
    ("[]", "Terraform plan root must be an object"),
    ("\ufeff" + plan(), "invalid Terraform plan JSON: "),
    ('{"format_version": "1.0", "x": ' + "[" * 100 + "]" * 100 + "}",
     "Terraform plan JSON nesting exceeds 100 levels"),
])
def test_refusals(fails, text, message):
    assert message in fails(text, "tfplan.json")


def test_hundred_levels_and_brackets_in_strings_pass(convert):
    deep = '{"format_version": "1.0", "x": ' + "[" * 99 + "]" * 99 + ', "s": "' + "[" * 300 + '"}'
    assert "Format: 1.0" in convert(deep, "tfplan.json").texts()
