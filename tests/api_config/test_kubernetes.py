"""Kubernetes manifests: resource rows from JSON (Lists expanded) and multi-document YAML
read as its JSON twin, in any indentation or flow style; Secret values never reach a page."""

import json

import pytest
from api_config_helpers import cells_after, same_cells, widened

NOTICE = ("Kubernetes specs, status payloads, Secret values, scripts, templates, external references and URLs are "
          "summarized inertly; no kubectl, Helm, cluster request or resource fetch is performed")

STREAM = """apiVersion: apps/v1
kind: Deployment
metadata:
  name: web
  namespace: shop
  labels:
    app: web
    tier: front
    team: a
  annotations:
    note: x
spec:
  replicas: 2
  template:
    spec:
      containers:
      - name: web
        image: nginx
---
apiVersion: v1
kind: Secret
metadata:
  name: creds
data:
  password: aHVudGVyMg==
  user: YWRtaW4=
stringData:
  token: plain-token-value
---
# only a comment
"""


def rows(c):
    return cells_after(c.texts(), "Doc")


def check_rows(c, expected):
    assert same_cells(rows(c), expected), rows(c)


def test_yaml_stream(convert):
    c = convert(STREAM, "m.yaml")
    assert c.report["source_format"] == "kubernetes"
    assert c.texts()[1] == "Resources: 2"
    check_rows(c, ["Deployment/shop/web", "apps/v1", "spec:2; labels:3; annotations:1", "status:0", "1",
                   "Secret/creds", "v1", "spec:0; labels:0; annotations:0",
                   "status:0; secret keys:3 (values omitted)", "2"])
    assert c.warnings == [NOTICE, "1 Kubernetes Secret resource(s) had data values omitted"]
    for secret in ("aHVudGVyMg", "YWRtaW4", "plain-token-value"):
        assert secret not in c.joined()




def test_four_space_manifest_reads_as_its_two_space_twin(convert):
    assert convert(widened(STREAM), "a.yaml").texts() == convert(STREAM, "b.yaml").texts()


def test_json_and_yaml_twins_give_identical_pages(convert):
    yaml_text = STREAM.split("---")[0]
    doc = {"apiVersion": "apps/v1", "kind": "Deployment",
           "metadata": {"name": "web", "namespace": "shop", "labels": {"app": "web", "tier": "front", "team": "a"},
                        "annotations": {"note": "x"}},
           "spec": {"replicas": 2, "template": {"spec": {"containers": [{"name": "web", "image": "nginx"}]}}}}
    from_yaml = convert(yaml_text, "d.yaml")
    from_json = convert(json.dumps(doc, indent=2), "d.json")
    assert from_json.report["source_format"] == "kubernetes"
    assert from_yaml.pages == from_json.pages


def test_json_lists_secrets_and_unnamed(convert):
    pod = {"apiVersion": "v1", "kind": "Pod", "metadata": {"name": "p", "namespace": ""}}
    doc = {"apiVersion": "v1", "kind": "List", "metadata": {},
           "items": [pod, {"kind": "List", "items": [{"apiVersion": "v1", "kind": "SECRET", "metadata": {},
                                                       "data": {"a": "c2VjcmV0MQ==", "b": "eA=="},
                                                       "stringData": {"c": "zzz-secret"}}]},
                     "not an object"]}
    c = convert(json.dumps(doc, indent=1), "l.json")
    check_rows(c, ["Pod/p", "v1", "spec:0; labels:0; annotations:0", "status:0", "1",
                   "SECRET/(unnamed)", "v1", "spec:0; labels:0; annotations:0",
                   "status:0; secret keys:3 (values omitted)", "1"])
    assert c.warnings == [NOTICE, "1 Kubernetes Secret resource(s) had data values omitted",
                          "2 Kubernetes List object(s) were expanded into resource rows"]
    assert "c2VjcmV0MQ" not in c.joined() and "zzz-secret" not in c.joined()


