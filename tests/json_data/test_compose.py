"""Docker Compose: service rows from YAML and JSON files, counts, and the omitted values."""

import json

import pytest
from json_helpers import DASH, cells_after, convert, fails, same_cells  # noqa: F401

YAML = """name: shop
services:
  web:
    image: nginx
    build: .
    ports:
      - "80:80"
      - target: 443
        published: 443
    environment:
      DB_PASSWORD: hunter2-yaml
    healthcheck:
      test: ["CMD", "curl", "http://internal.example/"]
    depends_on: [db]
    command: run --token abc-secret
  db:
    image: postgres
    ports: "5432:5432"
    volumes: [data]
    secrets:
      - dbpass
networks:
  front:
  back:
volumes: {data: {}, logs: {}}
secrets: []
"""

ROWS = ["web", "nginx + build", "2", "1", "0", "net:0 sec:0 cmd", "db", "postgres", "0", "0", "1", "net:0 sec:1"]


def test_yaml_rows_and_no_values(convert):
    c = convert(YAML, "compose.yaml")
    assert c.report["source_format"] == "compose"
    t = c.texts()
    assert t[:6] == ["Docker Compose", "Services: 2", "Networks: 2", "Volumes: 2", "Secrets: 0", "Configs: 0"]
    assert same_cells(cells_after(t, "Net/sec/cmd"), ROWS)
    page = c.joined()
    for hidden in ("hunter2", "internal.example", "abc-secret", "DB_PASSWORD"):
        assert hidden not in page
    assert c.warnings[-1] == "Compose YAML command, environment, healthcheck, config and secret values are omitted"


FOUR = """services:
    web:
        image: nginx
        build: .
        ports:
            - "80:80"
            - target: 443
              published: 443
        environment:
            DB_PASSWORD: hunter2-yaml
        depends_on: [db]
        command: run
    db:
        image: postgres
        ports: "5432:5432"
        volumes: [data]
        secrets:
            - dbpass
networks:
    front:
    back:
volumes: {data: {}, logs: {}}
"""


def test_four_space_indentation_reads_like_two(convert):
    # Nesting is relative: a file indented by four spaces per level has the same services.
    c = convert(FOUR, "docker-compose.yml")
    assert same_cells(cells_after(c.texts(), "Net/sec/cmd"), ROWS)
    assert "hunter2" not in c.joined()


def test_json_rows_sorted_and_last_duplicate_wins(convert):
    text = ('{"name": "shop", "version": "3.9", "services": {"b": {"image": "old"}, '
            '"a": {"image": "build", "build": ".", "ports": "80"}, '
            '"b": {"image": "", "build": {"context": "."}, "ports": [1], "environment": {"K": "json-secret"}}}}')
    c = convert(text, "compose.yaml")
    t = c.texts()
    assert t[:8] == ["Docker Compose", "Name: shop", "Services: 2", "Networks: 0", "Volumes: 0", "Secrets: 0",
                     "Configs: 0", "Version: 3.9"]
    # The empty image gives " + build" (texts() strips the leading space).
    assert same_cells(cells_after(t, "Net/sec/cmd"), ["a", "build", "1", "0", "0", "net:0 sec:0",
                                                       "b", "+ build", "1", "0", "0", "net:0 sec:0"])
    assert "json-secret" not in c.joined()


@pytest.mark.parametrize("text, name", [
    ("version: '3'\n", "compose.yaml"),
    ("\ufeffservices:\n  web:\n    image: x\n", "compose.yaml"),
    ("\ufeff" + json.dumps({"services": {"a": {}}}), "compose.yml"),
])
def test_files_the_compose_reader_refuses_are_shown_as_yaml(convert, text, name):
    # Refused for their shape (no services map, a byte-order mark), they are well-formed YAML.
    c = convert(text, name)
    assert c.report["source_format"] == "yaml"
    assert c.warnings[0] == "not a Docker Compose file; shown as YAML"
