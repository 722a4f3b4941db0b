"""AsyncAPI descriptions: AsyncAPI 2 channels and AsyncAPI 3 operations from JSON and YAML,
message counts, relative indentation, and server passwords left out."""

import json

import pytest
from api_config_helpers import cells_after, same_cells, widened

N1 = ("AsyncAPI server URLs, `$ref`, externalDocs, examples, protocol bindings, and security schemes are displayed "
      "inertly and are never fetched or executed")
N2 = "AsyncAPI reference(s) were retained as text and not resolved"
N3 = "AsyncAPI document contains no publish/subscribe or send/receive operations"

YAML2 = """asyncapi: '2.6.0' # version
info:
  title: Accounts
  version: 1.0.0
servers:
  production:
    url: amqp://svc:hunter2@broker.example.org:5672/vh
    protocol: amqp
channels:
  user/signedup:
    description: channel text
    subscribe:
      operationId: onUserSignUp
      summary: First wins
      description: second
      message:
        name: UserSignedUp
        payload:
          type: object
  user/deleted:
    publish:
      messages:
        a:
          $ref: '#/components/messages/A'
        b:
          name: B
components:
  messages: {}
"""


def rows(texts):
    return cells_after(texts, "Msgs")


def check_rows(texts, expected):
    assert same_cells(rows(texts), expected), rows(texts)


def test_yaml_asyncapi2(convert):
    c = convert(YAML2, "events.yaml")
    texts = c.texts()
    assert c.report["source_format"] == "asyncapi"
    assert texts[1:5] == ["Specification: 2.6.0", "Title: Accounts", "API version: 1.0.0",
                          "Servers: amqp://svc@broker.example.org:5672/vh"]
    assert "hunter2" not in c.joined()
    # subscribe: the empty message value, name, payload and type are four distinct names.
    # YAML rows keep line order; the publish messages count a, $ref, b and name.
    check_rows(texts, ["user/signedup", "subscribe / onUserSignUp", "First wins", "4", "user/deleted", "publish", "",
                       "4"])
    assert c.warnings == [N1, N2]




def test_four_space_file_reads_as_its_two_space_twin(convert):
    assert convert(widened(YAML2), "a.yaml").texts() == convert(YAML2, "b.yaml").texts()


def test_yaml_asyncapi3_operations(convert):
    text = ("asyncapi: 3.0.0\noperations:\n  sendSignup:\n    action: send\n    channel:\n"
            "      $ref: '#/channels/signup'\n    summary: one\n    description: two\n"
            "  receiveSignup:\n    action: receive\n")
    c = convert(text, "a.yaml")
    check_rows(c.texts(), ["#/channels/signup", "send / sendSignup", "two", "",
                           "#/channels/signup", "receive / receiveSignup", "", ""])


def test_json_both_forms(convert):
    doc = {"asyncapi": "3.0.0", "info": {"title": "T", "version": 3},
           "servers": {"b": {"url": "mqtt://b"}, "a": {"url": "mqtt://u:pw@a:1883"}, "c": {"host": "x"}},
           "components": {"messages": {"m": {}}, "schemas": {"s": {}, "t": {}}},
           "channels": {"z": {"subscribe": {"summary": "", "description": "d"}, "publish": {"message": {},
                                                                                           "operationId": "p"},
                              "messages": {"x": {}, "y": {}}},
                        "e": {}},
           "operations": {"userSignup": {"action": "send", "operationId": "notifyUser",
                                         "channel": {"$ref": "#/channels/z"}, "messages": [1, 2]},
                          "bare": {}, "addr": {"channel": {"address": "a/b"}, "action": "receive"}}}
    c = convert(json.dumps(doc, indent=1), "a.json")
    texts = c.texts()
    assert c.report["source_format"] == "asyncapi"
    assert texts[1:5] == ["Specification: 3.0.0", "Title: T", "Servers: mqtt://u@a:1883, mqtt://b",
                          "Components: 1 message(s), 2 schema(s)"]
    check_rows(texts, ["z", "PUBLISH / p", "", "3", "z", "SUBSCRIBE", "", "2",
                       "a/b", "RECEIVE (addr)", "", "", "(channel reference)", "OPERATION (bare)", "", "",
                       "#/channels/z", "SEND / notifyUser (userSignup)", "", ""])
    assert c.warnings == [N1, N2]


def test_no_operations(convert):
    c = convert("asyncapi: 2.0.0\nchannels:\n  a:\n    description: x\n", "a.yaml")
    assert rows(c.texts()) == []
    assert c.warnings == [N1, N3]


@pytest.mark.parametrize("text, name, message", [
    ("\ufeff{\n\"asyncapi\": \"2\"}", "a.json", "invalid AsyncAPI JSON: "),
    ("{\n\"asyncapi\": 2}", "a.json", "AsyncAPI document requires an asyncapi version field"),
    ("{\n\"asyncapi\": \"2\", \"x\": " + "[" * 100 + "]" * 100 + "}", "a.json", "AsyncAPI nesting exceeds 100 levels"),
])
def test_refusals(fails, text, name, message):
    assert message in fails(text, name)


def test_json_operation_row_cap(convert, fails):
    def doc(n):
        return '{\n"asyncapi": "3", "operations": {' + ",".join(f'"o{i:06d}": {{}}' for i in range(n)) + "}}"
    assert "AsyncAPI preview exceeds 200000 operations" in fails(doc(200001), "a.json")