def test_yaml_sections_and_non_resource_lines(convert):
    text = ("apiVersion: v1\nkind: ConfigMap\nmetadata:\n  labels:\n    a: b\n  name: cm\n    # comment\n"
            "spec:\n  x: 1\n  y:\n    deep: 2\nextra: 1\nitems: []\n")
    c = convert(text, "c.yaml")
    check_rows(c, ["ConfigMap/cm", "v1", "spec:2; labels:1; annotations:0", "status:0", "1"])
    assert c.warnings == [NOTICE, "2 non-resource top-level YAML field/document line(s) were omitted"]


@pytest.mark.parametrize("text, name, message", [
    ("apiVersion: v1\nkind: Pod\nmetadata:\n  labels: {}\n", "a.k8s.yaml",
     "Kubernetes YAML contains no apiVersion/kind/metadata resource"),
    ('[{"apiVersion": "v1", "kind": "Pod", "metadata": {"name": "x"}}]', "a.k8s.yaml",
     "Kubernetes YAML contains no apiVersion/kind/metadata resource"),
    ('{"apiVersion": "v1", "kind": "Pod", "metadata": []}', "a.k8s.json",
     "Kubernetes JSON contains no apiVersion/kind/metadata resource"),
    ('\ufeff{"apiVersion": "v1", "kind": "Pod", "metadata": {}}', "a.k8s.json", "invalid Kubernetes JSON: "),
    ('{"apiVersion": "v1", "kind": "Pod", "metadata": {}, "x": ' + "[" * 100 + "]" * 100 + "}", "a.k8s.json",
     "Kubernetes JSON nesting exceeds 100 levels"),
])
def test_refusals(fails, text, name, message):
    assert message in fails(text, name)


POD_YAML = ("apiVersion: v1\nkind: Pod\nmetadata:\n  labels:\n    app: a\n  name: p\n  ownerReferences:\n"
            "  - kind: X\n    name: y\nspec:\n  c: 1\n")
POD = {"apiVersion": "v1", "kind": "Pod", "metadata": {"labels": {"app": "a"}, "name": "p",
                                                        "ownerReferences": [{"kind": "X", "name": "y"}]},
       "spec": {"c": 1}}
ENDPOINTS_YAML = ("apiVersion: v1\nkind: Endpoints\nmetadata:\n    name: e\n    labels:\n        app: x\n"
                  "    annotations: {a: 1, b: 2}\nsubsets:\n-   addresses:\n    -   ip: 10.0.0.1\n"
                  "        nodeName: n1\n    ports:\n    -   port: 80\n")


@pytest.mark.parametrize("text, expected", [
    (POD_YAML, "spec:1; labels:1; annotations:0"),
    (json.dumps(POD), "spec:1; labels:1; annotations:0"),
    ("apiVersion: v1\nkind: Pod\nmetadata: {labels: {app: a, b: c}, name: p}\nspec: {c: 1}\n",
     "spec:1; labels:2; annotations:0"),
    (ENDPOINTS_YAML, "spec:0; labels:1; annotations:2"),
    ("apiVersion: v1\nkind: ConfigMap\nmetadata:\n  name: c\n  annotations:\n    last: |\n      k: v\n"
     "      j: w\n    other: >\n      x: y\n", "spec:0; labels:0; annotations:2"),
])
def test_labels_are_the_keys_directly_under_labels(convert, text, expected):
    c = convert(text, "p.k8s.yaml")
    assert rows(c)[2] == expected


def test_yaml_manifest_and_its_json_twin_give_the_same_page(convert):
    assert convert(POD_YAML, "p.k8s.yaml").pages == convert(json.dumps(POD, indent=2), "p.k8s.json").pages
    four = convert(widened(POD_YAML), "p.k8s.yaml")
    assert four.pages == convert(POD_YAML, "q.k8s.yaml").pages
