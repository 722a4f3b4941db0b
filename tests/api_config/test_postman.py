"""Postman collections: request rows in folder order with masked query values and URL
passwords left out; auth parameters, headers, bodies and scripts never reach a page."""

import json

import pytest
from api_config_helpers import cells_after, same_cells

W1 = ("Postman URLs and request metadata are displayed inertly; requests, auth credentials, variables, scripts, "
      "headers, cookies and bodies are never executed, fetched or displayed")
SCHEMA = "https://schema.getpostman.com/json/collection/v2.1.0/collection.json"


def collection(items, **root):
    doc = {"info": {"name": "Demo", "schema": SCHEMA}, "item": items}
    doc.update(root)
    return json.dumps(doc, indent=1)


def rows(c):
    return cells_after(c.texts(), "Auth / scripts")


def test_collection(convert):
    items = [
        {"name": "A", "item": [{"name": "B", "item": [
            {"name": "Get user", "request": {"method": "get",
                                             "url": {"raw": "https://u:pw-secret@api.example.org/u?access_token=t-secret&page=1"},
                                             "auth": {"type": "bearer", "bearer": [{"key": "token", "value": "b-secret"}]},
                                             "header": [{"key": "Authorization", "value": "Bearer h-secret"}]},
             "response": [{"code": 200}, {"code": 404}], "event": [{"listen": "test"}]}]}]},
        {"name": "Login", "request": {"method": "POST", "url": "https://api.example.org/login",
                                      "body": {"mode": "raw", "raw": "{\"password\": \"body-secret\"}"}},
         "event": {"listen": "prerequest"}},
        {"request": "https://api.example.org/plain"},
        {"name": "not a request"}, 5, {},
    ]
    c = convert(collection(items, variable=[{"key": "k", "value": "var-secret"}], auth={"type": "apikey"}),
                "c.postman_collection.json")
    assert c.report["source_format"] == "postman"
    assert c.texts()[1:7] == ["Name: Demo", "Requests: 3", "Variables: 1", "Collection events: 0",
                              "Collection auth: apikey", "Schema: " + SCHEMA]
    assert same_cells(rows(c), [
        "A / B / Get user", "GET", "https://u@api.example.org/u?access_token=***&page=1", "200, 404",
        "auth: bearer; scripts: 1",
        "Login", "POST", "https://api.example.org/login", "0 response(s)", "auth: inherit; scripts: 0",
        "(unnamed)", "GET", "", "0 response(s)", "auth: inherit; scripts: 0"]), rows(c)
    for secret in ("pw-secret", "t-secret", "b-secret", "h-secret", "body-secret", "var-secret"):
        assert secret not in c.joined()
    assert c.warnings == [W1, "1 Postman URL query value(s) were masked",
                          "2 Postman pre-request/test script event(s) were omitted",
                          "2 Postman request/response body section(s) were omitted"]


def test_empty_collection(convert):
    c = convert(collection([]), "c.postman_collection.json")
    assert c.texts()[1:7] == ["Name: Demo", "Requests: 0", "Variables: 0", "Collection events: 0",
                              "Collection auth: none", "Schema: " + SCHEMA]
    assert c.warnings == [W1]


def test_signature_by_word(convert, fails):
    ok = json.dumps({"info": {}, "item": [], "note": "made with Postman"})
    assert convert(ok, "c.postman_collection.json").texts()[1] == "Requests: 0"
    bad = json.dumps({"info": {}, "item": []})
    assert "JSON document does not have a Postman collection signature" in fails(bad, "c.postman_collection.json")


def test_saved_responses_without_codes(convert):
    c = convert(collection([{"name": "r", "request": {"auth": {}}, "response": [{}, {"code": "x"}]}]),
                "c.postman_collection.json")
    assert same_cells(rows(c), ["r", "GET", "", "2 response(s)", "auth: inherit; scripts: 0"]), rows(c)
    assert c.warnings[-1] == "1 Postman request/response body section(s) were omitted"


@pytest.mark.parametrize("text, message", [
    ("[]", "Postman collection root must be an object"),
    ('{"item": [], "x": "postman"}', "Postman collection requires an info object"),
    ('{"info": {"schema": "s"}}', "Postman collection requires an item array"),
    ("\ufeff" + collection([]), "invalid Postman collection JSON: "),
    ('{"info": {"schema": "s"}, "item": ' + "[" * 100 + "]" * 100 + "}", "Postman nesting exceeds 100 levels"),
])
def test_refusals(fails, text, message):
    assert message in fails(text, "c.postman_collection.json")
